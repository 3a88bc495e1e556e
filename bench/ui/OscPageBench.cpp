// What the oscillator page does on the message thread while the user waits: loading a long
// audio file and a wide picture as the wavetable, and building the wavetable menu over a large
// factory folder with a thumbnail per file. Run under xvfb-run.

#include "foundation/DataFolders.h"
#include "model/TheModel.h"
#include "plugin/TheProcessor.h"
#include "ui/pages/OscUix.h"
#include "ui/pages/TheUi.h"

#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace tessaron
{
namespace
{

bool write_wav (const juce::File& file, int length, double rate)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::AudioBuffer<float> buffer (1, length);
    for (int i = 0; i < length; ++i)
        buffer.setSample (0, i, 0.5f * std::sin ((float) i * 0.0314f) + 0.2f * std::sin ((float) i * 0.0011f));

    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 16, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, length);
}

bool write_png (const juce::File& file, int width, int height)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::Image image (juce::Image::RGB, width, height, true);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            image.setPixelAt (x, y, juce::Colour::greyLevel ((float) ((x * 3 + y * 5) % 256) / 255.0f));
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

/** One instance with its editor and data folders of its own; the factory folder holds 500
    wavetable files in 20 sub-folders, each with its 512 x 140 thumbnail. */
struct Instance
{
    Instance()
    {
        const auto wavetables = get_wavetables_dir();
        for (int f = 0; f < 20; ++f)
            for (int i = 0; i < 25; ++i)
            {
                const auto file = wavetables.getChildFile ("Folder " + juce::String (f)).getChildFile ("Table " + juce::String (i) + ".wav");
                file.getParentDirectory().createDirectory();
                file.replaceWithText ("listed only");
                if (f == 0 && i == 0)
                    write_png (file.getSiblingFile ("Table 0.thumb"), 512, 140);
                else
                    file.getParentDirectory().getParentDirectory().getChildFile ("Folder 0/Table 0.thumb")
                        .copyFileTo (file.getSiblingFile (file.getFileNameWithoutExtension() + ".thumb"));
            }

        write_wav (files / "Long.wav", 100 * 48000, 48000.0);
        write_png (files / "Wide.png", 2048, 256);

        processor = std::make_unique<TheProcessor>();
        processor->settings->setValue ("DISABLE_OPEN_GL", true);
        editor.reset (processor->createEditor());
        if (auto* ui = dynamic_cast<TheUi*> (editor.get()))
            for (auto& p : ui->uix_set->pages)
                if (auto osc = std::dynamic_pointer_cast<OscUix> (p))
                    page = osc.get();
    }

    ~Instance()
    {
        editor.reset();
        processor.reset();
    }

    juce::ScopedJuceInitialiser_GUI gui;
    test::TempFolder user, shared, files;
    test::ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    test::ScopedEnvironment shared_environment { "TESSARON_SHARED_DATA_DIR", shared.folder.getFullPathName() };
    std::unique_ptr<TheProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    OscUix* page = nullptr;
};

Instance& instance()
{
    static Instance i;
    return i;
}

void BM_LoadHundredSecondWav (benchmark::State& state)
{
    auto& i = instance();
    for (auto _ : state)
        benchmark::DoNotOptimize (i.page->load_wavetable_file (i.files / "Long.wav"));
}
BENCHMARK (BM_LoadHundredSecondWav)->Unit (benchmark::kMillisecond)->Iterations (3);

void BM_LoadPictureOf2048Columns (benchmark::State& state)
{
    auto& i = instance();
    for (auto _ : state)
        benchmark::DoNotOptimize (i.page->load_wavetable_file (i.files / "Wide.png"));
}
BENCHMARK (BM_LoadPictureOf2048Columns)->Unit (benchmark::kMillisecond)->Iterations (5);

void BM_WavetableMenuOf500FilesWithThumbnails (benchmark::State& state)
{
    auto& i = instance();
    for (auto _ : state)
    {
        auto menu = i.page->build_wavetable_menu();
        benchmark::DoNotOptimize (menu.getNumItems());
    }
}
BENCHMARK (BM_WavetableMenuOf500FilesWithThumbnails)->Unit (benchmark::kMillisecond)->Iterations (5);

} // namespace
} // namespace tessaron
