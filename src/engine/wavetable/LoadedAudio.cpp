#include "engine/wavetable/LoadedAudio.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>
#include <vector>

namespace tessaron
{

namespace
{
// Uncompressed formats cannot hold more frames than their bytes allow. Compressed ones are
// allowed what their densest honest coding packs into a byte: FLAC codes a constant block
// of up to 65535 frames in about 8 bytes; Vorbis at least one byte per packet of up to 4096
// frames; an MPEG frame of 1152 frames takes more than 20 bytes. A header that claims more
// lies, and the file is not read at all.
juce::int64 frames_per_byte (const juce::AudioFormat& format)
{
    if (dynamic_cast<const juce::FlacAudioFormat*> (&format) != nullptr)
        return 8192;
    if (dynamic_cast<const juce::OggVorbisAudioFormat*> (&format) != nullptr)
        return 4096;
    return 64;
}

// Audio is decoded in pieces of this many frames, so that the caller can stop it in between
// and memory follows what decoding yields.
constexpr int piece_frames = 65536;

// Once the decoder has reached the end of the file, what it still holds back is at most a few
// blocks or one page of packets (a page of Ogg Vorbis holds at most 255 packets of 4096
// frames). Past that, the readers only pad with silence: the header claimed audio the file
// does not have.
constexpr juce::int64 frames_after_end_of_file = (juce::int64) 1 << 20;

juce::int64 plausible_length (const juce::AudioFormat& format, const juce::AudioFormatReader& reader, juce::int64 file_size)
{
    const bool uncompressed = dynamic_cast<const juce::WavAudioFormat*> (&format) != nullptr
                           || dynamic_cast<const juce::AiffAudioFormat*> (&format) != nullptr;
    if (! uncompressed)
        return file_size * frames_per_byte (format);

    const auto bytes_per_frame = (juce::int64) std::max (1u, reader.numChannels)
                               * (juce::int64) std::max (8u, reader.bitsPerSample) / 8;
    return file_size / bytes_per_frame;
}

// The file stream a reader decodes from, noting when the decoder has asked past its end.
class EndWatchingStream : public juce::InputStream
{
public:
    explicit EndWatchingStream (std::unique_ptr<juce::InputStream> s)
        : source (std::move (s))
    {
    }

    bool reached_end = false;

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 position) override { return source->setPosition (position); }

    bool isExhausted() override
    {
        const bool exhausted = source->isExhausted();
        reached_end = reached_end || exhausted;
        return exhausted;
    }

    int read (void* destination, int bytes) override
    {
        const int got = source->read (destination, bytes);
        if (bytes > 0 && got <= 0)
            reached_end = true;
        return got;
    }

private:
    std::unique_ptr<juce::InputStream> source;
};

// Sized to n samples and no more: asked for m, the array reserves about m + m / 2, so m is
// chosen to make that n (asking for n itself would reserve half as much again).
void size_exactly (juce::Array<float>& channel, int n)
{
    channel.clear();
    int m = std::max (0, (n - 8) / 3 * 2);
    while (((m + m / 2 + 8) & ~7) < n)
        ++m;
    channel.ensureStorageAllocated (m);
    channel.resize (n);
}
} // namespace

LoadedAudio::LoadedAudio (const juce::File& p, double seconds)
    : path (p)
{
    bounds.max_seconds = seconds;
    load();
}

LoadedAudio::LoadedAudio (const juce::File& p, Bounds b)
    : path (p),
      bounds (std::move (b))
{
    load();
}

void LoadedAudio::refer_to_channels()
{
    const int channels = stereo && ! bounds.first_channel_only ? 2 : 1;
    float* data[2] = { channel_data[0].getRawDataPointer(), channel_data[1].getRawDataPointer() };
    if (length <= 0 || data[0] == nullptr || (channels == 2 && data[1] == nullptr))
        samples.setSize (channels, 0);
    else
        samples.setDataToReferTo (data, channels, (int) length);
}

