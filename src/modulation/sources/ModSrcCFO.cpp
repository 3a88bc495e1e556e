/*
 * Reads a multi-segment shape at a running phase and passes the result through an output stage.
 * Starting a voice or processing a block moves the phasor first, copies the touched slot into
 * atomics and then steps the stage. Reading a value adopts a newly published shape, looks it up at
 * the voice's phase and applies the bipolar shift. The display queries use only the atomics and
 * the published shape. Without a phasor, events do nothing and values read 0.
 */
#include "modulation/sources/ModSrcCFO.h"

#include "modulation/ISynth.h"
#include "params/PluginParam.h"
#include "state/StateIds.h"

namespace tessaron
{

namespace
{
// BIPOLAR is left out, so param_ids lacks it; ModSrcFun lists that parameter among its own ids.
const char* const phasor_suffixes[] = { "BPM", "RATE", "SYNC", "POLY", "RETRIG", "LOOPS" };
} // namespace

ModSrcCFO::ModSrcCFO (juce::ValueTree tree_, juce::String uuid_, ISynth* synth_, LFOPhasor::RetriggerPredicate predicate)
    : IModSrc (std::move (uuid_), synth_),
      tree (std::move (tree_)),
      output (synth_, this),
      tree_signals (tree)
{
    post_voice_idle = true; // post_process_voice is the empty default
    // Asked before the index is assigned: a tree that arrives without one is a new source and gets
    // default parameter values, while a tree that has one keeps its values.
    const bool fresh = ! tree.hasProperty (ids::MOD_SRC_INDEX);
    assign_source_index (*this, tree);
    const juce::String prefix = "cfo" + juce::String (index) + "_";

    auto param = [this, &prefix] (const char* suffix) { return synth != nullptr ? synth->get_param (prefix + suffix) : nullptr; };

    auto bpm = param ("BPM"), rate = param ("RATE"), sync = param ("SYNC"), poly = param ("POLY"), retrig = param ("RETRIG"),
         loops = param ("LOOPS");
    bipolar_param = param ("BIPOLAR");

    if (fresh)
        for (const auto& p : { bpm, rate, sync, poly, retrig, loops, bipolar_param })
            if (p != nullptr)
            {
                p->value->begin_gesture();
                p->value->set_value01_now (p->value->get_default_value01());
                p->value->end_gesture();
            }

    for (const auto* suffix : phasor_suffixes)
        if (param (suffix) != nullptr)
            param_ids.add (prefix + suffix);

    reload_mseg (true);

    // The tree test matters because a ValueTree also reports changes in its children; only this
    // node's own shape triggers a reload.
    tree_signals._on_property_changed.connect (this, [this] (juce::ValueTree& changed, const juce::Identifier& id) {
        if (changed == tree && id == ids::MSEG)
            reload_mseg (false);
    });

    // Without its clock parameters (an index past the numbered sets) the source stays at 0.
    if (bpm != nullptr && rate != nullptr && sync != nullptr && poly != nullptr)
        phasor = std::make_shared<LFOPhasor> (synth, bpm, rate, sync, poly, retrig, loops, std::move (predicate));

    output.set_bipolar (false);

    // A rate of -1.0 means none is known yet. This runs after the phasor is made so that the rate
    // reaches both it and the stage.
    if (synth != nullptr && synth->get_sample_rate() != -1.0)
        set_sample_rate (synth->get_sample_rate());
}

ModSrcCFO::~ModSrcCFO()
{
    // The property callback captures this, so it is cut off before the members are destroyed; the
    // Receiver base itself goes only after them.
    Receiver::disconnect();
}

void ModSrcCFO::reload_mseg (bool initial)
{
    // A tree without the property gets the default shape, which is not written back.
    const auto stored = tree.getProperty (ids::MSEG, to_var (make_default_shape()));
    auto shape = std::make_shared<MSEG> (checked_from_var (stored), MSEG::lfo_table_size);

    if (initial)
    {
        // Both sides begin with the same shape, so the first read has one without waiting for a
        // hand-over.
        mseg.publish_to_both (shape);
        audio_mseg = std::move (shape);
    }
    else
    {
        // audio_mseg is left alone here: it belongs to the audio side, which replaces it in
        // get_voice_value.
        mseg.store (std::move (shape));
    }
}

void ModSrcCFO::start_voice (int voice)
{
    if (phasor == nullptr)
        return;

    publish_slot (phasor->start_voice (voice));
    output.start_voice (voice);
}

void ModSrcCFO::retrigger_voice (int voice)
{
    start_voice (voice);
}

void ModSrcCFO::release_voice (int voice)
{
    // A release leaves the phase running; only kill_voice stops it in the phasor.
    if (phasor != nullptr)
        output.release_voice (voice);
}

void ModSrcCFO::kill_voice (int voice)
{
    if (phasor == nullptr)
        return;

    phasor->stop_voice (voice);
    // A voice outside the per-voice slots, such as no voice at all, is shown through the global
    // slot.
    publish_slot (voice >= 0 && voice < LFOPhasor::global_slot ? voice : LFOPhasor::global_slot);
}

bool ModSrcCFO::is_bipolar() const
{
    return bipolar_param != nullptr && bipolar_param->get_value01() > 0.5f;
}

void ModSrcCFO::process_voice (int voice, int n)
{
    if (phasor == nullptr)
        return;

    publish_slot (phasor->process_voice (voice, n));
    output.process_voice (voice, n);
}

void ModSrcCFO::process_global (int n)
{
    if (phasor == nullptr)
        return;

    phasor->process_global (n);
    shown_mono.store (synth != nullptr && synth->is_mono(), std::memory_order_relaxed);
    publish_slot (LFOPhasor::global_slot);
    output.process_global (n);
}

void ModSrcCFO::set_sample_rate (double rate)
{
    output.prepare (rate);

    if (phasor != nullptr)
        phasor->set_sample_rate (rate);
}

float ModSrcCFO::get_voice_value (int voice)
{
    if (phasor == nullptr)
        return 0.0f;

    const double position = phasor->phase (voice);
    mseg.adopt (audio_mseg);

    float value = audio_mseg != nullptr ? audio_mseg->get_value (position) : 0.0f;

    // The stage takes the bipolar switch as the value was read with it.
    const bool bipolar = is_bipolar();
    // Moves 0..1 to -0.5..0.5: a shape value of 0.75 becomes 0.25, and 0.2 becomes -0.3.
    if (bipolar)
        value -= 0.5f;

    output.set_bipolar (bipolar);
    output.set_raw (voice, value);
    return output.get_value (voice);
}

float ModSrcCFO::get_value()
{
    return clocked_source_value (phasor.get(), synth, is_bipolar(), [this] (int v) { return get_voice_value (v); });
}

void ModSrcCFO::publish_slot (int s) noexcept
{
    // Callers must have tested the phasor for null. The range test precedes the casts, as a
    // negative slot would become a huge array index.
    if (s < 0 || s >= LFOPhasor::slot_count)
        return;

    const auto& slot = phasor->get_slot (s);
    // Phase and flag are separate relaxed stores, so the display may briefly see one new and the
    // other old.
    shown_phase[(size_t) s].store ((float) slot.phase, std::memory_order_relaxed);
    shown_running[(size_t) s].store (slot.running, std::memory_order_relaxed);
}

bool ModSrcCFO::is_running_per_voice() const
{
    return phasor != nullptr && phasor->poly_param != nullptr && phasor->poly_param->get_value01() > 0.5f
        && ! shown_mono.load (std::memory_order_relaxed);
}

float ModSrcCFO::get_play_position (int voice) const
{
    if (phasor == nullptr)
        return 0.0f;

    // With phases per voice, voice 3 reads slot 3; with a shared phase or in mono play it reads
    // the global slot.
    const int s = is_running_per_voice() && voice >= 0 && voice < LFOPhasor::global_slot ? voice : LFOPhasor::global_slot;
    return shown_phase[(size_t) s].load (std::memory_order_relaxed);
}

ModSrcCFO::DisplayPoint ModSrcCFO::get_display_point (int slot) const
{
    const int voices = synth != nullptr ? synth->get_voice_count() : 0;
    // With 8 voices, slot 10 has no voice and falls back to no_voice.
    const int voice = slot >= 0 && slot < LFOPhasor::global_slot && slot < voices ? slot : no_voice;

    DisplayPoint point;
    point.position = get_play_position (voice);

    // Taken from the published shape, so an edit shows before the audio side adopts it. The value
    // is the plain shape's, without bipolar shift or output stage.
    if (const auto shape = mseg.load())
        point.value = shape->get_value (point.position);

    return point;
}

bool ModSrcCFO::is_slot_running (int slot) const
{
    if (phasor == nullptr)
        return false;

    // The global slot counts as running whenever the phases are shared, whatever its stored flag
    // says.
    if (slot == LFOPhasor::global_slot)
        return ! is_running_per_voice();

    return slot >= 0 && slot < LFOPhasor::global_slot && shown_running[(size_t) slot].load (std::memory_order_relaxed);
}

} // namespace tessaron
