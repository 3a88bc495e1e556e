#include "engine/midi/NoteTransformer.h"

namespace tessaron
{

NoteTransformer::NoteTransformer()
    : note_map ((size_t) reserved_map_entries)
{
    output.ensureSize (output_reserve_bytes);
}

void NoteTransformer::process (juce::MidiBuffer& midi)
{
    output.clear();

    for (const auto metadata : midi)
    {
        position = metadata.samplePosition;

        const auto* data = metadata.data;
        const int status = metadata.numBytes > 0 ? data[0] : 0xF0;
        const int kind = status & 0xF0;
        const bool is_note = status < 0xF0 && (kind == 0x80 || kind == 0x90) && metadata.numBytes >= 3;

        if (! is_note)
        {
            output.addEvent (data, metadata.numBytes, position);
            continue;
        }

        const int channel = midi_channel_of_status (status);
        const int note = data[1] & 0x7F;

        if (kind == 0x90 && data[2] > 0)
            transform_note_on (channel, note, (float) data[2] / 127.0f);
        else
            release (metadata, channel, note);
    }

    midi.swapWith (output);
}

void NoteTransformer::release (const juce::MidiMessageMetadata& event, int channel, int played)
{
    for (int i = 0; i < note_map_count;)
    {
        auto& entry = note_map[(size_t) i];

        if (entry.channel != channel || entry.played != played)
        {
            ++i;
            continue;
        }

        const int sounding = entry.sounding;

        // Another played key may still hold the same sounding note: only the last one ends it.
        if (counts.decrement (juce::jlimit (0, channels - 1, channel), sounding & 0x7F))
        {
            const juce::uint8 bytes[] = { event.data[0], (juce::uint8) (sounding & 0x7F), event.data[2] };
            output.addEvent (bytes, 3, position);
        }

        // The last entry in use moves into the freed place and is examined next.
        --note_map_count;

        if (i != note_map_count)
            entry = note_map[(size_t) note_map_count];
    }
}

void NoteTransformer::transform_note_on (int, int, float) {}

void NoteTransformer::emit_note_on (int channel, int played, int sounding, float velocity)
{
    const MapEntry entry { channel, played, sounding };

    if (note_map_count < (int) note_map.size())
        note_map[(size_t) note_map_count] = entry;
    else
        note_map.push_back (entry);

    ++note_map_count;

    // Only the first note-on of a sounding note goes out.
    if (! counts.increment (juce::jlimit (0, channels - 1, channel), sounding & 0x7F))
        return;

    const int status = 0x90 | juce::jlimit (0, 15, channel - 1);
    const int velocity_byte = juce::jlimit (0, 127, juce::roundToInt (velocity * 127.0f));
    const juce::uint8 bytes[] = { (juce::uint8) status, (juce::uint8) (sounding & 0x7F), (juce::uint8) velocity_byte };
    output.addEvent (bytes, 3, position);
}

void NoteTransformer::reset() noexcept
{
    note_map_count = 0;
    counts.clear();
}

//==============================================================================
void MPScale::set_scale (bool is_enabled, int new_mask) noexcept
{
    enabled = is_enabled;
    mask = new_mask & 0xFFF;
}

bool MPScale::allows (int note) const noexcept
{
    return (mask & (1 << (((note % 12) + 12) % 12))) != 0;
}

int MPScale::snap (int note) const noexcept
{
    if (mask == 0 || allows (note))
        return note;

    // Upwards first, so a note halfway between two allowed ones moves up. The up side alone
    // reaches every pitch class within 11 steps, so a non-empty mask always finds one.
    for (int k = 1; k <= 11; ++k)
    {
        if (allows (note + k))
            return wrap_note_number (note + k);

        if (note - k >= 0 && allows (note - k))
            return wrap_note_number (note - k);
    }

    return note;
}

void MPScale::transform_note_on (int channel, int note, float velocity)
{
    const int sounding = enabled ? snap (note) : note;
    emit_note_on (channel, note, sounding, velocity);
}

} // namespace tessaron
