#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace tessaron
{

/** A whole audio file in memory, one or two channels, normalised to a peak of 1. Message thread.
    A missing, unreadable or unsupported file leaves it empty (length 0); getters then give
    empty arrays, padded with zeros to the minimum length asked for. Memory follows what decoding
    yields: nothing is sized by the header's claims. */
class LoadedAudio
{
public:
    static constexpr juce::int64 max_length = 96000000;
    static constexpr double min_sample_rate = 1000.0;
    static constexpr double max_sample_rate = 1536000.0;
    static constexpr int max_channels = 64;

    /** Reads the file at once. With max_seconds above 0 no more than that much is read. */
    explicit LoadedAudio (const juce::File& path, double max_seconds = 0.0);

    void load();

    /** One channel (first, or second of a stereo file), padded with zeros to min_length and cut
        at limit_seconds x rate when that is above 0 and the rate is known. */
    juce::Array<float> get_channel (int min_length, double limit_seconds, bool first) const;

    /** The first channel, or both averaged over the shorter length, each cut at limit_seconds. */
    juce::Array<float> get_mono (double limit_seconds) const;

    juce::Array<float> get_left() const { return get_channel (4096, 0.0, true); }
    /** The second channel of a stereo file, the only channel of a mono one. */
    juce::Array<float> get_right() const { return get_channel (4096, 0.0, ! stereo); }

    juce::File path;
    bool exists = false;
    bool read = false;
    bool stereo = false;
    /** The header promised more audio than the file can hold or than decoding yields (damaged,
        truncated or forged); only what the file holds was kept. */
    bool claims_more_than_file = false;
    /** Why a file that could be opened was not read (a sample rate outside min_sample_rate ..
        max_sample_rate, no channels or more than max_channels); empty when it was read. */
    juce::String refusal;
    juce::int64 length = 0;
    double sample_rate = -1.0;
    juce::AudioBuffer<float> samples;

private:
    double max_seconds;
};

} // namespace tessaron
