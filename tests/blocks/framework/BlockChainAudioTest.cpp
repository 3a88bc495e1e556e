#include "blocks/BlockFixture.h"

#include "support/AllocationGuard.h"

#include <atomic>
#include <thread>

namespace tessaron::test
{
namespace
{

class ChainAudio : public BlockFixture
{
protected:
    ChainAudio()
    {
        set01 ("fx1_on", 1.0f);
        fx_chain->prepare (48000.0);
    }

    void settle (int samples = 48000)
    {
        for (int done = 0; done < samples; done += 32)
            run (32);
    }

    void set_gain (const juce::String& instance_id, float plain)
    {
        param ("fx1_" + instance_id + "_Gain")->value->set_value01_now (plain / 2.0f);
    }
};

struct RampCase
{
    double rate;
    int block_fade;
    int chain_fade;
    int chain_wet;
};

class ChainRamps : public BlockFixture, public ::testing::WithParamInterface<RampCase>
{
};

TEST_P (ChainRamps, LengthsFollowTheRate)
{
    fx_chain->prepare (GetParam().rate);

    EXPECT_EQ (block ("GainTest_1").fade.ramp_length, GetParam().block_fade);
    EXPECT_EQ (block ("GainTest_1").smoothers[0].ramp_length, GetParam().block_fade);
    EXPECT_EQ (fx_chain->on_fade.ramp_length, GetParam().chain_fade);
    EXPECT_EQ (fx_chain->wet.ramp_length, GetParam().chain_wet);
    EXPECT_EQ (block<PassBlock> ("PassThru_2").prepares, 0) << "a block sizes its buffers once it is placed";

    fx_chain->insert_block ("PassThru_2", 0);
    EXPECT_EQ (block<PassBlock> ("PassThru_2").prepares, 1);
    fx_chain->prepare (GetParam().rate);
    EXPECT_EQ (block<PassBlock> ("PassThru_2").prepares, 1);
}

// The block fade's ramp time is a float (0.02f is a hair below 0.02) and is floored.
INSTANTIATE_TEST_SUITE_P (Rates, ChainRamps,
                          ::testing::Values (RampCase { 44100.0, 881, 4410, 882 }, RampCase { 48000.0, 959, 4800, 960 },
                                             RampCase { 96000.0, 1919, 9600, 1920 }));

TEST_F (ChainAudio, BlocksRunInOrderAndFadeInFromTheDryCopy)
{
    add ("GainTest_1");
    add ("GainTest_2");
    set_gain ("GainTest_1", 2.0f);
    set_gain ("GainTest_2", 0.5f);

    // The fade restarts from 0 at insertion: the first sample is almost all dry.
    run (32, 0.25f);
    EXPECT_NEAR (last_left.front(), 0.25f, 0.01f);

    settle();
    EXPECT_FLOAT_EQ (run (32, 0.25f), 0.25f * 2.0f * 0.5f);
    EXPECT_TRUE (block ("GainTest_1").is_fully_on());
}

TEST_F (ChainAudio, WetMixesTheChainAgainstItsInput)
{
    add ("GainTest_1");
    set_gain ("GainTest_1", 2.0f);
    settle();

    for (int done = 0; done < 4800; done += 32)
        run (32, 0.1f, 0.5f);

    EXPECT_FLOAT_EQ (run (32, 0.1f, 0.5f), 0.5f * 0.1f + 0.5f * 0.2f);
}

TEST_F (ChainAudio, ABlockSwitchedOffFadesOutThenIsResetOnce)
{
    add ("PassThru_1");
    auto& pass = block<PassBlock> ("PassThru_1");
    settle();
    const int resets = pass.resets;
    const int processes = pass.processes;

    set01 ("fx1_PassThru_1_IsOn", 0.0f);
    run (32);
    EXPECT_TRUE (pass.fade.is_ramping());

    for (int done = 32; done < 959; done += 32)
        run (32);

    EXPECT_TRUE (pass.is_fully_off());
    settle (3200);
    EXPECT_EQ (pass.resets, resets + 1);
    EXPECT_EQ (pass.processes, processes + 30); // 959 samples of fade: 30 sub-blocks

    set01 ("fx1_PassThru_1_IsOn", 1.0f);
    run (32);
    EXPECT_TRUE (pass.fade.is_ramping());
}

TEST_F (ChainAudio, AChainSwitchedOffPassesItsInputAndResetsItsBlocksOnce)
{
    add ("GainTest_1");
    add ("PassThru_1");
    set_gain ("GainTest_1", 2.0f);
    settle();
    auto& pass = block<PassBlock> ("PassThru_1");
    const int resets = pass.resets;

    set01 ("fx1_on", 0.0f);
    run (32, 0.3f);
    EXPECT_GT (last_left.back(), 0.3f); // still fading over 0.1 s

    settle (4800);
    EXPECT_EQ (run (32, 0.3f), 0.3f);

    // Each block is reset once when its own fade ends, and all once when the chain's does.
    const int after = pass.resets;
    settle (9600);
    EXPECT_EQ (pass.resets, after);
    EXPECT_EQ (after, resets + 2);
}

TEST_F (ChainAudio, LatencyCountsOnlyBlocksThatAreFullyOn)
{
    add ("PassThru_1");
    add ("PassThru_2");
    block<PassBlock> ("PassThru_2").latency = 5;

    run (32);
    EXPECT_EQ (fx_chain->get_latency_samples(), 0);

    settle();
    EXPECT_EQ (fx_chain->get_latency_samples(), 12);

    set01 ("fx1_PassThru_2_IsOn", 0.0f);
    run (32);
    EXPECT_EQ (fx_chain->get_latency_samples(), 7);
}

TEST_F (ChainAudio, OutputAboveFullScaleMarksClippedForItsWindow)
{
    add ("GainTest_1");
    set_gain ("GainTest_1", 2.0f);
    settle();
    auto& gain = block ("GainTest_1");

    run (32, 0.5f); // exactly 1.0: not a clip
    EXPECT_FALSE (gain.clipped_recently());

    run (32, 0.6f);
    EXPECT_TRUE (gain.clipped_recently());

    settle (9984 - 32);
    EXPECT_TRUE (gain.clipped_recently());
    settle (64);
    EXPECT_FALSE (gain.clipped_recently());
}

TEST_F (ChainAudio, OutputAboveFullScaleDuringABlocksCrossfadeMarksClipped)
{
    add ("GainTest_1");
    set_gain ("GainTest_1", 2.0f);
    auto& gain = block ("GainTest_1");

    // The block fades in over 959 samples: 0.9 in, up to 1.8 out well before the fade ends.
    bool clipped_while_fading = false;
    for (int done = 0; done < 900; done += 32)
    {
        run (32, 0.9f);
        clipped_while_fading = clipped_while_fading || (gain.fade.is_ramping() && gain.clipped_recently());
    }
    EXPECT_TRUE (gain.fade.is_ramping());
    EXPECT_TRUE (clipped_while_fading);
}

// A state load removes and re-inserts the blocks it keeps while the audio thread may be running
// them: the message thread leaves their fade and state alone, the audio thread restarts them
// when it takes the new sequence over.
TEST_F (ChainAudio, ABlockReinsertedByALoadRestartsOnTheAudioThreadOnly)
{
    add ("PassThru_1");
    settle();
    auto& pass = block<PassBlock> ("PassThru_1");
    ASSERT_TRUE (pass.is_fully_on());
    const int resets = pass.resets;
    const int generation = fx_chain->get_sequence()->generation;

    juce::MemoryBlock chunk;
    state->get_plugin_state (chunk, false);
    state->set_plugin_state (juce::ValueTree::readFromData (chunk.getData(), chunk.getSize()), "switch sound", {}, false);
    ASSERT_GT (fx_chain->get_sequence()->generation, generation) << "the load did not re-insert the block";
    ASSERT_EQ (sequence_ids (*fx_chain), juce::StringArray ({ "PassThru_1" }));

    EXPECT_TRUE (pass.is_fully_on()) << "the message thread restarted a running block's fade";
    EXPECT_EQ (pass.resets, resets) << "the message thread reset a running block";

    // The load took the block out and put it back: the strip first dips to its dry input for a
    // few milliseconds, then takes the new sequence over.
    for (int i = 0; i < 64 && pass.resets == resets; ++i)
        run (32);
    EXPECT_EQ (pass.resets, resets + 1);
    EXPECT_TRUE (pass.fade.is_ramping());
    EXPECT_LT (pass.fade.value, 0.05f);

    // Taken over once: later sub-blocks do not restart it again.
    run (32);
    EXPECT_EQ (pass.resets, resets + 1);
}

// The audio thread renders the strip while the message thread loads states that remove and
// re-insert the same blocks (run under ThreadSanitizer, TSAN=1, to see the hand-over hold).
TEST_F (ChainAudio, LoadsWhileTheStripRendersTouchNoRunningBlock)
{
    add ("GainTest_1");
    add ("PassThru_1");
    settle (3200);

    juce::MemoryBlock with_both, with_one;
    state->get_plugin_state (with_both, false);
    fx_strip->remove_module_at (1);
    state->get_plugin_state (with_one, false);

    std::atomic<bool> stop { false };
    std::atomic<int> rendered { 0 };
    std::thread audio ([&] {
        std::vector<float> l (32, 0.5f), r (32, 0.5f);
        while (! stop.load())
        {
            auto buffer = StereoBuffer::view (l.data(), r.data(), 32);
            fx_chain->process (buffer, 32, 1.0f);
            rendered.fetch_add (1);
        }
    });

    for (int i = 0; i <= 40; ++i) // ends with both blocks
    {
        const auto& chunk = i % 2 == 0 ? with_both : with_one;
        state->set_plugin_state (juce::ValueTree::readFromData (chunk.getData(), chunk.getSize()), "switch sound", {}, false);
        const int seen = rendered.load();
        while (rendered.load() < seen + 2)
            std::this_thread::yield();
    }
    stop = true;
    audio.join();

    EXPECT_EQ (sequence_ids (*fx_chain), juce::StringArray ({ "GainTest_1", "PassThru_1" }));
    run (32);
    EXPECT_TRUE (std::isfinite (last_left.back()));
}

TEST_F (ChainAudio, LongCallsAreSplitIntoSubBlocks)
{
    add ("GainTest_1");
    set_gain ("GainTest_1", 2.0f);

    std::vector<float> l (1000), r (1000);
    for (size_t i = 0; i < l.size(); ++i)
        l[i] = r[i] = 0.001f * (float) (i % 97);

    auto whole_l = l, whole_r = r;
    auto whole = StereoBuffer::view (whole_l.data(), whole_r.data(), 1000);
    fx_chain->process (whole, 1000, 1.0f);

    // The same signal again from a fresh start, in host-sized pieces.
    fx_strip->remove_all_modules();
    fx_chain->prepare (44100.0);
    fx_chain->prepare (48000.0);
    add ("GainTest_1");
    set_gain ("GainTest_1", 2.0f); // adding a module puts its parameters back to defaults

    for (int offset = 0; offset < 1000; offset += 32)
    {
        const int n = std::min (32, 1000 - offset);
        auto part = StereoBuffer::view (l.data() + offset, r.data() + offset, n);
        fx_chain->process (part, n, 1.0f);
    }

    EXPECT_EQ (whole_l, l);
    EXPECT_EQ (whole_r, r);
}

// A block sizes its buffers only once it is placed: adopted after the chain was prepared, it is
// timed for the rate at once and prepared when it is placed, before the audio thread can meet it.
TEST_F (ChainAudio, ABlockAdoptedAfterPrepareIsPreparedBeforeItRuns)
{
    BlockTypeEntry::Args args;
    args.module_id = "fx1_PassThru_3";
    args.instance_id = "PassThru_3";
    args.type_id = "PassThru";
    args.context = context;
    auto late = std::make_shared<PassBlock> (args);

    fx_chain->add_block_instance (late, "UTILS");
    EXPECT_EQ (late->prepares, 0);
    EXPECT_EQ (late->fade.ramp_length, 959);

    fx_chain->insert_block ("PassThru_3", 0);
    EXPECT_EQ (late->prepares, 1);
    EXPECT_EQ (late->prepared_rate, 48000.0);
    EXPECT_EQ (late->engines, 1);
    EXPECT_EQ (fx_chain->categories[fx_chain->categories.size() - 1], "UTILS");
}

TEST_F (ChainAudio, ProcessAllocatesNothing)
{
    add ("GainTest_1");
    add ("PassThru_1");
    set_gain ("GainTest_1", 1.5f);
    run (32);
    std::vector<float> l (200, 0.2f), r (200, 0.2f);
    auto buffer = StereoBuffer::view (l.data(), r.data(), 200);

    AllocationGuard guard;
    for (int i = 0; i < 50; ++i)
        fx_chain->process (buffer, 200, 0.7f);
    fx_chain->get_latency_samples();
    fx_chain->reset_blocks();

    EXPECT_EQ (guard.allocations(), 0u);
}

} // namespace
} // namespace tessaron::test
