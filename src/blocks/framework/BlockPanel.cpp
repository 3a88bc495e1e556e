/*
 * Keeps a panel's gear button, its visible tab and the stored instance value in step. Building
 * restores the button from the stored value, then applies it; each click flips the button and
 * applies again.
 */
#include "blocks/framework/BlockPanel.h"

namespace tessaron
{

namespace
{
const juce::String gear_id { "gear" };
const juce::String detail_id { "detail" };
const juce::String wet_label_id { "wet_label" };

void apply_gear (BlockPanel& panel, const juce::String& key)
{
    if (! panel.is_image_button (gear_id))
        return;

    const bool on = panel.get_toggle_state (gear_id);
    panel.select_tab (detail_id, on ? 1 : 0);
    panel.set_instance_value (key, on);
}
} // namespace

void build_gear (BlockPanel& panel, const juce::String& key)
{
    if (! panel.is_image_button (gear_id))
        return;

    // Set before the handler is attached and before apply_gear, which reads the button and would
    // otherwise overwrite the stored value.
    panel.set_toggle_state_quietly (gear_id, panel.get_instance_value (key));
    // The gear is a plain image button: its click flips the state the tabs follow.
    panel.on_click (gear_id, [&panel, key] {
        // The panel is held by reference, so it must outlive the handler; the key is copied.
        panel.set_toggle_state_quietly (gear_id, ! panel.get_toggle_state (gear_id));
        apply_gear (panel, key);
    });
    apply_gear (panel, key);
}

void build_block_panel (BlockPanel& panel, const juce::String& key, const juce::String& title)
{
    build_gear (panel, key);
    panel.set_label_text (wet_label_id, title);
}

} // namespace tessaron
