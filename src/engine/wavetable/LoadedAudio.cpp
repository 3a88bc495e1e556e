#include "engine/wavetable/LoadedAudio.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>
#include <vector>

namespace tessaron
{

namespace
{
    // Uncompressed formats cannot hold more frames than their bytes allow; compressed ones are
    // allowed a generous ratio (silence in a lossless format packs thousands of samples per
    // byte). A header that claims more than that lies, and is not allowed to size the buffer.
    constexpr juce::int64 compressed_samples_per_byte = 8192;

    // Audio is decoded in pieces of this many frames, so that memory follows what decoding
    // yields rather than what the header claims.
    constexpr int piece_frames = 65536;

    // Once the decoder has reached the end of the file, what it still holds back is at most a few
    // blocks or one page of packets (a page of Ogg Vorbis holds at most 255 packets of 4096
    // frames). Past that, the readers only pad with silence: the header claimed audio the file
    // does not have.
    constexpr juce::int64 frames_after_end_of_file = (juce::int64) 1 << 20;

    juce::int64 plausible_length (const juce::AudioFormat& format, const juce::AudioFormatReader& reader,
                                  juce::int64 file_size)
    {
        const bool uncompressed = dynamic_cast<const juce::WavAudioFormat*> (&format) != nullptr
                               || dynamic_cast<const juce::AiffAudioFormat*> (&format) != nullptr;
        if (! uncompressed)
            return file_size * compressed_samples_per_byte;

        const auto bytes_per_frame = (juce::int64) std::max (1u, reader.numChannels)
                                   * (juce::int64) std::max (8u, reader.bitsPerSample) / 8;
        return file_size / bytes_per_frame;
    }

    // The file stream a reader decodes from, noting when the decoder has asked past its end.
    class EndWatchingStream : public juce::InputStream
    {
    public:
        explicit EndWatchingStream (std::unique_ptr<juce::InputStream> s) : source (std::move (s)) {}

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
} // namespace

LoadedAudio::LoadedAudio (const juce::File& p, double seconds) : path (p), max_seconds (seconds)
{
    load();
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
        refusal = "it has " + juce::String (reader->numChannels) + " channels, at most "
                + juce::String (max_channels) + " can be read";
        return;
    }

    const auto plausible = plausible_length (*format, *reader, path.getSize());
    claims_more_than_file = reader->lengthInSamples > plausible;
    juce::int64 wanted = std::min ({ reader->lengthInSamples, max_length, plausible });
    if (max_seconds > 0.0)
        wanted = std::min (wanted, (juce::int64) (max_seconds * sample_rate));
    wanted = std::max<juce::int64> (wanted, 0);

    // Opening may have looked at the end of the file (the Ogg reader finds its length there).
    watched->reached_end = false;

    const int channels = stereo ? 2 : 1;
    std::vector<juce::AudioBuffer<float>> pieces;
    juce::int64 done = 0, after_end = 0;
    while (done < wanted)
    {
        const bool past_end = watched->reached_end;
        const int count = (int) std::min<juce::int64> (piece_frames, wanted - done);
        auto& piece = pieces.emplace_back (channels, count);
        if (! reader->read (&piece, 0, count, done, true, true))
        {
            pieces.clear();
            done = 0;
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

    length = done;
    samples.setSize (channels, (int) length);
    juce::int64 at = 0;
    for (const auto& piece : pieces)
    {
        const int count = (int) std::min<juce::int64> (piece.getNumSamples(), length - at);
        if (count <= 0)
            break;
        for (int c = 0; c < channels; ++c)
            samples.copyFrom (c, (int) at, piece, c, 0, count);
        at += count;
    }
    pieces.clear();

    float peak = 0.0f;
    for (int c = 0; c < samples.getNumChannels(); ++c)
        peak = std::max (peak, samples.getMagnitude (c, 0, (int) length));
    if (peak > 0.0f)
        samples.applyGain (0, (int) length, 1.0f / peak);
}

juce::Array<float> LoadedAudio::get_channel (int min_length, double limit_seconds, bool first) const
{
    juce::Array<float> out;
    if (read && length > 0 && (first || stereo))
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
