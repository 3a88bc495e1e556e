/*
 * Checks the import of wavetables from audio files, pictures and sample arrays, along with the
 * steps behind it: reading the frame size from a chunk, scoring slice lengths, estimating pitch
 * and resampling. Helpers build signals whose right answer is known, and the tests compare frame
 * counts, stored samples or partials with it. Damaged files must give no table and a message with
 * the reason. Where memory matters, an AllocationGuard is created after the input is ready and its
 * peak is read straight after the import.
 */
#include "engine/wavetable/FloatArrays.h"
#include "engine/wavetable/LoadedAudio.h"
#include "engine/wavetable/Resample.h"
#include "engine/wavetable/WavetableImport.h"

#include "WavetableTestSupport.h"
#include "support/AllocationGuard.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace tessaron;
using namespace tessaron::test;

namespace
{

constexpr int kImportFrame = TessaronWaveTable::frame_size;

/** Slices of a saw whose slope changes from slice to slice: a wavetable of n frames. */
juce::Array<float> saw_slices (int slices, int slice_length)
{
    juce::Array<float> x;
    // The gain rises from 0.3 towards 1, so with 4 slices it is 0.3, 0.475, 0.65 and 0.825. Slices
    // therefore share a shape but are not copies of each other, and the saw's jump marks each
    // seam.
    for (int s = 0; s < slices; ++s)
        for (int i = 0; i < slice_length; ++i)
            x.add ((0.3f + 0.7f * (float) s / (float) slices) * (2.0f * (float) i / (float) slice_length - 1.0f));
    return x;
}

WavBytes wav_of (const juce::Array<float>& samples, const juce::String& clm_text = {})
{
    WavBytes wav;
    wav.samples = samples;
    // Without text the WAV gets no "clm " chunk, which leaves the importer to find the frame size
    // by other means.
    if (clm_text.isNotEmpty())
        wav.clm = text_block (clm_text);
    return wav;
}

//==============================================================================
struct ClmCase
{
    // The text stored in the chunk, and below it the frame size that detection should report for
    // it.
    const char* text;
    int frame_size;
};
class ClmChunkFrameSize : public ::testing::TestWithParam<ClmCase>
{
};

TEST_P (ClmChunkFrameSize, ChunkDeclaresTheFrameSize)
{
    TempFolder temp;
    const auto file = temp / "table.wav";
    // The slices are 1000 samples long, which matches none of the expected sizes, so a right
    // answer can only come from the chunk's text.
    ASSERT_TRUE (wav_of (saw_slices (3, 1000), GetParam().text).write (file));

    const auto detection = detect_frame_size (file);
    EXPECT_TRUE (detection.status.wasOk());
    EXPECT_TRUE (detection.found);
    EXPECT_EQ (detection.frame_size, GetParam().frame_size);
}

// The last text has no "<!>" marker, so its size has to be picked out of ordinary words.
INSTANTIATE_TEST_SUITE_P (Texts, ClmChunkFrameSize,
                          ::testing::Values (ClmCase { "<!>1024", 1024 },
                                             ClmCase { "<!>8192", 2048 }, // above 4096: taken as 2048
                                             ClmCase { "<!>256 10000000 wavetable (maker)", 256 },
                                             ClmCase { "made with a WaveTable editor, frames of 512", 512 }));

TEST (WavetableImport, BinaryChunkGivesItsFirstFourBytes)
{
    TempFolder temp;
    const auto file = temp / "binary.wav";
    auto wav = wav_of (saw_slices (2, 1000));
    // The size is little-endian: 0x02 in the second byte is worth 2 * 256 = 512. The two bytes
    // after the first four must come back as the chunk's text.
    const char body[] = { 0x00, 0x02, 0x00, 0x00, 'x', 'y' }; // 512, then text
    wav.clm = juce::MemoryBlock (body, sizeof (body));
    ASSERT_TRUE (wav.write (file));

    const auto chunk = read_clm_chunk (file);
    EXPECT_TRUE (chunk.found);
    EXPECT_EQ (chunk.frame_size, 512);
    EXPECT_EQ (chunk.text, "xy");
}

TEST (WavetableImport, ChunkOf1024ImportsResampledByTwo)
{
    TempFolder temp;
    const auto file = temp / "t1024.wav";
    // 16 slices of 1024 are 16384 samples. Doubled to 32768, they fill 16 frames of 2048, so the
    // frame count stays the same as the slice count.
    ASSERT_TRUE (wav_of (saw_slices (16, 1024), "<!>1024").write (file));

    const auto imported = import_wavetable_file (file);
    ASSERT_TRUE (imported.result.wasOk()) << imported.result.getErrorMessage();
    EXPECT_EQ (imported.table->get_frames(), 16);
    EXPECT_EQ (imported.table->get_levels(), 10);
    EXPECT_EQ (imported.table->get_frame_length(), kImportFrame);
    EXPECT_EQ (imported.table->get_name(), "t1024.wav");
}

TEST (WavetableImport, WavOf65536SamplesIs32FramesWithoutResampling)
{
    TempFolder temp;
    const auto file = temp / "plain.wav";
    const auto x = saw_slices (32, kImportFrame);
    WavBytes wav = wav_of (x);
    // Samples stored as floats reach the importer without integer rounding, which the 1e-4
    // comparison below relies on.
    wav.float_format = true;
    ASSERT_TRUE (wav.write (file));

    const auto detection = detect_frame_size (file);
    EXPECT_TRUE (detection.found);
    EXPECT_EQ (detection.frame_size, kImportFrame);

    const auto imported = import_wavetable_file (file);
    ASSERT_TRUE (imported.result.wasOk()) << imported.result.getErrorMessage();
    ASSERT_EQ (imported.table->get_frames(), 32);

    // Away from the seams level 0 is the source itself, mapped onto -1..1 by one common scale.
    const auto& s = imported.table->get_stored_samples();
    // Two points are enough to solve for scale and offset. These two come from different slices
    // and differ by about 0.55 in the source, so the division is well conditioned.
    const int a = 5 * kImportFrame + 500, b = 20 * kImportFrame + 1500;
    const float scale = (s[b] - s[a]) / (x[b] - x[a]);
    const float offset = s[a] - scale * x[a];
    // Without this check a table of zeros would pass, because scale and offset would both come out
    // as 0 and match everywhere.
    EXPECT_GT (scale, 0.5f);
    // The first and last 100 samples of a frame are skipped, since the stored samples may differ
    // from the source near the saw's jumps.
    for (int frame : { 0, 17, 31 })
        for (int i = 100; i < kImportFrame - 100; i += 211)
            ASSERT_NEAR (s[frame * kImportFrame + i], scale * x[frame * kImportFrame + i] + offset, 1e-4f) << frame << " " << i;
}

TEST (WavetableImport, AiffOf4096SamplesIsTwoFramesByItsSlices)
{
    TempFolder temp;
    const auto file = temp / "short.aiff";
    const auto x = saw_slices (2, kImportFrame);
    ASSERT_TRUE (write_audio (file, { x }, 44100.0));

    EXPECT_FALSE (detect_frame_size (file).found); // no WAV chunk, no WAV length rule
    // With neither a chunk nor a matching length to go by, the size has to come from how alike the
    // slices are. The 4096 samples hold two slices of 2048.
    EXPECT_EQ (best_slice_length (x, 512, 2048), 2048);

    const auto imported = import_wavetable_file (file);
    ASSERT_TRUE (imported.result.wasOk()) << imported.result.getErrorMessage();
    EXPECT_EQ (imported.table->get_frames(), 2);
}

TEST (WavetableImport, SliceScoreFindsThePeriodAndPrefersTheLongerOnTies)
{
    const auto x = saw_slices (40, 700);
    // The range holds the true period of 700 but not its double, 1400, which would line up the
    // slices just as well.
    EXPECT_EQ (best_slice_length (x, 512, 900), 700);
    // A range whose minimum is above its maximum gives 0 instead of a length.
    EXPECT_EQ (best_slice_length (x, 900, 512), 0);
    EXPECT_EQ (best_slice_length (juce::Array<float>(), 512, 2048), 2048); // too short: the longest
}

//==============================================================================
struct PitchCase
{
    // The frequency of the test tone in hertz, followed by the sample rate it is generated at.
    double frequency;
    double rate;
};
class PitchEstimation : public ::testing::TestWithParam<PitchCase>
{
};

TEST_P (PitchEstimation, PureToneWithinHalfAPercent)
{
    const auto [f, rate] = GetParam();
    // Two seconds of tone, for example 88200 samples at 44100 Hz.
    const auto tone = sine_wave ((int) (rate * 2), f, rate, 0.8f);
    const auto estimate = estimate_pitch (tone, rate);
    ASSERT_TRUE (estimate.found);
    // The tolerance is relative, so it allows 0.55 Hz at 110 Hz and 8.8 Hz at 1760 Hz.
    EXPECT_NEAR (estimate.frequency, f, f * 0.005);
}

INSTANTIATE_TEST_SUITE_P (Tones, PitchEstimation,
                          ::testing::Values (PitchCase { 110.0, 44100.0 }, PitchCase { 261.63, 44100.0 },
                                             PitchCase { 440.0, 48000.0 }, PitchCase { 1000.0, 44100.0 },
                                             PitchCase { 1760.0, 96000.0 }));

TEST (PitchEstimation, HarmonicRichToneGivesItsFundamental)
{
    juce::Array<float> x;
    for (int i = 0; i < 88200; ++i)
    {
        double s = 0;
        // Eight harmonics with amplitudes 1, 1/2, 1/3 and so on give a saw-like tone. An estimator
        // that locks on to a harmonic or a subharmonic would report 440 or 110 Hz and miss the 1.1
        // Hz tolerance.
        for (int k = 1; k <= 8; ++k)
            s += std::sin (juce::MathConstants<double>::twoPi * 220.0 * k * i / 44100.0) / k;
        x.add ((float) (0.3 * s));
    }
    const auto estimate = estimate_pitch (x, 44100.0);
    ASSERT_TRUE (estimate.found);
    EXPECT_NEAR (estimate.frequency, 220.0, 1.1);
}

TEST (PitchEstimation, SilenceAndNoRateAreNotFound)
{
    juce::Array<float> silence;
    silence.insertMultiple (0, 0.0f, 20000);
    for (const auto& e : { estimate_pitch (silence, 44100.0), estimate_pitch ({}, 44100.0),
                           estimate_pitch (sine_wave (20000, 440.0, 44100.0), 0.0) })
    {
        EXPECT_FALSE (e.found);
        // The frequency still holds middle C when no pitch is found, so callers must look at the
        // found flag to tell a fallback from a measurement.
        EXPECT_EQ (e.frequency, 261.63);
    }
}

TEST (WavetableImport, SustainedNoteIsCutIntoItsPeriods)
{
    const double rate = 44100.0;
    juce::Array<float> note;
    for (int i = 0; i < (int) rate; ++i)
        note.add ((float) (0.6 * std::sin (juce::MathConstants<double>::twoPi * 110.0 * i / rate)
                           + 0.3 * std::sin (juce::MathConstants<double>::twoPi * 330.0 * i / rate)));

    TessaronWaveTable t;
    // No slice length is given here, so the pitch decides it: 44100 / 110 is about 401 samples a
    // period, and one second holds 110 periods.
    ASSERT_TRUE (t.import_audio_file (note, 10, "note", rate).wasOk());
    EXPECT_EQ (t.get_sample_rate(), rate);
    // 401 samples per period become 512 at 56320 Hz, then 2048 at 225280 Hz: one period a frame.
    EXPECT_NEAR (t.get_frames(), 110, 2);

    // Each frame holds one period: its energy sits in partials 1 and 3.
    const float* frame = t.get_stored_samples().begin() + 50 * kImportFrame;
    // The note's two components have amplitudes 0.6 and 0.3, hence the expected ratio of 0.5. If a
    // frame held two periods, they would move to partials 2 and 6, and the check on partial 2
    // would fail.
    const double p1 = partial_magnitude (frame, kImportFrame, 1), p2 = partial_magnitude (frame, kImportFrame, 2),
                 p3 = partial_magnitude (frame, kImportFrame, 3);
    EXPECT_NEAR (p3 / p1, 0.5, 0.05);
    EXPECT_LT (p2 / p1, 0.02);
}

//==============================================================================
TEST (Resample, SineFrameStaysASineWithHarmonicsBelowMinus90dB)
{
    // 1024 samples a period, resampled to 2048: frames in the middle are clean sines.
    const auto x = sine_wave (1024 * 12, 44100.0 / 1024.0, 44100.0, 0.9f);
    // Doubling the rate doubles the length, so the 12 periods of 1024 samples become 12 periods of
    // 2048, one to a frame.
    const auto y = resample (x, 44100.0, 88200.0);
    ASSERT_EQ (y.size(), 2048 * 12);

    // Frames at either end are left out because the sine starts and stops abruptly there, which
    // disturbs the resampled signal.
    for (int frame : { 4, 6, 8 })
    {
        const float* p = y.begin() + frame * kImportFrame;
        const double fundamental = partial_magnitude (p, kImportFrame, 1);
        EXPECT_NEAR (fundamental, 0.9, 0.001);
        // The limit of -90 dB is an amplitude ratio of about 0.00003, measured against the
        // fundamental of the same frame.
        for (int k = 2; k <= 64; ++k)
            ASSERT_LT (to_db (partial_magnitude (p, kImportFrame, k) / fundamental), -90.0) << "frame " << frame << " k " << k;
    }
}

TEST (Resample, LengthsAndRefusals)
{
    const auto x = sine_wave (1000, 100.0, 44100.0);
    // Equal rates must return the input sample for sample, without passing it through a filter
    // that would alter it.
    EXPECT_EQ (resample (x, 44100.0, 44100.0), x);
    EXPECT_EQ (resample (x, 44100.0, 22050.0).size(), 500);
    EXPECT_EQ (resample (x, 48000.0, 44100.0).size(), 919); // 918.75 rounded
    EXPECT_TRUE (resample (x, 0.0, 44100.0).isEmpty());
    // NaN needs a case of its own, since a test such as rate <= 0 is false for it and would let it
    // through.
    EXPECT_TRUE (resample (x, 44100.0, std::numeric_limits<double>::quiet_NaN()).isEmpty());
}

TEST (WavetableImport, SliceOf100At48kHzFoldsTwoSlicesIntoAFrame)
{
    TessaronWaveTable t;
    // One slice a frame would need 48000 * 2048 / 100 = 983040 Hz. At half that rate a slice takes
    // 1024 samples, so 80 slices fill 40 frames.
    ASSERT_TRUE (t.import_audio (saw_slices (80, 100), 10, "tiny", 48000.0, 100).wasOk());
    // 983040 Hz is halved once to 491520 Hz: 8000 samples become 81920, 40 frames of two slices.
    EXPECT_EQ (t.get_frames(), 40);
}

//==============================================================================
juce::Image column_picture (int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    for (int c = 0; c < width; ++c)
    {
        // Neighbouring columns get different values, such as 0, 7 and 14, and column 37 wraps
        // round to 259 - 256 = 3. Picking the wrong column therefore shows up as a wrong sample.
        const auto grey = (juce::uint8) ((c * 7) % 256);
        for (int r = 0; r < height; ++r)
            image.setPixelAt (c, r, juce::Colour (grey, (juce::uint8) 0, (juce::uint8) 0));
    }
    return image;
}

TEST (WavetableImport, WidePictureGives1024FramesFromSpreadColumns)
{
    TessaronWaveTable t;
    ASSERT_TRUE (t.from_image (column_picture (3000, kImportFrame), 10, "wide.png").wasOk());
    ASSERT_EQ (t.get_frames(), 1024);
    EXPECT_EQ (t.get_sample_rate(), 44100.0);

    // Brightness is the largest of red, green and blue; frames come from columns 0, 2, 5, 8, ...
    const auto value_of_column = [] (int c) { return (float) ((c * 7) % 256) / 255.0f * 2.0f - 1.0f; };
    for (int frame : { 0, 1, 2, 3, 500, 1023 })
    {
        // The step is 3000 / 1024 = 2.9296875 columns a frame, rounded down: frame 3 gives 8.79
        // and so column 8, and frame 1023 gives column 2997, still inside the picture.
        const int column = (int) ((float) frame * 2.9296875f);
        EXPECT_NEAR (t.get_stored_samples()[frame * kImportFrame + 1000], value_of_column (column), 1e-5f) << frame;
    }
}

TEST (WavetableImport, PictureRowsRunFromTheBottomUpAndAreResampledTo2048)
{
    juce::Image image (juce::Image::RGB, 4, 64, true);
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 4; ++c)
            image.setPixelAt (c, r, juce::Colour::greyLevel (1.0f - (float) r / 63.0f)); // bright at the top

