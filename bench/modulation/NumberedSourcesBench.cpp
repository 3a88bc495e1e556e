// Cost of the numbered modulation sources every state holds (three expression slots, three
// macros, five universal slots) in the synthesiser's 32-sample sub-block at 48 kHz, 24 voices.
#include "../engine/SynthRig.h"
#include "foundation/threads/ReleasePool.h"
#include "modulation/sources/ModSrcADSR.h"
#include "modulation/sources/ModSrcMacro.h"
#include "modulation/sources/ModSrcMidi.h"
#include "modulation/ModSrcProvider.h"
#include "modulation/sources/ModSrcUniversal.h"
#include "params/HostParameterLayout.h"
#include "params/ParamTables.h"
#include "state/StateIds.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include "support/SilentProcessor.h"

namespace
{

using namespace tessaron;

// The base rig is complete before this constructor's body runs, so synth, registry and provider
// can be used here.
struct SourcesRig : bench::SynthRig
{
    explicit SourcesRig (bool with_sources)
    {
        if (with_sources)
        {
            // Makes a tree of the given type that carries only its slot number, counted from 1.
            const auto numbered = [] (const juce::Identifier& type, int index) {
                juce::ValueTree tree (type);
                tree.setProperty (ids::MOD_SRC_INDEX, index, nullptr);
                return tree;
            };

            juce::ValueTree setup ("VoskSynthSetup");
            // Adds two sources per turn, six in all; with the five universal slots below that
            // makes eleven.
            for (int i = 1; i <= 3; ++i)
            {
                provider->add_mod_src (
                    std::make_shared<ModSrcExp> (numbered (ids::EXP, i), "EXP", &synth, setup, ModSrcExp::Strips {}));
                provider->add_mod_src (std::make_shared<ModSrcMacro> (numbered (ids::MAC, i), "MAC", &synth));
            }
            // Envelope, MIDI, keyboard, function and envelope again: the kinds built here.
            const int kinds[] = { 1, 3, 4, 5, 1 };
            for (int i = 1; i <= 5; ++i)
            {
                // Slots count from 1 and the array from 0, so uni3_type gets kinds[2], which is 4.
                // The type is chosen before the slot's source is built.
                registry->get_param ("uni" + juce::String (i) + "_type")->set_choice_index (kinds[i - 1]);
                // Each slot asks for its own tree. Copies of a ValueTree share their data, so
                // setting the index on one reused tree would leave all five slots with index 5.
                auto tree = make_default_universal_tree();
                tree.setProperty (ids::MOD_SRC_INDEX, i, nullptr);
                provider->add_mod_src (std::make_shared<ModSrcUniversal> (tree, "UNI", &synth));
            }
        }

        // Comes after the sources are added and applies to both arguments, so the two runs differ
        // only in the sources.
        synth.set_sample_rate (48000.0);
    }
};

// Arg 0: the main envelope alone; arg 1: with the eleven numbered sources.
void BM_NumberedSourcesSubBlock (benchmark::State& state)
{
    SourcesRig rig (state.range (0) != 0);
    juce::MidiBuffer midi;
    // One note for each of the 24 voices. Channels run 1 to 16 and then 1 to 8 again, within
    // MIDI's range; notes run from 36 to 82 in steps of 2, so no two are the same.
    for (int v = 0; v < 24; ++v)
        midi.addEvent (juce::MidiMessage::noteOn (1 + v % 16, 36 + 2 * v, 0.8f), 0);

    StereoBuffer out (kSubBlockSize);
    // The first render takes in the 24 note-ons outside the timed loop. Without the clear that
    // follows, every timed pass would start the notes again. No note-off is sent, so the notes
    // stay held.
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