void LoadedAudio::load()
{
    if (path == juce::File() || ! path.existsAsFile())
        return;

    exists = true;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    std::unique_ptr<juce::AudioFormatReader> reader;
    const juce::AudioFormat* format = nullptr;
    EndWatchingStream* watched = nullptr;
    for (int i = 0; i < formats.getNumKnownFormats() && reader == nullptr; ++i)
    {
        auto* candidate = formats.getKnownFormat (i);
        if (! candidate->canHandleFile (path))
            continue;

        auto file_stream = path.createInputStream();
        if (file_stream == nullptr)
            continue;

        auto stream = std::make_unique<EndWatchingStream> (std::move (file_stream));
        auto* stream_pointer = stream.get();
        reader.reset (candidate->createReaderFor (stream.release(), true));
        format = candidate;
        watched = stream_pointer;
    }

    if (reader == nullptr)
        return;

    read = true;
    sample_rate = reader->sampleRate;
    stereo = reader->numChannels >= 2;

    // Rate and channels are checked before anything is sized by them.
    if (! (std::isfinite (sample_rate) && sample_rate >= min_sample_rate && sample_rate <= max_sample_rate))
    {
        refusal = "its sample rate of " + juce::String (sample_rate) + " Hz is not usable";
        return;
    }
    if (reader->numChannels < 1 || reader->numChannels > (unsigned int) max_channels)
    {
        refusal = "it has " + juce::String (reader->numChannels) + " channels, at most " + juce::String (max_channels)
                + " can be read";
        return;
    }

    // A claim the file cannot hold is not read at all.
    if (reader->lengthInSamples > plausible_length (*format, *reader, path.getSize()))
    {
        claims_more_than_file = true;
        return;
    }

    juce::int64 wanted = std::min ({ reader->lengthInSamples, max_length, std::max<juce::int64> (bounds.max_frames, 0) });
    if (bounds.max_seconds > 0.0)
        wanted = std::min (wanted, (juce::int64) (bounds.max_seconds * sample_rate));
    wanted = std::max<juce::int64> (wanted, 0);
    cut_short = wanted < reader->lengthInSamples;

    // Opening may have looked at the end of the file (the Ogg reader finds its length there).
    watched->reached_end = false;

    const int channels = stereo && ! bounds.first_channel_only ? 2 : 1;
    for (int c = 0; c < channels; ++c)
        size_exactly (channel_data[c], (int) wanted);

    juce::int64 done = 0, after_end = 0;
    bool failed = false;
    while (done < wanted)
    {
        if (bounds.keep_going != nullptr && ! bounds.keep_going ((double) done / (double) wanted))
        {
            cancelled = true;
            break;
        }

        const bool past_end = watched->reached_end;
        const int count = (int) std::min<juce::int64> (piece_frames, wanted - done);
        float* destination[2] = { channel_data[0].getRawDataPointer() + done,
                                  channels > 1 ? channel_data[1].getRawDataPointer() + done : nullptr };
        if (! reader->read (destination, channels, done, count))
        {
            failed = true;
            break;
        }
        done += count;

        if (past_end)
        {
            after_end += count;
            if (after_end > frames_after_end_of_file && done < wanted)
            {
                // Decoding has yielded all it has: what the header claims beyond it is not there.
                claims_more_than_file = true;
                break;
            }
        }
    }

    length = failed || cancelled ? 0 : done;
    for (auto& channel : channel_data)
    {
        if (length == 0)
            channel.clear();
        else if (channel.size() > length)
            channel.resize ((int) length);
    }
    refer_to_channels();

    float peak = 0.0f;
    for (int c = 0; c < samples.getNumChannels(); ++c)
        peak = std::max (peak, samples.getMagnitude (c, 0, (int) length));
    if (peak > 0.0f)
        samples.applyGain (0, (int) length, 1.0f / peak);
}

juce::Array<float> LoadedAudio::take_first_channel (int min_length)
{
    juce::Array<float> out;
    if (read && length > 0)
        out.swapWith (channel_data[0]);
    channel_data[0].clear();
    channel_data[1].clear();
    length = 0;
    samples.setSize (samples.getNumChannels(), 0);

    if (out.size() < min_length)
        out.insertMultiple (out.size(), 0.0f, min_length - out.size());
    return out;
}

juce::Array<float> LoadedAudio::get_channel (int min_length, double limit_seconds, bool first) const
{
    juce::Array<float> out;
    if (read && length > 0 && (first || (stereo && samples.getNumChannels() > 1)))
        out.addArray (samples.getReadPointer (first ? 0 : 1), (int) length);

    if (out.size() < min_length)
        out.insertMultiple (out.size(), 0.0f, min_length - out.size());

    if (limit_seconds > 0.0 && sample_rate > 0.0)
    {
        const auto limit = (juce::int64) (limit_seconds * sample_rate);
        if (out.size() > limit)
            out.resize ((int) limit);
    }
    return out;
}

juce::Array<float> LoadedAudio::get_mono (double limit_seconds) const
{
    if (! stereo)
        return get_channel (0, limit_seconds, true);

    const auto left = get_channel (0, limit_seconds, true);
    const auto right = get_channel (0, limit_seconds, false);
    juce::Array<float> mono;
    const int n = std::min (left.size(), right.size());
    mono.ensureStorageAllocated (n);
    for (int i = 0; i < n; ++i)
        mono.add ((left.getUnchecked (i) + right.getUnchecked (i)) * 0.5f);
    return mono;
}

} // namespace tessaron
