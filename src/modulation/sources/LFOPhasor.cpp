/*
 * Keeps the phases that clocked sources read: one slot per voice plus a shared last slot, each
 * moved on in a single step per piece at a tempo-synced rate. process_global must run first in a
 * piece, because it takes the reading of POLY that process_voice then follows; start_voice renews
 * that reading and decides whether the phase restarts. The free functions at the end choose whose
 * value answers when no voice is named.
 */
#include "modulation/sources/LFOPhasor.h"

#include "modulation/ISynth.h"
#include "params/PluginParam.h"

#include <cmath>

namespace tessaron
{

LFOPhasor::LFOPhasor (ISynth* synth_, std::shared_ptr<PluginParam> bpm, std::shared_ptr<PluginParam> rate_param,
                      std::shared_ptr<PluginParam> sync, std::shared_ptr<PluginParam> poly, std::shared_ptr<PluginParam> retrig,
                      std::shared_ptr<PluginParam> loops, RetriggerPredicate predicate)
    : synth (synth_),
      rate (std::move (bpm), std::move (rate_param), std::move (sync),
            [synth_] { return synth_ != nullptr ? synth_->get_host_bpm() : 120.0; }),
      poly_param (std::move (poly)),
      retrig_param (std::move (retrig)),
      loops_param (std::move (loops)),
      retrigger_predicate (std::move (predicate))
{
}

bool LFOPhasor::is_on (const std::shared_ptr<PluginParam>& p)
{
    return p != nullptr && p->get_value01() > 0.5f;
}

// A missing LOOPS switch counts as looping, whereas is_on takes a missing switch as off, so the
// two tests cannot be swapped.
bool LFOPhasor::is_one_shot() const
{
    return loops_param != nullptr && loops_param->get_value01() <= 0.5f;
}

bool LFOPhasor::is_polyphonic() const
{
    return is_on (poly_param) && ! (synth != nullptr && synth->is_mono());
}

int LFOPhasor::slot_of (int voice) const
{
    return is_polyphonic() && voice >= 0 && voice < global_slot ? voice : global_slot;
}

double LFOPhasor::phase (int voice) const
{
    return slots[(size_t) slot_of (voice)].phase;
}

double LFOPhasor::increment_for (int voice) const
{
    // Until the host gives a rate the phase stands still.
    return sample_rate > 0.0 ? rate.get_hz (voice) / sample_rate : 0.0;
}

void LFOPhasor::process_global (int n)
{
    auto& slot = slots[(size_t) global_slot];

    // Read once for the piece: every voice's process_voice in it takes this reading.
    polyphonic_reading = is_polyphonic();
    if (polyphonic_reading)
    {
        // The phase itself is kept, so the shared slot still has it when the phasor turns global
        // again.
        slot.running = false;
        return;
    }

    // Set for each piece, so a finished one-shot is stepped again too; advance puts it back to 1.0
    // and it still holds.
    slot.running = true;
    slot.increment = increment_for (-1);
    advance (global_slot, n);
}

int LFOPhasor::process_voice (int voice, int n)
{
    if (! polyphonic_reading)
        return global_slot;

    // The mapping of slot_of, but on the stored reading, so a switch moved between two voices'
    // calls does not split them over different slots.
    const int s = voice >= 0 && voice < global_slot ? voice : global_slot;
    slots[(size_t) s].increment = increment_for (s == global_slot ? -1 : voice);
    advance (s, n);
    return s;
}

void LFOPhasor::advance (int s, int n)
{
    if (s < 0 || s >= slot_count)
        return;

    auto& slot = slots[(size_t) s];

    if (slot.running)
        slot.phase += (double) n * slot.increment;

    if (slot.phase >= 1.0)
    {
        if (is_one_shot())
        {
            // Exactly 1.0 marks a finished one-shot: start_voice compares for equality to find it.
            slot.phase = 1.0;
            slot.running = false;
        }
        else
        {
            // A step may pass several cycles: 0.5 plus 64 samples at 0.03125 gives 2.5, which
            // wraps to 0.5.
            slot.phase = std::fmod (slot.phase, 1.0);
        }
    }
}

int LFOPhasor::start_voice (int voice)
{
    const bool polyphonic = is_polyphonic();
    // The start's own process_voice (and the rest of the piece) follow the switches as read here.
    polyphonic_reading = polyphonic;
    const int s = polyphonic && voice >= 0 && voice < global_slot ? voice : global_slot;
    auto& slot = slots[(size_t) s];

    bool reset = false;

    // RETRIG takes precedence: even a finished one-shot stays at its end if the predicate holds
    // the phase. With RETRIG off, a one-shot restarts once finished, and a start during its cycle
    // leaves the phase alone.
    if (is_on (retrig_param))
        // An owner that gives no predicate never holds the phase.
        reset = ! (retrigger_predicate != nullptr && retrigger_predicate (polyphonic));
    else if (is_one_shot())
        reset = slot.phase == 1.0;

    const int mono_voice = synth != nullptr ? synth->get_mono_voice() : -1;

    // While a mono voice is set, starts of other voices do not reset the phase.
    if (reset && (mono_voice < 0 || voice == mono_voice))
        slot.phase = 0.0;

    // The increment is left as it is: process_voice and process_global work it out again
    // before every advance, so one found here would never be used (and its rate, tempo and
    // sync reads are the dearest part of a start).
    slot.running = true;
    return s;
}

void LFOPhasor::stop_voice (int voice)
{
    // The shared phase serves all voices, so one voice's end does not halt it.
    if (! is_polyphonic())
        return;

    slots[(size_t) (voice >= 0 && voice < global_slot ? voice : global_slot)].running = false;
}

void LFOPhasor::set_sample_rate (double r)
{
    sample_rate = r;
    rate.set_sample_rate (r);
}

void LFOPhasor::reset_global_phase()
{
    slots[(size_t) global_slot].phase = 0.0;
}

float loudest_active_voice_value (const ISynth& synth, bool bipolar, const std::function<float (int voice)>& voice_value)
{
    const int active = synth.get_active_voice_count();
    const int voices = synth.get_voice_count();
    float best = 0.0f;
    int counted = 0;

    for (int v = 0; v < voices && counted < active; ++v)
    {
        if (! synth.is_voice_active (v))
            continue;

        const float x = voice_value (v);
        if (x > best || (bipolar && std::abs (x) > std::abs (best)))
            best = x;

        ++counted;
    }

    return best;
}

float clocked_source_value (const LFOPhasor* phasor, ISynth* synth, bool bipolar,
                            const std::function<float (int voice)>& voice_value)
{
    if (phasor == nullptr || synth == nullptr)
        return 0.0f;

    // Asked first: in mono mode the phasor is not polyphonic, and the test below would pass
    // no_voice instead of the mono voice.
    const int mono = synth->get_mono_voice();
    if (mono != no_voice)
        return voice_value (mono);

    if (! phasor->is_polyphonic())
        return voice_value (no_voice);

    return loudest_active_voice_value (*synth, bipolar, voice_value);
}

} // namespace tessaron
