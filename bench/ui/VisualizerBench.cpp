// Times of the oscillator visualizer: a GL frame (table pass, 24 lines of 1024 dots, ten blur
// passes, compose) under the display's OpenGL, a software scan-display frame with 24 full lines,
// and the build of the stacked level pictures for a table change. Run on a display with OpenGL
// (xvfb-run with Mesa's software renderer here); prints one line per figure.

#include "engine/wavetable/TessaronWaveTable.h"
#include "foundation/app/TheLog.h"
#include "modulation/ScanVisuData.h"
#include "ui/framework/kit/ColourRegistry.h"
#include "ui/framework/PluginUi.h"
#include "ui/framework/gl/OGL_Layout.h"
#include "ui/widgets/displays/TessaronScanDisplay.h"
#include "ui/widgets/displays/TessaronVisualizer.h"

#include "support/MessageLoop.h"
#include "SettingsProcessor.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <vector>

namespace tessaron
{
namespace
{

// Measures the visualizer's work in plain timing loops and prints a mean and a 95th percentile for
// each case. saw_table(), full_lines() and one_line() make fixed input, the measuring functions
// collect milliseconds, and summarise() reduces them. The picture build and the software drawing
// run straight on the calling thread. gl_frame() needs a shown window and takes its times from a
// callback at the end of each GL frame, so main() runs it last and only where OpenGL is offered.
std::shared_ptr<TessaronWaveTable> saw_table()
{
    juce::Array<float> level0;
    // 64 frames of 2048 samples, laid end to end. Each frame is a sine with a whole number of
    // cycles: one in frame 0, eight in frame 7, one again in frame 8.
    for (int f = 0; f < 64; ++f)
        for (int i = 0; i < 2048; ++i)
            level0.add (std::sin (juce::MathConstants<float>::twoPi * (float) i / 2048.0f * (float) (1 + f % 8)));
    auto table = std::make_shared<TessaronWaveTable>();
    table->build_levels (level0, 2048, TessaronWaveTable::import_levels);
    return table;
}

std::shared_ptr<ScanVisuData> full_lines()
{
    auto data = std::make_shared<ScanVisuData>();
    for (int v = 0; v < ScanVisuData::voice_count; ++v)
    {
        data->push_voice (v);
        // The first value sweeps 0 to 1 while the second swings between 0.1 and 0.9. The v * 40
        // term shifts each voice by 40 * 0.05 = 2 radians, so the lines don't lie on top of each
        // other. The divisors 1023 here and 23 below are fixed numbers that fit 1024 points and 24
        // voices, so they must change with ScanVisuData's constants.
        for (int k = 0; k < ScanVisuData::length; ++k)
            data->add_point (v, (float) k / 1023.0f, 0.5f + 0.4f * std::sin ((float) (k + v * 40) * 0.05f));
        data->set_level (v, 0.2f + 0.8f * (float) v / 23.0f);
    }
    return data;
}

/** One held voice at a fixed table position: its trail runs up the whole height in a narrow
    band, as a note without modulation draws it. */
std::shared_ptr<ScanVisuData> one_line()
{
    auto data = std::make_shared<ScanVisuData>();
    data->push_voice (0);
    // The other way round from full_lines(): the first value stays within 0.446 to 0.454 and the
    // second climbs from 0 to 1.
    for (int k = 0; k < ScanVisuData::length; ++k)
        data->add_point (0, 0.45f + 0.004f * std::sin ((float) k * 0.3f), (float) k / 1023.0f);
    data->set_level (0, 1.0f);
    return data;
}

struct Figures
{
    double mean = 0, p95 = 0;
    size_t n = 0;
};

// Takes its own copy because it sorts the values.
Figures summarise (std::vector<double> ms)
{
    // An empty list returns zeros here, before the division by the count and before size() - 1
    // could wrap around.
    Figures f;
    if (ms.empty())
        return f;
    std::sort (ms.begin(), ms.end());
    for (auto m : ms)
        f.mean += m;
    f.mean /= (double) ms.size();
    // The index is cut down to a whole number: 30 values give 0.95 * 29 = 27.55, so entry 27. With
    // only 5 values it is entry 3, the second largest.
    f.p95 = ms[(size_t) (0.95 * (double) (ms.size() - 1))];
    f.n = ms.size();
    return f;
}

void picture_build()
{
    auto table = saw_table();
    std::vector<double> times;
    for (int i = 0; i < 5; ++i)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        auto picture = TessaronVisualizer::build_picture (*table);
        // The time is taken before the picture goes out of scope, so freeing it isn't counted.
        times.push_back (juce::Time::getMillisecondCounterHiRes() - start);
    }
    const auto f = summarise (times);
    std::printf ("Picture build, 10 levels of 1024x1024: mean %.1f ms, p95 %.1f ms over %zu builds\n", f.mean, f.p95, f.n);
}

void software_dots()
{
    // The images are made on the message thread whenever the display's size, scale, colours or
    // sprite change; the dots on the drawing thread's first frame after.
    const TessaronScanDisplay::DotColours colours { juce::Colours::yellow, juce::Colours::orange.withAlpha (0.0f),
                                                    juce::Colours::red };
    for (const int width : { 648, 1296 })
    {
        std::vector<double> times;
        for (int i = 0; i < 10; ++i)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            // A new buffer on each pass, so its images and dots are made afresh every time instead
            // of being reused.
            TessaronScanDisplay::DoubleBuffer buffer (width, width / 3,
                                                      TessaronScanDisplay::look_for_width ((float) width, colours, 12.5f, 0.1f,
                                                                                           1.0f),
                                                      32);
            buffer.placed_dots();
            times.push_back (juce::Time::getMillisecondCounterHiRes() - start);
        }
        const auto f = summarise (times);
        std::printf ("Software dots and images for a display %d pixels wide: mean %.2f ms, p95 %.2f ms over %zu\n", width, f.mean,
                     f.p95, f.n);
    }
}

