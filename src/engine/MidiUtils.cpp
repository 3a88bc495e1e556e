/*
 * Converts MIDI status bytes, 7-bit values, wheel positions and note numbers into channels, 14-bit
 * values, bends and notes within 0..127. The number conversions keep no state. Both
 * controller-name functions read one table, built on first use.
 */
#include "engine/MidiUtils.h"

namespace tessaron
{

int midi_channel_of_status (int status_byte) noexcept
{
    // System messages carry no channel and give 0; otherwise the low nibble counts from zero, so
    // 0x91 gives channel 2.
    return status_byte >= 0xF0 ? 0 : (status_byte & 0x0F) + 1;
}

int midi_channel_of (const juce::MidiMessage& message) noexcept
{
    // An empty message stands in as 0xF0 and so gives 0.
    return midi_channel_of_status (message.getRawDataSize() > 0 ? message.getRawData()[0] : 0xF0);
}

int to_14_bit (int value) noexcept
{
    if (value < 0)
        return 0;

    const int v = juce::jmin (value, 127);

    // Two slopes keep the centre and the top exact: 64 gives 8192 and 127 gives 16383, where 127 *
    // 128 would stop at 16256.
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
    // Wraps by octaves, keeping the pitch class: -1 gives 11, -12 gives 0, -13 gives 11 again.
    if (a < 0)
        return 11 - ((-a - 1) % 12);

    // Likewise into the top octave, 116..127: 128 gives 116, 139 gives 127, 140 gives 116.
    if (a > 127)
        return (a - 128) % 12 + 116;

    return a;
}

namespace
{
    juce::StringArray build_cc_names()
    {
        juce::StringArray names;

        for (int i = 1; i <= 127; ++i)
            names.add ("CC " + juce::String (i));

        const std::pair<int, const char*> named[] = {
            { 1, "Modwheel" },
            { 2, "CC 2 (Breath)" },
            { 4, "CC 4 (Foot)" },
            { 7, "CC 7 (Vol)" },
            { 11, "CC 11 (Exp)" },
            { 64, "CC 64 (Sustain)" },
            { 66, "CC 66 (Sos)" },
            { 67, "CC 67 (Soft)" },
            { 107, "CC 107 (Seaboard 1)" },
            { 109, "CC 109 (Seaboard 2)" },
            { 111, "CC 111 (Seaboard 3)" },
            { 113, "CC 113 (Seaboard X)" },
            { 114, "CC 114 (Seaboard Y)" },
            { 115, "CC 115 (Seaboard Z)" },
            { 120, "CC 120 (All_off)" },
            { 123, "CC 123 (All_off)" },
        };

        // The list starts at controller 1, so each name sits one index below its number.
        for (const auto& [controller, text] : named)
            names.set (controller - 1, text);

        return names;
    }

    // A function-local static is built once even when two threads ask first at the same time.
    const juce::StringArray& cc_names()
    {
        static const juce::StringArray names = build_cc_names();
        return names;
    }
} // namespace

juce::StringArray midi_cc_names()
{
    return cc_names();
}

juce::String midi_cc_name (int controller)
{
    if (controller < 1 || controller > 127)
        return "invalid CC";

    return cc_names()[controller - 1];
}

} // namespace tessaron
