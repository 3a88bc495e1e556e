#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <functional>

namespace tessaron
{

/** The start of an audio file in memory, one or two channels, normalised to a peak of 1. Any
    one thread at a time. A missing, unreadable or unsupported file leaves it empty (length 0);
    getters then give empty arrays, padded with zeros to the minimum length asked for. Reading
    stops at what the caller can use (its bounds), so memory follows the consumer, not the file:
    the samples are decoded straight into their one buffer, never held twice. */
class LoadedAudio
{
public:
    /** The most frames read when the caller names no smaller bound (about 6 minutes at 44.1 kHz). */
    static constexpr juce::int64 max_length = (juce::int64) 1 << 24;
    static constexpr double min_sample_rate = 1000.0;
    /** 384 kHz is the highest rate recordings and production tools write (352.8 and 384 kHz);
        anything above is a test signal or a forged header, and would only multiply the work. */
    static constexpr double max_sample_rate = 384000.0;
    static constexpr int max_channels = 64;

    struct Bounds
    {
        /** No more than this much audio is read when above 0. */
        double max_seconds = 0.0;
        /** No more than this many frames are read: what the consumer can use. */
        juce::int64 max_frames = max_length;
        /** Only the first channel is kept (a wavetable is made from it alone). */
        bool first_channel_only = false;
        /** Told the fraction read so far (0..1) between pieces; answering false stops reading,
            and the file then counts as not read (`cancelled`). */
        std::function<bool (double)> keep_going;
    };

    /** Reads the file at once. With max_seconds above 0 no more than that much is read. */
    explicit LoadedAudio (const juce::File& path, double max_seconds = 0.0);
    LoadedAudio (const juce::File& path, Bounds bounds);

    void load();

    /** One channel (first, or second of a stereo file), padded with zeros to min_length and cut
        at limit_seconds x rate when that is above 0 and the rate is known. */
    juce::Array<float> get_channel (int min_length, double limit_seconds, bool first) const;

    /** The first channel, or both averaged over the shorter length, each cut at limit_seconds. */
    juce::Array<float> get_mono (double limit_seconds) const;

    juce::Array<float> get_left() const { return get_channel (4096, 0.0, true); }
    /** The second channel of a stereo file, the only channel of a mono one. */
    juce::Array<float> get_right() const { return get_channel (4096, 0.0, ! stereo); }

    /** The first channel as get_channel gives it, its memory handed over rather than copied; the
        object holds no samples afterwards. */
    juce::Array<float> take_first_channel (int min_length);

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
    /** The file holds more audio than the bounds let in: only its start was read. */
    bool cut_short = false;
    /** Reading was stopped by the caller; nothing usable was kept. */
    bool cancelled = false;
    juce::int64 length = 0;
    double sample_rate = -1.0;
    /** The kept channels (refers to the object's own arrays); after take_first_channel, empty. */
    juce::AudioBuffer<float> samples;

    LoadedAudio (const LoadedAudio&) = delete;
    LoadedAudio& operator= (const LoadedAudio&) = delete;

private:
    void refer_to_channels();

    Bounds bounds;
    juce::Array<float> channel_data[2];
};

} // namespace tessaron
