/*
 * Runs a delay with separate settings for the two channels and keeps its panel in step with the
 * parameters. create_engine() makes two BpmSync objects and the engine together; without them the
 * audio methods do nothing. process() hands modulated values and both delay times to the engine,
 * lets it work on the buffer in place, then mixes the dry signal back in itself. On the panel
 * side, build_panel() installs handlers that lead to refresh_panel() and on_link_pressed(), with
 * was_linked carrying the link state from one press to the next.
 */
#include "blocks/delay/DualDelayBlock.h"
#include "blocks/delay/DelayBlockParts.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{

DualDelayBlock::DualDelayBlock (const BlockTypeEntry::Args& a)
    : VoiceBlock (a.module_id, a.instance_id, a.type_id, a.name, a.short_name, a.instance, a.sort_order, a.description, a.voice,
                  a.on_param_id, a.smoothed_ids, a.switch_ids, a.context)
{
}

DualDelayBlock::~DualDelayBlock()
{
    sync_right.reset();
    sync_left.reset();
    engine.reset();
    Receiver::disconnect();
}

// The panel code relies on these positions: widget "p_4" is rate_left, "p_5" is rate_right and
// "p_2" is feedback_right. create_engine() looks parameters up by the first string of a row, so
// renaming "Rate_L" or moving a row has to be followed through in both places.
ParamSpecList DualDelayBlock::param_table()
{
    return in_enum_order (
        { param_at (tone, ParamSpec ("Tone", "TONE", "Tone")
                              .make_bipolar()
                              .with_description ("Set the tone of the feedback loop. Center is neutral, left favors bass, and "
                                                 "right favors treble.")),
          param_at (feedback_left,
                    unit_knob ("Feedback_L", "FB L", "FB L", 0.5f,
                               "The amount of signal that gets fed from the output into the input on the left channel.")),
          param_at (feedback_right,
                    unit_knob ("Feedback_R", "FB R", "FB R", 0.5f,
                               "The amount of signal that gets fed from the output into the input on the right channel.")),
          param_at (wet, unit_knob ("Wet", "WET", "Wet", 0.5f, "The dry/wet of the DELAY effect.")),
          param_at (rate_left, rate_knob ("Rate_L", "RATE L", "Rate L", 0.543205f, "The rate of the left DELAY effect.")),
          param_at (rate_right, rate_knob ("Rate_R", "RATE R", "Rate R", 0.5f, "The rate of the right DELAY effect.")),
          param_at (spill, unit_knob ("SPILL", "SPILL", "Spill", 0.0f, "Spill signal from one channel to the other.")),
          param_at (bpm, bpm_knob()),
          switch_at (sync_switch,
                     switch_of ("Sync", "SYNC", "Sync", off_on_choices, 1, "Sync the delay tempo to the DAW tempo.")),
          switch_at (link_switch, switch_of ("Link", "LINK", "Link", off_on_choices, 0, "Links the two feedback.")) });
}

BlockTypeEntry DualDelayBlock::catalogue_entry()
{
    // The switch names stand in the order of the Switch enum, "Sync" at 0 and "Link" at 1.
    return entry_of<DualDelayBlock> ("DUAL DELAY", "DUAL", "DualDelayFx", "This is a dual DELAY effect.", { "Sync", "Link" });
}

bool DualDelayBlock::is_linked() const
{
    // The count is checked before the lookup, so a block with too few switches reads as unlinked.
    auto p = num_switches > link_switch ? get_switch_param (link_switch) : nullptr;
    return p != nullptr && p->get_value01() > 0.5f;
}

void DualDelayBlock::create_engine()
{
    // The limits are the sizes of the two enums, eight knobs and two switches. Returning here
    // leaves the engine null, which the other audio methods take as "do nothing".
    if (num_smoothed < 8 || num_switches < 2)
        return;

    const auto tempo = host_tempo_of (context);
    // Both objects share "Bpm" and "Sync" and differ only in their rate parameter. They are made
    // along with the engine, so a non-null engine implies both exist; prepare() and process() use
    // them on that ground without a check of their own.
    sync_left = std::make_shared<BpmSync> (param_named ("Bpm"), param_named ("Rate_L"), param_named ("Sync"), tempo);
    sync_right = std::make_shared<BpmSync> (param_named ("Bpm"), param_named ("Rate_R"), param_named ("Sync"), tempo);
    engine = std::make_shared<DualDelay> (5000);
}

void DualDelayBlock::release_buffers()
{
    if (engine != nullptr)
        engine->release_buffers();
}

void DualDelayBlock::reset()
{
    if (engine == nullptr)
        return;

    engine->reset();
    // The smoothers jump along with the engine's reset, so no ramp from before it runs on into the
    // new sound.
    jump_all_smoothers();
}

void DualDelayBlock::prepare (double rate)
{
    if (engine == nullptr)
        return;

    engine->prepare (rate);
    sync_left->set_sample_rate (rate);
    sync_right->set_sample_rate (rate);
}

void DualDelayBlock::process (StereoBuffer& buffer, int n)
{
    if (engine == nullptr || ! all_present (*this))
        return;

    auto& e = *engine;
    // These settings are read once per buffer and have to reach the engine before its process()
    // call; only the wet amount below moves sample by sample.
    e.set_tone (get_modulated_param (tone));
    e.set_spill (get_modulated_param (spill));
    e.set_feedback (get_modulated_param (feedback_left), get_modulated_param (feedback_right), is_linked());
    e.set_times (delay_ms_of (*sync_left, voice), delay_ms_of (*sync_right, voice));
    e.grid_phase = grid_phase;
    e.process (buffer, n);

    update_smoother (wet);
    // The engine has already overwritten the buffer, so the mix depends on the separate dry copy.
    // With w = 0.25, a dry sample of 0.8 and a delayed one of 0.4 the output is 0.75 * 0.8 + 0.25
    // * 0.4 = 0.7.
    const auto& d = *dry;

    for (int i = 0; i < n; ++i)
    {
        const float w = next_smoothed (wet);
        buffer.l[i] = (1.0f - w) * d.l[i] + w * buffer.l[i];
        buffer.r[i] = (1.0f - w) * d.r[i] + w * buffer.r[i];
    }
}

