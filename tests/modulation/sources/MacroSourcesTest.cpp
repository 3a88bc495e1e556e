#include "modulation/FakeSynth.h"
#include "modulation/ModulationFixture.h"

#include "modulation/curves/LinearCurve.h"
#include "modulation/sources/ModSrcMacro.h"
#include "state/StateIds.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace tessaron::test
{

class MacroSources : public ModulationFixture
{
protected:
    MacroSources() { synth.sample_rate = 48000.0; }

    static juce::ValueTree tree_of (const char* type, int index)
    {
        juce::ValueTree tree (type);
        tree.setProperty (ids::MOD_SRC_INDEX, index, nullptr);
        return tree;
    }

    /** Sums the modulations of the parameters into the voices' and the mono offsets. */
    void refresh (std::initializer_list<int> voices)
    {
        params->advance_global (32);
        for (int v : voices)
            params->update_voice_offsets (v);
    }

    FakeSynth synth { 24, nullptr, nullptr };
    void SetUp() override { synth.params = params.get(); }
};

TEST_F (MacroSources, FollowsItsParameterAndItsPerVoiceModulation)
{
    auto tree = tree_of ("MAC", 2);
    tree.setProperty (ids::object_id, "0123", nullptr);
    ModSrcMacro macro (tree, "0123", &synth);
    EXPECT_EQ (macro.uuid, "MAC_2");
    EXPECT_EQ (tree[ids::object_id].toString(), "MAC_2");
    EXPECT_EQ (macro.get_param_ids(), juce::StringArray ("mac2"));
    EXPECT_FALSE (macro.is_bipolar());

    param ("mac2")->set_value01 (0.3f);
    synth.set_active ({ 0, 1, 2 });
    for (int v : { 0, 1, 2 })
        macro.process_voice (v, 32);
    EXPECT_FLOAT_EQ (macro.get_voice_value (1), 0.3f);
    EXPECT_FLOAT_EQ (macro.get_value(), 0.3f);

    // Another source lifts the macro of voice 1 alone.
    auto lfo = add_source ("LFO");
    lfo->voice_values[1] = 1.0f;
    mods->add_modulation ("LFO", "mac2", 0.5f);
    refresh ({ 0, 1, 2 });
    for (int v : { 0, 1, 2 })
        macro.process_voice (v, 32);

    EXPECT_FLOAT_EQ (macro.get_voice_value (1), 0.8f);
    EXPECT_FLOAT_EQ (macro.get_voice_value (2), 0.3f);
    EXPECT_FLOAT_EQ (macro.get_value(), 0.8f) << "the largest over the active voices";

    // Beyond the top of the range: clamped before the conversion.
    lfo->voice_values[1] = 3.0f;
    refresh ({ 1 });
    EXPECT_FLOAT_EQ (macro.get_voice_value (1), 1.0f);

    macro.paused = true;
    EXPECT_FLOAT_EQ (macro.get_voice_value (1), 0.0f);
    EXPECT_FLOAT_EQ (macro.get_value(), 0.0f);
}

TEST_F (MacroSources, VoiceStartRefreshesTheVoicesOffsetsFirst)
{
    ModSrcMacro macro (tree_of ("MAC", 1), "MAC_1", &synth);
    auto lfo = add_source ("LFO");
    mods->add_modulation ("LFO", "mac1", 1.0f);
    lfo->voice_values[4] = 0.6f;

    const int before = synth.offset_updates;
    macro.start_voice (4);
    EXPECT_EQ (synth.offset_updates, before + 1);
    EXPECT_FLOAT_EQ (macro.get_voice_value (4), 0.6f) << "the new note's modulation, without waiting 32 samples";
}

// The provider leaves a macro out of the voices' steps while every sounding voice holds its
// value. Through it a macro reads as one stepped by every voice: held, moved, on a note that
// starts where an older one left another value, and once a modulation of it is connected.
TEST_F (MacroSources, LeftOutOfTheVoicesStepsWhileSettledItReadsAsOneSteppedByEveryVoice)
{
    param ("mac1")->set_value01 (0.3f);
    provider->add_mod_src (std::make_shared<ModSrcMacro> (tree_of ("MAC", 1), "MAC_1", &synth));
    auto* via = dynamic_cast<ModSrcMacro*> (provider->get_sources()->front().get());
    ModSrcMacro stepped (tree_of ("MAC", 1), "MAC_1", &synth);
    std::vector<int> sounding;
    const auto sound = [&] (std::vector<int> voices) {
        sounding = std::move (voices);
        std::fill (synth.active.begin(), synth.active.end(), false);
        for (int v : sounding)
            synth.active[(size_t) v] = true;
    };

    const auto start = [&] (int voice) {
        auto more = sounding;
        more.push_back (voice);
        sound (more);
        provider->start_voice (voice);
        provider->process_voice (voice, 10);
        stepped.start_voice (voice);
        stepped.process_voice (voice, 10);
    };

    const auto compare_blocks = [&] (int blocks, const char* what) {
        for (int b = 0; b < blocks; ++b)
        {
            provider->process_global (32);
            stepped.process_global (32);
            for (int v : sounding)
            {
                provider->process_voice (v, 32);
                stepped.process_voice (v, 32);
            }
            refresh ({ 0, 1, 2 });

            for (int v : sounding)
                ASSERT_EQ (via->output.get_raw (v), stepped.output.get_raw (v)) << what << ", block " << b << ", voice " << v;
            ASSERT_EQ (via->get_value(), stepped.get_value()) << what << ", block " << b;
        }
    };

    start (0);
    start (2);
    compare_blocks (10, "held");
    sound ({ 0 });
    compare_blocks (3, "a voice ended");
    param ("mac1")->set_value01 (0.6f);
    compare_blocks (10, "moved");
    start (1);
    start (2);
    compare_blocks (10, "a voice started where an older note left the old value");
    EXPECT_FLOAT_EQ (via->output.get_raw (2), 0.6f);

    auto lfo = add_source ("LFO");
    lfo->voice_values[1] = 1.0f;
    mods->add_modulation ("LFO", "mac1", 0.25f);
    compare_blocks (10, "modulated per voice");
    EXPECT_FLOAT_EQ (via->output.get_raw (1), 0.85f);
}

TEST_F (MacroSources, MonoPlayAndNoVoicesReadTheGlobalValue)
{
    ModSrcMacro macro (tree_of ("MAC", 3), "MAC_3", &synth);
    param ("mac3")->set_value01 (0.7f);
    EXPECT_FLOAT_EQ (macro.get_value(), 0.7f) << "no voice active";

    synth.mono.set_on (true);
    synth.set_active ({ 5 });
    EXPECT_FLOAT_EQ (macro.get_value(), 0.7f);
    EXPECT_FLOAT_EQ (macro.get_voice_value (5), 0.7f);
}

TEST_F (MacroSources, MacroWithoutAParameterSetStaysAtZero)
{
    ModSrcMacro macro (tree_of ("MAC", 7), "MAC_7", &synth);
    EXPECT_EQ (macro.param, nullptr);
    macro.process_global (32);
    macro.process_voice (0, 32);
    EXPECT_FLOAT_EQ (macro.get_value(), 0.0f);
    EXPECT_FLOAT_EQ (macro.get_voice_value (0), 0.0f);
}

struct FunCase
{
    float input;
    bool bipolar;
    float expected;
};

class FunctionValues : public MacroSources, public ::testing::WithParamInterface<FunCase>
{
};

TEST_P (FunctionValues, InputThroughTheIdentityCurve)
{
    const auto& c = GetParam();
    ModSrcFun fun (tree_of ("UNI", 2), "FUN_2", &synth);
    param ("fun2_INPUT")->set_value01 (c.input);
    param ("cfo2_BIPOLAR")->set_value01 (c.bipolar ? 1.0f : 0.0f);
    param ("fun2_RISE")->set_value (0.0f);
    param ("fun2_FALL")->set_value (0.0f);
    fun.set_sample_rate (48000.0);
    EXPECT_FLOAT_EQ (fun.get_value(), c.bipolar ? -0.5f : 0.0f) << "a fresh slew starts at 0, before any block";

    // A reading sets where the slew goes; the next block gets there (at once, without rise or fall).
    fun.get_voice_value (3);
    fun.process_global (32);
    fun.process_voice (3, 32);
    EXPECT_EQ (fun.is_bipolar(), c.bipolar);
    EXPECT_FLOAT_EQ (fun.get_value(), c.expected);
    EXPECT_FLOAT_EQ (fun.get_voice_value (3), c.expected);
}

INSTANTIATE_TEST_SUITE_P (Inputs, FunctionValues,
                          ::testing::Values (FunCase { 1.0f, false, 1.0f }, FunCase { 1.0f, true, 0.5f },
                                             FunCase { 0.0f, false, 0.0f }, FunCase { 0.0f, true, -0.5f }));

TEST_F (MacroSources, FunctionShapesByItsCurveAndFallsSlowly)
{
    auto tree = tree_of ("UNI", 1);
    ModSrcFun fun (tree, "FUN_1", &synth);
    EXPECT_EQ (fun.get_param_ids(), juce::StringArray ({ "fun1_INPUT", "fun1_RISE", "fun1_FALL", "cfo1_BIPOLAR" }));
    ASSERT_TRUE (tree.hasProperty (ids::UNI_FUN_CURVE));

    param ("cfo1_BIPOLAR")->set_value01 (0.0f);
    param ("fun1_RISE")->set_value (0.0f);
    param ("fun1_FALL")->set_value (200.0f);
    fun.set_sample_rate (48000.0);

    // An inverting curve.
    LinearCurveData down;
    down.x = { 0.0f, 1.0f };
    down.y = { 1.0f, 0.0f };
    tree.setProperty (ids::UNI_FUN_CURVE, down.to_var(), nullptr);

    const auto block = [&fun] {
        fun.get_value();
        fun.process_global (32);
        return fun.get_value();
    };

    param ("fun1_INPUT")->set_value01 (1.0f);
    EXPECT_NEAR (block(), 0.0f, 1e-6f);

    // The input drops, the curve's output rises: in one block, since rise is 0.
    param ("fun1_INPUT")->set_value01 (0.0f);
    EXPECT_NEAR (block(), 1.0f, 1e-6f);

    // Back up: the output falls over 200 ms.
    param ("fun1_INPUT")->set_value01 (1.0f);
    float previous = fun.get_value();
    for (int block = 0; block < 5; ++block)
    {
        fun.process_global (32);
        const float now = fun.get_value();
        EXPECT_LT (now, previous);
        EXPECT_GT (now, 0.5f);
        previous = now;
    }
}


namespace
{
/** A source whose value for a voice changes when the voice starts, counting its readings. */
struct StartingSource final : IModSrc
{
    explicit StartingSource (juce::String id)
        : IModSrc (std::move (id))
    {
    }
    void start_voice (int voice) override { values[(size_t) voice] += 0.25f; }
    float get_voice_value (int voice) override
    {
        ++reads[(size_t) voice];
        return values[(size_t) voice];
    }
    float get_value() override { return 0.0f; }
    juce::String get_type_name() const override { return "UNI"; }
    std::array<float, 24> values {};
    std::array<int, 24> reads {};
};

struct StartOrder
{
    const char* name;
    const char* sources; // in the provider's order: 1-3 the macros MAC_1..MAC_3, s the starting source
    int passes_in_start; // of voice 4, through the provider (voice 3, each source started alone, sums at every macro)
};

struct OneStart final : MacroSources
{
    void TestBody() override {}
    using MacroSources::mods;
    using MacroSources::param;
    using MacroSources::params;
    using MacroSources::provider;
    using MacroSources::synth;
};
} // namespace

// A voice's start through the provider leaves out a macro's sum of the voice's offsets that would
// store what the sum before it stored: only while no source that moves at its start came between.
// Voice 3 starts each source alone (every macro sums), voice 4 through the provider; the
// offsets of the two must be the same, bit for bit.
TEST_F (MacroSources, AVoicesStartSumsItsOffsetsAgainOnlyWhereASourceMovedBetween)
{
    const StartOrder cases[] = {
        { "three macros side by side, the moving source after them", "123s", 1 },
        { "a moving source between two macros", "1s2", 2 },
        { "a moving source first, its change still spreading", "s12", 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OneStart f;
        f.synth.params = f.params.get();
        auto moving = std::make_shared<StartingSource> ("LFO");
        for (const char* k = c.sources; *k != 0; ++k)
        {
            if (*k == 's')
                f.provider->add_mod_src (moving);
            else
                f.provider->add_mod_src (
                    std::make_shared<ModSrcMacro> (tree_of ("MAC", *k - '0'), juce::String ("MAC_") + *k, &f.synth));
        }
        // The moving source lifts mac2, which its macro hands on to the cutoff.
        f.mods->add_modulation ("MAC_2", "fil_cutoff_a", 0.5f);
        f.mods->add_modulation ("LFO", "mac2", 0.5f);
        for (int v : { 3, 4 })
        {
            f.params->update_voice_offsets (v);
            f.params->update_voice_offsets (v);
        }
        moving->reads = {};

        for (const auto& source : *f.provider->get_sources())
            source->start_voice (3);
        f.provider->start_voice (4);

        // One reading a sum: the moving source feeds mac2 alone.
        const int macros = (int) std::strlen (c.sources) - (std::strchr (c.sources, 's') != nullptr ? 1 : 0);
        EXPECT_EQ (moving->reads[3], macros);
        EXPECT_EQ (moving->reads[4], c.passes_in_start);
        for (const auto* id : { "mac2", "fil_cutoff_a" })
        {
            const float a = f.param (id)->offsets.get_voice_offset (3), b = f.param (id)->offsets.get_voice_offset (4);
            EXPECT_EQ (std::memcmp (&a, &b, sizeof a), 0) << id << ": each source alone " << a << ", through the provider " << b;
        }
    }
}

} // namespace tessaron::test
