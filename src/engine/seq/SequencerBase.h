#pragma once

#include "engine/seq/HeldNoteSet.h"
#include "engine/seq/MidiEventQueue.h"
#include "engine/seq/StackedNoteFilter.h"
#include "engine/seq/StepModifier.h"
#include "foundation/signals/Signal.h"
#include "foundation/app/Playhead.h"
#include "modulation/ISynth.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace tessaron
{

/** The clock, note handling and MIDI plumbing of the step sequencer. While on, it swallows the
    played notes and on every step sends one note built from the most recent held key; the
    settings come from the subclass. Audio thread only, except construction. */
class SequencerBase : public IStepSequencer
{
public:
    enum RetrigMode { retrig_key = 0, retrig_legato = 1, retrig_daw = 2, retrig_hold = 3 };

    static constexpr int output_reserve_bytes = 12296;

    explicit SequencerBase (std::shared_ptr<Playhead> playhead);
    ~SequencerBase() override = default;

    SequencerBase (const SequencerBase&) = delete;
    SequencerBase& operator= (const SequencerBase&) = delete;

    virtual int get_retrig_mode() = 0;
    virtual bool is_on() = 0;
    /** Audio thread: a retrigger happened (reported to the message thread, counted for
        audio-side readers). */
    virtual void emit_retrigger();
    virtual bool is_step_enabled (int step_counter) = 0;
    virtual int get_transpose (int step) = 0;
    virtual float get_probability (int step) = 0;
    virtual float get_velocity (int step) = 0;
    virtual float get_duration (int step) = 0;
    virtual bool get_step_on (int step) = 0;
    virtual bool is_synced() = 0;
    /** The sequencer's own tempo, used when it does not follow the host. */
    virtual double get_bpm() = 0;
    /** In whole notes: 1 is one bar of four beats. */
    virtual double get_step_length() = 0;
    virtual void apply_step_modifiers (SeqNote& note, int step_counter) = 0;

    /** One sub-block: on return midi holds what the synthesiser should get. */
    void process (juce::MidiBuffer& midi, int n);

    /** Realigns the clock to the host position; only in the "DAW" retrigger mode. Called at a
        jump of the host position while it plays. */
    void sync_to_host();

    // What the modulation sources read.
    bool is_running() const override { return was_on; }
    int get_step_counter() const override { return step_counter; }
    std::uint64_t get_steps_taken() const override { return steps_taken.load (std::memory_order_relaxed); }
    std::uint64_t get_steps_by_block_start() const override { return steps_by_block_start; }

    /** The tempo in use: the host's when synced, else the own one. */
    double get_current_bpm();
    double samples_per_step();

    /** Message thread: emits `on_step` and the retrigger signal for what the audio thread
        reported since the last call, in order. The signals are never emitted on the audio
        thread, so subscribing on the message thread is safe while the sequencer runs. */
    void dispatch_signals();

    /** Any thread: asks the audio thread to set the running step counter to 0 at the start of
        its next sub-block. */
    void request_counter_reset() noexcept { counter_reset_requested.store (true, std::memory_order_release); }
    bool is_counter_reset_pending() const noexcept { return counter_reset_requested.load (std::memory_order_acquire); }

    /** Forgets held keys and pending note-offs without sending anything and restarts the clock;
        the first step follows one step length later. */
    void reset();

    std::shared_ptr<Playhead> playhead;
    double now = 0.0;
    double last_step_time = -1.0;
    double sample_rate = -1.0;
    int step_counter = 0;
    HeldNoteSet held;
    juce::MidiBuffer output;
    StackedNoteFilter filter;
    MidiEventQueue queue;
    bool was_on = false;
    /** Set until the first sub-block after construction or a reset, which takes the switch as it
        stands: nothing was switched on there, and a note at its first sample is sequenced. */
    bool starting = true;
    /** The playhead's count of transport starts when the sequencer last looked. */
    std::uint32_t starts_seen = 0;
    /** Counts every step the clock or a restart fires. */
    std::atomic<std::uint64_t> steps_taken { 0 };
    std::uint64_t steps_by_block_start = 0;
    /** Emitted on the message thread, by dispatch_signals, with the counter of each step. */
    Signal<int> on_step { "SequencerBase::on_step" };
    /** The draws of the random direction and the probability lane: seeded at random, and
        seedable for a run that repeats (the framework's shared generator cannot be seeded).
        Audio thread only. */
    juce::Random random;

protected:
    /** Message thread: one reported retrigger. */
    virtual void deliver_retrigger() {}

private:
    static constexpr int signal_capacity = 1024;
    static constexpr int retrigger_mark = -1;

    /** Audio thread: a step counter, or the retrigger mark, for the message thread. When the
        message thread has fallen behind by a whole ring, the report is dropped. */
    void post_signal (int value) noexcept;

    struct InputAnswer
    {
        bool restart = false;
        bool retrigger = false;
    };

    void advance (const juce::MidiBuffer& midi, int n);
    InputAnswer handle_input_event (const juce::MidiMessageMetadata& event, int p, int mode);
    void fire_step (int p);
    void add_note_event (int channel, int note, int velocity, float duration, int p);

    // Single producer (audio thread), single consumer (message thread), lock-free.
    juce::AbstractFifo signal_fifo { signal_capacity };
    std::array<int, signal_capacity> signal_ring {};
    std::atomic<std::uint32_t> retrigger_count { 0 };
    std::atomic<bool> counter_reset_requested { false };
};

} // namespace tessaron
