// Cost of the numbered modulation sources every state holds (three expression slots, three
// macros, five universal slots) in the synthesiser's 32-sample sub-block at 48 kHz, 24 voices.
#include "engine/TheSynth.h"
#include "engine/TheVoice.h"
#include "foundation/ReleasePool.h"
#include "modulation/ModSrcADSR.h"
#include "modulation/ModSrcMacro.h"
#include "modulation/ModSrcMidi.h"
#include "modulation/ModSrcProvider.h"
#include "modulation/ModSrcUniversal.h"
#include "params/HostParameterLayout.h"
#include "params/ParamTables.h"
#include "state/StateIds.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include "support/SilentProcessor.h"

namespace
{

using namespace tessaron;

std::shared_ptr<TessaronWaveTable> ramp_table()
{
    juce::Array<float> level0;
    for (int i = 0; i < 2048; ++i)
        level0.add (2.0f * (float) i / 2048.0f - 1.0f);
    auto t = std::make_shared<TessaronWaveTable>();
    t->build_levels (level0, 2048, 10);
    return t;
}

struct SourcesRig
{
    explicit SourcesRig (bool with_sources)
    {
        static const bool defined = [] { define_all_params(); return true; }();
        juce::ignoreUnused (defined);

        for (int i = 0; i < TheSynth::max_voices; ++i)
            synth.add_voice (new TheVoice (synth.shared, i));
        hub->voices = &synth.voice_list;
        synth.wavetable.publish_to_both (ramp_table());
        provider->add_mod_src (std::make_shared<ModSrcMainADSR> (juce::ValueTree(), "main", &synth));

        if (with_sources)
        {
            const auto numbered = [] (const juce::Identifier& type, int index)
            {
                juce::ValueTree tree (type);
                tree.setProperty (ids::MOD_SRC_INDEX, index, nullptr);
                return tree;
            };

            juce::ValueTree setup ("VoskSynthSetup");
            for (int i = 1; i <= 3; ++i)
            {
                provider->add_mod_src (std::make_shared<ModSrcExp> (numbered (ids::EXP, i), "EXP", &synth, setup, ModSrcExp::Strips {}));
                provider->add_mod_src (std::make_shared<ModSrcMacro> (numbered (ids::MAC, i), "MAC", &synth));
            }
            // Envelope, MIDI, keyboard, function and envelope again: the kinds built here.
            const int kinds[] = { 1, 3, 4, 5, 1 };
            for (int i = 1; i <= 5; ++i)
            {
                registry->get_param ("uni" + juce::String (i) + "_type")->set_choice_index (kinds[i - 1]);
                auto tree = make_default_universal_tree();
                tree.setProperty (ids::MOD_SRC_INDEX, i, nullptr);
                provider->add_mod_src (std::make_shared<ModSrcUniversal> (tree, "UNI", &synth));
            }
        }

        synth.set_sample_rate (48000.0);
    }

    ~SourcesRig() { hub->voices = nullptr; }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::SharedResourcePointer<ReleasePool> pool;
    test::SilentProcessor holder;
    juce::AudioProcessorValueTreeState state { holder, nullptr, "qx4_Plugin", build_parameter_layout (nullptr) };
    std::shared_ptr<IModSys> hub = std::make_shared<IModSys>();
    std::shared_ptr<ParamRegistry> registry = std::make_shared<ParamRegistry> (state, nullptr, 24, hub);
    std::shared_ptr<ModSrcProvider> provider = std::make_shared<ModSrcProvider> (hub);
    std::shared_ptr<Playhead> playhead = std::make_shared<Playhead> (holder);
    TheSynth synth { playhead, provider, registry, nullptr, nullptr };
};

// Arg 0: the main envelope alone; arg 1: with the eleven numbered sources.
void BM_NumberedSourcesSubBlock (benchmark::State& state)
{
    SourcesRig rig (state.range (0) != 0);
    juce::MidiBuffer midi;
    for (int v = 0; v < 24; ++v)
        midi.addEvent (juce::MidiMessage::noteOn (1 + v % 16, 36 + 2 * v, 0.8f), 0);

    StereoBuffer out (kSubBlockSize);
    rig.synth.render (out, midi, kSubBlockSize);
    midi.clear();

    for (auto _ : state)
    {
        rig.synth.render (out, midi, kSubBlockSize);
        benchmark::DoNotOptimize (out.l[0]);
    }
}

BENCHMARK (BM_NumberedSourcesSubBlock)->Arg (0)->Arg (1)->ArgName ("sources");

} // namespace
