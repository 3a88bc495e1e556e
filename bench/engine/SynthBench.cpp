// Cost of the synthesiser's sub-block at 48 kHz with 1, 8 and 24 sounding voices, and of the
// step sequencer's sub-block while it plays.
#include "SynthRig.h"
#include "engine/seq/Sequencer.h"
#include "foundation/threads/ReleasePool.h"
#include "modulation/sources/ModSrcADSR.h"
#include "modulation/ModSrcProvider.h"
#include "params/HostParameterLayout.h"
#include "params/ParamTables.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include "support/SilentProcessor.h"

#include <cmath>

namespace
{

using namespace tessaron;

struct Rig : bench::SynthRig
{
    Rig() { synth.set_sample_rate (48000.0); }
};

// One 32-sample sub-block of the synthesiser with N voices holding their notes.
void BM_SynthSubBlock (benchmark::State& state)
{
    Rig rig;
    juce::MidiBuffer midi;
    for (int v = 0; v < (int) state.range (0); ++v)
        midi.addEvent (juce::MidiMessage::noteOn (1 + v % 16, 36 + 2 * v, 0.8f), 0);

    StereoBuffer out (kSubBlockSize);
    rig.synth.render (out, midi, kSubBlockSize);
    midi.clear();

    for (auto _ : state)
    {
        rig.synth.render (out, midi, kSubBlockSize);
        benchmark::DoNotOptimize (out.l[0]);
    }

    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * kSubBlockSize,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK (BM_SynthSubBlock)->Arg (1)->Arg (8)->Arg (24)->ArgName ("voices");

// One 32-sample sub-block of the sequencer while a key is held and steps fire.
void BM_SequencerSubBlock (benchmark::State& state)
{
    Rig rig;
    Sequencer seq (rig.playhead, *rig.registry);
    seq.sample_rate = 48000.0;
    rig.registry->get_param ("seq_on")->set_value (1.0f);
    rig.registry->get_param ("seq_step_dur")->set_choice_index (5);

    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    seq.process (midi, kSubBlockSize);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    seq.process (midi, kSubBlockSize);

    for (auto _ : state)
    {
        midi.clear();
        seq.process (midi, kSubBlockSize);
        benchmark::DoNotOptimize (midi.getNumEvents());
    }
}

BENCHMARK (BM_SequencerSubBlock);

} // namespace
