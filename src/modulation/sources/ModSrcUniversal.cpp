/*
 * Builds six modulation parts on one tree and passes each event to whichever part is active. The
 * constructor fills every place in the part array, and later code only changes the index that
 * selects one. That index is refreshed from the type parameter when a voice starts or when
 * process_global notices that the sequencer's step count has changed. Values are read from the
 * active part, scaled for some kinds, and replaced by 0 while the source is paused. Sample rate
 * changes go to all parts, since a switch of kind does not prepare the part it selects.
 */
#include "modulation/sources/ModSrcUniversal.h"

#include "params/DynParam.h"
#include "modulation/ISynth.h"
#include "modulation/curves/LinearCurve.h"
#include "modulation/sources/ModSrcADSR.h"
#include "modulation/sources/ModSrcMacro.h"
#include "modulation/sources/ModSrcMidi.h"
#include "modulation/sources/ModSrcOutput.h"
#include "modulation/sources/ModSrcUniKbd.h"
#include "params/PluginParam.h"
#include "state/ObjectTree.h"
#include "state/StateIds.h"

namespace tessaron
{

namespace
{
/** Stands in for a part whose maker is missing: it answers 0. */
struct StillPart final : IModSrc
{
    StillPart (juce::String id, ISynth* synth, juce::String type)
        : IModSrc (std::move (id), synth),
          type (std::move (type))
    {
        post_voice_idle = true;
    }

    float get_voice_value (int) override { return 0.0f; }
    float get_value() override { return 0.0f; }
    bool is_bipolar() const override { return false; }
    juce::String get_type_name() const override { return type; }

