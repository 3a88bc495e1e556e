#pragma once

#include "modulation/BpmSync.h"

#include <array>
#include <functional>
#include <memory>

namespace tessaron
{

class ISynth;
class PluginParam;

/** The phase generator of the LFO and of the random source's clock: one phase per voice and a
    last, global one, advanced at a tempo-synced rate. It runs once for all voices, or once per
    voice when its POLY switch is on and the synthesiser is not in mono mode; it restarts on
    note starts (RETRIG) and either loops or holds at the end of the cycle (LOOPS off).
    Audio thread only, except construction and set_sample_rate. */
/** The global value of a per-voice clocked source: the largest value over the active voices
    (by magnitude when bipolar), 0 when none sounds. */
float loudest_active_voice_value (const ISynth& synth, bool bipolar, const std::function<float (int voice)>& voice_value);

class LFOPhasor;

/** The value of a clocked source (the LFO, the random source) where no voice is named: the mono
    voice's in mono play, the global slot's while its phasor is not polyphonic, else the loudest
    active voice's; 0 without a phasor or a synthesiser. */
float clocked_source_value (const LFOPhasor* phasor, ISynth* synth, bool bipolar,
                            const std::function<float (int voice)>& voice_value);

class LFOPhasor
{
public:
    static constexpr int global_slot = 24;
    static constexpr int slot_count = 25;

    /** Asked at a note start while RETRIG is on, with whether the phasor runs per voice: true
        leaves the phase where it is. */
    using RetriggerPredicate = std::function<bool (bool polyphonic)>;

    struct PhaseSlot
    {
        double phase = 0.0;
        double increment = -1.0;
        bool running = false;
    };

    /** RETRIG and LOOPS may be empty; an empty predicate answers false. */
    LFOPhasor (ISynth* synth, std::shared_ptr<PluginParam> bpm, std::shared_ptr<PluginParam> rate,
               std::shared_ptr<PluginParam> sync, std::shared_ptr<PluginParam> poly, std::shared_ptr<PluginParam> retrig,
               std::shared_ptr<PluginParam> loops, RetriggerPredicate predicate);

    bool is_polyphonic() const;
    /** The voice's phase when running per voice, else the global phase. */
    double phase (int voice) const;
    /** The slot a voice's phase lives in: its index when running per voice, else the global one. */
    int slot_of (int voice) const;

    /** Also reads the switches for the voices' process_voice calls until the next
        process_global or start_voice. */
    void process_global (int num_samples);
    /** Advances the voice's phase when running per voice; the slot of the voice's phase
        (slot_of, as the last process_global or start_voice read the switches). */
    int process_voice (int voice, int num_samples);
    void advance (int slot, int num_samples);
    /** Whether process_voice advances a voice's phase: the switches as the last process_global
        or start_voice read them. */
    bool steps_per_voice() const noexcept { return polyphonic_reading; }
    /** A note start (also a retrigger): restarts the phase as RETRIG, LOOPS and the predicate say.
        Returns the slot it started (slot_of, from the same reading of the switches). */
    int start_voice (int voice);
    void stop_voice (int voice);
    void set_sample_rate (double rate);
    /** The shared phase back to 0 (running flag and increment unchanged). */
    void reset_global_phase();

    const PhaseSlot& get_slot (int slot) const { return slots[(size_t) (slot >= 0 && slot < slot_count ? slot : global_slot)]; }
    double get_sample_rate() const { return sample_rate; }

    ISynth* const synth;
    BpmSync rate;
    const std::shared_ptr<PluginParam> poly_param, retrig_param, loops_param;

private:
    static bool is_on (const std::shared_ptr<PluginParam>& p);
    bool is_one_shot() const;
    /** Phase per sample for the voice (no_voice: the mono-modulated rate). */
    double increment_for (int voice) const;

    double sample_rate = -1.0;
    bool polyphonic_reading = false;
    std::array<PhaseSlot, slot_count> slots {};
    RetriggerPredicate retrigger_predicate;
};

} // namespace tessaron
