#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>
#include <memory>

namespace tessaron::test
{

/** Writes the buffer's channels as a 24-bit WAV file, its folder made when missing. */
inline bool write_wav_buffer (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) buffer.getNumChannels(), 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

/** Writes a mono 24-bit WAV file of the samples the function gives (sample index to value). */
inline bool write_mono_wav (const juce::File& file, int length, double rate, const std::function<float (int)>& sample)
{
    juce::AudioBuffer<float> buffer (1, length);
    for (int i = 0; i < length; ++i)
        buffer.setSample (0, i, sample (i));
    return write_wav_buffer (file, buffer, rate);
}

/** A wavetable file of four 2048-sample frames: pulses whose width narrows frame by frame. */
inline bool write_pulse_wavetable (const juce::File& file, float first_width = 0.5f)
{
    return write_mono_wav (file, 4 * 2048, 48000.0, [first_width] (int i) {
        const int frame = i / 2048, pos = i % 2048;
        const float width = first_width / (float) (1 + frame);
        return (float) pos < width * 2048.0f ? 0.8f : -0.8f;
    });
}

/** One second of a struck, inharmonic object: decaying partials at the given ratios of 220 Hz. */
inline bool write_struck_sample (const juce::File& file, std::initializer_list<double> ratios)
{
    const std::vector<double> r (ratios);
    return write_mono_wav (file, 48000, 48000.0, [r] (int i) {
        const double t = i / 48000.0;
        double v = 0.0;
        for (size_t k = 0; k < r.size(); ++k)
            v += std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * r[k] * t) * std::exp (-3.0 * t * (1.0 + (double) k));
        return (float) (0.3 * v);
    });
}

} // namespace tessaron::test
