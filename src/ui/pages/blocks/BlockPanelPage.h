/*
 * Puts the BlockPanel interface, which a block's panel code is written against, on top of one
 * module widget. Panel code names widgets and parameters by string id and is handed no widget
 * pointer, so it needn't know the classes behind them. Some calls act at once, some bind a handler
 * for later, and some return a routine for the caller to keep and run.
 */
#pragma once

#include "blocks/framework/BlockPanel.h"

namespace tessaron
{

// Forward declarations are enough here, since both classes are held by reference.
class BlockUix;
class BlockWidget;

/** A module widget's page as its block's panel code sees it: look-ups in the module's kit and the
    page's services, every connection held by the page. Lives as long as the module widget. */
class BlockPanelPage final : public BlockPanel
{
public:
    // The widget creates its page first and then this object, which refers to both.
    BlockPanelPage (BlockUix& page, BlockWidget& widget);

    bool has_widget (const juce::String& id) override;

    bool is_image_button (const juce::String& id) override;
    bool get_toggle_state (const juce::String& id) override;
    void set_toggle_state_quietly (const juce::String& id, bool on) override;
    void on_click (const juce::String& id, std::function<void()> handler) override;

    bool get_instance_value (const juce::String& name) override;
    void set_instance_value (const juce::String& name, bool value) override;

    bool has_tabbed_layout (const juce::String& id) override;
    // An unknown id or an index outside the tabs changes nothing.
    void select_tab (const juce::String& id, int index) override;

    void set_label_text (const juce::String& id, const juce::String& text) override;
    void set_tooltip (const juce::String& id, const juce::String& text) override;
    void refresh_tooltip() override;
    void set_widget_visible (const juce::String& id, bool visible) override;
    void set_widget_greyed_out (const juce::String& id, bool greyed_out) override;

    void on_mouse_down (const juce::String& id, std::function<void()> handler) override;
    void on_mouse_down_for_all (const juce::StringArray& widget_ids, const juce::StringArray& param_ids) override;
    void link_greyed_out_to_param (const juce::String& param_id, const juce::String& widget_id) override;
    void on_param_change (const juce::String& param_id, std::function<void (float)> handler) override;
    void link_syncable_source (const juce::String& widget_id, std::shared_ptr<PluginParam> param) override;
    void set_param_normalized (const juce::String& param_id, float value01) override;

    void add_value_menu (const juce::String& slider_id, const juce::StringArray& texts,
                         const juce::Array<float>& values) override;
    void bind_slider_sync (const juce::String& slider_id) override;

    void show_bpm_menu (const juce::String& widget_id, const juce::String& sync_id, const juce::String& bpm_id,
                        const juce::String& undo_name) override;
    void show_sync_rate_menu (const juce::String& label_id, const juce::String& slider_id,
                              const juce::String& undo_name) override;
    // The cache is the caller's storage and is captured by reference, so a local variable of the
    // calling function won't do.
    std::function<void()> rate_display (const juce::String& slider_id, const juce::String& label_id, float& cache) override;
    std::function<void()> tempo_display (const juce::String& sync_id, const juce::String& bpm_id, const juce::String& label_id,
                                         const juce::String& tabs_id, float& cache) override;
    std::function<void (bool)> grey_out_switch (const juce::String& widget_id) override;

    // There is one routine for each module widget; a second call replaces the first.
    void set_refresh (std::function<void()> routine) override;
    void add_self_handled_ids (const juce::StringArray& ids) override;

    // Neither reference is owned: the widget owns both the page and this object, so nothing here
    // may be called once its destructor has begun to take them down.
    BlockUix& page;
    BlockWidget& widget;
};

} // namespace tessaron
