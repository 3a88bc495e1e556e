#pragma once

#include "ui/widgets/uix/UixBase.h"

namespace tessaron
{

/** Binds the editable label "author" to the sound's author name and to the user's default
    author name: an entry sets both, a right click offers to switch back to the default. */
class AuthorUixBase : public UixBase
{
public:
    AuthorUixBase (PluginUi& editor, TheModel& model);
    ~AuthorUixBase() override;

    void link_state() override;
    void link_widgets() override;
    void sync_widgets() override { refresh(); }

    /** The label shows the sound's author. */
    void refresh();
    void on_author_entered (const juce::String& text);
    void show_author_menu();

    /** The user's default author name from the model's author record. */
    juce::String get_default_author_name();
};

/** The author editor of a dialog: its look-ups resolve in the dialog's kit. */
class AuthorDialogUixBase : public AuthorUixBase
{
public:
    AuthorDialogUixBase (PluginUi& editor, TheModel& model, UiKit& dialog_kit)
        : AuthorUixBase (editor, model),
          kit (&dialog_kit)
    {
    }

    UiKit& get_kit() override { return *kit; }

    UiKit* kit = nullptr;
};

} // namespace tessaron
