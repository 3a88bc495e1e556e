/*
 * Puts a stereo feedback delay inside an FxHolder and connects both to the block's parameters.
 * create_engine() builds the BpmSync, the engine and the holder together and binds the parameters
 * that need no conversion. process() works out the remaining two settings, the low cut and the
 * delay time, before the holder processes the buffer. Resets and settling go to the holder as
 * requests. The panel methods read the same parameters and use caches to follow what is on
 * display.
 */
#include "blocks/delay/FxDelayBlock.h"
#include "blocks/delay/DelayBlockParts.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{

FxDelayBlock::FxDelayBlock (const BlockTypeEntry::Args& a)
    : VoiceBlock (a.module_id, a.instance_id, a.type_id, a.name, a.short_name, a.instance, a.sort_order, a.description, a.voice,
                  a.on_param_id, a.smoothed_ids, a.switch_ids, a.context)
{
}

FxDelayBlock::~FxDelayBlock()
{
    // The holder's connections point at fields inside the engine, so this block lets go of the
    // holder before the engine. Disconnecting in the destructor body happens before the members
    // themselves are destroyed.
    sync.reset();
    holder.reset();
    engine.reset();
    Receiver::disconnect();
}

// Positions and names both matter: the panel reaches the rate as "p_0" and the symmetry switch as
// "s_2", while create_engine() finds its parameters by the first string of each row.
ParamSpecList FxDelayBlock::param_table()
{
    return in_enum_order (
        { param_at (rate, rate_knob ("Rate", "RATE", "Rate", 0.5f, "The rate of the DELAY effect.")),
          param_at (lows, ParamSpec ("Low", "LOWS", "Lows")
                              .with_range (20.0f, 1000.0f, 0.0f)
                              .with_centre (150.0f)
                              .with_default (1.0f)
                              .with_description ("Determines how much of the low-end range is passed into the feedback path.")),
          param_at (highs,
                    ParamSpec ("High", "HIGHS", "Highs")
                        .with_range (500.0f, 20000.0f, 0.0f)
                        .with_centre (1500.0f)
                        .with_default (1.0f)
                        .with_description ("Determines how much of the mids and highs are passed into the feedback path.")),
          param_at (feedback, unit_knob ("Feedback", "FB", "FB", 0.2f,
                                         "The amount of signal that gets feed from the output into the input.")),
          param_at (wet, unit_knob ("Wet", "WET", "Wet", 0.5f, "The dry/wet of the DELAY effect.")), param_at (bpm, bpm_knob()),
          switch_at (ping_pong_switch,
                     switch_of ("PingPong", "PIPO", "PingPong", off_on_choices, 0, "Activate / Deactivate the ping-pong mode.")),
          switch_at (sync_switch, switch_of ("Sync", "SYNC", "Sync", off_on_choices, 1,
                                             "Choose if the tempo should be syned to the DAW tempo.")),
          switch_at (symmetry_switch, switch_of ("PiPoSym", "SYM", "Pipo Sym", off_on_choices, 0,
                                                 "Balances the ping-pong delays in the stereo field.")
                                          .with_extra_text ("z09")) });
}

BlockTypeEntry FxDelayBlock::catalogue_entry()
{
    // The switch names follow the Switch enum: ping-pong 0, sync 1, symmetry 2.
    return entry_of<FxDelayBlock> ("DELAY", "DELAY", "DelayFx", "This is a stereo DELAY effect.",
                                   { "PingPong", "Sync", "PiPoSym" });
}

void FxDelayBlock::create_engine()
{
    // With fewer than the enums' six knobs and three switches nothing is created, and a null
    // holder then turns the audio methods into no-ops.
    if (num_smoothed < 6 || num_switches < 3)
        return;

    sync = std::make_shared<BpmSync> (param_named ("Bpm"), param_named ("Rate"), param_named ("Sync"), host_tempo_of (context));
    engine = std::make_shared<StereoDelay2> (5000);
    holder = std::make_shared<FxHolder> (engine);

    // Bound values reach their targets without help from process(). "Low" and "Rate" are not bound
    // to the engine because they need converting first: the one is mirrored, the other becomes a
    // time in milliseconds through the BpmSync.
    auto& c = *holder->connections;
    c.bind_param (&holder->params->wet, param_named ("Wet"));
    c.bind_param (&holder->params->on, on_param);
    c.bind_param (&engine->feedback, param_named ("Feedback"));
    c.bind_param (&engine->ping_pong, param_named ("PingPong"));
    c.bind_param (&engine->ping_pong_sym, param_named ("PiPoSym"));
    c.bind_param (&engine->lowpass_hz, param_named ("High"));
    holder->set_silence_tail (6.0);
    holder->set_output_flush (1.0e-7f);
}

