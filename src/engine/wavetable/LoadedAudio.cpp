#include "engine/wavetable/LoadedAudio.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace tessaron
{

namespace
{
    // Uncompressed formats cannot hold more frames than their bytes allow; compressed ones are
    // allowed a generous ratio (silence in a lossless format packs thousands of samples per
    // byte). A header that claims more than that lies, and is not allowed to size the buffer.
    constexpr juce::int64 compressed_samples_per_byte = 8192;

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
    for (int i = 0; i < formats.getNumKnownFormats() && reader == nullptr; ++i)
    {
        auto* candidate = formats.getKnownFormat (i);
        if (! candidate->canHandleFile (path))
            continue;

        auto stream = path.createInputStream();
        if (stream == nullptr)
            continue;

        reader.reset (candidate->createReaderFor (stream.release(), true));
        format = candidate;
    }

    if (reader == nullptr)
        return;

    sample_rate = reader->sampleRate;
    stereo = reader->numChannels >= 2;

    const auto plausible = plausible_length (*format, *reader, path.getSize());
    claims_more_than_file = reader->lengthInSamples > plausible;
    juce::int64 n = std::min ({ reader->lengthInSamples, max_length, plausible });
    if (max_seconds > 0.0 && std::isfinite (sample_rate) && sample_rate > 0.0)
        n = std::min (n, (juce::int64) (max_seconds * sample_rate));
    length = std::max<juce::int64> (n, 0);

    samples.setSize (stereo ? 2 : 1, (int) length);
    samples.clear();
    if (length > 0 && ! reader->read (&samples, 0, (int) length, 0, true, true))
        length = 0;

    read = true;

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
