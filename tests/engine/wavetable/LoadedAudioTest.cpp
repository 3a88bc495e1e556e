/*
 * Writes short audio files into a temporary folder, loads them with LoadedAudio and compares its
 * fields and getters with the samples that were written. Loading scales the whole file to a peak
 * of one, so a test either writes a peak of 1 and compares directly or allows for the factor. The
 * getters then cut, pad or mix what was loaded, and input that can't be read leaves a length of 0.
 */
#include "engine/wavetable/LoadedAudio.h"

#include "WavetableTestSupport.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace tessaron;
using namespace tessaron::test;

namespace
{

// An empty array also gives 0, so tests for silence check the size or length as well.
float peak_of (const juce::Array<float>& x)
{
    float p = 0.0f;
    for (auto v : x)
        p = std::max (p, std::abs (v));
    return p;
}

struct FormatCase
{
    const char* extension;
    double rate;
    // Applies after normalising, where the file's own error has been doubled along with the
    // signal.
    float tolerance;
};
class LoadedAudioFormats : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P (LoadedAudioFormats, ReadsWholeFileNormalisedToPeakOne)
{
    TempFolder temp;
    const auto file = temp / (juce::String ("tone") + GetParam().extension);
    const auto tone = sine_wave (22050, 441.0, GetParam().rate, 0.5f);
    ASSERT_TRUE (write_audio (file, { tone }, GetParam().rate));

    const LoadedAudio audio (file);
    EXPECT_TRUE (audio.exists);
    EXPECT_TRUE (audio.read);
    EXPECT_FALSE (audio.stereo);
    EXPECT_EQ (audio.sample_rate, GetParam().rate);
    ASSERT_NEAR ((double) audio.length, 22050.0, 2048.0); // lossy formats may round to their blocks

