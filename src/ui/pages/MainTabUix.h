#pragma once

#include "ui/widgets/uix/UixBase.h"

namespace tessaron
{

/** The row of four tab buttons over the main tab area ("SEQ", "SCAN", "FILTER", "FX"): a press on
    a button shows its page of "main_tabs", marks the button and remembers the choice in the
    model, so that a reopened editor shows the same tab. The section switches in the buttons grey
    their section's tab while off and bring it forward when pressed while on. */
class MainTabUix : public TheUixBase
{
public:
    MainTabUix (PluginUi& editor, TheModel& model);
    ~MainTabUix() override;

    void link_state() override;
    void link_widgets() override;
    void sync_widgets() override;
    void on_all_built() override;

    /** Shows the tab of the button id. A request of the tabbed layout is dropped while a preset
        loads. */
    void switch_to_tab (const juce::String& button_id, bool from_layout);

    /** Lights the selected button's indicator and background, the others go plain. */
    void update_tab_buttons();

    /** The remembered button id of the model ("" without a model). */
    juce::String get_selected_button() const;

    juce::StringArray tab_names, button_ids, button_backs, click_areas, tab_pages;

    /** The section whose switch was pressed while on, until the release. */
    juce::String pending_switch;
};

} // namespace tessaron