    TessaronWaveTable t;
    ASSERT_TRUE (t.from_image (image, 10, "ramp.png").wasOk());
    ASSERT_EQ (t.get_frames(), 4);
    // Phase 0.25 lies about 16 rows above the bottom, where the picture is dark, and phase 0.75
    // lies in its bright upper part. Reading the rows from the top down would reverse this order.
    EXPECT_LT (t.get_sample (0.25f, 0.0f, 0.0f), t.get_sample (0.75f, 0.0f, 0.0f)); // rising phase
}

//==============================================================================
TEST (WavetableImport, PngFileBecomesATable)
{
    TempFolder temp;
    const auto file = temp / "pic.png";
    {
        // The inner scope closes the stream, which flushes it to disk before the importer opens
        // the file.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (column_picture (300, 128), out));
    }
    const auto imported = import_wavetable_file (file);
    ASSERT_TRUE (imported.result.wasOk()) << imported.result.getErrorMessage();
    // At 300 columns the picture is under the limit of 1024 frames, so each column becomes a
    // frame.
    EXPECT_EQ (imported.table->get_frames(), 300);
    EXPECT_EQ (imported.table->get_name(), "pic.png");
}

/** A PNG signature and header chunk claiming the given size; no pixels follow. */
juce::MemoryBlock png_header (juce::uint32 width, juce::uint32 height)
{
    juce::MemoryOutputStream out;
    const unsigned char signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    out.write (signature, sizeof (signature));
    // The length of the IHDR data: 4 bytes of width, 4 of height and the 5 bytes in rest. The
    // chunk's name and its CRC are not counted.
    out.writeIntBigEndian (13);
    out.write ("IHDR", 4);
    out.writeIntBigEndian ((int) width);
    out.writeIntBigEndian ((int) height);
    const unsigned char rest[] = { 8, 6, 0, 0, 0 };
    out.write (rest, sizeof (rest));
    out.writeIntBigEndian (0); // CRC, never reached
    return out.getMemoryBlock();
}