void DualDelayBlock::build_panel (BlockPanel& panel)
{
    // The caches describe the previous panel's widgets. No longer matching anything, they let the
    // first refresh fill in the new ones.
    rate_left_cache = rate_right_cache = tempo_cache = -1.0f;
    tooltip_left_shown.clear();
    tooltip_right_shown.clear();

    if (num_smoothed < 8 || num_switches < 2)
        return build_block_panel (panel, module_id, "DELAY");

    build_tempo_controls (panel, get_switch_param (sync_switch), get_param_shared (bpm));

    DelayPanelDisplays shown;
    if (auto sync_param = get_switch_param (sync_switch); sync_param != nullptr && params[bpm] != nullptr)
        shown.tempo = tempo_display (panel, *sync_param, get_param (bpm), tempo_cache);
    shown.rate = panel.rate_display ("p_4", "rate_label_L", rate_left_cache);
    shown.rate_right = panel.rate_display ("p_5", "rate_label_R", rate_right_cache);

    // The handler outlives this call, so it holds its own copies of the three strings and of the
    // displays, while the block and the panel are held by reference and have to outlive it. It
    // refreshes straight after the menu call instead of waiting for the next tick.
    const auto rate_label =
        [this, &panel, shown] (const juce::String& label, const juce::String& slider, const juce::String& undo) {
        if (panel.has_widget (label))
            panel.on_mouse_down (label, [this, &panel, shown, label, slider, undo] {
                panel.show_sync_rate_menu (label, slider, undo);
                refresh_panel (panel, shown);
            });
    };
    rate_label ("rate_label_L", "p_4", "set left delay rate");
    rate_label ("rate_label_R", "p_5", "set right delay rate");

    panel.set_refresh ([this, &panel, shown] { refresh_panel (panel, shown); });
    panel.add_self_handled_ids ({ "rate_label_L", "rate_label_R", "bpm", "bpm_value" });
    build_block_panel (panel, module_id, "DELAY");

    auto link = get_switch_param (link_switch);
    // One dial serves two parameters: "p_2" is tied to the left feedback while linked and to the
    // right one otherwise. The tie has to be renewed at every change of "Link", and once below for
    // the state the panel opens with.
    const auto relink = [this, &panel] {
        if (panel.has_widget ("p_2"))
            panel.link_syncable_source ("p_2", get_param_shared (is_linked() ? feedback_left : feedback_right));
    };
    // The handler sets was_linked but does not clear it on unlinking. Clearing it here could hide
    // the change from on_link_pressed(), which needs the old state to know that this press
    // unlinked.
    panel.on_param_change (link->def.id, [this, relink] (float) {
        relink();
        // Linked from anywhere (the host, an undo): the next unlinking press copies the feedback.
        if (is_linked())
            was_linked = true;
    });
    relink();

    // The link button is the control of the "Link" switch, "s_1", like every switch of a module.
    if (panel.has_widget ("s_1"))
    {
        panel.link_syncable_source ("s_1", link);
        panel.on_mouse_down ("s_1", [this] { on_link_pressed(); });
    }

    // A block that opens already linked has to copy the feedback on its first unlinking press, so
    // the flag starts from the stored value.
    was_linked = (int) link->value->get_value() != 0;
}

void DualDelayBlock::on_link_pressed()
{
    if (num_smoothed < 3 || num_switches < 2)
        return;

    // Only the step from linked to unlinked copies; a press that links leaves both feedback values
    // alone.
    if (was_linked && ! is_linked())
    {
        auto& left = get_param (feedback_left);
        auto& right = get_param (feedback_right);
        const auto& range = right.def.range;
        // The left value is fitted into the right parameter's own range and then normalised,
        // because the setter below takes a 0 to 1 value. The gesture around it marks the change as
        // one complete edit.
        const float value01 = range.convertTo0to1 (range.snapToLegalValue (left.value->get_value()));
        right.value->begin_gesture();
        right.value->set_value01_now (value01);
        right.value->end_gesture();
    }

    was_linked = is_linked();
}

void DualDelayBlock::refresh_panel (BlockPanel& panel, const DelayPanelDisplays& shown)
{
    auto sync_param = get_switch_param (sync_switch);

    // The count test comes before params[bpm], so the index is not used on a shorter parameter
    // list.
    if (sync_param == nullptr || num_smoothed <= bpm || params[bpm] == nullptr)
        return;

    run (shown.tempo);
    run (shown.rate);
    refresh_tooltip (panel, "p_4", describe_left_rate(), tooltip_left_shown);
    run (shown.rate_right);
    refresh_tooltip (panel, "p_5", describe_right_rate(), tooltip_right_shown);
}

juce::String DualDelayBlock::describe_left_rate() const
{
    // Without an engine there is no BpmSync to ask, and the text is empty.
    return sync_left != nullptr ? "The rate of the left delay is " + sync_left->describe() : juce::String();
}

juce::String DualDelayBlock::describe_right_rate() const
{
    return sync_right != nullptr ? "The rate of the right delay is " + sync_right->describe() : juce::String();
}

} // namespace tessaron
