/*
 * Runs the four delay-type effects in a real "fx1" chain and checks registration, defaults, echo
 * positions to the sample, parameter mapping, clearing, numeric stability and allocations. The
 * DelayBlocks fixture builds and prepares the chain; a test then places blocks with use(), sets
 * parameters by id, and pushes buffers through render(), which overwrites them with the output.
 * Parameter changes are checked on the engines only after a render, since processing is what
 * carries them there. Block state lasts from one render to the next within a test. Timing figures
 * rest on the fixture's 48000 Hz rate and its host tempo of 120 bpm.
 */
#include "blocks/BlockFixture.h"
#include "support/AllocationGuard.h"

#include "blocks/delay/DelayBlocks.h"
#include "blocks/framework/FxCatalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace tessaron::test
{
namespace
{

/** Every host parameter of the delay category: id and host name, in registration order. */
const std::pair<const char*, const char*> delay_host_params[] = {
    { "fx1_GrainFx_1_Glitter", "Fx1GRAINS1Glitter" },
    { "fx1_GrainFx_1_Detune", "Fx1GRAINS1Detune" },
    { "fx1_GrainFx_1_Jit", "Fx1GRAINS1Jit" },
    { "fx1_GrainFx_1_Calm", "Fx1GRAINS1Calm" },
    { "fx1_GrainFx_1_Wet", "Fx1GRAINS1Wet" },
    { "fx1_GrainFx_1_IsOn", "Fx1GRAINS1On" },
    { "fx1_GrainFx_2_Glitter", "Fx1GRAINS2Glitter" },
    { "fx1_GrainFx_2_Detune", "Fx1GRAINS2Detune" },
    { "fx1_GrainFx_2_Jit", "Fx1GRAINS2Jit" },
    { "fx1_GrainFx_2_Calm", "Fx1GRAINS2Calm" },
    { "fx1_GrainFx_2_Wet", "Fx1GRAINS2Wet" },
    { "fx1_GrainFx_2_IsOn", "Fx1GRAINS2On" },
    { "fx1_DelayFx_1_Rate", "Fx1DELAY1Rate" },
    { "fx1_DelayFx_1_Low", "Fx1DELAY1Lows" },
    { "fx1_DelayFx_1_High", "Fx1DELAY1Highs" },
    { "fx1_DelayFx_1_Feedback", "Fx1DELAY1FB" },
    { "fx1_DelayFx_1_Wet", "Fx1DELAY1Wet" },
    { "fx1_DelayFx_1_Bpm", "Fx1DELAY1BPM" },
    { "fx1_DelayFx_1_PingPong", "Fx1DELAY1PingPong" },
    { "fx1_DelayFx_1_Sync", "Fx1DELAY1Sync" },
    { "z09_fx1_DelayFx_1_PiPoSym", "Fx1DELAY1PipoSym" },
    { "fx1_DelayFx_1_IsOn", "Fx1DELAY1On" },
    { "fx1_DelayFx_2_Rate", "Fx1DELAY2Rate" },
    { "fx1_DelayFx_2_Low", "Fx1DELAY2Lows" },
    { "fx1_DelayFx_2_High", "Fx1DELAY2Highs" },
    { "fx1_DelayFx_2_Feedback", "Fx1DELAY2FB" },
    { "fx1_DelayFx_2_Wet", "Fx1DELAY2Wet" },
    { "fx1_DelayFx_2_Bpm", "Fx1DELAY2BPM" },
    { "fx1_DelayFx_2_PingPong", "Fx1DELAY2PingPong" },
    { "fx1_DelayFx_2_Sync", "Fx1DELAY2Sync" },
    { "z09_fx1_DelayFx_2_PiPoSym", "Fx1DELAY2PipoSym" },
    { "fx1_DelayFx_2_IsOn", "Fx1DELAY2On" },
    { "fx1_DualDelayFx_1_Tone", "Fx1DUAL1Tone" },
    { "fx1_DualDelayFx_1_Feedback_L", "Fx1DUAL1FBL" },
    { "fx1_DualDelayFx_1_Feedback_R", "Fx1DUAL1FBR" },
    { "fx1_DualDelayFx_1_Wet", "Fx1DUAL1Wet" },
    { "fx1_DualDelayFx_1_Rate_L", "Fx1DUAL1RateL" },
    { "fx1_DualDelayFx_1_Rate_R", "Fx1DUAL1RateR" },
    { "fx1_DualDelayFx_1_SPILL", "Fx1DUAL1Spill" },
    { "fx1_DualDelayFx_1_Bpm", "Fx1DUAL1BPM" },
    { "fx1_DualDelayFx_1_Sync", "Fx1DUAL1Sync" },
    { "fx1_DualDelayFx_1_Link", "Fx1DUAL1Link" },
    { "fx1_DualDelayFx_1_IsOn", "Fx1DUAL1On" },
    { "fx1_DualDelayFx_2_Tone", "Fx1DUAL2Tone" },
    { "fx1_DualDelayFx_2_Feedback_L", "Fx1DUAL2FBL" },
    { "fx1_DualDelayFx_2_Feedback_R", "Fx1DUAL2FBR" },
    { "fx1_DualDelayFx_2_Wet", "Fx1DUAL2Wet" },
    { "fx1_DualDelayFx_2_Rate_L", "Fx1DUAL2RateL" },
    { "fx1_DualDelayFx_2_Rate_R", "Fx1DUAL2RateR" },
    { "fx1_DualDelayFx_2_SPILL", "Fx1DUAL2Spill" },
    { "fx1_DualDelayFx_2_Bpm", "Fx1DUAL2BPM" },
    { "fx1_DualDelayFx_2_Sync", "Fx1DUAL2Sync" },
    { "fx1_DualDelayFx_2_Link", "Fx1DUAL2Link" },
    { "fx1_DualDelayFx_2_IsOn", "Fx1DUAL2On" },
    { "fx1_Loophole_1_Dense", "Fx1LOOPHOLE1Dense" },
    { "fx1_Loophole_1_Decay", "Fx1LOOPHOLE1Decay" },
    { "fx1_Loophole_1_Wet", "Fx1LOOPHOLE1Wet" },
    { "fx1_Loophole_1_Reverse", "Fx1LOOPHOLE1Reverse" },
    { "fx1_Loophole_1_IsOn", "Fx1LOOPHOLE1On" },
    { "fx1_Loophole_2_Dense", "Fx1LOOPHOLE2Dense" },
    { "fx1_Loophole_2_Decay", "Fx1LOOPHOLE2Decay" },
    { "fx1_Loophole_2_Wet", "Fx1LOOPHOLE2Wet" },
    { "fx1_Loophole_2_Reverse", "Fx1LOOPHOLE2Reverse" },
    { "fx1_Loophole_2_IsOn", "Fx1LOOPHOLE2On" },
};

// Compares the whole table in order, so a renamed, moved, added or dropped parameter fails. The 64
// rows are 12 for GrainFx, 20 for DelayFx, 22 for DualDelayFx and 10 for Loophole.
TEST (DelayRegistration, TheFourTypesRegisterTwoInstancesEachWithTheseHostIdsAndNames)
{
    const auto& d = *test_chain_defs().fx1;
    std::vector<std::pair<juce::String, juce::String>> found;
    juce::StringArray categories;

    // The leading underscore in the patterns matters: "fx1_DualDelayFx_1_Tone" contains "DelayFx_"
    // but not "_DelayFx_", so each spec is collected once. Matching anywhere in the id also
    // catches those that start with "z09_".
    for (const auto& s : d.param_specs)
        for (const char* type : { "_GrainFx_", "_DelayFx_", "_DualDelayFx_", "_Loophole_" })
            if (s.id.contains (type))
                found.emplace_back (s.id, s.name);

    // Stops the test on a different count, because the loop below indexes the table by the size of
    // the found list.
    ASSERT_EQ (found.size(), std::size (delay_host_params));
    for (size_t i = 0; i < found.size(); ++i)
    {
        EXPECT_EQ (found[i].first, juce::String (delay_host_params[i].first)) << i;
        EXPECT_EQ (found[i].second, juce::String (delay_host_params[i].second)) << i;
    }

    const auto delay_rows = fx_catalogue_entries ("DELAY");
    ASSERT_EQ (delay_rows.size(), 4u);
    EXPECT_EQ (delay_rows[0].display_name, "GRAINS");
    EXPECT_EQ (delay_rows[2].short_name, "DUAL");
    EXPECT_EQ (delay_rows[3].description, "Erratic grid of Micro-loopers.");
}

//==============================================================================
/** The real effect chain with the delay blocks, over the real host parameters. */
class DelayBlocks : public BlockFixture
{
protected:
    DelayBlocks()
    {
        // The tempo is read through the lambda at the time of the call, so a test can change
        // host_bpm after the chain has been built.
        context->host_tempo = [this] { return host_bpm; };
        chain = test_chain_defs().fx1->create_block_chain (nullptr, context);
        set01 ("fx1_on", 1.0f);
        chain->prepare (rate);
    }

    // Lets go of the chain while host_bpm, which the tempo lambda reads through this fixture,
    // still exists.
    ~DelayBlocks() override { chain.reset(); }

    template <typename Block = VoiceBlock>
    Block& use (const juce::String& instance_id)
    {
        // Each call appends behind the blocks placed so far, so the order of calls is the order in
        // the strip. Block must be the instance's real type or a base of it, otherwise the cast
        // gives null. The reference is to an object the chain holds, so it must not outlive the
        // chain.
        chain->insert_block (instance_id, chain->get_sequence()->size());
        auto* b = dynamic_cast<Block*> (chain->get_block_by_instance_id (instance_id).get());
        jassert (b != nullptr);
        return *b;
    }

    static juce::String id_of (const juce::String& instance, const juce::String& param)
    {
        // PiPoSym is the one parameter here whose id has a prefix before "fx1_": for DelayFx_1 it
        // is "z09_fx1_DelayFx_1_PiPoSym", while Rate is "fx1_DelayFx_1_Rate".
        return (param == "PiPoSym" ? "z09_fx1_" : "fx1_") + instance + "_" + param;
    }

    void set (const juce::String& instance, const juce::String& p, float value01) { set01 (id_of (instance, p), value01); }

    /** Sets a parameter to a plain value of its range. */
    void set_plain (const juce::String& instance, const juce::String& p, float value)
    {
        // Converts through the parameter's own range, skew included, so a caller can write 60 for
        // a tempo instead of working out its normalised position.
        auto param = this->param (id_of (instance, p));
        param->value->set_value01_now (param->def.range.convertTo0to1 (value));
    }

    /** Runs both channels through the chain in host blocks of 32. */
    void render (std::vector<float>& l, std::vector<float>& r)
    {
        for (size_t pos = 0; pos < l.size(); pos += 32)
        {
            // The last block is shorter when the length is no multiple of 32: 50000 samples end in
            // a block of 16. Both vectors must have the same length, as only the left one is
            // measured.
            const int n = (int) std::min<size_t> (32, l.size() - pos);
            auto io = StereoBuffer::view (l.data() + pos, r.data() + pos, n);
            chain->process (io, n, 1.0f);
        }
    }

    static constexpr double rate = 48000.0;
    double host_bpm = 120.0;
    std::shared_ptr<BlockChain> chain;
};

int first_after (const std::vector<float>& x, size_t from, float floor = 1.0e-3f)
{
    // Returns the first index whose magnitude is strictly above the floor, or -1 if there is none.
    // Tests start from 1 to skip the input impulse at index 0.
    for (size_t i = from; i < x.size(); ++i)
        if (std::abs (x[i]) > floor)
            return (int) i;
    return -1;
}

int loudest_after (const std::vector<float>& x, size_t from)
{
    // The strict comparison keeps the earliest of several equal peaks. On silence the result is
    // simply the start index, and that index must lie inside the vector.
    size_t best = from;
    for (size_t i = from; i < x.size(); ++i)
        if (std::abs (x[i]) > std::abs (x[best]))
            best = i;
    return (int) best;
}

TEST_F (DelayBlocks, FreshBlocksStartAtTheirDefaults)
{
    auto& delay = use<FxDelayBlock> ("DelayFx_1");
    EXPECT_EQ (delay.get_switch_value (0), 0) << "ping-pong off";
    EXPECT_EQ (delay.get_switch_value (1), 1) << "synced";
    EXPECT_EQ (delay.get_switch_value (2), 0) << "not symmetric";
    // The smoothed parameters come first in registration order, so 0 to 5 are Rate, Low, High,
    // Feedback, Wet and Bpm. The switches are counted separately: 0 ping-pong, 1 sync, 2 symmetry.
    EXPECT_NEAR (delay.get_param (0).value->get_value(), 4.0f, 1.0e-4f);
    EXPECT_NEAR (delay.get_param (1).value->get_value(), 1000.0f, 1.0e-2f);
    EXPECT_NEAR (delay.get_param (2).value->get_value(), 20000.0f, 1.0e-1f);
    EXPECT_NEAR (delay.get_param (3).value->get_value(), 0.2f, 1.0e-6f);
    EXPECT_NEAR (delay.get_param (5).value->get_value(), 120.0f, 1.0e-3f);
    // A rate divides a whole note of four beats: 240000 / (120 bpm * 4) = 500 ms, and 1000 / 500 =
    // 2.0 hz.
    EXPECT_EQ (delay.describe_rate(), "The rate of the delay is 500 ms = 2.0 hz");

    auto& dual = use<DualDelayBlock> ("DualDelayFx_1");
    // 16/3 is a dotted eighth: 240000 / (120 * 16/3) = 375 ms, which is the left time described
    // below.
    EXPECT_NEAR (dual.get_param (4).value->get_value(), 16.0f / 3.0f, 1.0e-4f);
    EXPECT_NEAR (dual.get_param (5).value->get_value(), 4.0f, 1.0e-4f);
    EXPECT_EQ (dual.get_param (6).value->get_value(), 0.0f);
    EXPECT_FALSE (dual.is_linked());
    // Setting the link switch on its own does not align the two sides; the descriptions that
    // follow still give 375 ms and 500 ms.
    set ("DualDelayFx_1", "Link", 1.0f);
    EXPECT_TRUE (dual.is_linked());
    EXPECT_EQ (dual.describe_left_rate(), "The rate of the left delay is 375 ms = 2.7 hz");
    EXPECT_EQ (dual.describe_right_rate(), "The rate of the right delay is 500 ms = 2.0 hz");

    auto& loop = use<FxLoophole> ("Loophole_1");
    EXPECT_NEAR (loop.get_param (1).value->get_value(), 0.8f, 1.0e-5f);
    EXPECT_EQ (loop.get_switch_value (0), 0);

    // The element type is spelled out because the four pointers have different static types and
    // could not be deduced as one list.
    for (auto* b : std::initializer_list<VoiceBlock*> { &delay, &dual, &loop, &use ("GrainFx_1") })
    {
        EXPECT_EQ (b->get_tail_seconds(), 120.0);
        // Switches must stay hidden from host automation while every smoothed parameter is open to
        // it.
        for (int k = 0; k < b->num_switches; ++k)
            EXPECT_FALSE (b->get_switch_param (k)->def.automatable) << b->instance_id << " switch " << k;
        for (int k = 0; k < b->num_smoothed; ++k)
            EXPECT_TRUE (b->get_param (k).def.automatable) << b->instance_id << " parameter " << k;
    }
    EXPECT_EQ (use ("GrainFx_2").get_widget_name(), "FxGrainsBlock");
}

// own_bpm is the block's Bpm parameter and counts only while sync is off; host_bpm counts only
// while it is on. echo_at is a sample index at 48000 Hz.
struct EchoCase
{
    bool sync;
    float own_bpm, host_bpm;
    int echo_at;
};

class DelayEchoTime : public DelayBlocks, public ::testing::WithParamInterface<EchoCase>
{
};

TEST_P (DelayEchoTime, TheFirstEchoFallsOneSampleAfterTheTempoDelay)
{
    // The rate stays at its default of 4, so the delay is one beat. Host 120 gives 24000 samples,
    // own tempo 60 gives 48000 and host 90 gives 32000; the echo appears one sample later in each
    // case.
    const auto c = GetParam();
    host_bpm = c.host_bpm;
    use ("DelayFx_1");
    set ("DelayFx_1", "Wet", 1.0f);
    // Without feedback there is a single echo, so the loudest sample after the impulse is the one
    // to measure.
    set ("DelayFx_1", "Feedback", 0.0f);
    set ("DelayFx_1", "Sync", c.sync ? 1.0f : 0.0f);
    set_plain ("DelayFx_1", "Bpm", c.own_bpm);

    std::vector<float> l (80000, 0.0f), r (80000, 0.0f);
    l[0] = r[0] = 1.0f;
    render (l, r);
    EXPECT_EQ (loudest_after (l, 1), c.echo_at);
    EXPECT_EQ (loudest_after (r, 1), c.echo_at);
    // Allows audible output one sample ahead of the peak but no earlier. A fully silent result
    // fails too, since first_after then returns -1.
    EXPECT_GE (first_after (l, 1), c.echo_at - 1) << "nothing before the echo";
}

// 500 ms at 120 bpm; the block's own tempo while unsynced; the host's while synced.
INSTANTIATE_TEST_SUITE_P (Tempi, DelayEchoTime,
                          ::testing::Values (EchoCase { true, 60.0f, 120.0, 24001 }, EchoCase { false, 60.0f, 120.0, 48001 },
                                             EchoCase { true, 300.0f, 90.0, 32001 }));

TEST_F (DelayBlocks, DualDelayEchoesLeftAtADottedEighthAndRightAtAQuarter)
{
    use ("DualDelayFx_1");
    set ("DualDelayFx_1", "Wet", 1.0f);
    std::vector<float> l (30000, 0.0f), r (30000, 0.0f);
    l[0] = r[0] = 1.0f;
    render (l, r);
    // 375 ms is 18000 samples and 500 ms is 24000, each plus the one sample the delay adds.
    EXPECT_EQ (first_after (l, 1), 18001);
    EXPECT_EQ (first_after (r, 1), 24001);
}

TEST_F (DelayBlocks, DelayTimesAreClampedToFiveMillisecondsAndFiveSeconds)
{
    auto& delay = use<FxDelayBlock> ("DelayFx_1");
    auto& dual = use<DualDelayBlock> ("DualDelayFx_1");
    set ("DelayFx_1", "Sync", 0.0f);
    set ("DualDelayFx_1", "Sync", 0.0f);

    struct Case
    {
        float rate, bpm, ms;
    };
    // The first case would be 240000 / (20 * 0.25) = 48000 ms and is held at 5000. The second,
    // 240000 / (400 * 48) = 12.5 ms, and the third, 500 ms, lie within the limits and pass
    // unchanged.
    for (auto c : { Case { 0.25f, 20.0f, 5000.0f }, Case { 48.0f, 400.0f, 12.5f }, Case { 4.0f, 120.0f, 500.0f } })
    {
        set_plain ("DelayFx_1", "Rate", c.rate);
        set_plain ("DelayFx_1", "Bpm", c.bpm);
        set_plain ("DualDelayFx_1", "Rate_L", c.rate);
        set_plain ("DualDelayFx_1", "Bpm", c.bpm);
        std::vector<float> l (32), r (32);
        // One host block is enough for both engines to take over the new times, which are then
        // read directly from their fields.
        render (l, r);
        EXPECT_NEAR (delay.engine->delay_ms, c.ms, c.ms * 1.0e-4f);
        EXPECT_NEAR (dual.engine->delay_left_ms, c.ms, c.ms * 1.0e-4f);
    }
}

TEST_F (DelayBlocks, PingPongSendsTheFirstEchoToTheRightOnly)
{
    use ("DelayFx_1");
    set ("DelayFx_1", "Wet", 1.0f);
    set ("DelayFx_1", "PingPong", 1.0f);
    std::vector<float> l (50000, 0.0f), r (50000, 0.0f);
    // Only the left input gets the impulse, so whatever appears on the right must have crossed
    // over.
    l[0] = 1.0f;
    render (l, r);
    EXPECT_EQ (first_after (r, 1), 24001);
    // The extra sample is added on each pass: 2 * (24000 + 1) = 48002.
    EXPECT_EQ (first_after (l, 1), 48002) << "the left side answers one echo later";
}

TEST_F (DelayBlocks, AFreshlyAddedDelayStartsSymmetric)
{
    auto& delay = use<FxDelayBlock> ("DelayFx_2");
    EXPECT_EQ (delay.get_switch_value (2), 0);
    // Placing a block through the chain leaves the switch at its registered default of 0;
    // on_user_added() is what turns symmetry on, so the two ways of getting a block differ on
    // purpose.
    delay.on_user_added();
    EXPECT_EQ (delay.get_switch_value (2), 1);
}

TEST (GrainsBlock, GlitterRunsFromEveryGrainAnOctaveDownToEveryGrainAnOctaveUp)
{
    struct Case
    {
        float glitter, pitch, probability;
    };
    for (auto c :
         { Case { -2.0f, -12.0f, 0.0f }, Case { -1.5f, -12.0f, 0.5f }, Case { -1.0f, 0.0f, -1.0f }, Case { 0.0f, 0.0f, 0.0f },
           Case { 0.5f, 0.0f, 0.5f }, Case { 1.0f, 12.0f, -1.0f }, Case { 2.0f, 12.0f, 0.0f } })
    {
        // Both outputs start at a value no case expects, so a branch that forgets to write one of
        // them fails. The cases at -1 and 1 pin down the borders: -1 already has pitch 0, while 1
        // already has pitch 12.
        float pitch = 99.0f, probability = 99.0f;
        FxGrainsBlock::glitter_to_pitch (c.glitter, pitch, probability);
        EXPECT_EQ (pitch, c.pitch) << c.glitter;
        EXPECT_EQ (probability, c.probability) << c.glitter;
    }
}

TEST_F (DelayBlocks, GrainsCalmSetsTheGrainRateAndWetZeroPassesTheInput)
{
    auto& grains = use<FxGrainsBlock> ("GrainFx_1");
    struct Case
    {
        float calm, density;
    };
    // More calm means fewer grains: the density falls from 100 to about 6.11 at the middle and
    // 1.33 at the end, so the curve is far from linear.
    for (auto c : { Case { 0.0f, 100.0f }, Case { 0.5f, 6.1135f }, Case { 1.0f, 1.3304f } })
    {
        set ("GrainFx_1", "Calm", c.calm);
        std::vector<float> l (32), r (32);
        render (l, r);
        EXPECT_NEAR (grains.engine->impl->density, c.density, 1.0e-3f) << c.calm;
    }

    set ("GrainFx_1", "Wet", 0.0f);
    std::vector<float> l (48000), r (48000);
    for (size_t i = 0; i < l.size(); ++i)
        l[i] = std::sin (0.02f * (float) i), r[i] = 0.3f;
    render (l, r); // the wet share ramps down
    // The first pass has already overwritten the buffers, so its output is copied as the reference
    // for the second. By then the ramp is over and the input must come through bit for bit.
    auto in_l = l, in_r = r;
    render (l, r);
    EXPECT_EQ (l, in_l);
    EXPECT_EQ (r, in_r);
}

TEST_F (DelayBlocks, LoopholeDensityDecayAndDirectionReachTheLooper)
{
    float hold = 0.0f, gap = 0.0f;
    // As density rises from 0 to 1 the hold scale grows from 100 to 946 while the gap scale
    // shrinks from 7500 to 638.
    FxLoophole::density_to_scales (0.0f, hold, gap);
    EXPECT_FLOAT_EQ (hold, 100.0f);
    EXPECT_FLOAT_EQ (gap, 7500.0f);
    FxLoophole::density_to_scales (1.0f, hold, gap);
    EXPECT_FLOAT_EQ (hold, 946.0f);
    EXPECT_FLOAT_EQ (gap, 638.0f);

    auto& loop = use<FxLoophole> ("Loophole_1");
    set ("Loophole_1", "Decay", 1.0f);
    set ("Loophole_1", "Reverse", 1.0f);
    set ("Loophole_1", "Dense", 1.0f);
    std::vector<float> l (64), r (64);
    render (l, r);
    EXPECT_EQ (loop.looper->left_lines[3].feedback, 1.0f);
    EXPECT_TRUE (loop.looper->right_lines[5].reverse_request);
    EXPECT_FLOAT_EQ (loop.looper->last_hold_scale, 946.0f);
    EXPECT_EQ (loop.window_progress (8).size(), 6u);
}

TEST_F (DelayBlocks, AClearRequestFromAnotherThreadIsCarriedOutByTheNextBlock)
{
    auto& loop = use<FxLoophole> ("Loophole_1");
    set ("Loophole_1", "Wet", 1.0f);
    set ("Loophole_1", "Decay", 1.0f);
    std::vector<float> l (48000, 0.5f), r (48000, 0.5f);
    render (l, r);
    float recorded = 0.0f;
    for (float v : loop.looper->left_lines[0].delay.samples)
        recorded = std::max (recorded, std::abs (v));
    // Proves that something was recorded; otherwise the check for zeros at the end would pass
    // without a clear.
    EXPECT_GT (recorded, 0.4f);

    // The panel's thread asks while the audio thread keeps processing.
    std::atomic<bool> done { false };
    std::thread panel ([&] {
        for (int i = 0; i < 200; ++i)
            loop.request_clear();
        done = true;
    });
    // Rendering overlaps with the requests for as long as the other thread runs. The flag is
    // atomic because both threads touch it.
    while (! done)
    {
        std::vector<float> a (32, 0.5f), b (32, 0.5f);
        render (a, b);
    }
    panel.join();

    // After the join it is unknown whether the last request was already served, so a new one is
    // made to start from a known state.
    loop.request_clear();
    EXPECT_TRUE (loop.clear_requested.load());
    // A single silent sample triggers the clear without recording anything new, so every stored
    // sample must be zero afterwards.
    std::vector<float> a (1, 0.0f), b (1, 0.0f);
    render (a, b);
    EXPECT_FALSE (loop.clear_requested.load());
    EXPECT_EQ (loop.looper->left_lines[0].envelope.state, 0) << "cleared: waiting a gap for the first window";
    for (float v : loop.looper->left_lines[0].delay.samples)
        ASSERT_EQ (v, 0.0f);
}

TEST_F (DelayBlocks, NoParameterCornerMakesANaN)
{
    const juce::StringArray instances { "GrainFx_1", "DelayFx_1", "DualDelayFx_1", "Loophole_1" };
    for (auto& id : instances)
        use (id);

    // The fixed seed makes a failing round repeatable.
    juce::Random random (77);
    std::vector<float> l (4800), r (4800);

    for (int round = 0; round < 40; ++round)
    {
        // All at 0, all at 1, then random corners.
        for (auto& id : instances)
            for (auto& p : chain->get_block_by_instance_id (id)->params)
                p->value->set_value01_now (round < 2 ? (float) round : (float) random.nextInt (2));

        for (size_t i = 0; i < l.size(); ++i)
            l[i] = random.nextFloat() * 2.0f - 1.0f, r[i] = (i % 100) < 50 ? 1.0f : -1.0f;
        render (l, r);

        // Block state carries over between rounds, so this also covers jumps from one corner to
        // the next. The assertion ends the test at the first bad sample instead of reporting
        // thousands.
        for (size_t i = 0; i < l.size(); ++i)
            ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i])) << "round " << round << " sample " << i;
    }
}

