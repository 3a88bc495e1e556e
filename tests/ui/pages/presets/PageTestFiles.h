#pragma once

// Files the page tests load, made by the tests themselves in temporary folders: tones of known
// partials, silence, noise, an import-ready saw table, a file whose header lies and pictures.

#include "engine/wavetable/WavetableTestSupport.h"
#include "support/SampleFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <utility>
#include <vector>

namespace tessaron::test
{

/** A tone of the given partials (ratio, gain) over f0, mono or stereo, 24-bit WAV. */
inline bool write_tone (const juce::File& file, double seconds, double f0, const std::vector<std::pair<double, double>>& partials,
                        int channels = 1, double rate = 48000.0)
{
    const int n = (int) (seconds * rate);
    juce::AudioBuffer<float> buffer (channels, n);
    for (int i = 0; i < n; ++i)
    {
        double v = 0.0;
        for (const auto& [ratio, gain] : partials)
            v += gain * std::sin (2.0 * juce::MathConstants<double>::pi * f0 * ratio * i / rate);
        for (int c = 0; c < channels; ++c)
            buffer.setSample (c, i, (float) (0.3 * v));
    }
    return write_wav_buffer (file, buffer, rate);
}

inline bool write_silence (const juce::File& file)
{
    return write_tone (file, 1.0, 220.0, {});
}

/** A second of white noise, 16-bit mono. */
inline bool write_noise (const juce::File& file)
{
    WavBytes wav;
    juce::Random random (7);
    for (int i = 0; i < 48000; ++i)
        wav.samples.add (random.nextFloat() * 1.6f - 0.8f);
    wav.rate = 48000.0;
    file.getParentDirectory().createDirectory();
    return wav.write (file);
}

/** An RF64 file whose size record claims 10 GB of 16-bit mono audio and holds 4096 samples. */
inline bool write_ten_gigabyte_claim (const juce::File& file)
{
    const juce::int64 claimed = (juce::int64) 10 * 1024 * 1024 * 1024;
    juce::MemoryOutputStream out;
    out.write ("RF64", 4);
    out.writeInt (-1);
    out.write ("WAVE", 4);
    out.write ("ds64", 4);
    out.writeInt (28);
    out.writeInt64 (claimed + 36 + 36);
    out.writeInt64 (claimed);
    out.writeInt64 (claimed / 2);
    out.writeInt (0);
    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (1);
    out.writeInt (48000);
    out.writeInt (96000);
    out.writeShort (2);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt (-1);
    for (int i = 0; i < 4096; ++i)
        out.writeShort ((short) (8000.0 * std::sin (i * 0.05)));
    file.getParentDirectory().createDirectory();
    return file.replaceWithData (out.getData(), out.getDataSize());
}

/** A saw whose slope changes slice by slice: n samples that import as a wavetable. */
inline juce::Array<float> saw_samples (int n, int slice)
{
    juce::Array<float> x;
    for (int i = 0; i < n; ++i)
    {
        const int frame = i / slice;
        x.add ((float) (i % slice) / (float) slice * (0.5f + 0.05f * (float) (frame % 8)) - 0.25f);
    }
    return x;
}

/** n samples of the saw in 2048-sample frames, 16-bit mono, with a "clm " chunk of the text when
    one is given. */
inline bool write_wav (const juce::File& file, int n, double rate = 48000.0, const juce::String& clm_text = {})
{
    file.getParentDirectory().createDirectory();
    WavBytes wav;
    wav.samples = saw_samples (n, 2048);
    wav.rate = rate;
    if (clm_text.isNotEmpty())
        wav.clm = text_block (clm_text);
    return wav.write (file);
}

/** A picture with a gradient per column, as a wavetable image. */
inline bool write_png (const juce::File& file, int width = 16, int height = 16, int seed = 0)
{
    file.getParentDirectory().createDirectory();
    juce::Image image (juce::Image::RGB, width, height, true);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            image.setPixelAt (x, y, juce::Colour::greyLevel ((float) ((x * 7 + y * (3 + seed)) % 256) / 255.0f));

    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

} // namespace tessaron::test
