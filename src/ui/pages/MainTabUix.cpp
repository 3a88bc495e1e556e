/*
 * Keeps the main tab buttons, the pages of "main_tabs" and the model's stored UiState.main_tab in
 * step. Clicks, section switches, page changes in the layout and the sync after a build all go
 * through switch_to_tab(), which shows the page, stores the button id and then recolours the
 * buttons from the stored id.
 */
#include "ui/pages/MainTabUix.h"

#include "model/TheModel.h"
#include "ui/framework/layout/TabbedLayout.h"

namespace tessaron
{

// The lists run in parallel: one index means the same tab in each, so a new tab needs an entry at
// the same position everywhere. Names may differ within a tab: index 1 is "osc" here but
// "scan_btn" and "scan_tab" there.
MainTabUix::MainTabUix (PluginUi& editor_ui, TheModel& the_model)
    : TheUixBase (editor_ui, the_model),
      tab_names { "seq", "osc", "fil", "fx1" },
      button_ids { "seq_btn", "scan_btn", "fil_btn", "fx1_btn" },
      button_backs { "seq_btn_back", "scan_btn_back", "fil_btn_back", "fx1_btn_back" },
      click_areas { "seq_btn_click", "scan_btn_click", "fil_btn_click", "fx1_btn_click" },
      tab_pages { "seq_tab", "scan_tab", "fil_tab", "fx1_tab" }
{
}

MainTabUix::~MainTabUix()
{
    Receiver::disconnect();
}

void MainTabUix::link_state()
{
    // The scan tab has no switch and is never greyed.
    for (const auto* section : { "seq", "fil", "fx1" })
    {
        // For "seq" this greys "seq_tab", "seq_on", "seq_btn" and "seq_btn_indicator" by the
        // parameter "seq_on".
        const auto prefix = juce::String (section);
        const auto param_id = prefix + "_on";
        for (const auto& widget_id : { prefix + "_tab", param_id, prefix + "_btn", prefix + "_btn_indicator" })
            link_greyed_out_to_param (param_id, widget_id);
    }
}

void MainTabUix::link_widgets()
{
    for (int i = 0; i < click_areas.size(); ++i)
        if (get_layoutable (click_areas[i]) != nullptr)
            on_mouse_down (click_areas[i], [this, id = button_ids[i]] { switch_to_tab (id, false); });

    for (const auto& name : tab_names)
    {
        if (name == "osc")
            continue;

        // Decided on the press, done on the release: a page brought forward takes the keyboard
        // focus, and a switch that loses it mid-press would drop its own click.
        on_mouse_down (name + "_on", [this, name] { pending_switch = is_param_on (name + "_on") ? name : juce::String(); });
        on_mouse_up (name + "_on", [this, name] {
            // Switches only if the press on this same switch found its section on; turning a
            // section off leaves the shown page alone.
            if (pending_switch == name)
                switch_to_tab (name + "_btn", false);
            pending_switch.clear();
        });
    }

    // Should showing a page emit this signal in turn, the second pass ends there, because
    // show_tab() does nothing for a page already in front.
    if (auto* tabs = get_tabbed_layout ("main_tabs"))
        tabs->_on_tab_change.connect (this, [this] (int, juce::String tab_id) {
            const int index = tab_pages.indexOf (tab_id);
            if (index >= 0)
                switch_to_tab (button_ids[index], true);
        });
}

void MainTabUix::sync_widgets()
{
    switch_to_tab (get_selected_button(), false);
}

void MainTabUix::on_all_built()
{
    sync_widgets();
}

juce::String MainTabUix::get_selected_button() const
{
    auto* the_model = dynamic_cast<TheModel*> (model);
    // Without a TheModel the answer is empty, which matches no button, so switch_to_tab() returns
    // without changing a page.
    return the_model != nullptr ? the_model->UiState.main_tab.get() : juce::String();
}

void MainTabUix::switch_to_tab (const juce::String& button_id, bool from_layout)
{
    auto* the_model = dynamic_cast<TheModel*> (model);

    // While the model loads, page changes coming from the layout are ignored and cannot overwrite
    // the stored tab; clicks and syncs still pass.
    if (from_layout && the_model != nullptr && the_model->is_loading())
        return;

    log ("MainTabUix - switch to tab with btn_id = " + button_id);

    const int index = button_ids.indexOf (button_id);
    if (index < 0)
        return;

    if (auto* tabs = get_tabbed_layout ("main_tabs"))
        tabs->show_tab (tab_pages[index]);

    // Stored before the buttons are updated, since update_tab_buttons() reads the selection back
    // from the model.
    if (the_model != nullptr)
        the_model->UiState.main_tab.set (button_id);

    update_tab_buttons();
}

void MainTabUix::update_tab_buttons()
{
    // An empty or unknown id gives -1, and every button is then drawn as not selected.
    const int selected = button_ids.indexOf (get_selected_button());

    for (int i = 0; i < button_ids.size(); ++i)
    {
        set_widget_param (button_ids[i] + "_indicator", "frame_clr", i == selected ? "tab_clr" : "invisible");
        set_widget_param (button_ids[i] + "_back", "frame_back_clr", i == selected ? "tab_back" : "tab_back_non_sel");
    }
}

} // namespace tessaron
