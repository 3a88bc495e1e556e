/*
 * Exercises the chorus, phaser and diffusor blocks inside an effect chain built from the
 * processor's own definitions. The fixture creates the chain; a test inserts a block by its
 * instance id, sets parameters through their host ids and then processes noise, sines or other
 * signals in 32-sample sub-blocks. The first tests compare registered ids, names and defaults, the
 * next ones the sound of each block type, and the last one counts allocations at extreme parameter
 * values. Block state carries over from one run to the next, so several checks leave out the start
 * of a run, where a changed setting may still be settling.
 */
#include "blocks/BlockFixture.h"

#include "blocks/modfx/DiffusorBlock.h"
#include "blocks/modfx/FxChorusBlock.h"
#include "blocks/modfx/FxPhaserBlock.h"
#include "blocks/modfx/Juno60ChorusBlock.h"
#include "fx/modfx/Chorus.h"
#include "support/AllocationGuard.h"
#include "support/DspTestSignals.h"
#include "support/StereoRun.h"

namespace tessaron::test
{
namespace
{

/** The processor's real effect chain, with the "MOD FX" blocks inserted one at a time. */
class ModFxBlocks : public BlockFixture
{
protected:
    ModFxBlocks()
    {
        set01 ("fx1_on", 1.0f);
        chain = test_chain_defs().fx1->create_block_chain (nullptr, context);
    }

    // Releases the fixture's hold on the chain while the base fixture it was built with is still
    // alive.
    ~ModFxBlocks() override { chain.reset(); }

    // Appends the block to the end of the sequence, prepares the chain at the given rate with the
    // block in place, and returns the block as its concrete type. The reference is good only while
    // the chain holds the instance, since the pointer it is read from is a temporary. A second
    // call prepares the whole chain again, so blocks used together need the same rate.
    template <typename Block = VoiceBlock>
    Block& use (const juce::String& instance_id, double rate = 44100.0)
    {
        chain->insert_block (instance_id, chain->get_sequence()->size());
        chain->prepare (rate);
        auto* typed = dynamic_cast<Block*> (chain->get_block_by_instance_id (instance_id).get());
        jassert (typed != nullptr);
        return *typed;
    }

    // Converts a value in the parameter's own units to its 0 to 1 position, so a test can ask for
    // 2000 without knowing how the range is skewed.
    void set_plain (const juce::String& id, float plain) { param (id)->value->set_value01_now (param (id)->to_value01 (plain)); }

    /** Runs the signals through the chain in 32-sample sub-blocks. */
    void run (std::vector<float>& l, std::vector<float>& r)
    {
        run_stereo (l, r, [this] (StereoBuffer& io, int n) { chain->process (io, n, 1.0f); });
    }

    /** Runs the signals through one block alone, as the chain calls it once it is fully on. */
    static void run_block (VoiceBlock& b, std::vector<float>& l, std::vector<float>& r)
    {
        run_stereo (l, r, [&b] (StereoBuffer& io, int n) { b.process (io, n); });
    }

