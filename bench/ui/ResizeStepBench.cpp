// What one step of a corner-grip drag costs the message thread: the whole editor laid out for a
// window 100 px wider (and as much taller as the aspect ratio keeps), at host content scales 1
// and 2, drawn in software. A drag moves in such steps; each must be laid out within a frame.
// Run on a display: xvfb-run -a -s "-screen 0 3840x2160x24" build/.../bench/tessaron_resize_step_bench

#include "plugin/TheProcessor.h"
#include "model/TheModel.h"
#include "ui/pages/TheUi.h"

#include "support/MessageLoop.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace tessaron
{
namespace
{

/** A fresh instance's editor in a host's window at a content scale, settled. */
struct ScaledEditor
{
    explicit ScaledEditor (float scale)
    {
        processor.settings->setValue ("DISABLE_OPEN_GL", true);
        test::pump_until ([this] { return ! processor.model->is_loading(); }, test::load_wait_ms);
        editor.reset (processor.createEditor());
        ui = dynamic_cast<TheUi*> (editor.get());
        window.setOpaque (true);
        window.addAndMakeVisible (*editor);
        window.setBounds (0, 0, editor->getWidth(), editor->getHeight());
        window.addToDesktop (0);
        window.setVisible (true);
        test::pump_messages (300);
        editor->setScaleFactor (scale);
        test::pump_messages (800);
    }

    ~ScaledEditor()
    {
        window.removeChildComponent (editor.get());
        editor.reset();
        window.removeFromDesktop();
    }

    test::TempFolder user;
    test::ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    TheProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    TheUi* ui = nullptr;
    juce::Component window;
};

void resize_step (benchmark::State& state, float scale)
{
    ScaledEditor shown (scale);
    auto& ui = *shown.ui;
    const int w0 = ui.getWidth(), h0 = ui.getHeight();
    const double aspect = (double) w0 / (double) h0;
    bool wide = false;

    for (auto _ : state)
    {
        wide = ! wide;
        const int w = wide ? w0 + 100 : w0;
        ui.setSize (w, (int) std::lround (w / aspect));
        // The step's layout, wherever the editor runs it: at once or on the next turn of the loop.
        ui.lay_out_now();
    }

    state.counters["width"] = w0;
    state.counters["content_scale"] = ui.content_scale();
}

} // namespace
} // namespace tessaron

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    for (const float scale : { 1.0f, 2.0f })
        benchmark::RegisterBenchmark (("ResizeStep/scale_" + juce::String (scale, 0)).toRawUTF8(), tessaron::resize_step, scale)
            ->Unit (benchmark::kMillisecond)
            ->MinTime (2.0);

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