//==============================================================================
// Compressed files whose headers lie: a short real stream that claims a huge length (and, for
// FLAC, 384 kHz stereo). Their bytes bound nothing, so only what decoding yields may.
constexpr juce::uint32 lying_rate = 384000;

juce::MemoryBlock compressed_tone (const juce::String& extension, int frames = 22050)
{
    TempFolder temp;
    const auto file = temp / ("tone" + extension);
    const auto tone = sine_wave (frames, 441.0, 44100.0, 0.5f);
    // A failed write gives an empty block. The functions that patch these bytes look for the
    // header they expect first and pass the empty block on.
    if (! write_audio (file, { tone, tone }, 44100.0, 16))
        return {};
    // The bytes are read into memory because the temporary folder goes away when this function
    // returns.
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

juce::MemoryBlock lying_flac()
{
    auto block = compressed_tone (".flac");
    auto* b = static_cast<juce::uint8*> (block.getData());
    // The marker (4 bytes), the block header (4) and STREAMINFO (34) make 42 bytes. The low seven
    // bits of byte 4 are the block type, which is 0 for STREAMINFO, and the top bit only marks the
    // last metadata block.
    if (block.getSize() < 42 || std::memcmp (b, "fLaC", 4) != 0 || (b[4] & 0x7f) != 0)
        return {};

    // STREAMINFO from byte 18: rate (20 bits), channels - 1 (3), bits - 1 (5), total frames (36).
    juce::uint64 packed = 0;
    for (int i = 0; i < 8; ++i)
        packed = (packed << 8) | b[18 + i];
    // The bit depth is kept as it was, so the real audio frames still agree with the header on
    // sample size.
    const juce::uint64 bits_field = (packed >> 36) & 0x1f;
    // The shifts follow from the widths of the fields to the right: 36 for bits, 41 for channels
    // and 44 for the rate. The total becomes 2^36 - 1 frames, which is about 50 hours at 384 kHz.
    packed = ((juce::uint64) lying_rate << 44) | ((juce::uint64) 1 << 41) | (bits_field << 36) | 0xfffffffffull;
    // The fields are big-endian, so the lowest byte goes back into the last position first.
    for (int i = 7; i >= 0; --i, packed >>= 8)
        b[18 + i] = (juce::uint8) (packed & 0xff);
    return block;
}

// MPEG-1 layer III frames at 44.1 kHz and 128 kbit/s (417 bytes) holding silence; the first
// carries a "Xing" header that claims two thousand million frames.
juce::MemoryBlock lying_mp3()
{
    constexpr int frame_bytes = 417;
    constexpr int frames = 200;
    // The block starts out zeroed, so only the headers need filling in. The 200 frames of 1152
    // samples really hold about 5 seconds of audio.
    juce::MemoryBlock block ((size_t) frame_bytes * frames, true);
    auto* b = static_cast<juce::uint8*> (block.getData());
    for (int f = 0; f < frames; ++f)
    {
        auto* frame = b + f * frame_bytes;
        frame[0] = 0xff;
        frame[1] = 0xfb;
        frame[2] = 0x90;
        frame[3] = 0x00;
    }
    // The Xing tag follows the 4-byte frame header and the 32 bytes of side information that a
    // stereo MPEG-1 frame carries.
    std::memcpy (b + 36, "Xing", 4);
    b[43] = 1; // flags: frame count present
    // The frame count is big-endian, so these four bytes read 0x7fffffff, or 2147483647.
    b[44] = 0x7f;
    b[45] = b[46] = b[47] = 0xff;
    return block;
}

/** The CRC of an Ogg page: polynomial 0x04c11db7, nothing reflected, over the page with its CRC
    field zeroed. */
juce::uint32 ogg_page_crc (const juce::uint8* page, size_t size)
{
    juce::uint32 crc = 0;
    for (size_t i = 0; i < size; ++i)
    {
        // Each byte enters at the top of the register and bits leave from the left. A reflected
        // CRC, as used in zip files, would give a different value and the decoder would drop the
        // page.
        crc ^= (juce::uint32) page[i] << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

// A short Ogg Vorbis stream whose last page claims the given granule position, its CRC made
// good again so that the decoder believes it. The stream spans several pages: the decoder takes
// the first audio page's position for where the stream starts, so that page cannot lie.
juce::MemoryBlock lying_ogg (juce::uint64 claimed_frames)
{
    auto block = compressed_tone (".ogg", 4 * 44100);
    auto* b = static_cast<juce::uint8*> (block.getData());
    const auto size = block.getSize();

    size_t last = size;
    // The search runs to the end so that the last match wins. The 27 bytes are the fixed part of a
    // page header, which keeps the segment count at page[26] within the block.
    for (size_t i = 0; i + 27 <= size; ++i)
        if (std::memcmp (b + i, "OggS", 4) == 0)
            last = i;
    if (last == size)
        return {};

    auto* page = b + last;
    const int segments = page[26];
    size_t page_size = 27 + (size_t) segments;
    for (int s = 0; s < segments; ++s)
        page_size += page[27 + s];
    // The header, its segment table and the segments it lists must end exactly where the stream
    // ends. Otherwise the match was not the last page, and patching it would damage something
    // else.
    if (last + page_size != size)
        return {};

    // The granule position takes 8 little-endian bytes from offset 6.
    for (int i = 0; i < 8; ++i)
        page[6 + i] = (juce::uint8) ((claimed_frames >> (8 * i)) & 0xff);
    // The CRC is defined over a page whose CRC field is zero, so the field is cleared before the
    // sum and filled in after it.
    std::memset (page + 22, 0, 4);
    const auto crc = ogg_page_crc (page, page_size);
    for (int i = 0; i < 4; ++i)
        page[22 + i] = (juce::uint8) ((crc >> (8 * i)) & 0xff);
    return block;
}

struct BadFile
{
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* label;
    const char* file_name;
    // Creates the input at the given path and returns false if that fails, which stops the test
    // before it imports anything.
    std::function<bool (const juce::File&)> write;
    const char* reason; // part of the message the user sees
};

class HostileWavetableFiles : public ::testing::TestWithParam<BadFile>
{
};

TEST_P (HostileWavetableFiles, RefusedWithAClearMessage)
{
    TempFolder temp;
    const auto file = temp / GetParam().file_name;
    ASSERT_TRUE (GetParam().write (file));
    // A size below 1 MiB gives the memory limit its meaning: an import that held more than 32 MiB
    // would have been led by a claim in the header.
    ASSERT_TRUE (juce::String (GetParam().file_name) == "missing.wav" || file.getSize() < ((juce::int64) 1 << 20));

    AllocationGuard memory;
    const auto imported = import_wavetable_file (file);
    // None of these small files may make the import hold much: nothing is sized by a claim.
    EXPECT_LT (memory.peak_bytes(), (size_t) 32 << 20) << "bytes held at once";

    EXPECT_EQ (imported.table, nullptr);
    ASSERT_TRUE (imported.result.failed());
    EXPECT_TRUE (imported.result.getErrorMessage().startsWith ("Can't import " + file.getFileName() + " - "))
        << imported.result.getErrorMessage();
    // The reason is matched as a part of the message, so each file has to fail for its own cause
    // and not just fail.
    EXPECT_TRUE (imported.result.getErrorMessage().contains (GetParam().reason)) << imported.result.getErrorMessage();
}

const auto write_bytes = [] (juce::MemoryBlock block) {
    // The block is captured by value because the returned function runs later, when the argument
    // no longer exists.
    return [block] (const juce::File& f) { return f.replaceWithData (block.getData(), block.getSize()); };
};

INSTANTIATE_TEST_SUITE_P (
    Files, HostileWavetableFiles,
    ::testing::Values (BadFile { "Empty", "empty.wav", [] (const juce::File& f) { return f.replaceWithText (""); },
                                 "not an audio file" },
                       BadFile { "Truncated", "cut.wav",
                                 [] (const juce::File& f) {
    auto block = wav_of (saw_slices (2, 2048)).build();
    // 30 bytes cannot hold the RIFF header (12), a format chunk (24) and a data chunk header (8).
    return f.replaceWithData (block.getData(), 30);
                                },
                                 "not an audio file" },
                       BadFile { "HeaderClaimsGigabytes", "liar.wav",
                                 [] (const juce::File& f) {
    auto wav = wav_of (saw_slices (1, 3000));
    // The header promises 4294967280 bytes of audio, while the file holds 3000 samples.
    wav.claimed_data_bytes = 0xFFFFFFF0ll;
    return wav.write (f);
                                },
                                 "less audio than its header says" },
    BadFile { "AbsurdChunk", "chunk.wav",
              [] (const juce::File& f) {
    auto block = wav_of (saw_slices (2, 2048), "<!>2048").build();
    // The "clm " chunk's size field claims two gigabytes.
    auto* bytes = static_cast<char*> (block.getData());
    // The bound leaves room for the tag and the four size bytes that are overwritten after a
    // match.
    for (size_t i = 0; i + 8 < block.getSize(); ++i)
        if (std::memcmp (bytes + i, "clm ", 4) == 0)
        {
            bytes[i + 4] = bytes[i + 5] = bytes[i + 6] = (char) 0xff;
            // The size is little-endian, so this is its top byte. The value 0x7fffffff stays
            // positive even when read as a signed number.
            bytes[i + 7] = 0x7f;
            break;
        }
    return f.replaceWithData (block.getData(), block.getSize());
             },
              "chunk is damaged" },
    BadFile { "FrameSizeOne", "one.wav", [] (const juce::File& f) { return wav_of (saw_slices (2, 2048), "<!>1").write (f); },
              "frame size of 1" },
    BadFile { "ZeroFrames", "nothing.wav", [] (const juce::File& f) { return wav_of ({}, "<!>2048").write (f); },
              "holds no audio" },
    BadFile { "NaNSamples", "nan.wav",
              [] (const juce::File& f) {
    auto wav = wav_of (saw_slices (2, 2048));
    // NaN has no integer form, so the file must store floats to carry one.
    wav.float_format = true;
    wav.samples.set (100, std::numeric_limits<float>::quiet_NaN());
    return wav.write (f);
             },
              "not numbers" },
    BadFile { "SampleRateZero", "rate.wav",
              [] (const juce::File& f) {
    auto wav = wav_of (saw_slices (2, 2048));
    wav.rate = 0;
    return wav.write (f);
             },
              "not an audio file" },
    BadFile { "SampleRateOfTenHertz", "slow.wav",
              [] (const juce::File& f) {
    auto wav = wav_of (saw_slices (2, 2048));
    // A rate of 10 is a readable value, so it must be refused by its number, unlike the rate of 0
    // above.
    wav.rate = 10;
    return wav.write (f);
             },
              "sample rate of 10 Hz" },
    BadFile { "PictureOfNoBytes", "blank.png", [] (const juce::File& f) { return f.replaceWithText (""); }, "empty" },
    BadFile { "PictureOfZeroPixels", "zero.png", write_bytes (png_header (0, 0)), "not a picture" },
    BadFile { "PictureOf100000Pixels", "huge.png", write_bytes (png_header (100000, 100000)), "far too large" },
    BadFile { "PictureWideAsARoad", "road.png", write_bytes (png_header (100000, 1)), "largest side" },
    BadFile { "PictureHeaderOnly", "header.png", write_bytes (png_header (64, 64)), "cannot be decoded" },
    BadFile { "FlacClaiming384kHzForDays", "liar.flac",
              [] (const juce::File& f) {
    const auto block = lying_flac();
    // An empty block means the FLAC could not be prepared. Returning false then fails the test at
    // the write step instead of importing a useless file.
    return ! block.isEmpty() && f.replaceWithData (block.getData(), block.getSize());
             },
              "less audio than its header says" },
    BadFile { "Mp3ClaimingTwoThousandMillionFrames", "liar.mp3", write_bytes (lying_mp3()), "less audio than its header says" },
    BadFile { "OggClaimingFourThousandMillionFrames", "liar.ogg", write_bytes (lying_ogg (0xfffffff0ull)),
              "less audio than its header says" },
    BadFile { "Missing", "missing.wav", [] (const juce::File&) { return true; }, "does not exist" },
    // An honest file at the highest rate FLAC can code (100 s, stereo): no recording is made at
    // 655 kHz, and decoding it would take seconds and hundreds of megabytes.
    BadFile { "HonestFlacAt655kHzFor100Seconds", "fast.flac",
              [] (const juce::File& f) { return write_long_flac (f, 655350.0, 100.0, 0.0); }, "sample rate of 655350 Hz" }),
    [] (const auto& info) { return std::string (info.param.label); });

// A long recording whose pitch decides the slicing (220 Hz at 192 kHz): only what the largest
// table can use is resampled, however long the input.
TEST (WavetableImport, ThePitchPathResamplesOnlyWhatTheTableCanUse)
{
    constexpr double rate = 192000.0;
    const auto long_tone = sine_wave ((int) (100 * rate), 220.0, rate, 0.5f); // 100 s, 77 MB

    TessaronWaveTable table;
    // Created after the tone, so the 77 MB of input does not count towards the peak.
    AllocationGuard memory;
    ASSERT_TRUE (table.import_audio_file (long_tone, TessaronWaveTable::import_levels, "long", rate).wasOk());
    // The table itself (1024 frames of ten levels) and its working copies take about 150 MB;
    // resampling the whole input would add 90 MB more.
    EXPECT_LT (memory.peak_bytes(), (size_t) 168 << 20) << "bytes held at once";
    // 100 seconds at 220 Hz hold 22000 periods, far more than the table has frames, so the count
    // must stop at the maximum.
    EXPECT_EQ (table.get_frames(), TessaronWaveTable::max_frames);
}

// An honest 100-second stereo file at the highest rate accepted: only the start of the first
// channel that a table can use is decoded, into one buffer.
TEST (WavetableImport, AHighRateRecordingIsReadOnlyAsFarAsATableCanUse)
{
    TempFolder temp;
    const auto file = temp / "held.flac";
    ASSERT_TRUE (write_long_flac (file, 384000.0, 100.0, 1.0));
    ASSERT_LT (file.getSize(), (juce::int64) 1 << 20);

    {
        // The decoder is measured alone first. The scope frees its samples before the whole import
        // is measured below.
        AllocationGuard memory;
        LoadedAudio::Bounds bounds;
        bounds.max_seconds = WavetableImportLimits::max_audio_seconds;
        bounds.max_frames = WavetableImportLimits::max_audio_frames;
        bounds.first_channel_only = true;
        const LoadedAudio audio (file, bounds);
        // The cap works out at about 4.2 million frames, some 11 seconds at this rate, and
        // cut_short reports that the file went on beyond it.
        EXPECT_EQ (audio.length, WavetableImportLimits::max_audio_frames);
        EXPECT_TRUE (audio.cut_short);
        EXPECT_EQ (audio.samples.getNumChannels(), 1);
        // The first channel's frames as floats, once: 16.8 MB.
        EXPECT_LT (memory.peak_bytes(), (size_t) WavetableImportLimits::max_audio_frames * sizeof (float) + (2 << 20))
            << "bytes held at once while decoding";
    }

    AllocationGuard memory;
    const auto imported = import_wavetable_file (file);
    ASSERT_NE (imported.table, nullptr) << imported.result.getErrorMessage();
    EXPECT_GT (imported.table->get_frames(), 0);
    // The table itself (84 MB at 1024 frames of ten levels) and its building take about 170 MB;
    // decoding the whole file would hold 307 MB more.
    EXPECT_LT (memory.peak_bytes(), (size_t) 200 << 20) << "bytes held at once";
}

TEST (WavetableImport, AnImportTheCallerStopsFailsAndSaysSo)
{
    TempFolder temp;
    const auto file = temp / "held.flac";
    ASSERT_TRUE (write_long_flac (file, 48000.0, 20.0, 1.0));

    double last = -1.0;
    const auto imported = import_wavetable_file (file, [&last] (double done) {
        last = done;
        // Returning false asks the import to stop, which happens at the first report of 0.3 or
        // more.
        return done < 0.3;
    });
    EXPECT_EQ (imported.table, nullptr);
    EXPECT_TRUE (imported.result.getErrorMessage().contains ("cancelled")) << imported.result.getErrorMessage();
    // The lower bound is 0.22. It also fails if progress was never reported, as last would still
    // be -1. The upper bound shows that the import did not run on to its end.
    EXPECT_GE (last, 0.3 * 0.9 - 0.05);
    EXPECT_LT (last, 0.9);
}

TEST (WavetableImport, FailedImportLeavesTheTableUntouched)
{
    TessaronWaveTable t;
    ASSERT_TRUE (t.import_audio (saw_slices (4, kImportFrame), 10, "kept", 44100.0, kImportFrame).wasOk());
    // This is a copy, not a reference, so it keeps the state from before the failed imports for
    // the comparison at the end.
    const auto samples = t.get_stored_samples();

    auto bad = saw_slices (4, kImportFrame);
    // One infinite sample among 8192 is enough to have the input refused, on both the fixed-slice
    // path and the path that finds its own slices.
    bad.set (7, std::numeric_limits<float>::infinity());
    EXPECT_TRUE (t.import_audio (bad, 10, "bad", 44100.0, kImportFrame).failed());
    EXPECT_TRUE (t.import_audio_file (bad, 10, "bad", 44100.0).failed());
    // The samples are good here, so the slice length of 0 is the cause of the failure, as the
    // negative rate is in the next call.
    EXPECT_TRUE (t.import_audio (saw_slices (4, kImportFrame), 10, "bad", 44100.0, 0).failed());
    EXPECT_TRUE (t.import_audio (saw_slices (4, kImportFrame), 10, "bad", -1.0, 512).failed());
    EXPECT_TRUE (t.from_image (juce::Image(), 10, "bad").failed());

    EXPECT_EQ (t.get_name(), "kept");
    EXPECT_EQ (t.get_stored_samples(), samples);
}

TEST (WavetableImport, LongAudioIsCappedAtTheLargestTable)
{
    TessaronWaveTable t;
    const auto x = saw_slices (TessaronWaveTable::max_frames + 300, kImportFrame);
    // The source has 300 slices more than a table can hold. The import still succeeds, and the
    // table stops at the maximum frame count.
    ASSERT_TRUE (t.import_audio (x, 2, "long", 44100.0, kImportFrame).wasOk());
    EXPECT_EQ (t.get_frames(), TessaronWaveTable::max_frames);
}

} // namespace