    std::shared_ptr<BlockChain> chain;
};

struct HostParamRow
{
    const char* id;
    const char* name;
};

TEST_F (ModFxBlocks, TheCategoryOffersItsBlocksInOrderWithTheirHostParameters)
{
    // The order counts as much as the text: rows are compared by position with the registered
    // specs. Each type has two instances, and each instance ends with its on switch.
    const HostParamRow golden[] = {
        { "fx1_J60Chorus_1_Wet", "Fx1J-601Wet" },
        { "fx1_J60Chorus_1_Mode", "Fx1J-601Mode" },
        { "fx1_J60Chorus_1_IsOn", "Fx1J-601On" },
        { "fx1_J60Chorus_2_Wet", "Fx1J-602Wet" },
        { "fx1_J60Chorus_2_Mode", "Fx1J-602Mode" },
        { "fx1_J60Chorus_2_IsOn", "Fx1J-602On" },
        { "fx1_Diffuser_1_Wet", "Fx1Sweet1Wet" },
        { "fx1_Diffuser_1_Sugar", "Fx1Sweet1Sugar" },
        { "fx1_Diffuser_1_IsOn", "Fx1Sweet1On" },
        { "fx1_Diffuser_2_Wet", "Fx1Sweet2Wet" },
        { "fx1_Diffuser_2_Sugar", "Fx1Sweet2Sugar" },
        { "fx1_Diffuser_2_IsOn", "Fx1Sweet2On" },
        { "fx1_PhaserFx_1_Rate", "Fx1PHASER1Rate" },
        { "fx1_PhaserFx_1_Depth", "Fx1PHASER1Depth" },
        { "fx1_PhaserFx_1_Feedback", "Fx1PHASER1Feedback" },
        { "fx1_PhaserFx_1_Freq", "Fx1PHASER1Freq" },
        { "fx1_PhaserFx_1_Wet", "Fx1PHASER1Wet" },
        { "fx1_PhaserFx_1_IsOn", "Fx1PHASER1On" },
        { "fx1_PhaserFx_2_Rate", "Fx1PHASER2Rate" },
        { "fx1_PhaserFx_2_Depth", "Fx1PHASER2Depth" },
        { "fx1_PhaserFx_2_Feedback", "Fx1PHASER2Feedback" },
        { "fx1_PhaserFx_2_Freq", "Fx1PHASER2Freq" },
        { "fx1_PhaserFx_2_Wet", "Fx1PHASER2Wet" },
        { "fx1_PhaserFx_2_IsOn", "Fx1PHASER2On" },
        { "fx1_ChorusFx_1_Rate", "Fx1CHORUS1Rate" },
        { "fx1_ChorusFx_1_Depth", "Fx1CHORUS1Depth" },
        { "fx1_ChorusFx_1_Feedback", "Fx1CHORUS1Feedback" },
        { "fx1_ChorusFx_1_Thick", "Fx1CHORUS1Thick" },
        { "fx1_ChorusFx_1_Wet", "Fx1CHORUS1Wet" },
        { "fx1_ChorusFx_1_IsOn", "Fx1CHORUS1On" },
        { "fx1_ChorusFx_2_Rate", "Fx1CHORUS2Rate" },
        { "fx1_ChorusFx_2_Depth", "Fx1CHORUS2Depth" },
        { "fx1_ChorusFx_2_Feedback", "Fx1CHORUS2Feedback" },
        { "fx1_ChorusFx_2_Thick", "Fx1CHORUS2Thick" },
        { "fx1_ChorusFx_2_Wet", "Fx1CHORUS2Wet" },
        { "fx1_ChorusFx_2_IsOn", "Fx1CHORUS2On" },
    };

    // The outer loop walks the specs, so the lists keep the order of registration and not that of
    // the type names below. The underscores on both sides make a type match only as a whole part
    // of an id.
    juce::StringArray ids, names;
    for (const auto& spec : test_chain_defs().fx1->param_specs)
        for (const auto* type : { "_J60Chorus_", "_Diffuser_", "_PhaserFx_", "_ChorusFx_" })
            if (spec.id.contains (type))
            {
                ids.add (spec.id);
                names.add (spec.name);
            }

    // Has to hold before the loop, which uses the number of ids found to index the table.
    ASSERT_EQ (ids.size(), (int) std::size (golden));
    for (int i = 0; i < ids.size(); ++i)
    {
        EXPECT_EQ (ids[i], golden[i].id);
        EXPECT_EQ (names[i], golden[i].name);
        EXPECT_NE (param (golden[i].id), nullptr) << golden[i].id;
    }

    // The instances in the chain, all under "MOD FX", the J-60 first.
    juce::StringArray instances;
    for (size_t i = 0; i < chain->instances.size(); ++i)
        if (chain->get_category ((int) i) == "MOD FX")
            instances.add (chain->instances[i]->instance_id);
    EXPECT_EQ (instances.joinIntoString (" "),
               "J60Chorus_1 J60Chorus_2 Diffuser_1 Diffuser_2 PhaserFx_1 PhaserFx_2 ChorusFx_1 ChorusFx_2");
}

struct DefaultRow
{
    const char* id;
    float plain;
    bool automatable;
    bool bipolar;
};

TEST_F (ModFxBlocks, FreshParametersHoldTheirDefaultsAndSkewedMiddles)
{
    const DefaultRow rows[] = {
        { "fx1_J60Chorus_1_Wet", 0.44f, true, false },   { "fx1_J60Chorus_1_Mode", 0.0f, false, false },
        { "fx1_Diffuser_1_Wet", 0.5f, true, false },     { "fx1_Diffuser_1_Sugar", 0.1f, true, false },
        { "fx1_PhaserFx_1_Rate", 0.1f, true, false },    { "fx1_PhaserFx_1_Depth", 0.5f, true, false },
        { "fx1_PhaserFx_1_Feedback", 0.0f, true, true }, { "fx1_PhaserFx_1_Freq", 500.0f, true, false },
        { "fx1_PhaserFx_1_Wet", 0.5f, true, false },     { "fx1_ChorusFx_2_Rate", 0.3f, true, false },
        { "fx1_ChorusFx_2_Depth", 0.3f, true, false },   { "fx1_ChorusFx_2_Feedback", 0.5f, true, false },
        { "fx1_ChorusFx_2_Thick", 0.4f, true, false },   { "fx1_ChorusFx_2_Wet", 0.5f, true, false },
    };

    for (const auto& row : rows)
    {
        auto p = param (row.id);
        ASSERT_NE (p, nullptr) << row.id;
        // The allowed error grows with the value, 0.05 at 500 for example, but is never under
        // 0.0001, which also covers the defaults of 0.
        EXPECT_NEAR (p->to_real (p->get_value01()), row.plain, std::max (1.0e-4f, row.plain * 1.0e-4f)) << row.id;
        EXPECT_EQ (p->def.automatable, row.automatable) << row.id;
        EXPECT_EQ (p->def.bipolar, row.bipolar) << row.id;
    }

    // The top of SWEET's Sugar is 0.99; the mode offers its three settings.
    EXPECT_FLOAT_EQ (param ("fx1_Diffuser_1_Sugar")->to_real (1.0f), 0.99f);
    EXPECT_EQ (param ("fx1_J60Chorus_2_Mode")->def.choices.joinIntoString ("|"), "MODE I|MODE II|MODE I+II");
}

TEST_F (ModFxBlocks, NoBlockReportsALatencyOrATailAndOnlySweetRestartsOnANote)
{
    for (const auto* id : { "J60Chorus_1", "Diffuser_1", "PhaserFx_1", "ChorusFx_1" })
    {
        auto found = chain->get_block_by_instance_id (id);
        ASSERT_NE (found, nullptr) << id;
        EXPECT_EQ (found->get_latency_samples(), 0) << id;
        EXPECT_EQ (found->get_tail_seconds(), 0.0) << id;
    }

    auto& sweet = use<DiffusorBlock> ("Diffuser_1");
    // 3200 samples are 100 sub-blocks, more than the 2205 samples of warm-up. As 2205 is not a
    // multiple of 32, a counter that drops by whole sub-blocks can end below zero, hence the
    // less-or-equal check.
    std::vector<float> l (3200, 0.2f), r (3200, 0.2f);
    run (l, r);
    EXPECT_LE (sweet.warmup_remaining, 0);
    // A note puts the full warm-up back on the counter: 2205 samples, which is 50 ms at 44.1 kHz.
    sweet.start_note (0.0f);
    EXPECT_EQ (sweet.warmup_remaining, 2205);

    auto& phaser = use<FxPhaserBlock> ("PhaserFx_1");
    // The same call must leave the phaser's holder without a pending reset, so its sound carries
    // on across notes.
    phaser.start_note (0.0f);
    EXPECT_FALSE (phaser.holder->reset_requested.load());
}

TEST_F (ModFxBlocks, SweetPassesItsInputThroughTheWarmUpThenFadesTheWetSignalIn)
{
    auto& sweet = use<DiffusorBlock> ("Diffuser_1", 44100.0);
    EXPECT_EQ (sweet.warmup_length, 2205);
    // Its diffuser's seeded spread: two stages per side, the right side seeded 247126 further on.
    ASSERT_NE (sweet.diffuser, nullptr);
    EXPECT_EQ (sweet.diffuser->left.stage_count(), 2);
    EXPECT_NEAR (sweet.diffuser->left.depth_factors[0], 0.912268f, 1.0e-6f);
    EXPECT_NEAR (sweet.diffuser->left.rate_factors[1], 0.788832f, 1.0e-6f);
    EXPECT_NEAR (sweet.diffuser->right.depth_factors[0], 0.953631f, 1.0e-6f);
    EXPECT_NEAR (sweet.diffuser->right.rate_factors[1], 0.992658f, 1.0e-6f);
    ASSERT_NE (sweet.dry_copy, nullptr);
    // Room for one sub-block, the largest piece the block is handed at a time here.
    EXPECT_EQ (sweet.dry_copy->size(), 32);
    set_plain ("fx1_Diffuser_1_Wet", 1.0f);

    auto l = make_signal (SignalKind::noise, 44100, 7), r = make_signal (SignalKind::noise, 44100, 8);
    const auto in_l = l;
    // Goes around the chain, so that only the block's own warm-up and fade can change the samples.
    // The exact comparison below depends on that.
    run_block (sweet, l, r);

    // Dry for whole sub-blocks while any warm-up was left at their start: 69 blocks, 2208 samples.
    for (int i = 0; i < 2208; ++i)
        ASSERT_EQ (l[(size_t) i], in_l[(size_t) i]) << i;

    // Then the wet share rises over 0.2 s (8820 samples).
    auto difference = [&] (int from, int to) {
        double d = 0.0;
        for (int i = from; i < to; ++i)
            d = std::max (d, (double) std::abs (l[(size_t) i] - in_l[(size_t) i]));
        return d;
    };
    // In its first 32 samples the fade reaches a wet share of about 32 / 8820, or 0.004. The
    // output must have begun to move, but by less than 0.01.
    EXPECT_GT (difference (2208, 2240), 0.0);
    EXPECT_LT (difference (2208, 2240), 0.01);
    // The fade is over at sample 2208 + 8820 = 11028. Within it a linear share would be about 0.32
    // at sample 5000 and 0.88 at 10000, so the later window has to differ more from the input.
    EXPECT_GT (difference (2208 + 8820, 2208 + 8852), 0.3);
    EXPECT_LT (difference (5000, 5032), difference (10000, 10032));
}

TEST_F (ModFxBlocks, SweetAtSugarZeroIsAFlatAllPassTimesPointSeven)
{
    // The diffuser as the block sets it, on an impulse: every frequency passes at unit gain.
    StereoDiffuser d (2, 50.0f, DiffusorBlock::diffuser_seed);
    d.prepare (44100.0);
    d.reset();
    std::vector<float> h (40000, 0.0f), other (40000, 0.0f);
    // With a unit impulse as input the output is the impulse response, and its magnitude at a
    // frequency is the gain there. The 40000 samples, about 0.9 s, give the response time to die
    // away.
    h[0] = 1.0f;
    run_stereo (h, other, [&d] (StereoBuffer& io, int n) {
        d.set_params (0.25f, 0.0f, -0.25f);
        d.process (io, n);
    });
    for (const double hz : { 31.0, 100.0, 440.0, 1000.0, 3333.0, 8000.0, 15000.0, 20000.0 })
        EXPECT_NEAR (to_db (magnitude_at (h, hz, 44100.0)), 0.0, 0.01) << hz;

    // Through the block at full Wet after the warm-up and fade: 0.7 of a 1 kHz sine.
    auto& sweet = use<DiffusorBlock> ("Diffuser_2", 44100.0);
    (void) sweet;
    set_plain ("fx1_Diffuser_2_Wet", 1.0f);
    set_plain ("fx1_Diffuser_2_Sugar", 0.0f);
    // Three seconds of sine, of which only the last is measured. Warm-up and fade take 0.25 s
    // together, so the level has settled by then. The input amplitude of 0.5 times 0.7 gives the
    // 0.35 below.
    auto l = make_sine (1000.0, 44100.0, 0.5f, 3 * 44100), r = l;
    run (l, r);
    EXPECT_NEAR (to_db (sine_amplitude (l, 2 * 44100, 3 * 44100) / 0.35), 0.0, 0.01);
    EXPECT_NEAR (to_db (sine_amplitude (r, 2 * 44100, 3 * 44100) / 0.35), 0.0, 0.01);
}

TEST_F (ModFxBlocks, TheJ60TakesItsModeAndAmountFromItsParameters)
{
    auto& j60 = use<Juno60ChorusBlock> ("J60Chorus_1", 44100.0);
    // Until a sub-block has been processed the engine holds no mode, shown by -1. The parameter is
    // first applied during processing, not when the chain is prepared.
    EXPECT_EQ (j60.engine.get_mode(), -1);

    std::vector<float> l (64, 0.0f), r (64, 0.0f);
    run (l, r);
    EXPECT_EQ (j60.engine.get_mode(), 0) << "the first block applies MODE I";
    // The increment may have either sign, so only its size is compared: 4 * 0.513 / 44100 is about
    // 0.0000465 per sample.
    EXPECT_NEAR (std::abs (j60.engine.get_lfo_increment()), 4.0f * 0.513f / 44100.0f, 1.0e-9f);

    // The top of the 0 to 1 range selects the last of the three choices, which is index 2.
    param ("fx1_J60Chorus_1_Mode")->value->set_value01_now (1.0f);
    run (l, r);
    EXPECT_EQ (j60.engine.get_mode(), 2);
    EXPECT_NEAR (std::abs (j60.engine.get_lfo_increment()), 4.0f * 8.75f / 44100.0f, 1.0e-9f);

    // Wet 0: the block passes its input untouched.
    set_plain ("fx1_J60Chorus_1_Wet", 0.0f);
    chain->reset_blocks();
    auto a = make_signal (SignalKind::noise, 4800, 2), b = make_signal (SignalKind::noise, 4800, 3);
    const auto in_a = a;
    run (a, b);
    // Starts at sample 2000, about 45 ms in, because the change to Wet 0 may still be settling
    // before that. From there on the match has to be exact.
    for (int i = 2000; i < 4800; ++i)
        ASSERT_EQ (a[(size_t) i], in_a[(size_t) i]) << i;
}

TEST_F (ModFxBlocks, ThePhaserBlockIsFlatAtFullWetAndNotchesAtHalf)
{
    use<FxPhaserBlock> ("PhaserFx_1", 48000.0);
    set_plain ("fx1_PhaserFx_1_Wet", 1.0f);
    auto l = make_sine (700.0, 48000.0, 0.5f, 96000), r = l;
    run (l, r);
    // Ten windows of 4800 samples, each holding 70 cycles of the sine, after one second to settle.
    // The level has to hold in every window, since a single average over the whole second could
    // hide a swing that comes and goes with the sweep.
    for (int from = 48000; from + 4800 <= 96000; from += 4800)
        EXPECT_NEAR (to_db (sine_amplitude (l, from, from + 4800) / 0.5), 0.0, 0.1) << from;

    set_plain ("fx1_PhaserFx_1_Wet", 0.5f);
    // Depth 0 stops the sweep and leaves the notch at Freq. With Wet at one half, dry and wet are
    // equally strong and cancel where the phase is reversed, so the 2 kHz sine has to fall below a
    // tenth of its level.
    set_plain ("fx1_PhaserFx_1_Depth", 0.0f);
    set_plain ("fx1_PhaserFx_1_Freq", 2000.0f);
    auto notch = make_sine (2000.0, 48000.0, 0.5f, 96000), other = notch;
    run (notch, other);
    EXPECT_LT (to_db (sine_amplitude (notch, 48000, 96000) / 0.5), -20.0);

    set_plain ("fx1_PhaserFx_1_Wet", 0.0f);
    auto dry = make_signal (SignalKind::noise, 9600, 4), dry_r = dry;
    const auto in = dry;
    run (dry, dry_r);
    for (int i = 1000; i < 9600; ++i)
        ASSERT_EQ (dry[(size_t) i], in[(size_t) i]) << i;
}

TEST_F (ModFxBlocks, TheChorusBlockBindsItsParametersToTheEngine)
{
    auto& chorus = use<FxChorusBlock> ("ChorusFx_2", 48000.0);
    ASSERT_NE (chorus.holder, nullptr);
    EXPECT_EQ (chorus.holder->connections->size(), 6);

    set_plain ("fx1_ChorusFx_2_Thick", 1.0f);
    set_plain ("fx1_ChorusFx_2_Rate", 0.75f);
    // Pushes the parameter values into their targets at once, so the fields can be read without
    // processing a sub-block. Depth and feedback were not set and must show their defaults, while
    // Wet is read from the holder's own params.
    chorus.holder->connections->update_all();
    // A cast to a reference throws when the holder runs some other engine, which fails the test
    // instead of reading the wrong fields.
    auto& engine = dynamic_cast<Chorus&> (*chorus.holder->engine);
    EXPECT_FLOAT_EQ (engine.thick, 1.0f);
    EXPECT_FLOAT_EQ (engine.rate, 0.75f);
    EXPECT_FLOAT_EQ (engine.depth, 0.3f);
    EXPECT_FLOAT_EQ (engine.feedback, 0.5f);
    EXPECT_FLOAT_EQ (chorus.holder->params->wet, 0.5f);

    // A left-only signal: the wet half reaches the right side, the dry half stays left.
    auto l = make_signal (SignalKind::noise, 9600, 1);
    std::vector<float> r (l.size(), 0.0f);
    run (l, r);
    EXPECT_GT (peak_of (r, 4800), 0.05f);
}

class ModFxCorners : public ModFxBlocks, public ::testing::WithParamInterface<const char*>
{
};

// Runs one block with its parameters all at the lowest and then all at the highest position.
// Nothing is reset between the signals, so the silence at the end of each round is processed with
// whatever the feedback still holds.
TEST_P (ModFxCorners, ProcessingAllocatesNothingAndStaysCleanAtEveryCorner)
{
    const juce::String instance = GetParam();
    auto& b = use (instance, 48000.0);

    for (const float corner : { 0.0f, 1.0f })
    {
        // Slots in params may be empty, hence the null check.
        for (auto& p : b.params)
            if (p != nullptr)
                p->value->set_value01_now (corner);

        for (const auto kind : { SignalKind::impulse, SignalKind::noise, SignalKind::dc, SignalKind::silence })
        {
            // The buffers are made before the guard exists, because creating them allocates and
            // would be counted.
            auto l = make_signal (kind, 24000, 1), r = make_signal (kind, 24000, 2);
            {
                AllocationGuard guard;
                run (l, r);
                EXPECT_EQ (guard.allocations(), 0u) << instance << " " << corner << " " << signal_name (kind);
            }
            EXPECT_EQ (count_unclean (l) + count_unclean (r), 0) << instance << " " << corner << " " << signal_name (kind);
            // A loose limit on purpose-made extremes: full feedback may lift the level well above
            // the input, and only growth out of control should fail.
            EXPECT_LT (peak_of (l), 200.0f) << "feedback stays stable";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Blocks, ModFxCorners, ::testing::Values ("J60Chorus_1", "Diffuser_1", "PhaserFx_1", "ChorusFx_1"));

} // namespace
} // namespace tessaron::test