void FxDelayBlock::reset()
{
    if (holder != nullptr)
        holder->request_reset();
}

void FxDelayBlock::settle()
{
    if (auto* h = holder.get())
        h->request_settle();
}

void FxDelayBlock::prepare (double rate)
{
    // The holder is the last of the three objects to be made, so this one test covers the engine
    // and the BpmSync as well.
    if (holder == nullptr)
        return;

    holder->prepare (rate);
    sync->set_sample_rate (rate);
}

void FxDelayBlock::process (StereoBuffer& buffer, int n)
{
    if (holder == nullptr || ! all_present (*this))
        return;

    // The range of 20 to 1000 is mirrored onto itself: a knob value of 20 gives a cut at 1000 Hz,
    // 150 gives 870 Hz and 1000 gives 20 Hz.
    const float low = get_modulated_param (lows);
    // "Lows" runs backwards: its top lets everything down to 20 Hz into the feedback.
    engine->highpass_hz = 1000.0f - low + 20.0f;
    // Both engine fields are written before the holder runs, so they apply to this buffer and not
    // the next.
    engine->delay_ms = delay_ms_of (*sync, voice);
    holder->process_replacing (buffer, n, grid_phase);
}

void FxDelayBlock::release_buffers()
{
    if (holder == nullptr)
        return;

    engine->release_buffers();
    // Prepared anew, at whatever rate, when the block is placed again.
    holder->sample_rate = -1.0;
}

void FxDelayBlock::on_user_added()
{
    // A freshly added module starts symmetric; a stored one keeps its value.
    if (auto p = num_switches > symmetry_switch ? get_switch_param (symmetry_switch) : nullptr)
    {
        // The normalised value of choice 1 is 1 / (choices - 1): 1.0 with two choices, 0.5 with
        // three. The minimum of two keeps the divisor from becoming zero when the list is shorter.
        const int choices = juce::jmax (2, p->def.choices.size());
        p->value->begin_gesture();
        p->value->set_value01_now (1.0f / (float) (choices - 1));
        p->value->end_gesture();
    }
}

void FxDelayBlock::build_panel (BlockPanel& panel)
{
    // A rebuilt panel has new widgets, so what the old ones showed no longer counts and the first
    // refresh writes them again.
    rate_cache = tempo_cache = -1.0f;
    tooltip_shown.clear();

    if (num_smoothed < 6 || num_switches < 3)
        return build_block_panel (panel, module_id, "DELAY");

    build_tempo_controls (panel, get_switch_param (sync_switch), get_param_shared (bpm));

    if (panel.has_widget ("rate_label"))
        panel.on_mouse_down ("rate_label", [&panel] { panel.show_sync_rate_menu ("rate_label", "p_0", "set delay rate"); });

    DelayPanelDisplays shown;
    // The tempo display stays empty when either parameter is absent; refresh_panel() returns early
    // in that same case.
    if (auto sync_param = get_switch_param (sync_switch); sync_param != nullptr && params[bpm] != nullptr)
        shown.tempo = tempo_display (panel, *sync_param, get_param (bpm), tempo_cache);
    shown.rate = panel.rate_display ("p_0", "rate_label", rate_cache);
    // A layout without the symmetry switch leaves this function empty, which refresh_panel() tests
    // before calling it.
    if (panel.has_widget ("s_2"))
        shown.grey_symmetry = panel.grey_out_switch ("s_2");

    // The displays are copied into the handler since the local struct ends with this method. The
    // block and the panel are captured by reference and must outlive the handler.
    panel.set_refresh ([this, &panel, shown] { refresh_panel (panel, shown); });
    panel.add_self_handled_ids ({ "rate_label", "bpm", "bpm_value" });
    build_block_panel (panel, module_id, "DELAY");
}

void FxDelayBlock::refresh_panel (BlockPanel& panel, const DelayPanelDisplays& shown)
{
    auto sync_param = get_switch_param (sync_switch);
    auto ping_pong = get_switch_param (ping_pong_switch);

    // All three are needed below, so a missing one skips the whole refresh and leaves the panel as
    // it was.
    if (sync_param == nullptr || ping_pong == nullptr || params[bpm] == nullptr)
        return;

    run (shown.tempo);
    run (shown.rate);
    refresh_tooltip (panel, "p_0", describe_rate(), tooltip_shown);

    // Calling an empty std::function throws, hence the test. A ping-pong value of exactly 0.5
    // counts as off.
    if (shown.grey_symmetry)
        shown.grey_symmetry (ping_pong->get_value01() <= 0.5f);
}

juce::String FxDelayBlock::describe_rate() const
{
    return sync != nullptr ? "The rate of the delay is " + sync->describe() : juce::String();
}

} // namespace tessaron
