// The synthesiser's and the voice's own parameters in the table of readings: mono play, glide,
// the effect strip's switch and wet share, and the voice's gain and transposition, each moved alone,
// move exactly their own value of what the synthesiser reads in a sub-block.

#include "support/ParamReadsTable.h"
#include "support/SilentProcessor.h"
#include "engine/SharedReadingCheck.h"
#include "blocks/framework/BlockChain.h"
#include "blocks/framework/BlockChainDef.h"
#include "engine/TheSynth.h"
#include "engine/TheVoice.h"
#include "modulation/ModSrcProvider.h"
#include "params/HostParameterLayout.h"
#include "params/ParamTables.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tessaron
{
namespace
{

using test::ReadRow;
using test::ReadValues;

/** A synthesiser of one voice over the fixture's parameters, with the effect strip's chain. */
struct OneVoiceSynth
{
    OneVoiceSynth (std::shared_ptr<ParamRegistry> registry)
        : strip (std::make_shared<BlockChain> (nullptr, registry->get_param ("fx1_on"))),
          synth (nullptr, provider, registry, strip, nullptr)
    {
        synth.add_voice (new TheVoice (synth.shared, 0));
        synth.set_sample_rate (48000.0);
    }

    /** The next sub-block, and what the synthesiser and its voice read in it. */
    ReadValues read()
    {
        synth.render (out, {}, kSubBlockSize);
        const auto& mono = synth.get_mono_state();
        const auto* voice = synth.the_voices[0];
        return { { "mono", (float) mono.is_on() },
                 { "glide_on", (float) mono.is_glide_on() },
                 { "glide_time", (float) mono.get_glide_time() },
                 { "strip_on", (float) strip->is_switched_on() },
                 { "send", (float) synth.switches.get().fx1_on },
                 { "wet", synth.wet.get_target() },
                 { "gain", voice->gain_target() },
                 { "transposition", voice->transposition() } };
    }

    std::shared_ptr<IModSys> hub = std::make_shared<IModSys>();
    std::shared_ptr<ModSrcProvider> provider = std::make_shared<ModSrcProvider> (hub);
    std::shared_ptr<BlockChain> strip;
    TheSynth synth;
    StereoBuffer out { kSubBlockSize };
};

// The strip's wet share counts while the strip is on; the voice's octave and transposition
// move the same value, by their own amounts (moved to their lowest: -3 octaves, -24 semitones).
const std::vector<ReadRow> voice_param_rows {
    { "mono_mode", { "mono" } },
    { "porta_mode", { "glide_on" } },
    { "legato_time", { "glide_time" } },
    { "fx1_on", { "strip_on", "send", "wet" }, {}, 1.0f, { { "wet", 1.0f } } },
    { "fx_wet", { "wet" }, { { "fx1_on", 1.0f } }, 0.25f, { { "wet", 0.25f } } },
    { "osc_gain", { "gain" }, {}, -1.0f, { { "gain", 0.0f } } },
    { "osc_oct", { "transposition" }, {}, -1.0f, { { "transposition", -36.0f } } },
    { "osc_trans", { "transposition" }, {}, -1.0f, { { "transposition", -24.0f } } },
};

class VoiceParamReads : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static BlockChainDefs chain_defs; // registers "fx1_on" with the other parameters
        define_all_params();
    }

    test::SilentProcessor holder;
    juce::AudioProcessorValueTreeState state { holder, nullptr, "qx4_Plugin", build_parameter_layout (nullptr) };
    std::shared_ptr<ParamRegistry> registry = std::make_shared<ParamRegistry> (state, nullptr, 24, nullptr);
};

// A voice of its own over the registry, made as the shared-reading check makes its blocks; its
// settings are its readings of the level, the transposition and the unison choice.
struct VoiceReadings
{
    struct Shared : SynthShared
    {
        explicit Shared (ParamRegistry* registry) { params = registry; }
    };

    VoiceReadings (ParamRegistry* registry, int voice)
        : shared (registry),
          voice (shared, voice)
    {
    }
    void set_share (VoiceValueShare* s) { voice.use_value_share (s); }
    void read_parameters()
    {
        voice.osc.set_pitch (60.0f);
        settings = { voice.gain_target(), voice.transposition(), (float) voice.osc.unison };
    }

    Shared shared;
    TheVoice voice;
    std::vector<float> settings;
};

} // namespace

TEST_F (VoiceParamReads, SharedVoiceValuesGiveEachVoiceWhatItsOwnReadingGives)
{
    auto set = [&] (const char* id, float plain) { registry->get_param (id)->set_value (plain); };
    auto offset = [&] (const char* id, int voice, float value) {
        registry->get_param (id)->offsets.set_voice_offset (voice, value);
    };
    const std::vector<test::ShareStep> steps {
        { "plain values",
          [&] { set ("osc_gain", -6.0f), set ("osc_oct", 1.0f), set ("osc_trans", 5.0f), set ("unison", 2.0f); },
          {} },
        { "a host change in the next sub-block",
          [&] { set ("osc_gain", 3.0f), set ("osc_trans", -7.0f), set ("unison", 1.0f); },
          {} },
        { "first voice offsets, inside a sub-block after a voice has read",
          {},
          [&] { offset ("osc_gain", 1, -0.3f), offset ("osc_trans", 2, 0.25f), offset ("unison", 3, 0.5f); } },
        { "offsets that move in the next sub-block", [&] { offset ("osc_trans", 1, -0.4f), offset ("osc_trans", 2, 0.0f); }, {} },
        { "an offset that returns to zero, and a host change",
          [&] { offset ("osc_gain", 1, 0.0f), set ("osc_gain", -2.0f); },
          {} },
    };
    VoiceValueShare share (registry.get());
    const auto shared = test::compare_shared_readings<VoiceReadings> (*registry, share, steps,
                                                                      [] (const std::vector<float>& v) { return v; });
    // The offsets really reached the voices (else the comparison proves little).
    EXPECT_NE (shared[1]->settings[1], shared[0]->settings[1]);
    EXPECT_NE (shared[3]->settings[2], shared[0]->settings[2]);
}

TEST_F (VoiceParamReads, EachSynthesiserAndVoiceParameterMovesItsOwnValue)
{
    test::check_reading_rows (*registry, voice_param_rows, [this] {
        auto rig = std::make_shared<OneVoiceSynth> (registry);
        return std::function<ReadValues()> ([rig] { return rig->read(); });
    });
}

} // namespace tessaron
