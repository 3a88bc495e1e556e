/*
 * Holds what several modulation source pages share: value texts, parameter watching, menu
 * placement, and the rate and tempo displays. A page calls find on its display once its kit is
 * built, then update as often as it likes, since texts are written only when the value differs
 * from the cache. Parameter watching combines a direct signal for changes on the message thread
 * with the editor's poller for the others, and both paths share one watch record so that a change
 * is not delivered twice.
 */
#include "ui/pages/modulation/ModSrcPageSupport.h"

#include "model/TheModel.h"
#include "params/PluginParam.h"
#include "ui/framework/PluginUi.h"
#include "ui/framework/layout/TabbedLayout.h"
#include "ui/widgets/uix/UixBase.h"
#include "ui/widgets/sliders/LabeledSlider.h"
#include "ui/widgets/TextLabel.h"
#include "ui/widgets/ValueTexts.h"

namespace tessaron
{

juce::String smooth_time_text (float ms)
{
    if (ms < 1.0f)
        return juce::String (ms, 2) + "ms";

    if (ms < 10.0f)
        return juce::String (ms, 1) + "ms";

    return juce::String ((int) (ms + 0.5f)) + "ms";
}

// 7 becomes "07" and 12 stays "12"; a negative index is not padded, so -1 stays "-1".
juce::String two_digit_index (int index)
{
    return index >= 0 && index < 10 ? "0" + juce::String (index) : juce::String (index);
}

void watch_param_changes (PluginUi& editor, Receiver& receiver, const std::shared_ptr<PluginParam>& param,
                          std::function<void()> handler)
{
    if (param == nullptr || handler == nullptr)
        return;

    // Host automation changes the value on the audio thread: the editor's tick compares and
    // delivers it; a change made here is delivered at once.
    auto watch = editor.param_poller.watch (param, juce::WeakReference<Receiver> (&receiver), [handler] (float) { handler(); });

    param->value->_on_value01_changed.connect (&receiver, [watch] (float value01) {
        // Off the message thread the signal is dropped here and watch->last stays as it was, which
        // lets the poller see the difference later.
        if (! juce::MessageManager::existsAndIsCurrentThread())
            return;

        // Recording the value before delivering it keeps the next tick from reporting the same
        // change again.
        watch->last = value01;
        // The call runs on a copy, so the function stays alive even if the handler causes the
        // watch's own one to be replaced or cleared.
        auto deliver = watch->handler;
        deliver (value01);
    });
}

void show_page_menu (PluginUi& editor, const juce::PopupMenu& menu, juce::Component* target)
{
    if (auto& seam = UixBase::menu_display_seam())
        return seam (menu, target != nullptr ? target : &editor, 1);

    // An editor 600 pixels high gives items of 20 pixels. The deletion check dismisses the menu if
    // the editor is destroyed while it is open.
    auto options = juce::PopupMenu::Options().withStandardItemHeight (editor.getHeight() / 30).withDeletionCheck (editor);

    options = target != nullptr ? options.withTargetComponent (target) : options.withTargetComponent (&editor);
    // The menu arrives as const and showMenuAsync is not a const method, hence the copy.
    juce::PopupMenu (menu).showMenuAsync (UixBase::fit_menu_in (options, menu, editor));
}

void link_rate_and_tempo (UixBase& page, std::function<void (const juce::String& anchor)> show_rate_menu,
                          std::function<void()> switch_sync_off, std::function<void (const juce::String& anchor)> show_tempo_menu)
{
    page.on_mouse_down ("rate_label", [show_rate_menu] { show_rate_menu ("rate_label"); });
    page.on_right_mouse_down ("rate", [show_rate_menu] { show_rate_menu ("rate"); });

    // The tabs are looked up once, here, and the handlers keep the answer, so the kit must be
    // built before the page links its widgets.
    const bool has_tabs = dynamic_cast<TabbedLayout*> (page.get_kit().find_component ("bpm_detail_tabs")) != nullptr;
    for (const auto* id : { "bpm_txt", "bpm" })
    {
        const juce::String anchor (id);
        page.on_mouse_down (anchor, [has_tabs, anchor, switch_sync_off, show_tempo_menu] {
            if (has_tabs)
                switch_sync_off();
            else
                show_tempo_menu (anchor);
        });
    }
}

//==============================================================================
void RateDisplay::find (UixBase& page, const juce::String& slider_id, const juce::String& label_id)
{
    rate = page.get_labeled_slider (slider_id);
    label = page.get_typed<TextLabel> (label_id);
}

void RateDisplay::update (float& cached)
{
    show_rate_division (rate.getComponent(), label.getComponent(), cached);
}

//==============================================================================
void TempoDisplay::find (UixBase& page, const juce::String& sync_id, const juce::String& tempo_id, const juce::String& label_id,
                         const juce::String& tabs_id)
{
    label = page.get_typed<TextLabel> (label_id);
    tabs = tabs_id.isNotEmpty() ? dynamic_cast<TabbedLayout*> (page.get_kit().find_component (tabs_id)) : nullptr;

    sync = page.get_param (sync_id);
    tempo = page.get_param (tempo_id);
    if (sync == nullptr)
        UixBase::report_miss (267, sync_id);
    if (tempo == nullptr)
        UixBase::report_miss (297, tempo_id);
}

bool TempoDisplay::is_synced() const
{
    return sync != nullptr && sync->get_value01() > 0.5f;
}

void TempoDisplay::update (UixBase& page, float& cached)
{
    const bool synced = is_synced();
    // While synced without a model the tempo parameter stands in for the host's tempo, and without
    // that parameter the value is 0.
    const auto value = synced && page.model != nullptr ? (float) page.model->get_host_bpm()
                                                       : (tempo != nullptr ? tempo->value->get_value() : 0.0f);
    // The unrounded values are compared, so a move from 120.2 to 120.4 writes "120" again, while
    // an unchanged tempo costs no text update.
    if (value != cached)
    {
        cached = value;
        if (label != nullptr)
            label->set_text (juce::String (juce::roundToInt (value)));
    }

    if (tabs != nullptr)
    {
        const int wanted = synced ? 1 : 0;
        if (tabs->getCurrentTabIndex() != wanted)
            tabs->setCurrentTabIndex (wanted);
    }
}

//==============================================================================
void RateTempoDisplay::find (UixBase& page, const juce::String& sync_id, const juce::String& tempo_id)
{
    rate_display.find (page, "rate", "rate_label");
    tempo_display.find (page, sync_id, tempo_id, "bpm", "bpm_detail_tabs");
    // Resetting the caches makes the next update treat any value other than -1 as changed, so
    // newly found labels get their text even if the parameters have not moved.
    cached_rate = cached_tempo = -1.0f;
}

void RateTempoDisplay::update (UixBase& page)
{
    rate_display.update (cached_rate);
    update_tempo (page);
}

void RateTempoDisplay::update_tempo (UixBase& page)
{
    tempo_display.update (page, cached_tempo);
}

} // namespace tessaron