TEST_F (DelayBlocks, TheStripWithAllFourBlocksAllocatesNothingWhileItRuns)
{
    for (auto* id : { "GrainFx_1", "DelayFx_1", "DualDelayFx_1", "Loophole_1" })
        use (id);
    set ("GrainFx_1", "Calm", 0.0f);
    set ("DelayFx_1", "PingPong", 1.0f);
    set ("DualDelayFx_1", "Tone", 0.9f);
    std::vector<float> l (48000, 0.25f), r (48000, -0.25f);
    // The pointers are gathered before the guard exists, since building strings and growing the
    // vector allocate.
    std::vector<VoiceBlock*> cleared;
    for (auto* id : { "GrainFx_1", "DelayFx_1", "Loophole_1" })
        cleared.push_back (chain->get_block_by_instance_id (id).get());

    // A first pass outside the count lets the blocks take over their settings before measuring.
    render (l, r);
    AllocationGuard guard;
    render (l, r);
    // The count is noted here so that a failure in plain running can be told from one caused by
    // the reset and the clear requests, which the final count includes.
    const auto steady = guard.allocations();
    chain->reset_blocks();
    for (auto* b : cleared)
        b->request_clear();
    render (l, r);
    EXPECT_EQ (steady, 0u);
    EXPECT_EQ (guard.allocations(), 0u);
}

TEST (DelayBlocksAlone, WithoutAnEngineABlockLeavesTheBufferAlone)
{
    // The blocks are built from Args alone and never prepared, so process() must return without
    // touching the samples and the progress list must be empty instead of holding six entries.
    BlockTypeEntry::Args args;
    args.instance_id = "GrainFx_1";
    FxGrainsBlock grains (args);
    FxLoophole loop (args);
    std::vector<float> l (32, 0.5f), r (32, 0.25f);
    auto io = StereoBuffer::view (l.data(), r.data(), 32);
    grains.process (io, 32);
    loop.process (io, 32);
    EXPECT_EQ (l, std::vector<float> (32, 0.5f));
    EXPECT_EQ (r, std::vector<float> (32, 0.25f));
    EXPECT_TRUE (loop.window_progress (8).empty());
}

} // namespace
} // namespace tessaron::test
