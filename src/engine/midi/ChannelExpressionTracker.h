#pragma once

#include "engine/midi/MidiUtils.h"

#include <array>

namespace tessaron
{

/** Follows pressure and slide per MIDI channel beside the framework's MPE instrument, so that a
    note may start from the expression its channel already carries. Audio thread only. */
struct ChannelExpressionTracker
{
    /** Reads one block of MIDI of n samples; the buffer is left as it is. */
    void process (const juce::MidiBuffer& midi, int n) noexcept;

    /** The channel's pressure plus the master channel's (channel 1), as a 14-bit value. */
    int get_pressure14 (int channel) const noexcept;

    /** The channel's last controller 74, as a 14-bit value; 0 for a channel outside the table. */
    int get_slide14 (int channel) const noexcept;

    void set_sample_rate (double rate) noexcept { sample_rate = rate; }

    static constexpr double pressure_reset_ms = 40.0;
    static constexpr int slide_controller = 74;
    static constexpr int pressure_controller = 70;
    static constexpr int reset_controller = 121;

    std::array<int, midi_channel_slots> pressure {};
    std::array<int, midi_channel_slots> slide { filled (64) };
    std::array<juce::int64, midi_channel_slots> pressure_time {};
    juce::int64 sample_count = 0;
    double sample_rate = -1.0;

private:
    static constexpr std::array<int, midi_channel_slots> filled (int v)
    {
        std::array<int, midi_channel_slots> a {};
        for (auto& x : a)
            x = v;
        return a;
    }
};

} // namespace tessaron
