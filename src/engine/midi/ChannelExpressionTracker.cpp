#include "engine/midi/ChannelExpressionTracker.h"

namespace tessaron
{

void ChannelExpressionTracker::process (const juce::MidiBuffer& midi, int n) noexcept
{
    sample_count += n;

    for (const auto metadata : midi)
    {
        const auto* data = metadata.data;

        if (metadata.numBytes < 1)
            continue;

        const int status = data[0];
        const int c = midi_channel_of_status (status);
        const int kind = status & 0xF0;
        const int data1 = metadata.numBytes > 1 ? data[1] : 0;
        const int data2 = metadata.numBytes > 2 ? data[2] : 0;

        if (status >= 0xF0)
            continue;

        if (kind == 0x90 && data2 > 0)
        {
            // A note on a channel whose pressure went quiet a while ago starts from no pressure
            // rather than inheriting a stale value. Before the rate is known the age is negative.
            const double age = (double) (n + sample_count - pressure_time[(size_t) c]) / sample_rate * 1000.0;

            if (age > pressure_reset_ms)
            {
                pressure[(size_t) c] = 0;
                pressure_time[(size_t) c] = sample_count;
            }
        }
        else if (kind == 0xB0 && data1 == reset_controller)
        {
            // Reset All Controllers: the channel's pressure back to none; slide is not one of
            // the controllers the reset names.
            pressure[(size_t) c] = 0;
            pressure_time[(size_t) c] = sample_count;
        }
        else if (kind == 0xB0 && data1 == slide_controller)
        {
            slide[(size_t) c] = data2;
        }
        else if (kind == 0xD0 || kind == 0xA0 || (kind == 0xB0 && data1 == pressure_controller))
        {
            pressure[(size_t) c] = kind == 0xD0 ? data1 : data2;
            pressure_time[(size_t) c] = sample_count;
        }
    }
}

int ChannelExpressionTracker::get_pressure14 (int channel) const noexcept
{
    // The master channel's pressure applies to every member channel; a note played on the
    // master channel itself counts it once.
    int sum = pressure[1];

    if (channel >= 0 && channel < midi_channel_slots && channel != 1)
        sum += pressure[(size_t) channel];

    return to_14_bit (sum);
}

int ChannelExpressionTracker::get_slide14 (int channel) const noexcept
{
    if (channel < 0 || channel >= midi_channel_slots || slide[(size_t) channel] < 0)
        return 0;

    return to_14_bit (slide[(size_t) channel]);
}

} // namespace tessaron
