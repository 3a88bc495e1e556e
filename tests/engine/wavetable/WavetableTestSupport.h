#pragma once

// Audio and picture files made by the tests themselves, and a spectrum probe.

#include "support/DspTestSignals.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <complex>
#include <vector>

namespace tessaron::test
{

inline juce::Array<float> sine_wave (int n, double frequency, double rate, float amplitude = 1.0f)
{
    juce::Array<float> x;
    for (int i = 0; i < n; ++i)
        x.add (amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));
    return x;
}

/** Writes channels through one of the framework's writers ("wav", "aiff", "flac", "ogg"). */
inline bool write_audio (const juce::File& file, const std::vector<juce::Array<float>>& channels, double rate, int bits = 24)
{
    std::unique_ptr<juce::AudioFormat> format;
    const auto ext = file.getFileExtension().toLowerCase();
    if (ext == ".wav")
        format = std::make_unique<juce::WavAudioFormat>();
    else if (ext == ".aiff" || ext == ".aif")
        format = std::make_unique<juce::AiffAudioFormat>();
    else if (ext == ".flac")
        format = std::make_unique<juce::FlacAudioFormat>();
    else if (ext == ".ogg")
    {
        format = std::make_unique<juce::OggVorbisAudioFormat>();
        bits = 16;
    }
    if (format == nullptr || channels.empty())
        return false;

    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;

    const int quality = ext == ".ogg" ? 8 : 0;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), rate, (unsigned int) channels.size(), bits, {}, quality));
    if (writer == nullptr)
        return false;
    stream.release();

    const int n = channels[0].size();
    juce::AudioBuffer<float> buffer ((int) channels.size(), n);
    for (size_t c = 0; c < channels.size(); ++c)
        buffer.copyFrom ((int) c, 0, channels[c].begin(), n);
    return writer->writeFromAudioSampleBuffer (buffer, 0, n);
}

/** An honest long 16-bit stereo FLAC written piece by piece (never whole in memory): a tone of
    220 Hz and its first harmonics for `tone_seconds`, then a constant 0.3 up to `seconds`, as a
    recorder at a high rate writes a held level. Small on disk: FLAC codes a constant block in a
    few bytes. */
inline bool write_long_flac (const juce::File& file, double rate, double seconds, double tone_seconds)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;

    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (stream.get(), rate, 2, 16, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();

    const auto total = (juce::int64) (rate * seconds);
    const auto tone_end = (juce::int64) (rate * tone_seconds);
    constexpr int piece = 65536;
    juce::AudioBuffer<float> buffer (2, piece);
    for (juce::int64 at = 0; at < total; at += piece)
    {
        const int n = (int) std::min<juce::int64> (piece, total - at);
        for (int i = 0; i < n; ++i)
        {
            const auto t = (double) (at + i) / rate;
            float v = 0.3f;
            if (at + i < tone_end)
            {
                v = 0.0f;
                for (int h = 1; h <= 4; ++h)
                    v += (float) (0.2 / h * std::sin (juce::MathConstants<double>::twoPi * 220.0 * h * t));
            }
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, v);
        }
        if (! writer->writeFromAudioSampleBuffer (buffer, 0, n))
            return false;
    }
    return true;
}

/** A mono WAV written byte by byte, so tests can add a "clm " chunk, write 32-bit floats (NaN
    included) or lie in the data chunk's size. */
struct WavBytes
{
    juce::Array<float> samples;
    double rate = 44100.0;
    bool float_format = false;
    juce::MemoryBlock clm;               // no chunk when empty
    juce::int64 claimed_data_bytes = -1; // the true size when negative

    juce::MemoryBlock build() const
    {
        juce::MemoryOutputStream data;
        for (auto s : samples)
        {
            if (float_format)
                data.writeFloat (s);
            else
                data.writeShort ((short) juce::jlimit (-32768, 32767, (int) std::lround (s * 32767.0f)));
        }

        juce::MemoryOutputStream out;
        out.write ("RIFF", 4);
        out.writeInt (0); // patched below
        out.write ("WAVE", 4);

        out.write ("fmt ", 4);
        out.writeInt (16);
        out.writeShort (float_format ? 3 : 1);
        out.writeShort (1);
        out.writeInt ((int) rate);
        const int bytes = float_format ? 4 : 2;
        out.writeInt ((int) rate * bytes);
        out.writeShort ((short) bytes);
        out.writeShort ((short) (bytes * 8));

        if (clm.getSize() > 0)
        {
            out.write ("clm ", 4);
            out.writeInt ((int) clm.getSize());
            out.write (clm.getData(), clm.getSize());
            if (clm.getSize() & 1)
                out.writeByte (0);
        }

        out.write ("data", 4);
        out.writeInt ((int) (claimed_data_bytes >= 0 ? claimed_data_bytes : (juce::int64) data.getDataSize()));
        out.write (data.getData(), data.getDataSize());

        juce::MemoryBlock block = out.getMemoryBlock();
        const auto riff_size = (juce::uint32) (block.getSize() - 8);
        auto* p = static_cast<char*> (block.getData()) + 4;
        for (int i = 0; i < 4; ++i)
            p[i] = (char) ((riff_size >> (8 * i)) & 0xff);
        return block;
    }

    bool write (const juce::File& file) const
    {
        const auto block = build();
        return file.replaceWithData (block.getData(), block.getSize());
    }
};

inline juce::MemoryBlock text_block (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

/** Magnitude of the k-th partial of one period of n samples, relative to a full-scale sine. */
inline double partial_magnitude (const float* period, int n, int k)
{
    std::complex<double> sum;
    for (int i = 0; i < n; ++i)
        sum += (double) period[i] * std::polar (1.0, -juce::MathConstants<double>::twoPi * k * i / n);
    return 2.0 * std::abs (sum) / n;
}


} // namespace tessaron::test
