// The sequencer panel's work on its 50 ms tick: a colouring pass with every lane's play position
// moving, and a whole paint of the pitch lane's step modifier with values on the grabs. Run under
// xvfb-run; each figure is to be read against the 50 ms tick.

#include "engine/seq/Sequencer.h"
#include "model/TheModel.h"
#include "plugin/TheProcessor.h"
#include "ui/pages/sequencer/SequencerStepModifierWidget.h"
#include "ui/pages/sequencer/SequencerWidget.h"
#include "ui/pages/TheUi.h"

#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace tessaron
{
namespace
{

// Opens the whole editor once without a window, finds the sequencer panel in it by id, then the
// pitch lane's step modifier inside the panel. The two benchmarks share this instance and call the
// widgets' own update and paint methods directly. A widget that isn't found leaves its pointer
// null, and the benchmark that needs it reports an error instead of a time.
struct Instance
{
    Instance()
    {
        processor = std::make_unique<TheProcessor>();
        processor->settings->setValue ("DISABLE_OPEN_GL", true);
        editor.reset (processor->createEditor());
        if (auto* ui = dynamic_cast<TheUi*> (editor.get()))
            panel = dynamic_cast<SequencerWidget*> (ui->kit->find_component ("sequencer_widget"));
        if (panel != nullptr)
            pitch = dynamic_cast<SequencerStepModifierWidget*> (panel->kit->find_component ("sequencer_step_modifier_pitch"));
    }

    ~Instance()
    {
        // The editor was created by the processor, so it has to go before it.
        editor.reset();
        processor.reset();
    }

    juce::ScopedJuceInitialiser_GUI gui;
    test::TempFolder user, shared;
    // Set while the members are initialised, so the variables are in place before the
    // constructor's body creates the processor.
    test::ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    test::ScopedEnvironment shared_environment { "TESSARON_SHARED_DATA_DIR", shared.folder.getFullPathName() };
    std::unique_ptr<TheProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    SequencerWidget* panel = nullptr;
    SequencerStepModifierWidget* pitch = nullptr;
};

Instance& instance()
{
    static Instance i;
    return i;
}

void BM_ColouringPassWithAllLanesMoving (benchmark::State& state)
{
    auto& i = instance();
    if (i.panel == nullptr)
        return state.SkipWithError ("no sequencer panel");

    auto& seq = *i.panel->sequencer;
    int position = 0;
    for (auto _ : state)
    {
        // Runs 1, 2, up to 15, then (15 + 1) % 16 = 0. Every pass therefore gives the lanes a
        // position different from the last one.
        position = (position + 1) % 16;
        for (auto& lane : seq.lane_positions)
            lane.store (position);
        i.panel->update_step_colours (false);
    }
}

void BM_StepModifierFullPaint (benchmark::State& state)
{
    auto& i = instance();
    if (i.pitch == nullptr)
        return state.SkipWithError ("no step modifier");

    // Same size as the image below, so the paint covers all of it.
    i.pitch->setBounds (0, 0, 700, 160);
    juce::Image image (juce::Image::ARGB, 700, 160, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        i.pitch->paint (g);
    }
}

BENCHMARK (BM_ColouringPassWithAllLanesMoving)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_StepModifierFullPaint)->Unit (benchmark::kMicrosecond);

} // namespace
} // namespace tessaron
