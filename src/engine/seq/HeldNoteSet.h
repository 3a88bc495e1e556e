#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tessaron
{

/** One held note: equal keys share channel and note; keys sort by note, then channel. */
struct NoteKey
{
    NoteKey() = default;
    NoteKey (int channel_, int note_, float velocity_) noexcept
        : channel (channel_),
          note (note_),
          velocity (velocity_)
    {
    }

    static NoteKey from_message (const juce::MidiMessage& message) noexcept;

    bool operator== (const NoteKey& other) const noexcept { return channel == other.channel && note == other.note; }
    bool operator!= (const NoteKey& other) const noexcept { return ! (*this == other); }
    bool operator<(const NoteKey& other) const noexcept
    {
        return note != other.note ? note < other.note : channel < other.channel;
    }

    int channel = 0;
    int note = 0;
    float velocity = 0.0f;
};

/** The notes held right now, sorted, and optionally in the order they arrived. Storage for 200
    keys is reserved up front so that the usual block does not allocate. */
struct HeldNoteSet
{
    HeldNoteSet();

    /** Adds a key, or renews the velocity of an equal one; an ordered set moves it to the end. */
    void add (const NoteKey& key);
    void remove (const NoteKey& key);
    void clear() noexcept;
    int count() const noexcept { return notes.size(); }

    /** The most recent key of an ordered set; nullptr when none is held or the set is unordered. */
    const NoteKey* most_recent() const noexcept;

    static constexpr int reserved_keys = 200;

    /** Sorted, without equal keys. Like the arrival list, never shrunk below its reserve: the
        framework's sorted set gives storage back on removal, which on the audio thread would
        reallocate. */
    juce::Array<NoteKey, juce::DummyCriticalSection, reserved_keys> notes;
    bool ordered = false;
    juce::Array<NoteKey, juce::DummyCriticalSection, reserved_keys> arrival;
};

} // namespace tessaron
