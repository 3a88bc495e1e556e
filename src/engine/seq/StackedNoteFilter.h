#pragma once

#include "engine/midi/MidiUtils.h"
#include "modulation/sources/NoteCountTable.h"

#include <array>
#include <cstdint>

namespace tessaron
{

/** Counts notes stacked on the same channel and key so that only the last of their note-offs
    passes, and can end everything still sounding. Audio thread only. */
struct StackedNoteFilter
{
    StackedNoteFilter();

    /** Filters the block in place. */
    void process (juce::MidiBuffer& midi);

    /** Adds a note-off at position 0 for every sounding note, channel by channel and note by note
        upwards, and forgets them all. */
    void all_notes_off (juce::MidiBuffer& midi);

    /** Forgets every sounding note without sending anything. */
    void reset() noexcept;

    static constexpr int channels = midi_channel_slots;
    static constexpr int notes = midi_note_count;
    static constexpr int output_reserve_bytes = 12296;

    NoteCountTable counts;
    juce::MidiBuffer output;
};

} // namespace tessaron
