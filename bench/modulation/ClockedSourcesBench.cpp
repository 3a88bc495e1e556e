// The LFO and random sources on one 32-sample sub-block at 48 kHz, all 24 voices running each
// their own phase (POLY on) or sharing one, and the build of an LFO shape's 4096-point table.
#include "foundation/threads/ReleasePool.h"
#include "modulation/sources/ModSrcCFO.h"
#include "modulation/ModSrcProvider.h"
#include "modulation/sources/ModSrcRandom2.h"
#include "params/HostParameterLayout.h"
#include "params/ParamTables.h"
#include "state/StateIds.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include "modulation/FakeSynth.h"
#include "support/SilentProcessor.h"

namespace
{

using namespace tessaron;

/** The parameter definitions, made before the parameter state that lists them. */
struct Definitions
{
    // The local static runs define_all_params once per process, however many rigs are built. That
    // matters because the benchmark library calls a benchmark function several times while it
    // settles on an iteration count.
    Definitions()
    {
        static const bool defined = [] {
            define_all_params();
            return true;
        }();
        juce::ignoreUnused (defined);
    }
};

// Everything a source needs in order to run outside the plugin. Members are built in the order
// they are declared and destroyed in reverse, and several take an earlier one in their
// initialiser, so the order must be kept: definitions before state, state and hub before registry,
// registry and provider before synth, which holds plain pointers to both.
struct SourceRig
{
    explicit SourceRig (bool poly)
    {
        synth.sample_rate = 48000.0;
        synth.active.assign (24, true);
        // The benchmark's argument arrives here as the normalised value of a switch: 0 for off, 1
        // for on.
        registry->get_param ("cfo1_POLY")->set_value01 (poly ? 1.0f : 0.0f);
        registry->get_param ("cfo1_RATE")->set_value (4.0f);
        registry->get_param ("rnd1_RISE")->set_value (20.0f);
    }

    // Used for both kinds of source, so the random source's tree carries the sine shape as well.
    static juce::ValueTree tree (const juce::Identifier& type)
    {
        juce::ValueTree t (type);
        t.setProperty (ids::MOD_SRC_INDEX, 1, nullptr);
        t.setProperty (ids::MSEG, to_var (make_sine_shape()), nullptr);
        return t;
    }

    // Runs one sub-block: the global step first, then each voice, then the closing global step.
    // Each value is read after its process call and before its post-process call, and passing it
    // to DoNotOptimize keeps the compiler from dropping the work.
    template <typename Source>
    static void sub_block (Source& source, int voices)
    {
        source.process_global (kSubBlock);
        for (int v = 0; v < voices; ++v)
        {
            source.process_voice (v, kSubBlock);
            benchmark::DoNotOptimize (source.get_voice_value (v));
            source.post_process_voice (v, kSubBlock);
        }
        benchmark::DoNotOptimize (source.get_value());
        source.post_process_global (kSubBlock);
    }

    static constexpr int kSubBlock = 32;

    // Has to stay the first member, since build_parameter_layout runs in the initialiser of state.
    Definitions definitions;
    juce::ScopedJuceInitialiser_GUI juce;
    juce::SharedResourcePointer<ReleasePool> pool;
    test::SilentProcessor holder;
    juce::AudioProcessorValueTreeState state { holder, nullptr, "qx4_Plugin", build_parameter_layout (nullptr) };
    std::shared_ptr<IModSys> hub = std::make_shared<IModSys>();
    std::shared_ptr<ParamRegistry> registry = std::make_shared<ParamRegistry> (state, nullptr, 24, hub);
    std::shared_ptr<ModSrcProvider> provider = std::make_shared<ModSrcProvider> (hub);
    test::FakeSynth synth { 24, registry.get(), provider.get() };
};

void BM_LFOSubBlock24Voices (benchmark::State& state)
{
    SourceRig rig (state.range (0) != 0);
    ModSrcCFO lfo (SourceRig::tree ("CFO"), "CFO_1", &rig.synth);
    // Voices are started once, before timing, so the loop measures running voices and not their
    // start.
    for (int v = 0; v < 24; ++v)
        lfo.start_voice (v);

    for (auto _ : state)
        SourceRig::sub_block (lfo, 24);
}
BENCHMARK (BM_LFOSubBlock24Voices)->Arg (0)->Arg (1);

void BM_RandomSubBlock24Voices (benchmark::State& state)
{
    SourceRig rig (state.range (0) != 0);
    ModSrcRandom2 rnd (SourceRig::tree ("RND"), "RND_1", &rig.synth);
    for (int v = 0; v < 24; ++v)
        rnd.start_voice (v);

    for (auto _ : state)
        SourceRig::sub_block (rnd, 24);
}
BENCHMARK (BM_RandomSubBlock24Voices)->Arg (0)->Arg (1);

void BM_MSEGTableBuild (benchmark::State& state)
{
    const auto points = make_sine_shape();
    for (auto _ : state)
    {
        // A new shape on each pass makes the construction the thing being timed. The points are
        // made once outside the loop and stay out of the figure.
        MSEG shape (points);
        benchmark::DoNotOptimize (shape.get_value (0.3));
    }
}
BENCHMARK (BM_MSEGTableBuild);

} // namespace
