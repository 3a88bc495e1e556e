/*
 * Runs the page of a random modulation source: its rate and tempo displays, their menus, the
 * greying of the trigger controls, and a lamp that flashes on new values. The widget builds the
 * kit, links the controller to it and then ticks the controller every 50 ms. Rate, tempo and lamp
 * are polled on that tick, whereas the trigger controls follow changes of the trigger parameter.
 * The lamp's signal comes from an atomic counter in the source, which the tick empties.
 */
#include "ui/pages/modulation/ModSrcRandom2Widget.h"

#include "modulation/sources/ModSrcRandom2.h"
#include "state/StateIds.h"
#include "ui/framework/PluginUi.h"
#include "ui/pages/modulation/ModSrcPageSupport.h"

namespace tessaron
{

namespace
{
// These are the values of the trigger parameter for which update_trigger_mode leaves "clock_lo" or
// "thresh_lo" active; any other value greys out both.
constexpr int trigger_clock = 0, trigger_thresh = 4;
} // namespace

ModSrcRnd2Uix::ModSrcRnd2Uix (PluginUi& editor_ui, UiKit& page_kit, int index, std::shared_ptr<ModSrcRandom2> random)
    : TheUixBase (editor_ui),
      kit (page_kit),
      source_index (index),
      source (std::move (random))
{
}

ModSrcRnd2Uix::~ModSrcRnd2Uix()
{
    Receiver::disconnect();
    source.reset();
}

void ModSrcRnd2Uix::link_widgets()
{
    // The displays and the lamp must be found before sync_widgets or the first tick, which use the
    // stored pointers without looking them up again.
    rate_tempo.find (*this, sync_id(), tempo_id());
    led = find ("led");
    on_param_change (trigger_id(), [this] (float) { update_trigger_mode(); });
    link_rate_and_tempo (
        *this, [this] (const juce::String& anchor) { show_rate_menu (anchor); }, [this] { switch_sync_off(); },
        [this] (const juce::String& anchor) { show_tempo_menu (anchor); });

    bind_slider_callback ("rise", smooth_time_text);
    bind_slider_callback ("fall", smooth_time_text);
}

void ModSrcRnd2Uix::sync_widgets()
{
    update_trigger_mode();
    rate_tempo.update (*this);
    // The lamp starts dark; only a tick that finds a new value lights it.
    set_widget_greyed_out ("led", true);
}

void ModSrcRnd2Uix::on_timer()
{
    rate_tempo.update (*this);
    update_led();
}

void ModSrcRnd2Uix::update_trigger_mode()
{
    const int mode = get_param_int (trigger_id());
    set_widget_greyed_out ("clock_lo", mode != trigger_clock);
    set_widget_greyed_out ("thresh_lo", mode != trigger_thresh);
}

void ModSrcRnd2Uix::update_tempo_display()
{
    rate_tempo.update_tempo (*this);
}

void ModSrcRnd2Uix::update_led()
{
    auto* lamp = as_layoutable (led.getComponent());
    if (lamp == nullptr)
        return;

    // Reading and clearing are one atomic step, so a value announced in between is not lost.
    // Several values within one tick still make a single flash.
    const bool fresh = source != nullptr && source->new_value_flash.exchange (0, std::memory_order_acq_rel) > 0;

    // Equal flags mean the lamp shows the wrong state. A fresh value finds it greyed (true and
    // true) and lights it; the next tick without one finds it lit (false and false) and greys it
    // again, so a single value lights it for about one tick.
    if (lamp->greyed_out == fresh)
        lamp->set_greyed_out (! fresh);
}

void ModSrcRnd2Uix::switch_sync_off()
{
    // The parameter is written only when sync is on, so a click while it is already off makes no
    // needless change. The display is refreshed either way, without waiting for the next tick.
    if (is_param_on (sync_id()))
        set_param_normalized (sync_id(), 0.0f);

    update_tempo_display();
}

void ModSrcRnd2Uix::show_tempo_menu (const juce::String& anchor_id)
{
    show_bpm_menu (anchor_id, sync_id(), tempo_id(), "change LFO bpm", [] (int bpm) { return (float) bpm; });
}

void ModSrcRnd2Uix::show_rate_menu (const juce::String& anchor_id)
{
    show_sync_rate_menu (anchor_id, "rate", "set lfo rate", false);
}

//==============================================================================
ModSrcRandom2Widget::ModSrcRandom2Widget (PluginUi& editor, const juce::ValueTree& source_tree,
                                          std::shared_ptr<ModSrcRandom2> random)
    : H_Layout (&editor, LayoutMargins {}),
      kit (std::make_unique<UiKit> ("mod_src_rnd_page")),
      tree (source_tree),
      source_index ((int) source_tree.getProperty (ids::MOD_SRC_INDEX, -1)),
      source (std::move (random))
{
    kit->add_component ("mod_src_rnd_page", this, false);

    if (editor.layout_reader != nullptr)
        editor.layout_reader->build_kit (*kit);

    page = std::make_shared<ModSrcRnd2Uix> (editor, *kit, source_index, source);
    page->link_state();
    page->link_signals();
    page->link_widgets();
    page->sync_widgets();

    // Started last, so the first tick meets a page whose widgets are linked and synced.
    startTimer (50);
}

ModSrcRandom2Widget::~ModSrcRandom2Widget()
{
    // The timer stops before the page is released, so no further tick reaches a page being torn
    // down. The page goes before the kit because it refers to it.
    stopTimer();
    Receiver::disconnect();
    page.reset();
    source.reset();
    kit.reset();
}

void ModSrcRandom2Widget::timerCallback()
{
    if (page != nullptr)
        page->on_timer();
}

} // namespace tessaron
