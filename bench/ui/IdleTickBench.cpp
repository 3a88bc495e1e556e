// What an editor at rest costs its message thread between the framework's own work: one tick of
// the shared ticker (every bound widget looking at what it shows) with nothing changing, on each
// main tab of the whole editor in a window drawn in software. The ticker runs about 30 times a
// second, so a tick's time times 30 is the share of a core the editor's polling takes at rest.
// Run on a display: xvfb-run -a -s "-screen 0 1920x1080x24" build/.../bench/tessaron_idle_tick_bench

#include "plugin/TheProcessor.h"
#include "model/TheModel.h"
#include "ui/framework/SharedTicker.h"
#include "ui/framework/layout/TabbedLayout.h"
#include "ui/pages/TheUi.h"

#include "support/MessageLoop.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace tessaron
{
namespace
{

/** A fresh instance's editor in a host's window, settled: the patch loaded, the window shown. */
struct ShownEditor
{
    ShownEditor()
    {
        processor.settings->setValue ("DISABLE_OPEN_GL", true);
        test::pump_until ([this] { return ! processor.model->is_loading(); }, test::load_wait_ms);
        editor.reset (processor.createEditor());
        ui = dynamic_cast<TheUi*> (editor.get());
        window.setOpaque (true);
        window.addAndMakeVisible (*editor);
        window.setBounds (30, 30, editor->getWidth(), editor->getHeight());
        window.addToDesktop (0);
        window.setVisible (true);
        test::pump_messages (500);
    }

    ~ShownEditor()
    {
        window.removeChildComponent (editor.get());
        editor.reset();
        window.removeFromDesktop();
    }

    TabbedLayout* tabs() const
    {
        return ui != nullptr ? dynamic_cast<TabbedLayout*> (ui->kit->find_component ("main_tabs")) : nullptr;
    }

    test::TempFolder user;
    test::ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    TheProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    TheUi* ui = nullptr;
    juce::Component window;
};

ShownEditor* shown = nullptr;

void idle_tick (benchmark::State& state, int tab)
{
    auto* tabs = shown->tabs();
    if (tabs == nullptr || tab >= tabs->getNumTabs())
    {
        state.SkipWithError ("the editor has no such main tab");
        return;
    }

    tabs->setCurrentTabIndex (tab);
    // The page's first looks and paints, and what its timers bring after it is shown.
    for (int i = 0; i < 60; ++i)
    {
        SharedTicker::instance().tick_all();
        test::pump_messages (2);
    }

    for (auto _ : state)
        SharedTicker::instance().tick_all();

    state.counters["clients"] = SharedTicker::instance().clients();
    // Ticks a second at the ticker's period: multiplied by a tick's time, the share of a core.
    state.counters["ticks_per_s"] = 1000.0 / SharedTicker::period_ms;
}

} // namespace
} // namespace tessaron

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    int result = 0;
    {
        tessaron::ShownEditor editor;
        tessaron::shown = &editor;
        auto* tabs = editor.tabs();
        if (tabs == nullptr)
        {
            std::fprintf (stderr, "idle tick bench: the editor has no main tabs\n");
            result = 1;
        }
        else
        {
            for (int tab = 0; tab < tabs->getNumTabs(); ++tab)
                benchmark::RegisterBenchmark (("IdleTick/" + tabs->getTabNames()[tab]).toRawUTF8(), tessaron::idle_tick, tab)
                    ->Unit (benchmark::kMicrosecond);

            benchmark::Initialize (&argc, argv);
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
        }
        tessaron::shown = nullptr;
    }
    return result;
}
