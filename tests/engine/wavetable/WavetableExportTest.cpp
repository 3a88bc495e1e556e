/*
 * Runs real exports into a temporary folder and reads the results back: the WAV exporter's
 * samples, the image exporter's pixels and the file names that both choose. The export tests build
 * a three-frame table and give the exporter a folder, a drag callback and the table. They then
 * call start_drag(), which writes the file, hands it to the callback and returns it. The callback
 * records what it receives, so a test can tell a finished export from a refused one.
 */
#include "engine/wavetable/WavetableImageExporter.h"
#include "engine/wavetable/WavetableWavExporter.h"

#include "support/TempFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

using namespace tessaron;
using namespace tessaron::test;

namespace
{

constexpr int kExportFrame = TessaronWaveTable::frame_size;

/** Three frames: a sine, a saw and a square, so blends between frames are visible. */
std::shared_ptr<const TessaronWaveTable> three_frames (const juce::String& name = "Pad.wav")
{
    juce::Array<float> x;
    for (int i = 0; i < kExportFrame; ++i)
        x.add (std::sin (juce::MathConstants<float>::twoPi * (float) i / kExportFrame));
    for (int i = 0; i < kExportFrame; ++i)
        x.add (2.0f * (float) i / kExportFrame - 1.0f);
    for (int i = 0; i < kExportFrame; ++i)
        x.add (i < kExportFrame / 2 ? 0.8f : -0.8f);

    auto t = std::make_shared<TessaronWaveTable>();
    // The slice length is passed in, so the three 2048-sample slices map onto three frames without
    // detection. EXPECT is used because ASSERT cannot appear in a function that returns a value.
    EXPECT_TRUE (t->import_audio (x, 10, name, 44100.0, kExportFrame).wasOk());
    return t;
}

// Stands in for the drag operation and keeps the files it was given. The callback captures this
// object by address, so a Drags must outlive the exporter's last call and must not be moved.
struct Drags
{
    juce::Array<juce::File> files;
    ExportDragFunction function()
    {
        return [this] (const juce::File& f) {
            files.add (f);
            return true;
        };
    }
};

TEST (WavetableWavExporter, WritesTheFramesAs24BitMonoAt88kHzThatReadBackEqual)
{
    TempFolder temp;
    const auto table = three_frames();
    WavetableWavExporter exporter;
    Drags drags;
    exporter.export_folder = temp.folder;
    exporter.drag = drags.function();

    exporter.set_table (table);
    const auto file = exporter.start_drag (table->get_name());
    ASSERT_EQ (file, temp / "Pad.wav");
    ASSERT_EQ (drags.files.size(), 1);
    EXPECT_EQ (drags.files[0], file);

    juce::WavAudioFormat wav;
    // The reader takes ownership of the released stream, and the true argument deletes the stream
    // if opening fails, so neither path leaks it.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->sampleRate, 88000.0);
    EXPECT_EQ (reader->numChannels, 1u);
    ASSERT_EQ (reader->lengthInSamples, 256 * 2048); // whatever the table's frame count

    juce::AudioBuffer<float> back (1, (int) reader->lengthInSamples);
    ASSERT_TRUE (reader->read (&back, 0, back.getNumSamples(), 0, true, false));
    // The strides sample the file instead of checking all 524288 values. As 17 * 15 = 255, both
    // the first and the last frame are reached. The tolerance is a little under two 24-bit steps
    // of 2 / 2^24.
    for (int i = 0; i < 256; i += 17)
        for (int j = 0; j < 2048; j += 61)
            ASSERT_NEAR (back.getSample (0, j + 2048 * i), table->get_sample ((float) j / 2048, (float) i / 255, 0), 2.0e-7f)
                << "frame " << i << " sample " << j;

    // The same name again gets a number rather than replacing the first file.
    EXPECT_EQ (exporter.start_drag (table->get_name()), temp / "Pad(2).wav");
    EXPECT_TRUE ((temp / "Pad.wav").existsAsFile());
}

TEST (WavetableWavExporter, NothingIsWrittenWithoutATable)
{
    TempFolder temp;
    WavetableWavExporter exporter;
    EXPECT_FALSE (exporter.write_wav (temp / "none.wav"));
    EXPECT_FALSE ((temp / "none.wav").exists());
}

TEST (WavetableImageExporter, PictureBlendsFramesAcrossItsColumns)
{
    TempFolder temp;
    const auto table = three_frames();
    WavetableImageExporter exporter;
    EXPECT_FALSE (exporter.get_picture().isValid()); // nothing held until an export starts

    exporter.set_table (table);
    // The picture is valid after set_table() and gone after start_drag(), so the pixel checks have
    // to come before the export.
    const auto& picture = exporter.get_picture();
    ASSERT_EQ (picture.getWidth(), 7500);
    ASSERT_EQ (picture.getHeight(), 2048);

    const auto grey = [&] (int column, int row) { return (int) picture.getPixelAt (column, row).getRed(); };
    const auto expected = [&] (float position, int row) {
        // Row 0 is phase 1 and row 2047 is phase 0. A sample of 0 gives 127.5, which nearbyint
        // rounds to the even 128, while -1 gives 0 and 1 gives 255.
        const float x = table->get_sample (1.0f - (float) row / 2047.0f, position, 0.0f);
        return (int) std::nearbyint ((x + 1.0f) * 255.0f * 0.5f);
    };

    for (int row : { 0, 300, 1024, 2047 })
    {
        EXPECT_EQ (grey (0, row), expected (0.0f, row));         // the first frame
        // The 7500 columns span 7499 steps, so 3749 and 3750 lie on either side of position 0.5
        // and may differ from it by one grey level.
        EXPECT_NEAR (grey (3749, row), expected (0.5f, row), 1); // about the middle frame
        EXPECT_NEAR (grey (3750, row), expected (0.5f, row), 1);
        EXPECT_EQ (grey (7499, row), expected (1.0f, row)); // the last frame
        EXPECT_EQ (picture.getPixelAt (0, row).getAlpha(), 255);
    }
    // The top row is phase 1, the bottom row phase 0: the first frame's sine starts at 0.
    EXPECT_EQ (grey (0, 2047), expected (0.0f, 2047));
    EXPECT_NEAR (grey (0, 1536), 255, 1); // phase 0.25 of the sine is its top

    Drags drags;
    exporter.export_folder = temp.folder;
    exporter.drag = drags.function();
    const auto file = exporter.start_drag (table->get_name());
    ASSERT_EQ (file, temp / "Pad.jpg");
    EXPECT_EQ (drags.files.size(), 1);
    EXPECT_FALSE (exporter.get_picture().isValid()); // released once written

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    ASSERT_GT (bytes.getSize(), 1000u);
    // A JPEG stream starts with the bytes FF D8.
    EXPECT_EQ ((unsigned char) bytes[0], 0xFF);
    EXPECT_EQ ((unsigned char) bytes[1], 0xD8);
}

class HostileExportNames : public ::testing::TestWithParam<const char*>
{
};

TEST_P (HostileExportNames, FileStaysInsideTheExportFolder)
{
    TempFolder temp;
    // This folder does not exist yet, so the export has to create it. It sits one level below the
    // temporary folder, where a file that escaped by one step would be found.
    const auto folder = temp / "exports";
    WavetableWavExporter exporter;
    Drags drags;
    exporter.export_folder = folder;
    exporter.drag = drags.function();
    exporter.set_table (three_frames());

    const auto file = exporter.start_drag (juce::String::fromUTF8 (GetParam()));
    ASSERT_NE (file, juce::File());
    EXPECT_EQ (file.getParentDirectory(), folder);
    EXPECT_TRUE (file.hasFileExtension ("wav"));
    EXPECT_FALSE (file.getFileNameWithoutExtension().isEmpty());
    // The search is not recursive, so the exported file inside the subfolder is not counted.
    EXPECT_EQ (temp.folder.findChildFiles (juce::File::findFiles, false).size(), 0); // nothing outside
}

INSTANTIATE_TEST_SUITE_P (Names, HostileExportNames,
                          ::testing::Values ("../../escape.wav", "..", ".", "/etc/passwd", "C:\\Windows\\evil.dll",
                                             "a:b*c?d<e>f|g\"h", "", "   ", ".hidden", "name\n\twith control",
                                             "\xc3\xa9t\xc3\xa9 \xe2\x80\x94 pad",
                                             "a very long name that goes on and on well past any forty characters at all.wav"));

TEST (WavetableExport, FolderBlockedByAFileIsNotDeleted)
{
    TempFolder temp;
    // An ordinary file occupies the path of the export folder. The export must give back an empty
    // File, skip the drag callback and leave the file's text as it was.
    const auto blocker = temp / "exports";
    ASSERT_TRUE (blocker.replaceWithText ("precious"));

    WavetableWavExporter exporter;
    Drags drags;
    exporter.export_folder = blocker;
    exporter.drag = drags.function();
    exporter.set_table (three_frames());

    EXPECT_EQ (exporter.start_drag ("Pad"), juce::File());
    EXPECT_TRUE (drags.files.isEmpty());
    EXPECT_EQ (blocker.loadFileAsString(), "precious");
}

} // namespace
