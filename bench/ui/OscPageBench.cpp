// What the oscillator page does on the message thread while the user waits: loading a long
// audio file and a wide picture as the wavetable, and building the wavetable menu over a large
// factory folder with a thumbnail per file. Run under xvfb-run.
//
// The "Stall" cases start the same work as the editor does (a drop, the menu, a resonator
// drop), which then runs as the model's background job, and run the message loop until the
// job's answer has landed: the counter longest_stall_ms is the longest the message thread was
// held at once (the start call itself included), job_ms the whole wait.

#include "foundation/files/DataFolders.h"
#include "model/TheModel.h"
#include "plugin/TheProcessor.h"
#include "ui/pages/FilterUix.h"
#include "ui/pages/OscUix.h"
#include "ui/pages/TheUi.h"

#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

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
                const auto file =
                    wavetables.getChildFile ("Folder " + juce::String (f)).getChildFile ("Table " + juce::String (i) + ".wav");
                file.getParentDirectory().createDirectory();
                file.replaceWithText ("listed only");
                if (f == 0 && i == 0)
                    write_png (file.getSiblingFile ("Table 0.thumb"), 512, 140);
                else
                    file.getParentDirectory()
                        .getParentDirectory()
                        .getChildFile ("Folder 0/Table 0.thumb")
                        .copyFileTo (file.getSiblingFile (file.getFileNameWithoutExtension() + ".thumb"));
            }

        write_wav (files / "Long.wav", 100 * 48000, 48000.0);
        write_png (files / "Wide.png", 2048, 256);

        processor = std::make_unique<TheProcessor>();
        processor->settings->setValue ("DISABLE_OPEN_GL", true);
        editor.reset (processor->createEditor());
        if (auto* ui = dynamic_cast<TheUi*> (editor.get()))
            for (auto& p : ui->uix_set->pages)
            {
                if (auto osc = std::dynamic_pointer_cast<OscUix> (p))
                    page = osc.get();
                if (auto* filter = dynamic_cast<FilterUix*> (p.get()))
                    filter_page = filter;
            }
        model = dynamic_cast<TheModel*> (processor->model.get());
        // Menus are built and handed over, not opened on the screen.
        UixBase::menu_display_seam() = [this] (const juce::PopupMenu& menu, juce::Component*, int) {
            menus_shown += menu.getNumItems() > 0 ? 1 : 0;
        };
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
    FilterUix* filter_page = nullptr;
    TheModel* model = nullptr;
    int menus_shown = 0;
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

double idle_longest_gap_ms = 0.0;

/** Runs `start` and then the message loop until the model's job has answered; the longest time
    the message thread was held at once, and the whole time, in milliseconds. */
std::pair<double, double> run_job (Instance& i, const std::function<void()>& start)
{
    const auto begin = juce::Time::getMillisecondCounterHiRes();
    start();
    auto last = juce::Time::getMillisecondCounterHiRes();
    double longest = last - begin;
    while (i.model->jobs.is_running() || juce::dispatchNextMessageOnSystemQueue (true))
    {
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
        const auto now = juce::Time::getMillisecondCounterHiRes();
        longest = std::max (longest, now - last);
        last = now;
        if (now - begin > 60000.0)
            break;
    }
    return { longest, last - begin };
}

void report_job (benchmark::State& state, Instance& i, const std::function<void()>& start)
{
    double longest = 0.0, total = 0.0;
    for (auto _ : state)
    {
        const auto [stall, whole] = run_job (i, start);
        longest = std::max (longest, stall);
        total += whole;
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["job_ms"] = total / (double) state.iterations();
}

// The reference: the same editor with no job, its message loop run for 3 s.
void BM_StallNoJobForThreeSeconds (benchmark::State& state)
{
    auto& i = instance();
    report_job (state, i, [] {
        const auto end = juce::Time::getMillisecondCounterHiRes() + 3000.0;
        auto last = juce::Time::getMillisecondCounterHiRes();
        double longest = 0.0;
        while (juce::Time::getMillisecondCounterHiRes() < end)
        {
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
            const auto now = juce::Time::getMillisecondCounterHiRes();
            longest = std::max (longest, now - last);
            last = now;
        }
        idle_longest_gap_ms = longest;
    });
    state.counters["longest_stall_ms"] = idle_longest_gap_ms;
}
BENCHMARK (BM_StallNoJobForThreeSeconds)->Unit (benchmark::kMillisecond)->Iterations (1);

void BM_StallLoadHundredSecondWav (benchmark::State& state)
{
    auto& i = instance();
    report_job (state, i, [&i] { i.page->on_wavetable_drop (juce::StringArray ((i.files / "Long.wav").getFullPathName())); });
}
BENCHMARK (BM_StallLoadHundredSecondWav)->Unit (benchmark::kMillisecond)->Iterations (3);

void BM_StallLoadPictureOf2048Columns (benchmark::State& state)
{
    auto& i = instance();
    report_job (state, i, [&i] { i.page->on_wavetable_drop (juce::StringArray ((i.files / "Wide.png").getFullPathName())); });
}
BENCHMARK (BM_StallLoadPictureOf2048Columns)->Unit (benchmark::kMillisecond)->Iterations (5);

void BM_StallWavetableMenuOf500FilesWithThumbnails (benchmark::State& state)
{
    auto& i = instance();
    report_job (state, i, [&i] { i.page->show_wavetable_menu(); });
}
BENCHMARK (BM_StallWavetableMenuOf500FilesWithThumbnails)->Unit (benchmark::kMillisecond)->Iterations (5);

void BM_StallTrainResonatorFromHundredSecondWav (benchmark::State& state)
{
    auto& i = instance();
    report_job (state, i, [&i] { i.filter_page->load_resonator_and_show (i.files / "Long.wav"); });
}
BENCHMARK (BM_StallTrainResonatorFromHundredSecondWav)->Unit (benchmark::kMillisecond)->Iterations (3);

} // namespace
} // namespace tessaron
