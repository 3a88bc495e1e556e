/*
 * Builds a complete synthesiser for benchmarks without the plugin around it. The members are
 * created in dependency order, from JUCE and the parameter state up to the synth, and the
 * constructor then adds the voices, the wavetable and the main envelope. The hub holds a plain
 * pointer into the synth, which the destructor clears.
 */
#pragma once

// The synthesiser with its 24 voices, a ramp wavetable and the main envelope, over parameters of
// its own: the rig of the sub-block benchmarks. A rig adds what it measures, then sets the rate.

#include "engine/TheSynth.h"
#include "engine/TheVoice.h"
#include "foundation/threads/ReleasePool.h"
#include "modulation/sources/ModSrcADSR.h"
#include "modulation/ModSrcProvider.h"
#include "params/HostParameterLayout.h"
#include "params/ParamTables.h"

#include <juce_events/juce_events.h>

#include "support/SilentProcessor.h"

namespace tessaron::bench
{

// One frame rising from -1 to just under 1: i = 1024 gives 0 and i = 2047 about 0.999.
inline std::shared_ptr<TessaronWaveTable> ramp_table()
{
    juce::Array<float> level0;
    for (int i = 0; i < 2048; ++i)
        level0.add (2.0f * (float) i / 2048.0f - 1.0f);
    auto t = std::make_shared<TessaronWaveTable>();
    t->build_levels (level0, 2048, 10);
    return t;
}

struct SynthRig
{
    SynthRig()
    {
        static const bool defined = [] {
            define_all_params();
            return true;
        }();
        juce::ignoreUnused (defined);

        for (int i = 0; i < TheSynth::max_voices; ++i)
            synth.add_voice (new TheVoice (synth.shared, i));
        hub->voices = &synth.voice_list;
        synth.wavetable.publish_to_both (ramp_table());
        provider->add_mod_src (std::make_shared<ModSrcMainADSR> (juce::ValueTree(), "main", &synth));
    }

    // The hub is shared and outlives the synth, so its pointer to voice_list must be cleared
    // before the synth goes.
    ~SynthRig() { hub->voices = nullptr; }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::SharedResourcePointer<ReleasePool> pool;
    test::SilentProcessor holder;
    juce::AudioProcessorValueTreeState state { holder, nullptr, "qx4_Plugin", build_parameter_layout (nullptr) };
    std::shared_ptr<IModSys> hub = std::make_shared<IModSys>();
    std::shared_ptr<ParamRegistry> registry = std::make_shared<ParamRegistry> (state, nullptr, 24, hub);
    std::shared_ptr<ModSrcProvider> provider = std::make_shared<ModSrcProvider> (hub);
    std::shared_ptr<Playhead> playhead = std::make_shared<Playhead> (holder);
    // Must stay last: it is built from the members above and is destroyed before them.
    TheSynth synth { playhead, provider, registry, nullptr, nullptr };
};

} // namespace tessaron::bench
