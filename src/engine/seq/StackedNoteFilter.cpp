/*
 * Reduces the releases of a key pressed several times to a single one. Each block is rebuilt in a
 * member buffer that is then swapped with the caller's, while the counts carry over between
 * blocks, so a press in one block can be matched by a release in a later one. Ending everything
 * reads the same counts before clearing them.
 */
#include "engine/seq/StackedNoteFilter.h"

namespace tessaron
{

StackedNoteFilter::StackedNoteFilter()
{
    output.ensureSize (output_reserve_bytes);
}

void StackedNoteFilter::process (juce::MidiBuffer& midi)
{
    // After the swap at the end, output holds the previous block's input, which must go before the
    // rebuild.
    output.clear();

    for (const auto metadata : midi)
    {
        const auto* data = metadata.data;
        const int status = metadata.numBytes > 0 ? data[0] : 0;
        const int kind = status & 0xF0;
        const bool is_note = status < 0xF0 && (kind == 0x80 || kind == 0x90) && metadata.numBytes >= 3;

        if (! is_note)
        {
            output.addEvent (data, metadata.numBytes, metadata.samplePosition);
            continue;
        }

        const int row = midi_channel_of_status (status), key = data[1] & 0x7F;
        // A note-on with velocity 0 counts as a release, as MIDI defines it.
        const bool note_on = kind == 0x90 && data[2] > 0;

        // Every note-on passes; of stacked notes only the note-off that ends the last one does.
        if (note_on)
        {
            counts.increment (row, key);
            output.addEvent (data, metadata.numBytes, metadata.samplePosition);
        }
        else if (counts.decrement (row, key))
        {
            output.addEvent (data, metadata.numBytes, metadata.samplePosition);
        }
    }

    midi.swapWith (output);
}

void StackedNoteFilter::all_notes_off (juce::MidiBuffer& midi)
{
    for (int channel = 1; channel <= 16; ++channel)
        for (int note = 0; note < notes; ++note)
            if (counts.get (channel, note) > 0)
                midi.addEvent (juce::MidiMessage::noteOff (channel, note, (juce::uint8) 127), 0);

    reset();
}

void StackedNoteFilter::reset() noexcept
{
    counts.clear();
}

} // namespace tessaron