    juce::String type;
};

bool scaled_by_amount (int kind)
{
    return kind == ModSrcUniversal::kind_lfo || kind == ModSrcUniversal::kind_rnd || kind == ModSrcUniversal::kind_fun;
}

// The value change is wrapped in a begin and end pair, so that it forms one complete gesture.
void reset_to_default (PluginParam& p)
{
    p.value->begin_gesture();
    p.value->set_value01_now (p.value->get_default_value01());
    p.value->end_gesture();
}

juce::var default_curve()
{
    return LinearCurveData::make_default().to_var();
}
} // namespace

ModSrcUniversal::ModSrcUniversal (juce::ValueTree tree_, juce::String uuid_, ISynth* synth_, const UniversalPartMakers& makers)
    : IModSrc (std::move (uuid_), synth_),
      tree (std::move (tree_))
{
    // Read before the index is assigned, so that it describes the tree as it was handed in: a tree
    // that already carries an index keeps its parameter values below.
    const bool fresh = ! tree.hasProperty (ids::MOD_SRC_INDEX);
    assign_source_index (*this, tree);

    // The id on the tree is rewritten together with the member, so the two stay equal. The index
    // must be known by now because it is part of the id.
    if (! uuid.startsWith ("UNI_"))
    {
        uuid = "UNI_" + juce::String (index);
        tree.setProperty (ids::object_id, uuid, nullptr);
    }

    const auto n = juce::String (index);
    if (synth != nullptr)
    {
        type_param = synth->get_param ("uni" + n + "_type");
        amount_param = synth->get_param ("uni" + n + "_amt");
        lfo_poly = synth->get_param ("cfo" + n + "_POLY");
        lfo_retrig = synth->get_param ("cfo" + n + "_RETRIG");
    }

    // The lambda captures a copy of the synth pointer and not this source, so the LFO part can
    // keep it without referring back to its owner. It answers true only for a shared LFO while the
    // sequencer runs and its step counter is above 1; at a counter of 1 the starting LFO is not
    // held.
    auto* const owner_synth = synth;
    UniversalPartMakers::SequencerHold hold = [owner_synth] (bool per_voice) {
        const auto* seq = owner_synth != nullptr ? owner_synth->get_step_sequencer() : nullptr;
        return ! per_voice && seq != nullptr && seq->is_running() && seq->get_step_counter() > 1;
    };

    if (makers.make_lfo)
    {
        auto lfo = makers.make_lfo (tree, "CFO_" + n, synth, hold);
        parts[kind_lfo] = std::move (lfo.source);
        restart_lfo_phase = std::move (lfo.restart_shared_phase);
    }

    parts[kind_env] = std::make_shared<ModSrcADSR> (tree, "ENV_" + n, synth);
    parts[kind_kbd] = std::make_shared<ModSrcUniKbd> (tree, "KBD_" + n, synth);
    parts[kind_midi] = std::make_shared<ModSrcUniMidi> (tree, "MID_" + n, synth);
    parts[kind_fun] = std::make_shared<ModSrcFun> (tree, "FUN_" + n, synth);

    if (makers.make_random)
        parts[kind_rnd] = makers.make_random (tree, "RND_" + n, synth);

    // After these two checks no entry of the array is null, which the loops over the parts rely on
    // when they dereference without a test.
    if (parts[kind_lfo] == nullptr)
        parts[kind_lfo] = std::make_shared<StillPart> ("CFO_" + n, synth, "CFO");
    if (parts[kind_rnd] == nullptr)
        parts[kind_rnd] = std::make_shared<StillPart> ("RND_" + n, synth, "RND");
    // A part that has not taken an index of its own gets the owner's; one that has keeps it.
    for (auto& part : parts)
        if (part->index < 0)
            part->index = index;

    // No part is active before the first voice starts.
    post_voice_idle = true;

    param_ids.add ("uni" + n + "_type");
    param_ids.add ("uni" + n + "_amt");
    for (int kind : { kind_lfo, kind_env, kind_kbd, kind_midi, kind_fun, kind_rnd })
        param_ids.addArray (parts[(size_t) kind]->get_param_ids());

    // Only a tree without an index on entry is reset. The listed parameters go first, then each
    // part resets what it handles itself.
    if (fresh && synth != nullptr)
    {
        for (const auto& id : param_ids)
            if (auto p = synth->get_param (id))
                reset_to_default (*p);

        for (int kind : { kind_lfo, kind_env, kind_kbd, kind_midi, kind_fun, kind_rnd })
            parts[(size_t) kind]->reset_params_to_default();
    }

    if (synth != nullptr)
    {
        // Starting from the present count keeps steps taken before this source existed from
        // looking like a new step in process_global.
        if (const auto* seq = synth->get_step_sequencer())
            seen_steps = seq->get_steps_by_block_start();

        // At a rate of -1.0 the parts stay unprepared here, and set_sample_rate prepares them when
        // it is called.
        if (synth->get_sample_rate() != -1.0)
            prepare_parts (synth->get_sample_rate());
    }
}

ModSrcUniversal::~ModSrcUniversal() = default;

IModSrc* ModSrcUniversal::get_part (int kind) const
{
    return kind >= 0 && kind < num_kinds ? parts[(size_t) kind].get() : nullptr;
}

// Without a type parameter the index becomes -1, for which get_part returns null and the
// forwarding methods do nothing. The release store pairs with the acquire load in get_active_type,
// and an unchanged type is not stored again.
void ModSrcUniversal::update_type()
{
    const int t = type_param != nullptr ? (int) type_param->value->get_value() : -1;

    if (t != active_type.load (std::memory_order_relaxed))
        active_type.store (t, std::memory_order_release);

    // The forwarding does nothing when the part's own post_process_voice does nothing.
    const auto* part = get_part (t);
    post_voice_idle.store (part == nullptr || part->post_voice_idle.load (std::memory_order_relaxed), std::memory_order_relaxed);
}

// The type is updated first, so a new choice takes effect on a step even when no voice starts. The
// LFO is shared when its poly parameter is at or below 0.5 or the synth is mono. The phase
// restarts only if retrigger is also on and the LFO maker supplied a restart function; the active
// kind plays no role in this.
void ModSrcUniversal::on_sequencer_step()
{
    update_type();

    const bool shared_lfo = (lfo_poly != nullptr && lfo_poly->get_value01() <= 0.5f) || (synth != nullptr && synth->is_mono());
    const bool retrig = lfo_retrig != nullptr && lfo_retrig->get_value01() > 0.5f;

    if (shared_lfo && retrig && restart_lfo_phase)
        restart_lfo_phase();
}

void ModSrcUniversal::prepare_parts (double rate)
{
    for (int kind : { kind_lfo, kind_env, kind_kbd, kind_midi, kind_fun, kind_rnd })
        parts[(size_t) kind]->set_sample_rate (rate);
}

// The type is updated before the event is forwarded, so the voice starts in the newly chosen part.
// The index is common to all voices, so the later events of voices already sounding go to that
// part too.
void ModSrcUniversal::start_voice (int voice)
{
    update_type();

    if (auto* part = get_active_part())
        part->start_voice (voice);
}

void ModSrcUniversal::retrigger_voice (int voice)
{
    if (auto* part = get_active_part())
        part->retrigger_voice (voice);
}

void ModSrcUniversal::release_voice (int voice)
{
    if (auto* part = get_active_part())
        part->release_voice (voice);
}

void ModSrcUniversal::kill_voice (int voice)
{
    if (auto* part = get_active_part())
        part->kill_voice (voice);
}

void ModSrcUniversal::process_voice (int voice, int n)
{
    if (auto* part = get_active_part())
        part->process_voice (voice, n);
}

// With no active part there is no work per voice, so the steps count as idle.
bool ModSrcUniversal::voice_steps_idle()
{
    auto* part = get_active_part();
    return part == nullptr || part->voice_steps_idle();
}

void ModSrcUniversal::post_process_voice (int voice, int n)
{
    if (auto* part = get_active_part())
        part->post_process_voice (voice, n);
}

void ModSrcUniversal::process_global (int n)
{
    // The sequencer runs before the synthesiser in every sub-block: a step on the cell's first
    // sample is seen here, before any voice starts in the cell; a later one at the next cell's
    // start, however far the host's block reaches.
    if (const auto* seq = synth != nullptr ? synth->get_step_sequencer() : nullptr)
    {
        const auto taken = seq->get_steps_by_block_start();
        // The counts are compared for inequality, so several steps since the last call lead to one
        // update and at most one phase restart.
        if (taken != seen_steps)
        {
            seen_steps = taken;
            on_sequencer_step();
        }
    }

    // Runs after the step handling, so a new type or a restarted phase already applies to this
    // sub-block.
    if (auto* part = get_active_part())
        part->process_global (n);
}

bool ModSrcUniversal::can_skip_global()
{
    auto* part = get_active_part();
    return part == nullptr || part->can_skip_global();
}

void ModSrcUniversal::post_process_global (int n)
{
    if (auto* part = get_active_part())
        part->post_process_global (n);
}

void ModSrcUniversal::set_sample_rate (double rate)
{
    prepare_parts (rate);
}

void ModSrcUniversal::controller_changed (int channel, int controller, int value)
{
    if (auto* part = get_active_part())
        part->controller_changed (channel, controller, value);
}

void ModSrcUniversal::pitch_wheel_changed (float bend)
{
    if (auto* part = get_active_part())
        part->pitch_wheel_changed (bend);
}

bool ModSrcUniversal::is_bipolar() const
{
    const auto* part = get_active_part();
    return part == nullptr || part->is_bipolar();
}

float ModSrcUniversal::apply_amount (float value, int voice) const
{
    float a = 1.0f;
    if (amount_param != nullptr)
        a = voice >= 0 ? amount_param->get_voice_modulated_value (voice) : amount_param->get_modulated_value();

    const float x = a * value;
    return is_bipolar() ? juce::jlimit (-0.5f, 0.5f, x) : juce::jlimit (0.0f, 1.0f, x);
}

float ModSrcUniversal::get_voice_value (int voice)
{
    // The kind is loaded once, so the part and the decision to scale belong together even if the
    // audio thread switches the type in between.
    const int kind = get_active_type();
    auto* part = get_part (kind);

    // This return comes before the pause test, so a source without an active part reads 0.25 even
    // while paused.
    if (part == nullptr)
        return 0.25f;

    float value = part->get_voice_value (voice);
    if (scaled_by_amount (kind))
        value = apply_amount (value, voice);

    return paused.load (std::memory_order_relaxed) ? 0.0f : value;
}

float ModSrcUniversal::get_value()
{
    const int kind = get_active_type();
    auto* part = get_part (kind);

    if (part == nullptr)
        return 0.25f;

    float value = part->get_value();
    if (scaled_by_amount (kind))
        value = apply_amount (value, no_voice);

    return paused.load (std::memory_order_relaxed) ? 0.0f : value;
}

//==============================================================================
juce::ValueTree make_default_universal_tree (const juce::var& default_mseg)
{
    auto tree = make_object_tree (ids::UNI);

    // A void value leaves the property absent instead of storing an empty one.
    if (! default_mseg.isVoid())
        tree.setProperty (ids::MSEG, default_mseg, nullptr);

    tree.setProperty (ids::SNAP, 8, nullptr);

    for (const auto* id : { "A", "D", "S", "R", "ratio_a", "ratio_dr", "adsr_amt" })
        add_dyn_param_node (tree, id);

    tree.setProperty (ids::LINEAR_CURVE, default_curve(), nullptr);
    tree.setProperty (ids::CC_NUM, 1, nullptr);
    tree.setProperty (ids::MIDI_SRC, 1, nullptr);
    tree.setProperty (ids::UNI_MIDI_CURVE, default_curve(), nullptr);
    tree.setProperty (ids::UNI_FUN_CURVE, default_curve(), nullptr);
    return tree;
}

// The tree is passed by value, but a ValueTree copy refers to the same node, so the caller's tree
// is filled. Properties already present are untouched, which makes repeated calls harmless.
void fill_universal_defaults (juce::ValueTree tree)
{
    if (! tree.isValid())
        return;

    const auto fill = [&tree] (const juce::Identifier& property, const juce::var& value) {
        if (! tree.hasProperty (property))
            tree.setProperty (property, value, nullptr);
    };

    fill (ids::LINEAR_CURVE, default_curve());
    fill (ids::CC_NUM, 1);
    fill (ids::MIDI_SRC, 1);
    fill (ids::UNI_MIDI_CURVE, default_curve());
    fill (ids::UNI_FUN_CURVE, default_curve());
}

IModSrc* create_universal_source (juce::ValueTree tree, juce::String uuid, ISynth* synth, const UniversalPartMakers& makers)
{
    // The new object is returned as a raw pointer, and the caller takes ownership.
    return new ModSrcUniversal (std::move (tree), std::move (uuid), synth, makers);
}

} // namespace tessaron
