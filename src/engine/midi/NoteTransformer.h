#pragma once

#include "engine/midi/MidiUtils.h"
#include "modulation/sources/NoteCountTable.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tessaron
{

/** Rewrites the notes of a block so that a played key may sound as another note, and remembers
    each move so that the key's note-off releases the note that actually sounds. Subclasses choose
    the sounding note in transform_note_on and send it with emit_note_on. Audio thread only. */
class NoteTransformer
{
public:
    NoteTransformer();
    virtual ~NoteTransformer() = default;

    NoteTransformer (const NoteTransformer&) = delete;
    NoteTransformer& operator= (const NoteTransformer&) = delete;

    /** Transforms the block in place. */
    void process (juce::MidiBuffer& midi);

    /** Forgets every moved and sounding note without sending note-offs. */
    void reset() noexcept;

    struct MapEntry
    {
        int channel = -1;
        int played = -1;
        int sounding = -1;
    };

    static constexpr int channels = midi_channel_slots;
    static constexpr int notes = midi_note_count;
    static constexpr int reserved_map_entries = 500;
    static constexpr int output_reserve_bytes = 12296;

    NoteCountTable counts; // per sounding note
    std::vector<MapEntry> note_map;
    int note_map_count = 0;
    juce::MidiBuffer output;
    int position = 0;

protected:
    /** Decides the sounding note of a played note-on; channel 1..16 (0 for none), velocity 0..1.
        The base sends nothing. */
    virtual void transform_note_on (int channel, int note, float velocity);

    /** Records that the played note sounds as the sounding note and sends its note-on, unless
        that note already sounds. */
    void emit_note_on (int channel, int played, int sounding, float velocity);

private:
    void release (const juce::MidiMessageMetadata& event, int channel, int played);
};

/** Snaps notes whose pitch class is not in the mask to the nearest allowed one, upwards first. */
class MPScale final : public NoteTransformer
{
public:
    /** Bit i of the mask allows pitch class i (C = 0). */
    void set_scale (bool enabled, int mask) noexcept;

    /** The allowed note nearest to the note: unchanged when the mask is 0 or already allows it. */
    int snap (int note) const noexcept;

    bool enabled = false;
    int mask = 4095;

protected:
    void transform_note_on (int channel, int note, float velocity) override;

private:
    bool allows (int note) const noexcept;
};

} // namespace tessaron