void software_scan_frame()
{
    auto data = full_lines();
    // The display's own look: its default thickness, shape and glow at this width.
    const TessaronScanDisplay::DotColours colours { juce::Colours::yellow, juce::Colours::orange.withAlpha (0.0f),
                                                    juce::Colours::red };
    // Made once, outside the timing, unlike in software_dots().
    TessaronScanDisplay::DoubleBuffer buffer (1080, 700,
                                              TessaronScanDisplay::look_for_width (1080.0f, colours, 12.5f, 0.1f, 1.0f), 32);
    std::vector<double> times;
    for (int i = 0; i < 30; ++i)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        // Alternates between the two images. Clearing is part of the frame and is timed with it.
        auto& image = buffer.images[i % 2];
        image.clear (image.getBounds());
        TessaronScanDisplay::draw_lines (image, *data, buffer.placed_dots());
        times.push_back (juce::Time::getMillisecondCounterHiRes() - start);
    }
    const auto f = summarise (times);
    std::printf ("Software scan frame, 24 x 1024 dots on 1080x700: mean %.2f ms, p95 %.2f ms over %zu frames\n", f.mean, f.p95,
                 f.n);
}

void gl_frame (std::shared_ptr<ScanVisuData> source, const char* what)
{
    juce::Component window;
    test::SettingsProcessor processor (false);
    auto editor = std::make_unique<PluginUi> (processor);
    editor->setSize (1080, 700);
    auto layout = std::make_unique<OGL_Layout> (editor.get(), LayoutMargins {});
    layout->id = "ogl_master";
    editor->addAndMakeVisible (*layout);
    layout->setBounds (editor->getLocalBounds());
    auto visualizer = std::make_unique<TessaronVisualizer> (editor.get());
    visualizer->thickness = 5.5f;
    visualizer->shape = 1.03f;
    visualizer->on_params_changed();

    // The callback below runs on the GL thread and shares started and frame_ms with this function,
    // hence the mutex.
    std::mutex lock;
    std::vector<double> frame_ms;
    double started = 0;
    visualizer->after_frame = [&] {
        // Waits until the GL commands have completed; without it the time could cover only issuing
        // them.
        juce::gl::glFinish();
        const std::lock_guard<std::mutex> l (lock);
        const auto now = juce::Time::getMillisecondCounterHiRes();
        // Zero means that no request is waiting. Frames drawn for other reasons, such as the
        // window appearing, are left out, and one request gives at most one figure.
        if (started > 0)
            frame_ms.push_back (now - started);
        started = 0;
    };

    layout->addAndMakeVisible (*visualizer);
    visualizer->setBounds (editor->getLocalBounds());
    visualizer->set_wavetable (saw_table());
    visualizer->set_source (std::move (source));
    // Done before the window is shown, so that building the picture doesn't run into the frame
    // times.
    visualizer->wait_for_picture (60000);

    window.addAndMakeVisible (*editor);
    window.setBounds (0, 0, 1080, 700);
    window.addToDesktop (0);
    window.setVisible (true);

    // Each frame is timed from the request on the GL thread to its end.
    for (int i = 0; i < 40; ++i)
    {
        // The start time is written on the GL thread, and the call blocks until that is done, so
        // it is in place before the repaint is asked for.
        layout->context.executeOnGLThread (
            [&] (juce::OpenGLContext&) {
            const std::lock_guard<std::mutex> l (lock);
            started = juce::Time::getMillisecondCounterHiRes();
            },
            true);
        layout->context.triggerRepaint();
        const auto count = frame_ms.size();
        // The message loop keeps running during the wait. If the wait ends without a new figure
        // the loop just goes on, so there can be fewer than 40.
        test::pump_until (
            [&] {
            const std::lock_guard<std::mutex> l (lock);
            return frame_ms.size() > count;
            },
            10000);
    }

    std::vector<double> times;
    {
        const std::lock_guard<std::mutex> l (lock);
        times = frame_ms;
    }
    // 40 figures leave 35. With five or fewer they are all kept, so that there is still something
    // to report.
    if (times.size() > 5)
        times.erase (times.begin(), times.begin() + 5); // the first frames upload the table
    const auto f = summarise (times);
    std::printf ("GL visualizer frame, 1080x700 (table, %s, ten blurs, compose): mean %.2f ms, p95 %.2f ms over %zu frames\n",
                 what, f.mean, f.p95, f.n);

    // The callback refers to lock, frame_ms and started, which are declared after the visualizer
    // and would otherwise be destroyed before it. The layout follows while the editor that both
    // were given is still alive.
    visualizer.reset();
    layout.reset();
    window.removeFromDesktop();
}

} // namespace
} // namespace tessaron

int main()
{
    juce::ScopedJuceInitialiser_GUI juce_running;
    const auto log_file =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tessaron_visualizer_bench_log.txt");
    tessaron::TheLog log (log_file, "tessaron_visualizer_bench");

    const juce::String colours ("panel_back_clr = 0xff202428\ninvisible = 0x00000000\nscan_clr_1 = 0xffffff00\n");
    juce::MemoryInputStream in (colours.toRawUTF8(), colours.getNumBytesAsUTF8(), true);
    // The colours are registered before any measuring function runs.
    tessaron::ColourRegistry::parse_colours (in);

    tessaron::picture_build();
    tessaron::software_dots();
    tessaron::software_scan_frame();

    if (! tessaron::display_offers_opengl())
    {
        std::printf ("the display offers no OpenGL: no GL figure\n");
        // A display without OpenGL isn't a failure: the software figures are already printed and
        // the exit code stays 0.
        return 0;
    }

    tessaron::gl_frame (tessaron::full_lines(), "24 x 1024 dots");
    tessaron::gl_frame (tessaron::one_line(), "one voice's 1024 dots");
    return 0;
}
