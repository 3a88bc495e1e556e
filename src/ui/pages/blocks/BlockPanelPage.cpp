/*
 * Carries out the calls of a block's panel code on the module's page and kit. Look-ups by id go to
 * the kit and are narrowed with a dynamic cast, so a missing widget and one of another type give
 * the same answer. Bindings and menus go on to the page, while the refresh routine and the
 * self-handled ids are stored in the module widget, which is where they are read later. A few
 * methods return closures built from one look-up at binding time; these may run long after the
 * call, so what they capture has to stay valid or be checked.
 */
#include "ui/pages/blocks/BlockPanelPage.h"

#include "ui/framework/layout/TabbedLayout.h"
#include "ui/pages/blocks/BlockWidget.h"
#include "ui/pages/modulation/ModSrcPageSupport.h"
#include "ui/widgets/buttons/ActionButtons.h"

namespace tessaron
{

BlockPanelPage::BlockPanelPage (BlockUix& the_page, BlockWidget& the_widget)
    : page (the_page),
      widget (the_widget)
{
}

bool BlockPanelPage::has_widget (const juce::String& id)
{
    return page.kit.find_component (id) != nullptr;
}

bool BlockPanelPage::is_image_button (const juce::String& id)
{
    return dynamic_cast<ImageActionButton*> (page.kit.find_component (id)) != nullptr;
}

bool BlockPanelPage::get_toggle_state (const juce::String& id)
{
    // False also stands for a missing widget or one that is no button, so the caller can't tell
    // those from a button that is off.
    auto* button = dynamic_cast<juce::Button*> (page.kit.find_component (id));
    return button != nullptr && button->getToggleState();
}

void BlockPanelPage::set_toggle_state_quietly (const juce::String& id, bool on)
{
    if (auto* button = dynamic_cast<juce::Button*> (page.kit.find_component (id)))
    {
        // Without a notification the button's click callback and listeners stay silent, so
        // mirroring a state into the button doesn't set off the action tied to it.
        button->setToggleState (on, juce::dontSendNotification);
        button->repaint();
    }
}

// Assigning onClick replaces the callback set before: a button keeps the last handler given here.
void BlockPanelPage::on_click (const juce::String& id, std::function<void()> handler)
{
    // The button's own click callback: a press that slides off the button is no click.
    if (auto* button = dynamic_cast<juce::Button*> (page.kit.find_component (id)))
        button->onClick = std::move (handler);
    else
        UixBase::report_miss (30, id);
}

bool BlockPanelPage::get_instance_value (const juce::String& name)
{
    return page.get_instance_value (name);
}
void BlockPanelPage::set_instance_value (const juce::String& name, bool value)
{
    page.set_instance_value (name, value);
}

bool BlockPanelPage::has_tabbed_layout (const juce::String& id)
{
    return dynamic_cast<TabbedLayout*> (page.kit.find_component (id)) != nullptr;
}

void BlockPanelPage::select_tab (const juce::String& id, int index)
{
    // The tab is set only if it exists and isn't the current one, so repeated calls cause no tab
    // change. With three tabs, -1 and 3 are both ignored.
    if (auto* tabs = page.get_tabbed_layout (id))
        if (index >= 0 && index < tabs->getNumTabs() && tabs->getCurrentTabIndex() != index)
            tabs->setCurrentTabIndex (index);
}

void BlockPanelPage::set_label_text (const juce::String& id, const juce::String& text)
{
    page.set_label_text (id, text);
}
void BlockPanelPage::set_tooltip (const juce::String& id, const juce::String& text)
{
    page.set_tooltip (id, text);
}
void BlockPanelPage::refresh_tooltip()
{
    page.refresh_tooltip();
}
void BlockPanelPage::set_widget_visible (const juce::String& id, bool visible)
{
    page.set_widget_visible (id, visible);
}
void BlockPanelPage::set_widget_greyed_out (const juce::String& id, bool greyed_out)
{
    page.set_widget_greyed_out (id, greyed_out);
}

void BlockPanelPage::on_mouse_down (const juce::String& id, std::function<void()> handler)
{
    page.on_mouse_down (id, std::move (handler));
}

void BlockPanelPage::on_mouse_down_for_all (const juce::StringArray& widget_ids, const juce::StringArray& param_ids)
{
    page.on_mouse_down_for_all (widget_ids, param_ids);
}

void BlockPanelPage::link_greyed_out_to_param (const juce::String& param_id, const juce::String& widget_id)
{
    page.link_greyed_out_to_param (param_id, widget_id);
}

void BlockPanelPage::on_param_change (const juce::String& param_id, std::function<void (float)> handler)
{
    page.on_param_change (param_id, std::move (handler));
}

void BlockPanelPage::link_syncable_source (const juce::String& widget_id, std::shared_ptr<PluginParam> param)
{
    page.link_syncable_source (widget_id, std::move (param));
}

void BlockPanelPage::set_param_normalized (const juce::String& param_id, float value01)
{
    page.set_param_normalized (param_id, value01);
}

void BlockPanelPage::add_value_menu (const juce::String& slider_id, const juce::StringArray& texts,
                                     const juce::Array<float>& values)
{
    page.bind_value_menu (slider_id, page.kit.find_component (slider_id), texts, values);
}

void BlockPanelPage::bind_slider_sync (const juce::String& slider_id)
{
    page.bind_slider_sync (slider_id);
}

void BlockPanelPage::show_bpm_menu (const juce::String& widget_id, const juce::String& sync_id, const juce::String& bpm_id,
                                    const juce::String& undo_name)
{
    // The lambda passes the chosen tempo on unscaled: 120 becomes 120.0f.
    page.show_bpm_menu (widget_id, sync_id, bpm_id, undo_name, [] (int bpm) { return (float) bpm; });
}

void BlockPanelPage::show_sync_rate_menu (const juce::String& label_id, const juce::String& slider_id,
                                          const juce::String& undo_name)
{
    // Effect modules offer the short list of divisions.
    page.show_sync_rate_menu (label_id, slider_id, undo_name, true);
}

std::function<void()> BlockPanelPage::rate_display (const juce::String& slider_id, const juce::String& label_id, float& cache)
{
    // The routine owns its copy of the display, found here once, and mutable lets update() change
    // that copy between calls. The cache is captured by reference, so the caller's float must
    // outlive the routine.
    RateDisplay display;
    display.find (page, slider_id, label_id);
    return [display, &cache]() mutable { display.update (cache); };
}

std::function<void()> BlockPanelPage::tempo_display (const juce::String& sync_id, const juce::String& bpm_id,
                                                     const juce::String& label_id, const juce::String& tabs_id, float& cache)
{
    // As in rate_display(), the cache must outlive the routine. The page is captured by reference
    // too, because update() needs it at each call; a member can't be captured by its bare name,
    // hence "&page = page".
    TempoDisplay display;
    display.find (page, sync_id, bpm_id, label_id, tabs_id);
    return [display, &cache, &page = page]() mutable { display.update (page, cache); };
}

std::function<void (bool)> BlockPanelPage::grey_out_switch (const juce::String& widget_id)
{
    // The SafePointer turns null when the component is deleted, so a late call of the switch does
    // nothing. A component that isn't layoutable is passed over in the same way.
    juce::Component::SafePointer<juce::Component> widget = page.kit.find_component (widget_id);
    return [widget] (bool greyed_out) {
        if (auto* l = widget != nullptr ? as_layoutable (widget.getComponent()) : nullptr)
            l->set_greyed_out (greyed_out);
    };
}

void BlockPanelPage::set_refresh (std::function<void()> routine)
{
    // Replaces the routine set before. The widget's timer runs it at each tick, and its destructor
    // drops it before the page goes.
    widget.periodic_hook = std::move (routine);
}

void BlockPanelPage::add_self_handled_ids (const juce::StringArray& ids)
{
    // BlockStripUix::on_module_mouse_down() reads these ids to leave a right press on such a
    // widget alone. Naming an id twice adds it once.
    for (const auto& id : ids)
        widget.self_handled_ids.addIfNotAlreadyThere (id);
}

} // namespace tessaron
