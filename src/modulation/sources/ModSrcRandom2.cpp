/*
 * Draws a random target when the chosen trigger fires and glides to it with separate rise and fall
 * times. The trigger can be a clock phase, a note event or an input that crosses zero, and a draw
 * sets the target of one follower slot, a voice's or the global one. A block moves the phase,
 * checks the clock, advances the follower and then checks the input. Note events and reads pick
 * their slot the same way, so in mono play they meet in the mono voice's slot.
 */
#include "modulation/sources/ModSrcRandom2.h"

#include "modulation/ISynth.h"
#include "modulation/sources/ModSrcOutput.h"
#include "params/PluginParam.h"
#include "state/StateIds.h"

#include <cmath>

namespace tessaron
{

ModSrcRandom2::ModSrcRandom2 (juce::ValueTree tree_, juce::String uuid_, ISynth* synth_)
    : IModSrc (std::move (uuid_), synth_),
      tree (std::move (tree_))
{
    post_voice_idle = true; // post_process_voice is the empty default
    // Has to be asked before assign_source_index, which writes this property.
    const bool fresh = ! tree.hasProperty (ids::MOD_SRC_INDEX);
    assign_source_index (*this, tree);

    // Index 3 leads to rnd3_INPUT for its own parameters and cfo3_RATE for the borrowed ones.
    const juce::String own = "rnd" + juce::String (index) + "_";
    const juce::String borrowed = own.replace ("rnd", "cfo");

    auto param = [this] (const juce::String& id) { return synth != nullptr ? synth->get_param (id) : nullptr; };

    const std::shared_ptr<PluginParam> bpm = param (borrowed + "BPM"), rate = param (borrowed + "RATE"),
                                       sync = param (borrowed + "SYNC"), poly = param (borrowed + "POLY");
    bipolar_param = param (borrowed + "BIPOLAR");
    input_param = param (own + "INPUT");
    trigger_param = param (own + "TRIGGER");
    rise_param = param (own + "RISE");
    fall_param = param (own + "FALL");

    for (const auto& p : { bpm, rate, sync, poly, bipolar_param, input_param, trigger_param, rise_param, fall_param })
    {
        if (p == nullptr)
            continue;

        param_ids.add (p->def.id);

        // A source without a stored index starts on the defaults; one restored with its index
        // keeps the present parameter values.
        if (fresh)
        {
            p->value->begin_gesture();
            p->value->set_value01_now (p->value->get_default_value01());
            p->value->end_gesture();
        }
    }

    // The clock never restarts on notes and always loops.
    if (bpm != nullptr && rate != nullptr && sync != nullptr && poly != nullptr && input_param != nullptr
        && trigger_param != nullptr && rise_param != nullptr && fall_param != nullptr)
        phasor = std::make_shared<LFOPhasor> (synth, bpm, rate, sync, poly, nullptr, nullptr, [] (bool) { return false; });

    // Counts as below the threshold, so an input of 0.3 at the first check is already a crossing.
    last_input.fill (-1.0f);

    // Every slot starts at level 0 with no value drawn, and the first draw starts from there.
    for (int i = 0; i < slot_count; ++i)
    {
        followers.set_input (i, 0.0f);
        followers.restart (i, 0.0f);
        followers.refill (i);
    }

    if (synth != nullptr && synth->get_sample_rate() != -1.0)
        set_sample_rate (synth->get_sample_rate());
}

ModSrcRandom2::~ModSrcRandom2()
{
    Receiver::disconnect();
}

RandomTrigger ModSrcRandom2::get_trigger() const
{
    const int t = trigger_param != nullptr ? (int) trigger_param->value->get_value() : 0;
    // Limits the number before the cast, so 7 becomes 4; a missing parameter counts as 0.
    return (RandomTrigger) juce::jlimit (0, 4, t);
}

bool ModSrcRandom2::is_bipolar() const
{
    return bipolar_param != nullptr && bipolar_param->get_value01() > 0.5f;
}

int ModSrcRandom2::slot_for (int voice)
{
    const int mono = synth != nullptr ? synth->get_mono_voice() : no_voice;

    // The mono voice goes before the clock's mode. Without one, a polyphonic clock uses the
    // voice's own slot and a shared clock the global slot.
    if (mono != no_voice && mono < global_slot)
        return mono;

    return phasor != nullptr && phasor->is_polyphonic() ? voice_slot_of (voice) : global_slot;
}

void ModSrcRandom2::draw_value (int slot)
{
    if (slot < 0 || slot >= slot_count)
        slot = global_slot;

    // Sets just the target; the output moves as follow advances the slot.
    followers.set_input (slot, random.nextFloat());
    new_value_flash.store (1, std::memory_order_relaxed);
}

void ModSrcRandom2::start_voice (int voice)
{
    if (phasor == nullptr)
        return;

    phasor->start_voice (voice);

    const auto trigger = get_trigger();
    // Legato needs exactly one held note: the first note of a phrase draws, while a second one
    // played over it finds a count of 2 and does not.
    const bool first_of_phrase = trigger == RandomTrigger::legato && synth != nullptr && synth->get_held_note_count() == 1;

    if (trigger == RandomTrigger::note_on || first_of_phrase)
        draw_value (slot_for (voice));
}

// Tells the phasor alone; no value is drawn, whatever the trigger.
void ModSrcRandom2::retrigger_voice (int voice)
{
    if (phasor != nullptr)
        phasor->start_voice (voice);
}

void ModSrcRandom2::release_voice (int voice)
{
    if (phasor != nullptr && get_trigger() == RandomTrigger::note_off)
        draw_value (slot_for (voice));
}

// A killed voice draws nothing, even with the note-off trigger.
void ModSrcRandom2::kill_voice (int voice)
{
    if (phasor != nullptr)
        phasor->stop_voice (voice);
}

void ModSrcRandom2::follow (int slot, int voice, int n)
{
    followers.advance (slot, n);
    // A new time counts from the next block on.
    followers.set_times (slot, rise_param->get_voice_modulated_value (voice), fall_param->get_voice_modulated_value (voice));
}

void ModSrcRandom2::check_threshold (int slot, int voice)
{
    const float previous = last_input[(size_t) slot];
    const float current = input_param->get_voice_modulated_value (voice);
    // Stored at each check, whatever the trigger, so a later switch to the threshold trigger
    // compares with a recent input. A step from -0.2 to 0.1 draws, one from 0.1 to 0.4 does not.
    last_input[(size_t) slot] = current;

    if (get_trigger() == RandomTrigger::thresh && previous < 0.0f && current >= 0.0f)
        draw_value (voice < 0 ? slot_for (no_voice) : slot);
}

bool ModSrcRandom2::can_skip_global()
{
    // With a polyphonic clock process_global moves the global phase and returns before any draw or
    // follower.
    return phasor == nullptr || phasor->is_polyphonic();
}

void ModSrcRandom2::process_global (int n)
{
    // The phasor is built only if the input, trigger, rise and fall parameters exist, so this test
    // also covers the pointers that follow and check_threshold use unchecked.
    if (phasor == nullptr)
        return;

    const double before = phasor->phase (no_voice);
    phasor->process_global (n);

    if (phasor->is_polyphonic())
        return;

    // Global events go to the slot that is read: the mono voice's in mono play, else the global one.
    const double after = phasor->phase (no_voice);
    // The phase is split into quarters: 0.24 to 0.26 goes from 0 to 1 and draws, 0.26 to 0.3 stays
    // at 1. Several quarters crossed in one block still make one draw.
    if (get_trigger() == RandomTrigger::clock && std::trunc (before * 4.0) != std::trunc (after * 4.0))
        draw_value (slot_for (no_voice));

    // In mono play this keeps the global slot moving, while the mono voice's slot is advanced by
    // process_voice.
    follow (global_slot, no_voice, n);
    check_threshold (global_slot, no_voice);
}

void ModSrcRandom2::process_voice (int voice, int n)
{
    if (phasor == nullptr)
        return;

    const double before = phasor->phase (voice);
    phasor->process_voice (voice, n);

    // Mono play needs the voice's slot even with a shared clock, because slot_for reads it there.
    // Otherwise the global slot does the work and the voice just moves its phase.
    const bool mono_voice_valid = synth != nullptr && synth->get_mono_voice() != no_voice;
    if (! phasor->is_polyphonic() && ! mono_voice_valid)
        return;

    const int slot = voice_slot_of (voice);

    if (get_trigger() == RandomTrigger::clock && std::trunc (before * 4.0) != std::trunc (phasor->phase (voice) * 4.0))
        draw_value (slot);

    // Runs after the clock's draw, so that value starts to move in this block; one drawn by the
    // threshold check waits for the next.
    follow (slot, voice, n);
    check_threshold (slot, voice);
}

void ModSrcRandom2::set_sample_rate (double rate)
{
    if (phasor != nullptr)
        phasor->set_sample_rate (rate);

    followers.prepare_all (rate);

    // Back at level 0 (the preparation zeroed the state, i.e. -1), each with its reset flag set.
    for (int i = 0; i < slot_count; ++i)
        followers.restart (i, 0.0f);
}

float ModSrcRandom2::get_voice_value (int voice)
{
    if (phasor == nullptr)
        return 0.0f;

    const float value = followers.get_output (slot_for (voice));
    // The shift comes after the follower, so 0.8 reads as 0.3 and a change of polarity takes
    // effect at once instead of gliding.
    return is_bipolar() ? value - 0.5f : value;
}

float ModSrcRandom2::get_value()
{
    // Voices are read through get_voice_value, so slot choice and bipolar shift are already in
    // what the callback returns.
    return clocked_source_value (phasor.get(), synth, is_bipolar(), [this] (int v) { return get_voice_value (v); });
}

} // namespace tessaron
