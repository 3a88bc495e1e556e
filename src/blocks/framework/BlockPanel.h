#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace tessaron
{

class PluginParam;

/** What a block's panel code may do with the page of its module widget: widgets are named by
    their id in the module's kit, parameters by their host id. The module widget implements it,
    so a block builds its panel without knowing the interface's classes. Every connection made
    through it belongs to the page and dies with the module widget. Message thread. */
class BlockPanel
{
public:
    virtual ~BlockPanel() = default;

    virtual bool has_widget (const juce::String& id) = 0;

    // Image buttons with a toggle state (the "gear").
    virtual bool is_image_button (const juce::String& id) = 0;
    virtual bool get_toggle_state (const juce::String& id) = 0;
    /** Sets the state without telling the button's listeners. */
    virtual void set_toggle_state_quietly (const juce::String& id, bool on) = 0;
    virtual void on_click (const juce::String& id, std::function<void()> handler) = 0;

    /** Flags kept on the model for the life of the instance: a panel built again shows what the
        last one showed. A name never set reads false. */
    virtual bool get_instance_value (const juce::String& name) = 0;
    virtual void set_instance_value (const juce::String& name, bool value) = 0;

    virtual bool has_tabbed_layout (const juce::String& id) = 0;
    virtual void select_tab (const juce::String& id, int index) = 0;

    virtual void set_label_text (const juce::String& id, const juce::String& text) = 0;
    virtual void set_tooltip (const juce::String& id, const juce::String& text) = 0;
    /** Asks the tooltip line to read again the tooltip it shows, also while a button is held:
        for a tooltip that a drag of its own control rewrites. */
    virtual void refresh_tooltip() {}
    virtual void set_widget_visible (const juce::String& id, bool visible) = 0;
    virtual void set_widget_greyed_out (const juce::String& id, bool greyed_out) = 0;

    virtual void on_mouse_down (const juce::String& id, std::function<void()> handler) = 0;
    /** A press on any of the widgets switches on those of the parameters that are off. */
    virtual void on_mouse_down_for_all (const juce::StringArray& widget_ids, const juce::StringArray& param_ids) = 0;
    /** Greys the widget out while the on/off parameter is off; applies it at once. */
    virtual void link_greyed_out_to_param (const juce::String& param_id, const juce::String& widget_id) = 0;
    /** The handler gets the normalised value on every change of the parameter. */
    virtual void on_param_change (const juce::String& param_id, std::function<void (float)> handler) = 0;
    /** Binds the widget to the parameter, replacing its former binding. */
    virtual void link_syncable_source (const juce::String& widget_id, std::shared_ptr<PluginParam> param) = 0;
    /** Clamped to 0..1, inside one gesture. */
    virtual void set_param_normalized (const juce::String& param_id, float value01) = 0;

    /** A right click on the labelled slider offers the texts; each sets its value. */
    virtual void add_value_menu (const juce::String& slider_id, const juce::StringArray& texts,
                                 const juce::Array<float>& values) = 0;
    virtual void bind_slider_sync (const juce::String& slider_id) = 0;

    // Tempo and rate displays and menus.
    virtual void show_bpm_menu (const juce::String& widget_id, const juce::String& sync_id, const juce::String& bpm_id,
                                const juce::String& undo_name) = 0;
    virtual void show_sync_rate_menu (const juce::String& label_id, const juce::String& slider_id,
                                      const juce::String& undo_name) = 0;

    // Displays a panel's refresh routine keeps: their widgets and parameters are found when the
    // display is made, so a call looks nothing up by name. Each does nothing where what it shows
    // is missing.
    /** Shows the labelled slider's value on the label as the nearest tempo division, where it
        changed since the cache. */
    virtual std::function<void()> rate_display (const juce::String& slider_id, const juce::String& label_id, float& cache) = 0;
    /** Shows the tempo on the label (the host's while the sync parameter is on, else the tempo
        parameter's, rounded) where it changed since the cache, and, where the panel has the
        tabbed layout, its tab 1 while synced and tab 0 otherwise. */
    virtual std::function<void()> tempo_display (const juce::String& sync_id, const juce::String& bpm_id,
                                                 const juce::String& label_id, const juce::String& tabs_id, float& cache) = 0;
    /** Greys the widget out (true) or back. */
    virtual std::function<void (bool)> grey_out_switch (const juce::String& widget_id) = 0;

    /** Called on every tick of the module widget's timer, replacing the former routine. */
    virtual void set_refresh (std::function<void()> routine) = 0;
    /** Widgets that take their own clicks: pressing them does not start dragging the module. */
    virtual void add_self_handled_ids (const juce::StringArray& ids) = 0;
};

/** The panel parts every effect block shares. The "gear" button switches the tabbed layout
    "detail" between the main controls (tab 0) and the settings (tab 1); its state is kept as an
    instance value under the key, so the module reopens on the same tab. Without a gear button
    nothing happens. */
void build_gear (BlockPanel& panel, const juce::String& key);

/** The gear, then the block's title on its "wet_label". */
void build_block_panel (BlockPanel& panel, const juce::String& key, const juce::String& title);

} // namespace tessaron
