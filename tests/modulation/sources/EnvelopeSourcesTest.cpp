/*
 * Drives the numbered ADSR source and the main envelope source through whole notes on a fake
 * synthesiser, then checks the sanitizer that leaves a mod strip with exactly one main envelope.
 * Parameters are set first, then voices are started, and the block helper moves time on by 32
 * samples a call, handing back the value a voice reads at that point. The numbered source runs
 * generators of its own, while the main one works on the synthesiser's voice envelopes, so its
 * tests look at both. The sanitizer tests feed in hand-built trees and compare the order and ids
 * of the children left.
 */
#include "modulation/FakeSynth.h"
#include "modulation/ModulationFixture.h"

#include "modulation/sources/ModSrcADSR.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tessaron::test
{

/** Envelope sources over the real parameters, on a synthesiser of 24 voices at 48 kHz. */
class EnvelopeSources : public ModulationFixture
{
protected:
    // The synthesiser, its voice envelopes and the mono state each hold their own sample rate, so
    // all three are set alike. The sample counts worked out in the tests rest on this: 0.01 s is
    // 480 samples, or 15 blocks of 32.
    EnvelopeSources()
    {
        synth.sample_rate = 48000.0;
        for (auto& env : synth.envelopes)
            env.sample_rate = 48000.0;
        synth.get_mono_state().set_sample_rate (48000.0);
    }

    // The index goes into the tree before construction because the constructor looks for it there;
    // a tree without one makes the source pick an index itself.
    std::shared_ptr<ModSrcADSR> make_adsr (int index)
    {
        juce::ValueTree tree ("ENV");
        tree.setProperty (ids::MOD_SRC_INDEX, index, nullptr);
        return std::make_shared<ModSrcADSR> (tree, "ENV_" + juce::String (index), &synth);
    }

    // Takes the parameter's plain value, such as 10 for a ten-second attack, not its 0 to 1
    // position.
    void set (const juce::String& id, float plain) { param (id)->set_value (plain); }

    /** One block as the voice runs it: sources before, the renderer's samples, sources after. */
    template <typename Source>
    float block (Source& source, int voice, int n = 32)
    {
        // The order matters: the value is read after the source has opened the block but before
        // any sample is rendered, so it is the level at the block's start. Read after
        // post_process_voice, it would not show what the voice has while rendering.
        source.process_voice (voice, n);
        const float during = source.get_voice_value (voice);
        // Indexes the envelopes directly, so block() takes only voices 0 to 23; the test of voices
        // out of range calls the source's methods itself.
        synth.envelopes[(size_t) voice].advance (n); // the voice renderer, for the main envelope
        source.post_process_voice (voice, n);
        return during;
    }

    // Built after the base fixture has made params and provider, and destroyed before they go.
    FakeSynth synth { 24, params.get(), provider.get() };
};

TEST_F (EnvelopeSources, NumberedSourceListsTheParametersOfItsIndex)
{
    const auto source = make_adsr (3);
    EXPECT_EQ (source->index, 3);
    EXPECT_TRUE (source->is_active());
    // The comparison covers order as well as content, and the index appears in each id padded to
    // two digits.
    EXPECT_EQ (source->get_param_ids(),
               juce::StringArray ({ "z01_ADSR_03_A", "z01_ADSR_03_D", "z01_ADSR_03_S", "z01_ADSR_03_R", "z01_ADSR_03_ratio_a",
                                    "z01_ADSR_03_ratio_dr", "z01_ADSR_03_adsr_amt", "z01_ADSR_03_slow_adr" }));
    EXPECT_EQ (source->get_type_name(), "ADSR");
    EXPECT_FALSE (source->is_bipolar());
}

class EnvelopeWithoutParameters : public EnvelopeSources, public ::testing::WithParamInterface<int>
{
};

// Runs the full life of a note in order, since each call must cope with having no parameters to
// read, the reset at the end included.
TEST_P (EnvelopeWithoutParameters, StaysSilentThroughANote)
{
    const auto source = make_adsr (GetParam());
    EXPECT_FALSE (source->is_active());
    EXPECT_TRUE (source->get_param_ids().isEmpty());

    synth.set_active ({ 0 });
    source->start_voice (0);
    source->retrigger_voice (0);
    EXPECT_EQ (block (*source, 0), 0.0f);
    EXPECT_EQ (block (*source, 0), 0.0f);
    source->release_voice (0);
    source->kill_voice (0);
    EXPECT_EQ (source->get_value(), 0.0f);
    source->reset_params_to_default();
}

// Zero and a negative index are covered along with indices past the last parameter set.
INSTANTIATE_TEST_SUITE_P (IndicesWithoutParameterSets, EnvelopeWithoutParameters, ::testing::Values (0, 6, 7, -1, 99));

TEST_F (EnvelopeSources, FreshTreeTakesTheFirstFreeIndexAndKeepsIt)
{
    // Taking 1 and 3 leaves a gap, so the expected 2 proves that the lowest free index is chosen,
    // not the one after the highest.
    provider->add_mod_src (make_adsr (1));
    provider->add_mod_src (make_adsr (3));

    juce::ValueTree fresh ("ENV");
    ModSrcADSR source (fresh, "fresh", &synth);
    EXPECT_EQ (source.index, 2);
    // The chosen index is written back to the tree, so a source made from that tree later gets the
    // same parameters.
    EXPECT_EQ ((int) fresh.getProperty (ids::MOD_SRC_INDEX), 2);
    EXPECT_TRUE (source.get_param_ids().contains ("z01_ADSR_02_A"));
}

TEST_F (EnvelopeSources, AttackOfZeroReadsZeroInTheFirstBlockAndOneInTheNext)
{
    set ("z01_ADSR_01_A", 0.0f);
    // With sustain at full level the decay has nothing to fall to, so the second block reads
    // exactly 1 whatever the decay time is.
    set ("z01_ADSR_01_S", 1.0f);
    const auto source = make_adsr (1);
    synth.set_active ({ 4 });

    source->start_voice (4);
    EXPECT_EQ (block (*source, 4), 0.0f);
    EXPECT_EQ (block (*source, 4), 1.0f);
    EXPECT_EQ (source->get_value(), 1.0f);
}

TEST_F (EnvelopeSources, AmountReadPerVoiceScalesOnlyThatVoice)
{
    set ("z01_ADSR_01_A", 0.0f);
    set ("z01_ADSR_01_S", 1.0f);
    const auto source = make_adsr (1);
    auto amount_source = add_source ("SRC");
    // Voice 1 gets an offset of -1 * 0.5 = -0.5, which takes its amount from 1 to 0.5; voice 0 has
    // no offset.
    amount_source->voice_values[1] = -1.0f;
    mods->add_modulation ("SRC", "z01_ADSR_01_adsr_amt", 0.5f);
    // Offsets are worked out per voice and must be refreshed before the blocks that read them.
    params->update_voice_offsets (0);
    params->update_voice_offsets (1);

    synth.set_active ({ 0, 1 });
    for (int v : { 0, 1 })
    {
        source->start_voice (v);
        // Uses up the block in which a zero attack still reads 0.
        block (*source, v);
    }

    EXPECT_EQ (block (*source, 0), 1.0f);
    EXPECT_NEAR (block (*source, 1), 0.5f, 1e-6);
    // The overall value is voice 0's 1.0, neither voice 1's 0.5 nor the sum of the two.
    EXPECT_EQ (source->get_value(), 1.0f);
}

TEST_F (EnvelopeSources, MonoModeReportsTheSoundingVoiceTimesTheAskingVoicesAmount)
{
    set ("z01_ADSR_01_A", 0.0f);
    set ("z01_ADSR_01_S", 0.6f);
    set ("z01_ADSR_01_D", 0.001f);
    const auto source = make_adsr (1);
    auto& mono = synth.get_mono_state();
    mono.set_on (true);
    synth.set_active ({ 2, 5 });

    mono.note_started (2, 60);
    source->start_voice (2);
    // Four blocks are 128 samples, enough for the zero attack and the 48 samples of decay, so
    // voice 2 rests at 0.6 before voice 5 joins.
    for (int i = 0; i < 4; ++i)
        block (*source, 2);
    mono.note_started (5, 64);
    source->start_voice (5); // the silent voice of the line starts from 0

    EXPECT_NEAR (source->get_voice_value (5), 0.6f, 1e-6);
    EXPECT_NEAR (source->get_value(), 0.6f, 1e-6);

    set ("z01_ADSR_01_adsr_amt", 0.5f);
    // Voice 5 has to run a block to pick up its new amount; it then reads voice 2's level times
    // that amount, 0.6 * 0.5 = 0.3.
    block (*source, 5);
    EXPECT_NEAR (source->get_voice_value (5), 0.3f, 1e-6);
}

// In mono play the line's voices read the sounding voice's envelope, as it stood when that voice
// opened the cell: also after it closed the cell before they opened theirs (a cell rendered
// whole), as no voice can where a host's block cut the cell. Both kinds, through the attack.
TEST_F (EnvelopeSources, MonoVoicesReadTheSoundingVoiceAsItOpenedTheCell)
{
    set ("z01_ADSR_01_A", 0.01f);
    set ("z01_ADSR_01_S", 1.0f);
    set ("z00_main_adsr_A", 0.01f);
    set ("z00_main_adsr_S", 1.0f);
    const auto adsr = make_adsr (1);
    ModSrcMainADSR main ({}, "MAIN", &synth);
    auto& mono = synth.get_mono_state();
    mono.set_on (true);
    synth.set_active ({ 0, 1 });
    mono.note_started (0, 60);
    mono.note_started (1, 64);

    for (IModSrc* source : { static_cast<IModSrc*> (adsr.get()), static_cast<IModSrc*> (&main) })
    {
        SCOPED_TRACE (source->get_type_name().toStdString());
        source->start_voice (0);
        source->start_voice (1);
        // Twelve cells are 384 of the 480 attack samples, so the level is still rising and a
        // reading one cell late would differ.
        for (int cell = 0; cell < 12; ++cell)
        {
            const float sounding = block (*source, 0);
            EXPECT_EQ (block (*source, 1), sounding) << "cell " << cell;
        }
        // Proves the envelope really moved; two voices stuck at 0 would also have compared equal.
        EXPECT_GT (source->get_voice_value (0), 0.5f);
    }
}

TEST_F (EnvelopeSources, SlowSwitchMakesATenSecondAttackLastAHundred)
{
    set ("z01_ADSR_01_A", 10.0f);
    set ("z01_ADSR_01_slow_adr", 1.0f);
    // The low rate keeps the loop short. Ten seconds would be 4800 samples, or 150 blocks; the
    // slow switch makes it ten times that, 1500 blocks.
    synth.sample_rate = 480.0; // 48000 samples of attack
    const auto source = make_adsr (1);
    synth.set_active ({ 0 });
    source->start_voice (0);

    int blocks = 0;
    // The cap on blocks turns an attack that never ends into a failed count instead of a hang.
    while (source->generators[0].stage == EnvelopeStage::attack && blocks < 10000)
    {
        block (*source, 0);
        ++blocks;
    }

    EXPECT_EQ (blocks, 48000 / 32);
    EXPECT_TRUE (source->generators[0].slow);
}

TEST_F (EnvelopeSources, ResetToDefaultsPutsEveryParameterBack)
{
    set ("z01_ADSR_02_A", 7.0f);
    set ("z01_ADSR_02_slow_adr", 1.0f);
    const auto source = make_adsr (2);
    source->reset_params_to_default();
    // Checked on the 0 to 1 scale, so 0.4 is not comparable with the plain 7 set above.
    EXPECT_NEAR (param ("z01_ADSR_02_A")->get_value01(), 0.4f, 1e-6);
    EXPECT_EQ (param ("z01_ADSR_02_slow_adr")->get_value01(), 0.0f);
}

TEST_F (EnvelopeSources, MainEnvelopeDrivesTheVoiceAmplitudeEnvelope)
{
    set ("z00_main_adsr_A", 0.0f);
    set ("z00_main_adsr_S", 1.0f);
    set ("z00_main_adsr_D", 0.001f);
    set ("z00_main_adsr_R", 0.01f);
    set ("z00_main_adsr_amt", 0.8f);
    ModSrcMainADSR source ({}, "MAIN", &synth);
    // The source is expected to change this envelope directly, so the stages are read here and not
    // from the source.
    auto& env = synth.envelopes[7];
    synth.set_active ({ 7 });

    source.start_voice (7);
    EXPECT_EQ (env.stage, EnvelopeStage::attack);
    EXPECT_EQ (block (source, 7), 0.0f);
    for (int i = 0; i < 4; ++i)
        block (source, 7);
    EXPECT_EQ (env.stage, EnvelopeStage::sustain);
    EXPECT_NEAR (env.amount, 0.8f, 1e-6);
    // Sustain of 1 times the amount of 0.8.
    EXPECT_NEAR (source.get_voice_value (7), 0.8f, 1e-6);
    EXPECT_NEAR (source.get_value(), 0.8f, 1e-6);

    source.release_voice (7);
    EXPECT_EQ (env.stage, EnvelopeStage::release);
    int blocks = 0;
    while (! env.is_idle() && blocks < 1000)
    {
        block (source, 7);
        ++blocks;
    }
    EXPECT_EQ (blocks, 15); // 480 samples of release from full level
    EXPECT_EQ (source.get_voice_value (7), 0.0f);

    // A kill idles the envelope at once, with no block run, where the release above needed 15.
    source.start_voice (7);
    source.kill_voice (7);
    EXPECT_TRUE (env.is_idle());
    EXPECT_TRUE (source.get_param_ids().isEmpty());
}

// The envelope's parameters are read once per piece for all voices: a change between pieces
// reaches every voice in the next, and a voice's own modulation, also one that appears within a
// piece after other voices read, still gives that voice its own value.
TEST_F (EnvelopeSources, MainEnvelopeReadsOncePerPieceAndEachVoiceItsOwnModulation)
{
    set ("z00_main_adsr_A", 0.0f);
    set ("z00_main_adsr_S", 1.0f);
    set ("z00_main_adsr_amt", 0.8f);
    ModSrcMainADSR source ({}, "MAIN", &synth);
    const std::vector<int> voices { 3, 7, 11 };
    synth.set_active ({ 3, 7, 11 });
    for (int v : voices)
        source.start_voice (v);
    // One piece is opened and closed globally around the blocks of all voices. The callback runs
    // just before each voice's block, so a test can change something after earlier voices have
    // read; left empty, it is skipped.
    auto piece = [&] (const std::function<void (int)>& between_voices = {}) {
        source.process_global (32);
        for (int v : voices)
        {
            if (between_voices)
                between_voices (v);
            block (source, v);
        }
        source.post_process_global (32);
    };
    auto amounts = [&] {
        std::vector<float> a;
        for (int v : voices)
            a.push_back (synth.envelopes[(size_t) v].amount);
        return a;
    };

    piece();
    EXPECT_EQ (amounts(), (std::vector<float> { 0.8f, 0.8f, 0.8f }));
    set ("z00_main_adsr_amt", 0.5f);
    piece();
    EXPECT_EQ (amounts(), (std::vector<float> { 0.5f, 0.5f, 0.5f })) << "a change between pieces reaches every voice";

    // Within the next piece, after voice 3 read, voice 11 gains an offset of -0.25.
    auto amount_source = add_source ("SRC");
    amount_source->voice_values[11] = -1.0f;
    piece ([&] (int v) {
        // Acts between voice 3's block and voice 7's. Offsets are refreshed for all three voices,
        // but only voice 11 has a source value other than 0, so voices 3 and 7 stay at exactly
        // 0.5.
        if (v == 7)
        {
            mods->add_modulation ("SRC", "z00_main_adsr_amt", 0.25f);
            for (int u : voices)
                params->update_voice_offsets (u);
        }
    });
    const auto a = amounts();
    EXPECT_EQ (a[0], 0.5f);
    EXPECT_EQ (a[1], 0.5f);
    EXPECT_NEAR (a[2], 0.25f, 1e-6f) << "the voice with its own modulation";
}

TEST_F (EnvelopeSources, PausedMainEnvelopeReportsZeroWhileVoicesKeepTheirEnvelope)
{
    set ("z00_main_adsr_A", 0.0f);
    ModSrcMainADSR source ({}, "MAIN", &synth);
    synth.set_active ({ 0 });
    source.start_voice (0);
    block (source, 0);
    // The second block is needed because the first reads 0 with a zero attack; the assertion below
    // then makes sure the later zeros come from the pause.
    block (source, 0);
    ASSERT_GT (source.get_value(), 0.0f);

    source.paused = true;
    EXPECT_EQ (source.get_value(), 0.0f);
    EXPECT_EQ (source.get_voice_value (0), 0.0f);
    EXPECT_GT (synth.envelopes[0].get_level(), 0.0f);
}

TEST_F (EnvelopeSources, MainEnvelopeIgnoresVoicesOutsideTheSynthesiser)
{
    ModSrcMainADSR source ({}, "MAIN", &synth);
    // Valid voices are 0 to 23, so 24 is the first one past the end.
    for (int v : { -1, 24, 1000 })
    {
        source.start_voice (v);
        source.process_voice (v, 32);
        source.post_process_voice (v, 32);
        source.release_voice (v);
        source.kill_voice (v);
        EXPECT_EQ (source.get_voice_value (v), 0.0f);
    }

    // A source with no synthesiser must also take these calls and read 0.
    ModSrcMainADSR unbound ({}, "MAIN", nullptr);
    unbound.start_voice (0);
    unbound.process_voice (0, 32);
    EXPECT_EQ (unbound.get_value(), 0.0f);
}

//==============================================================================
class MainEnvelopeSanitizer : public ModulationFixture
{
protected:
    // The main envelope's factory is registered so that a strip lacking one can be given a new
    // one.
    MainEnvelopeSanitizer()
    {
        kinds->register_main_adsr_kind (create_main_adsr_source);
        kinds->register_expression_kind (
            [] (juce::ValueTree, juce::String uuid, ISynth*) -> IModSrc* { return new SettableSource (uuid, "EXP"); });
        strip->add_sanitizer (new MainAdsrSanitizer());
    }

    // Ids carry the child's position, so the second entry, if a MAIN_ADSR, becomes MAIN_ADSR_1.
    // This lets a test tell which of several equal types survived.
    static juce::ValueTree incoming (const std::vector<juce::String>& types)
    {
        juce::ValueTree tree ("mod_strip");
        int n = 0;
        for (const auto& type : types)
        {
            juce::ValueTree child (type);
            child.setProperty (ids::object_id, type + "_" + juce::String (n++), nullptr);
            tree.appendChild (child, nullptr);
        }
        return tree;
    }

    static juce::StringArray types_of (const juce::ValueTree& tree)
    {
        juce::StringArray types;
        for (const auto& child : tree)
            types.add (child.getType().toString());
        return types;
    }
};

struct SanitizeCase
{
    const char* name;
    std::vector<juce::String> before;
    std::vector<juce::String> after;
    const char* kept_main_id; // nullptr: a fresh one
};

class MainEnvelopeSanitizing : public MainEnvelopeSanitizer, public ::testing::WithParamInterface<SanitizeCase>
{
};

TEST_P (MainEnvelopeSanitizing, LeavesExactlyOneMainEnvelope)
{
    const auto& c = GetParam();
    auto tree = incoming (c.before);
    // The tree is changed in place. The result is true in all four cases, also for the strip that
    // needs no change, so it does not signal that something was altered.
    ASSERT_TRUE (strip->sanitize (tree));

    EXPECT_EQ (types_of (tree), juce::StringArray (c.after.data(), (int) c.after.size()));

    const auto main = tree.getChildWithName (ids::MAIN_ADSR);
    if (c.kept_main_id != nullptr)
    {
        EXPECT_EQ (main.getProperty (ids::object_id).toString(), c.kept_main_id);
    }
    else
    {
        // A new main envelope goes in front of the existing children, while one already there
        // keeps its place.
        EXPECT_EQ (tree.indexOf (main), 0);
        // A generated id has 32 characters, so it cannot be mistaken for the short ones from
        // incoming().
        EXPECT_EQ (main.getProperty (ids::object_id).toString().length(), 32);
        EXPECT_EQ (main.getNumChildren(), 7); // its DYN_PARAM nodes
    }
}

INSTANTIATE_TEST_SUITE_P (
    Strips, MainEnvelopeSanitizing,
    ::testing::Values (
        SanitizeCase { "empty", {}, { "MAIN_ADSR" }, nullptr },
        SanitizeCase { "missing", { "EXP", "EXP" }, { "MAIN_ADSR", "EXP", "EXP" }, nullptr },
        SanitizeCase { "present", { "EXP", "MAIN_ADSR" }, { "EXP", "MAIN_ADSR" }, "MAIN_ADSR_1" },
        SanitizeCase { "duplicates", { "MAIN_ADSR", "EXP", "MAIN_ADSR", "MAIN_ADSR" }, { "MAIN_ADSR", "EXP" }, "MAIN_ADSR_0" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (MainEnvelopeSanitizer, LiveStripGetsItsMainEnvelopeOnceAndItBecomesASource)
{
    FakeSynth synth (24, params.get(), provider.get());
    // The provider follows the strip before the sanitizers run, so the child they add reaches it
    // as a source.
    provider->follow_strip (*strip, *kinds, &synth);

    strip->run_sanitizers();
    // The second run finds the main envelope in place and must not add another.
    strip->run_sanitizers();

    ASSERT_EQ (strip->tree.getNumChildren(), 1);
    const auto sources = provider->get_sources();
    ASSERT_EQ (sources->size(), 1u);
    EXPECT_EQ ((*sources)[0]->get_type_name(), "MAIN_ADSR");
    EXPECT_EQ ((*sources)[0]->uuid, strip->tree.getChild (0).getProperty (ids::object_id).toString());
}

} // namespace tessaron::test
