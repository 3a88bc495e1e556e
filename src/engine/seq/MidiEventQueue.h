#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tessaron
{

/** MIDI events waiting for an absolute sample time, such as the note-offs of sequencer steps
    that end in a later block. Audio thread only; 1504 events are reserved up front. */
struct MidiEventQueue
{
    struct TimedEvent
    {
        juce::int64 time = 0;
        juce::MidiMessage message;
    };

    MidiEventQueue();

    /** Queues the message to fall delay samples after the start of the current block. */
    void push (juce::int64 delay, const juce::MidiMessage& message);

    /** The index of the event due first (the first queued among equal times), -1 when empty. */
    int earliest() const noexcept;

    /** Moves every event due within the next n samples into out at its offset from the start of
        the block, then advances the block start by n. */
    void flush_due (juce::MidiBuffer& out, int n);

    /** Moves every queued event into out at position 0; the block start stays. */
    void flush_all (juce::MidiBuffer& out);

    void clear() noexcept { events.clearQuick(); }
    int size() const noexcept { return events.size(); }

    static constexpr int reserved_events = 1504;

    juce::int64 now = 0;
    // Never shrunk below its reserve: a removal on the audio thread would reallocate it.
    juce::Array<TimedEvent, juce::DummyCriticalSection, reserved_events> events;
};

} // namespace tessaron
