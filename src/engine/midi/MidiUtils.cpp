/*
 * Converts raw MIDI values into the channel slots, 14-bit values, bends, note numbers and
 * controller names that the engine works with, clamping or folding what lies out of range.
 */
#include "engine/midi/MidiUtils.h"

#include "foundation/text/MidiControllerNames.h"

namespace tessaron
{

int midi_channel_of_status (int status_byte) noexcept
{
    return status_byte >= 0xF0 ? 0 : (status_byte & 0x0F) + 1;
}

int midi_channel_of (const juce::MidiMessage& message) noexcept
{
    // An empty message counts as a system message and lands in slot 0.
    return midi_channel_of_status (message.getRawDataSize() > 0 ? message.getRawData()[0] : 0xF0);
}

int to_14_bit (int value) noexcept
{
    if (value < 0)
        return 0;

    const int v = juce::jmin (value, 127);

    // The upper half needs a steeper slope to reach the top: 127 gives 63 * 8191 / 63 + 8192 =
    // 16383, where 127 * 128 would stop at 16256.
    if (v > 64)
        return (int) ((double) (v - 64) * 8191.0 / 63.0) + 8192;

    return v * 128;
}

float pitch_wheel_to_bend (int value14) noexcept
{
    return juce::jlimit (-1.0f, 1.0f, (float) (value14 - 8192) / 8192.0f);
}

int wrap_note_number (int a) noexcept
{
    // -1 gives 11, -12 gives 0 and -13 gives 11 again.
    if (a < 0)
        return 11 - ((-a - 1) % 12);

    if (a > 127)
        return (a - 128) % 12 + 116;

    return a;
}

juce::StringArray midi_cc_names()
{
    return midi_controller_names();
}

juce::String midi_cc_name (int controller)
{
    if (controller < 1 || controller > 127)
        return "invalid CC";

    return midi_controller_names()[controller - 1];
}

} // namespace tessaron
