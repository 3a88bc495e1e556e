// Costs of the LFO page's curve editor against its 20 ms tick: one paint at full size with 64
// points and 32 grid lines, and one tick of the play-position dots with 24 voices running.

#include "model/TheModel.h"
#include "modulation/sources/ModSrcCFO.h"
#include "modulation/sources/ModSrcUniversal.h"
#include "params/ParamRegistry.h"
#include "params/PluginParam.h"
#include "plugin/TheProcessor.h"
#include "state/StateIds.h"
#include "ui/framework/PluginUi.h"
#include "ui/pages/modulation/MSEGDisplay.h"

#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace tessaron
{
namespace
{

// Builds one curve display inside a real plugin instance and calls it directly, so no window or
// running message loop takes part in the timing. The constructor finds the LFO part of the UNI_1
// source, writes a zigzag curve into that source's tree and starts 24 voices. Both benchmarks get
// this state from instance(), which builds it on the first call, before either timing loop begins.
// main() drops it after the last benchmark.
struct Instance
{
    Instance()
    {
        processor = std::make_unique<TheProcessor>();
        editor = std::make_unique<PluginUi> (*processor);
        model = get_the_model (*editor);
        tree = model->mod_strip->tree.getChildWithProperty (ids::object_id, "UNI_1");
        auto uni = std::dynamic_pointer_cast<ModSrcUniversal> (model->get_mod_src_for_tree (tree));
        lfo = uni != nullptr ? std::dynamic_pointer_cast<ModSrcCFO> (uni->parts[ModSrcUniversal::kind_lfo]) : nullptr;

        // 64 points rising and falling, every segment bent.
        MSEGPoints points;
        // x runs from 0/63 = 0 to 63/63 = 1, so the curve spans the whole width. The third value
        // changes sign every two points, so low and high points each get both signs.
        for (int i = 0; i < 64; ++i)
            points.push_back ({ (float) i / 63.0f, i % 2 == 0 ? 0.1f : 0.9f, i % 4 < 2 ? 2.5f : -2.5f });
        // The null undo manager keeps this write out of the undo history.
        tree.setProperty (ids::MSEG, to_var (points), nullptr);

        display = std::make_unique<MSEGDisplay> (*editor, tree, &model->get_undo_manager(), lfo);
        // Ticks come from the benchmark's own update_dots() calls.
        display->stopTimer();
        display->dot_size = 0.07f;
        display->thick = 0.02f;
        display->snap_thick = 0.2f;
        display->setSize (1600, 600);
        display->set_hsnap (32);
        display->set_vsnap (-1);

        if (lfo != nullptr)
        {
            model->param_registry->get_param ("cfo1_POLY")->set_value01 (1.0f);
            lfo->set_sample_rate (48000.0);
            // All voices start before the global step, and each is then advanced by a different
            // amount, 32 for voice 0 up to 768 for voice 23, which spreads their positions.
            for (int v = 0; v < 24; ++v)
                lfo->start_voice (v);
            lfo->process_global (32);
            for (int v = 0; v < 24; ++v)
                lfo->process_voice (v, 32 * (v + 1));
        }
    }

    ~Instance()
    {
        // The display goes first because it was given the editor, the tree, the model's undo
        // manager and the LFO.
        display.reset();
        lfo.reset();
        tree = {};
        model.reset();
        editor.reset();
        processor.reset();
    }

    // Declared first, so JUCE is up before the other members are made and stays up until they are
    // gone.
    juce::ScopedJuceInitialiser_GUI gui;
    test::TempFolder user, shared;
    test::ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    test::ScopedEnvironment shared_environment { "TESSARON_SHARED_DATA_DIR", shared.folder.getFullPathName() };
    std::unique_ptr<TheProcessor> processor;
    std::unique_ptr<PluginUi> editor;
    std::shared_ptr<TheModel> model;
    juce::ValueTree tree;
    std::shared_ptr<ModSrcCFO> lfo;
    std::unique_ptr<MSEGDisplay> display;
};

std::unique_ptr<Instance> held;

Instance& instance()
{
    if (held == nullptr)
        held = std::make_unique<Instance>();
    return *held;
}

void BM_MSEGPaintFullSize64Points32GridLines (benchmark::State& state)
{
    auto& i = instance();
    juce::Image image (juce::Image::ARGB, i.display->getWidth(), i.display->getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        i.display->paint (g);
    }
    state.counters["points"] = (double) i.display->points.size();
}
BENCHMARK (BM_MSEGPaintFullSize64Points32GridLines)->Unit (benchmark::kMillisecond);

void BM_MSEGDotTick24Voices (benchmark::State& state)
{
    auto& i = instance();
    int shown = 0;
    for (auto _ : state)
    {
        i.lfo->process_voice (0, 32); // one voice moves between ticks
        i.display->update_dots();
        // Reset on each pass, so the counter reports the last tick's visible dots and not a sum.
        // The count itself is inside the timed loop.
        shown = 0;
        for (auto& dot : i.display->dots)
            shown += dot->isVisible() ? 1 : 0;
    }
    state.counters["dots"] = shown;
}
BENCHMARK (BM_MSEGDotTick24Voices)->Unit (benchmark::kMicrosecond);

} // namespace
} // namespace tessaron

// The instance goes before the program's static objects do.
int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    tessaron::held.reset();
    return 0;
}
