#pragma once

#include "ui/widgets/uix/UixBase.h"

namespace tessaron
{

class TheUi;
class TheModel;

/** The browsing side of the top row: the preset's name opens and closes the preset browser, a
    press on an empty part of the row closes it, the dice loads a random preset of the browser's
    selection, the heart shows and sets the favourite, a right click on INIT offers to make the
    sound the init preset. */
class PresetUix : public TheUixBase
{
public:
    PresetUix (TheUi& editor, TheModel& model);
    ~PresetUix() override;

    void link_state() override;
    void link_signals() override {}
    void link_widgets() override;

    void toggle_preset_dialog();
    void close_preset_dialog();
    void on_top_row_mouse_down();
    void load_random_preset();
    void update_fav_icon();
    void store_favourite();
    void show_init_menu();
    juce::PopupMenu build_init_menu();
    void on_collections_changed();
    void refresh_dialog_header();

    /** Set by a press on any control of the top row, taken back by the row's own press that
        follows it. */
    bool click_consumed = false;

    TheUi& ui;
    TheModel& the_model;
};

} // namespace tessaron