    const auto left = audio.get_channel (0, 0.0, true);
    EXPECT_NEAR (peak_of (left), 1.0f, 1e-6f);
    // The last index read stays below 20000, inside the shortest length accepted above (22050 -
    // 2048 = 20002). A step of 997 is no multiple of the 100-sample period at 44.1 kHz, so the
    // phase changes from check to check.
    for (int i = 1000; i < 20000; i += 997) // a peak of 0.5 comes back scaled by 2
        ASSERT_NEAR (left[i], 2.0f * tone[i], GetParam().tolerance) << i;
}

INSTANTIATE_TEST_SUITE_P (Formats, LoadedAudioFormats,
                          ::testing::Values (FormatCase { ".wav", 44100.0, 1e-4f }, FormatCase { ".aiff", 48000.0, 1e-4f },
                                             FormatCase { ".flac", 44100.0, 1e-4f }, FormatCase { ".ogg", 44100.0, 0.05f }));

TEST (LoadedAudio, ThreeChannelsReadAsStereoFromTheFirstTwo)
{
    TempFolder temp;
    const auto file = temp / "three.wav";
    // The first channel already peaks at 1, so the scale is about 1 and the second keeps its
    // height of 0.5: both channels share one factor.
    const auto a = sine_wave (4000, 100.0, 44100.0, 1.0f);
    const auto b = sine_wave (4000, 200.0, 44100.0, 0.5f);
    const auto c = sine_wave (4000, 300.0, 44100.0, 0.25f);
    ASSERT_TRUE (write_audio (file, { a, b, c }, 44100.0));

    const LoadedAudio audio (file);
    ASSERT_TRUE (audio.stereo);
    EXPECT_EQ (audio.samples.getNumChannels(), 2);
    const auto right = audio.get_channel (0, 0.0, false);
    EXPECT_NEAR (right[500], b[500], 1e-4f);
    EXPECT_NEAR (audio.get_right()[500], b[500], 1e-4f);

    // The mean of the first two channels only; the third must not leak in.
    const auto mono = audio.get_mono (0.0);
    EXPECT_NEAR (mono[700], (a[700] + b[700]) * 0.5f, 1e-4f);
}

TEST (LoadedAudio, MonoFileHasNoSecondChannelAndGettersPadAndCut)
{
    TempFolder temp;
    const auto file = temp / "mono.wav";
    ASSERT_TRUE (write_audio (file, { sine_wave (100000, 50.0, 44100.0) }, 44100.0));
    const LoadedAudio audio (file);

    // A nonzero first argument fixes the size of the result, so the absent channel comes back as
    // 4096 zeros.
    const auto second = audio.get_channel (4096, 0.0, false);
    EXPECT_EQ (second.size(), 4096);
    EXPECT_EQ (peak_of (second), 0.0f);
    EXPECT_EQ (audio.get_right().size(), 100000); // the shorthand falls back to the only channel

    // One second at 44.1 kHz is 44100 samples, while a limit of zero or below means the whole
    // length.
    EXPECT_EQ (audio.get_channel (0, 1.0, true).size(), 44100);
    EXPECT_EQ (audio.get_channel (0, 0.0, true).size(), 100000);
    EXPECT_EQ (audio.get_channel (0, -1.0, true).size(), 100000);
}

TEST (LoadedAudio, SilenceStaysSilent)
{
    TempFolder temp;
    const auto file = temp / "zero.wav";
    juce::Array<float> zeros;
    zeros.insertMultiple (0, 0.0f, 3000);
    ASSERT_TRUE (write_audio (file, { zeros }, 44100.0));

    const LoadedAudio audio (file);
    // There is no peak to scale to 1, yet the 3000 samples still count as read.
    EXPECT_EQ (audio.length, 3000);
    EXPECT_EQ (peak_of (audio.get_channel (0, 0.0, true)), 0.0f);
}

TEST (LoadedAudio, MissingFoldersAndUnreadableFilesGiveNothing)
{
    TempFolder temp;
    const auto garbage = temp / "noise.wav";
    ASSERT_TRUE (garbage.replaceWithText ("this is not audio at all"));

    for (const auto& path : { temp / "missing.wav", temp.folder, garbage, juce::File() })
    {
        const LoadedAudio audio (path);
        EXPECT_EQ (audio.length, 0);
        EXPECT_EQ (audio.get_channel (0, 0.0, true).size(), 0);
        EXPECT_EQ (audio.get_left().size(), 4096); // padded, silent
    }
    // The exists flag separates a missing file from one that is there but can't be decoded.
    EXPECT_FALSE (LoadedAudio (temp / "missing.wav").exists);
    EXPECT_TRUE (LoadedAudio (garbage).exists);
}

TEST (LoadedAudio, HeaderClaimingGigabytesDoesNotSizeTheBuffer)
{
    TempFolder temp;
    const auto file = temp / "liar.wav";
    WavBytes wav;
    wav.samples = sine_wave (50, 441.0, 44100.0);
    wav.claimed_data_bytes = 0xFFFFFFF0ll; // four gigabytes
    ASSERT_TRUE (wav.write (file));

    const LoadedAudio audio (file);
    EXPECT_TRUE (audio.claims_more_than_file);
    // A sample takes at least one byte, so the size in bytes is a generous ceiling for the length,
    // far below what the header claims.
    EXPECT_LE (audio.length, file.getSize());
    EXPECT_LE (audio.samples.getNumSamples(), file.getSize());
}

TEST (LoadedAudio, MaximumSecondsBoundsWhatIsRead)
{
    TempFolder temp;
    const auto file = temp / "long.wav";
    ASSERT_TRUE (write_audio (file, { sine_wave (48000, 50.0, 16000.0) }, 16000.0));
    const LoadedAudio audio (file, 1.5);
    // 1.5 s at 16 kHz is 24000 of the 48000 samples; the buffer is limited too, not just the
    // reported length.
    EXPECT_EQ (audio.length, 24000);
    EXPECT_EQ (audio.samples.getNumSamples(), 24000);
}

} // namespace
