/*
 * Checks the shimmer, clouds and reverb effects in two ways: as entries of the effect strip's
 * catalogue, with their ids, names, ranges and defaults, and as sound. For the sound a fixture
 * makes the six instances with the strip's own factories, adds them to a test chain and prepares
 * it at 48 kHz. A test then inserts an instance, sets its parameters and renders audio through the
 * chain in 32-sample sub-blocks. The chain fades in at first, so the exact comparisons and the
 * burst of the tail test begin 0.1 s into the render.
 */
#include "blocks/BlockFixture.h"

#include "blocks/reverb/FxReverbBlocks.h"
#include "fx/reverb/CloudsReverb.h"
#include "fx/reverb/Shimmer2.h"
#include "fx/reverb/SimpleReverb.h"
#include "support/AllocationGuard.h"
#include "support/DspTestSignals.h"

#include <map>

#include <cmath>

namespace tessaron::test
{
namespace
{

/** Every host parameter of one block type in the real effect strip: id, host name. */
std::vector<std::pair<juce::String, juce::String>> host_params_of (const juce::String& type_id)
{
    // The underscores around the type limit the match to a whole part of the id. The result
    // follows the order of registration, so comparing it with a golden list checks order and count
    // as well as text.
    std::vector<std::pair<juce::String, juce::String>> out;
    for (auto& s : test_chain_defs().fx1->param_specs)
        if (s.id.contains ("_" + type_id + "_"))
            out.emplace_back (s.id, s.name);
    return out;
}

using Golden = std::vector<std::pair<juce::String, juce::String>>;

TEST (ReverbRegistration, TheStripOffersTheReverbsFirstInCatalogueOrder)
{
    const auto& d = *test_chain_defs().fx1;

    // After the strip's on switch: SHIMMER 1 and 2, CLOUDS 1 and 2, REVERB 1 and 2.
    ASSERT_GE (d.param_specs.size(), 1u + 34u);
    EXPECT_EQ (d.param_specs[1].id, "fx1_ShimmerFx_1_Size");
    EXPECT_EQ (d.param_specs[7].id, "fx1_ShimmerFx_2_Size");
    EXPECT_EQ (d.param_specs[13].id, "fx1_CloudsFx_1_Size");
    EXPECT_EQ (d.param_specs[25].id, "fx1_ReverbFx_1_Width");
    EXPECT_EQ (d.param_specs[34].id, "fx1_ReverbFx_2_IsOn");
    // There is one category entry per instance, so three types with two instances each fill the
    // first six.
    ASSERT_GE (d.categories.size(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (d.categories[i], "REVERB");
}

TEST (ReverbRegistration, GoldenHostIdsAndNames)
{
    EXPECT_EQ (host_params_of ("ShimmerFx"), (Golden { { "fx1_ShimmerFx_1_Size", "Fx1Shimmer1Size" },
                                                       { "fx1_ShimmerFx_1_Shift", "Fx1Shimmer1Shift" },
                                                       { "fx1_ShimmerFx_1_Dark", "Fx1Shimmer1Dark" },
                                                       { "fx1_ShimmerFx_1_Drunk", "Fx1Shimmer1Drunk" },
                                                       { "fx1_ShimmerFx_1_Wet", "Fx1Shimmer1Wet" },
                                                       { "fx1_ShimmerFx_1_IsOn", "Fx1Shimmer1On" },
                                                       { "fx1_ShimmerFx_2_Size", "Fx1Shimmer2Size" },
                                                       { "fx1_ShimmerFx_2_Shift", "Fx1Shimmer2Shift" },
                                                       { "fx1_ShimmerFx_2_Dark", "Fx1Shimmer2Dark" },
                                                       { "fx1_ShimmerFx_2_Drunk", "Fx1Shimmer2Drunk" },
                                                       { "fx1_ShimmerFx_2_Wet", "Fx1Shimmer2Wet" },
                                                       { "fx1_ShimmerFx_2_IsOn", "Fx1Shimmer2On" } }));

    EXPECT_EQ (host_params_of ("CloudsFx"), (Golden { { "fx1_CloudsFx_1_Size", "Fx1CLOUDS1Size" },
                                                      { "fx1_CloudsFx_1_Space", "Fx1CLOUDS1Space" },
                                                      { "fx1_CloudsFx_1_Early", "Fx1CLOUDS1Early" },
                                                      { "fx1_CloudsFx_1_Lush", "Fx1CLOUDS1Lush" },
                                                      { "fx1_CloudsFx_1_Wet", "Fx1CLOUDS1Wet" },
                                                      { "fx1_CloudsFx_1_IsOn", "Fx1CLOUDS1On" },
                                                      { "fx1_CloudsFx_2_Size", "Fx1CLOUDS2Size" },
                                                      { "fx1_CloudsFx_2_Space", "Fx1CLOUDS2Space" },
                                                      { "fx1_CloudsFx_2_Early", "Fx1CLOUDS2Early" },
                                                      { "fx1_CloudsFx_2_Lush", "Fx1CLOUDS2Lush" },
                                                      { "fx1_CloudsFx_2_Wet", "Fx1CLOUDS2Wet" },
                                                      { "fx1_CloudsFx_2_IsOn", "Fx1CLOUDS2On" } }));

    EXPECT_EQ (host_params_of ("ReverbFx"), (Golden { { "fx1_ReverbFx_1_Width", "Fx1REVERB1Width" },
                                                      { "fx1_ReverbFx_1_Damp", "Fx1REVERB1Damp" },
                                                      { "fx1_ReverbFx_1_Size", "Fx1REVERB1Size" },
                                                      { "fx1_ReverbFx_1_Wet", "Fx1REVERB1Wet" },
                                                      { "fx1_ReverbFx_1_IsOn", "Fx1REVERB1On" },
                                                      { "fx1_ReverbFx_2_Width", "Fx1REVERB2Width" },
                                                      { "fx1_ReverbFx_2_Damp", "Fx1REVERB2Damp" },
                                                      { "fx1_ReverbFx_2_Size", "Fx1REVERB2Size" },
                                                      { "fx1_ReverbFx_2_Wet", "Fx1REVERB2Wet" },
                                                      { "fx1_ReverbFx_2_IsOn", "Fx1REVERB2On" } }));
}

struct ReverbDefaultCase
{
    const char* id;
    float plain_default;
    // The value at control position 0.5, in the parameter's own units. It pins down the skew: two
    // ranges with the same ends but a different curve differ here.
    float plain_at_middle;
    int decimals;
    bool bipolar;
};
class ReverbDefaults : public ::testing::TestWithParam<ReverbDefaultCase>
{
};

TEST_P (ReverbDefaults, DefaultsCentresAndDecimalsAsRegistered)
{
    // Called for its effect alone: it builds the chain definitions, so that the lookup by id finds
    // the parameter even when this test runs by itself.
    test_chain_defs();
    const auto& c = GetParam();
    const auto def = get_param_def (c.id);
    // The error is relative above 1 and absolute below it: 19000 may be off by 19, a default of 0
    // by 0.001.
    EXPECT_NEAR (def.range.convertFrom0to1 (def.default01), c.plain_default,
                 1.0e-3f * std::max (1.0f, std::abs (c.plain_default)));
    EXPECT_NEAR (def.range.convertFrom0to1 (0.5f), c.plain_at_middle, 1.0e-3f * std::max (1.0f, std::abs (c.plain_at_middle)));
    EXPECT_EQ (def.decimals, c.decimals);
    EXPECT_EQ (def.bipolar, c.bipolar);
}

INSTANTIATE_TEST_SUITE_P (Tables, ReverbDefaults,
                          ::testing::Values (ReverbDefaultCase { "fx1_ShimmerFx_1_Size", 0.5f, 0.5f, 2, false },
                                             ReverbDefaultCase { "fx1_ShimmerFx_1_Shift", 0.0f, 0.0f, 1, true },
                                             ReverbDefaultCase { "fx1_ShimmerFx_2_Dark", 0.0f, 19000.0f, 2, false },
                                             ReverbDefaultCase { "fx1_ShimmerFx_1_Drunk", 0.0266f, 0.1f, 2, false },
                                             ReverbDefaultCase { "fx1_CloudsFx_1_Size", 0.7f, 0.5f, 2, false },
                                             ReverbDefaultCase { "fx1_CloudsFx_2_Space", 0.3f, 0.5f, 2, false },
                                             ReverbDefaultCase { "fx1_ReverbFx_1_Damp", 0.5f, 0.5f, 2, false }));

TEST (ReverbRegistration, BlocksNameTheirPanelsAndTails)
{
    // Empty arguments are enough, as the panel names and the tail are read without a chain or any
    // processing.
    BlockTypeEntry::Args args;
    EXPECT_EQ (FxShimmerBlock (args).get_widget_name(), "GenericFxBlockWidget");
    EXPECT_EQ (FxCloudsBlock (args).get_widget_name(), "GenericFxBlockWidget");
    EXPECT_EQ (FxReverbBlock (args).get_widget_name(), "GenericFxBlockWidget3");
    EXPECT_EQ (FxCloudsBlock (args).get_tail_seconds(), 120.0);
}

} // namespace
} // namespace tessaron::test

namespace tessaron::test
{
namespace
{

/** The real reverb blocks, made by the effect strip's own factories, in the test strip. */
class ReverbBlockAudio : public BlockFixture
{
protected:
    ReverbBlockAudio()
    {
        set01 ("fx1_on", 1.0f);
        const auto& defs = *test_chain_defs().fx1;
        // The first six factories are the reverbs, as the catalogue test above checks. Each
        // instance is kept by its id as well as added to the chain, so a test can look inside the
        // same object that processes the audio. The chain is prepared only when all six are in it.
        for (int i = 0; i < 6; ++i)
        {
            auto b = defs.factories[(size_t) i](-1, context);
            blocks[b->instance_id] = b;
            fx_chain->add_block_instance (b, "REVERB");
        }
        fx_chain->prepare (rate);
    }

