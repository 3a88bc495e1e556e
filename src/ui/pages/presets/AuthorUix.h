#pragma once

#include "ui/widgets/uix/UixBase.h"

namespace tessaron
{

class TheModel;

/** The author field under the preset's name: shows the preset's author; a typed name becomes the
    preset's author (undoable) and the user's own author name; a right click offers the user's
    name in place of the preset's. */
class AuthorUix : public TheUixBase
{
public:
    AuthorUix (PluginUi& editor, TheModel& model);
    ~AuthorUix() override;

    void on_timer() override {}
    void link_state() override;
    void link_signals() override {}
    void link_widgets() override;
    void sync_widgets() override { update_author_label(); }

    void update_author_label();
    void on_author_entered (const juce::String& text);
    void show_author_menu();
    /** The right-click menu: one item while the user's name differs from the shown one. */
    juce::PopupMenu build_author_menu();

    /** The user's own author name. */
    juce::String get_user_author_name() const;

    TheModel& the_model;
};

} // namespace tessaron
