#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>

namespace tessaron
{

/** The host's transport position of the current block, read once per block on the audio thread,
    with the defaults of a host that reports nothing (120 bpm, 4/4). Derives a one-block pulse
    when the host starts playing and calls on_position_jump when the position jumps while playing.
    Audio thread only; no locks. */
class Playhead
{
public:
    explicit Playhead (juce::AudioProcessor& processor);

    /** Called at the start of every non-empty block with its sample count at the host's rate. */
    void update (int n);

    std::function<void()> on_position_jump;

    juce::AudioPlayHead::CurrentPositionInfo position;
    juce::AudioProcessor& processor;
    bool is_valid = false;
    bool is_playing = false;
    /** Written by the audio thread, read by the message thread's tempo displays. */
    std::atomic<double> bpm { 120.0 };
    double ppq_position = 0.0;
    /** The engine's samples per host sample: the engine may run at a multiple of the host's
        rate, and the position in samples below is counted in the engine's. */
    int samples_per_host_sample = 1;
    double time_in_samples = 0.0;
    double ppq_position_of_last_bar_start = 0.0;
    bool has_started = false;
    /** Counts the starts of the transport (each sets has_started for its block). */
    std::uint32_t start_count = 0;
    bool was_playing = false;
    double next_block_start = -1.0;
};

/** The record the playhead keeps, filled from what the host gives; the rest keeps the defaults. */
juce::AudioPlayHead::CurrentPositionInfo to_position_record (const juce::AudioPlayHead::PositionInfo& info);

} // namespace tessaron