    // Switches the block on and puts it at the front of the sequence, so blocks inserted one after
    // another run in the reverse order of the calls. The id has to be one of the six made above,
    // because the map's index operator would add a null pointer for any other.
    std::shared_ptr<VoiceBlock> insert (const juce::String& instance_id)
    {
        set01 ("fx1_" + instance_id + "_IsOn", 1.0f);
        fx_chain->insert_block (instance_id, 0);
        return blocks[instance_id];
    }

    /** Runs a stereo signal through the chain in sub-blocks, in place. */
    void render (std::vector<float>& l, std::vector<float>& r)
    {
        render_blocks (l, r, 32, [&] (float* a, float* b, int n) {
            auto io = StereoBuffer::view (a, b, n);
            fx_chain->process (io, n, 1.0f);
        });
    }

    static constexpr double rate = 48000.0;
    std::map<juce::String, std::shared_ptr<VoiceBlock>> blocks;
};

class ReverbBlockWetZero : public ReverbBlockAudio, public ::testing::WithParamInterface<const char*>
{
};

TEST_P (ReverbBlockWetZero, PassesItsInputBitForBit)
{
    const juce::String id = GetParam();
    insert (id);
    set01 ("fx1_" + id + "_Wet", 0.0f);

    // Past the strip's fade-in the block alone shapes the output.
    auto l = make_signal (SignalKind::noise, (int) rate, 41), r = make_signal (SignalKind::noise, (int) rate, 42);
    const auto in_l = l, in_r = r;
    render (l, r);
    // Sample 4800, which is 0.1 s. Everything after it must match exactly and not just closely, so
    // a Wet of 0 may leave no trace of the reverb.
    const auto start = (size_t) (rate / 10);
    EXPECT_TRUE (std::equal (l.begin() + (long) start, l.end(), in_l.begin() + (long) start));
    EXPECT_TRUE (std::equal (r.begin() + (long) start, r.end(), in_r.begin() + (long) start));

    // The same with the block fully wet is a different sound.
    set01 ("fx1_" + id + "_Wet", 1.0f);
    // The chain is not reset, so this run continues from the one before with the same input, and
    // Wet is the only setting that has changed.
    auto l2 = in_l, r2 = in_r;
    render (l2, r2);
    EXPECT_FALSE (std::equal (l2.begin() + (long) start, l2.end(), in_l.begin() + (long) start));
}

INSTANTIATE_TEST_SUITE_P (Blocks, ReverbBlockWetZero, ::testing::Values ("ShimmerFx_1", "CloudsFx_2", "ReverbFx_1"));

TEST_F (ReverbBlockAudio, TheDarkControlReachesTheShimmerLoopThroughItsRange)
{
    auto b = std::dynamic_pointer_cast<FxShimmerBlock> (insert ("ShimmerFx_1"));
    ASSERT_NE (b, nullptr);
    // The plain value runs against the cutoff. At 0 the cutoff is 20000, and at the middle of the
    // control, where the plain value is 19000, it is 20000 - 19000 = 1000.
    for (auto [value01, cutoff] : { std::pair { 0.0f, 20000.0f }, std::pair { 0.5f, 1000.0f }, std::pair { 1.0f, 100.0f } })
    {
        set01 ("fx1_ShimmerFx_1_Dark", value01);
        // Processes one sub-block, so that the engine has picked up the new value before its
        // cutoff is read.
        run (32);
        EXPECT_NEAR (b->engine->cutoff, cutoff, 0.5f);
    }
}

/** rests: the engine's tail ends in exact zeros, so the holder stops it. The framework's room
    reverb keeps a limit cycle near 1e-6 that the holder's flush (1e-7) lets through. */
struct TailCase
{
    const char* id;
    const char* size_param;
    float size01;
    // Length of the whole render. In the cases that expect the engine to rest it ends three
    // seconds after the fade limit, which leaves room for the two seconds of silence the holder
    // waits for.
    double max_tail_seconds;
    // From this time to the end of the render no sample may reach 1.0e-5.
    double faded_by_seconds;
    bool rests;
};
class ReverbBlockTail : public ReverbBlockAudio, public ::testing::WithParamInterface<TailCase>
{
};

TEST_P (ReverbBlockTail, RingsOnThenStopsTheEngineAfterTheSilenceTail)
{
    const auto& c = GetParam();
    // The base class shared by the three reverb blocks is enough here, as the test needs only the
    // holder and the tail length.
    auto b = std::dynamic_pointer_cast<FxHolderReverbBlock> (insert (c.id));
    ASSERT_NE (b, nullptr);
    set01 (juce::String ("fx1_") + c.id + "_Wet", 1.0f);
    set01 (juce::String ("fx1_") + c.id + "_" + c.size_param, c.size01);

    // A burst after the fade-in, then silence.
    const int n = (int) (rate * c.max_tail_seconds);
    std::vector<float> l ((size_t) n, 0.0f);
    // Fills samples 4800 to 7199 with 0.5 on every seventh sample and -0.1 in between. The six
    // small values nearly balance the large one, so the burst has an average close to zero.
    for (int i = (int) (rate * 0.1); i < (int) (rate * 0.15); ++i)
        l[(size_t) i] = (i % 7 == 0) ? 0.5f : -0.1f;
    auto r = l;
    render (l, r);

    float ringing = 0.0f;
    // This window opens 0.15 s after the burst has ended, so the level found in it can only come
    // from the reverb.
    for (int i = (int) (rate * 0.3); i < (int) (rate * 0.4); ++i)
        ringing = std::max (ringing, std::abs (l[(size_t) i]));
    EXPECT_GT (ringing, 1.0e-3f) << "the tail rings on after the input stopped";

    float late = 0.0f;
    for (int i = (int) (rate * c.faded_by_seconds); i < n; ++i)
        late = std::max (late, std::abs (l[(size_t) i]));
    EXPECT_LT (late, 1.0e-5f) << "the tail has faded below -100 dB";

    // Only a tail that reaches exact zeros lets the holder stop the engine. For the other case the
    // fade checked above is all that can be asked.
    if (c.rests)
    {
        EXPECT_TRUE (b->holder->idle) << "input and tail silent for two seconds: the engine is reset and rests";
        // Once the engine rests and the input is silent, the output has to be an exact zero and
        // not merely a small number.
        EXPECT_EQ (l.back(), 0.0f);
    }
    EXPECT_EQ (b->get_tail_seconds(), 120.0);
}

// The shimmer is given the longest time, 7 s to fade and 10 s in all, even with its Size at the
// bottom of the range.
INSTANTIATE_TEST_SUITE_P (Blocks, ReverbBlockTail,
                          ::testing::Values (TailCase { "ReverbFx_2", "Size", 0.3f, 4.0, 2.0, false },
                                             TailCase { "ShimmerFx_2", "Size", 0.0f, 10.0, 7.0, true },
                                             TailCase { "CloudsFx_1", "Size", 0.0f, 5.0, 2.0, true }));

struct ClearCase
{
    const char* id;
    // True where a clear request empties the engine, false where the tail rings on in spite of it.
    bool clears;
};
class ReverbBlockClear : public ReverbBlockAudio, public ::testing::WithParamInterface<ClearCase>
{
};

TEST_P (ReverbBlockClear, ThePanelsClearSilencesTheTailAtTheNextSubBlock)
{
    const auto& c = GetParam();
    auto b = insert (c.id);
    set01 (juce::String ("fx1_") + c.id + "_Wet", 1.0f);

    // The cast applies before the division, giving 24000 samples: half a second of noise to fill
    // the reverb.
    auto l = make_signal (SignalKind::noise, (int) rate / 2, 71), r = make_signal (SignalKind::noise, (int) rate / 2, 72);
    render (l, r);
    // The request falls between two renders and is carried out in the first sub-block of the next
    // one. With silent input, every sample from the very first must then be exactly 0 on both
    // sides.
    b->request_clear();

    std::vector<float> quiet_l ((size_t) rate / 4, 0.0f), quiet_r (quiet_l.size(), 0.0f);
    render (quiet_l, quiet_r);
    float tail = 0.0f;
    for (size_t i = 0; i < quiet_l.size(); ++i)
        tail = std::max ({ tail, std::abs (quiet_l[i]), std::abs (quiet_r[i]) });

    if (c.clears)
        EXPECT_EQ (tail, 0.0f);
    else
        EXPECT_GT (tail, 1.0e-3f) << "REVERB has no clear of its own";
}

INSTANTIATE_TEST_SUITE_P (Blocks, ReverbBlockClear,
                          ::testing::Values (ClearCase { "ShimmerFx_2", true }, ClearCase { "CloudsFx_1", true },
                                             ClearCase { "ReverbFx_1", false }));

TEST_F (ReverbBlockAudio, TheStripWithAllThreeProcessesWithoutAllocating)
{
    // Each insert goes to the front, so the audio passes through shimmer, then clouds, then
    // reverb.
    insert ("ReverbFx_1");
    insert ("CloudsFx_1");
    insert ("ShimmerFx_1");
    auto l = make_signal (SignalKind::noise, (int) rate / 2, 51), r = make_signal (SignalKind::noise, (int) rate / 2, 52);

    std::size_t allocations = 0;
    {
        // The guard spans the render alone, and the count is copied out before it ends. The signal
        // buffers and the checks that follow therefore add nothing to the number.
        AllocationGuard guard;
        render (l, r);
        allocations = guard.allocations();
    }
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (count_unclean (l), 0);
    EXPECT_EQ (count_unclean (r), 0);
}

} // namespace
} // namespace tessaron::test
