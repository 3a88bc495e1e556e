/*
 * Drives a Playhead with a made-up host and checks what it reports block by block. A test sets the
 * host's state, and block() then moves the host to a sample and calls update, as an audio callback
 * would. The tests watch three results: whether the position is valid, the start pulse in
 * has_started, and the number of calls to on_position_jump.
 */
#include "foundation/app/Playhead.h"
#include "support/SilentProcessor.h"

#include <gtest/gtest.h>

using namespace tessaron;

namespace
{

using SilentProcessor = test::SilentProcessor;

struct ScriptedHost final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        // An empty result is how a host says that it has no position, which differs from having no
        // play head at all.
        if (! gives_position)
            return {};

        PositionInfo p;
        p.setIsPlaying (playing);
        p.setTimeInSamples (sample);
        p.setBpm (bpm);
        p.setPpqPosition ((double) sample / 24000.0);
        return p;
    }

    bool gives_position = true;
    bool playing = false;
    juce::int64 sample = 0;
    // Differs from the 120 that the Playhead starts with, so a test can tell a tempo that was read
    // from the default.
    double bpm = 140.0;
};

struct PlayheadFixture : ::testing::Test
{
    // The processor is declared before the playhead, which is built from it and must be destroyed
    // first.
    SilentProcessor processor;
    ScriptedHost host;
    Playhead playhead { processor };
    int jumps = 0;

    void SetUp() override
    {
        playhead.on_position_jump = [this] { ++jumps; };
    }

    void block (juce::int64 at, int n = 1000)
    {
        host.sample = at;
        playhead.update (n);
    }
};

} // namespace

TEST_F (PlayheadFixture, WithoutHostPositionKeepsTheDefaults)
{
    // No play head is set on the processor yet; the second half sets one that gives no position.
    // Both must leave the defaults alone.
    playhead.update (32);
    EXPECT_FALSE (playhead.is_valid);
    EXPECT_EQ (playhead.bpm.load(), 120.0);

    processor.setPlayHead (&host);
    host.gives_position = false;
    playhead.update (32);
    EXPECT_FALSE (playhead.is_valid);
    EXPECT_EQ (playhead.bpm.load(), 120.0);
    EXPECT_EQ (playhead.position.timeSigNumerator, 4);
    EXPECT_EQ (playhead.position.timeSigDenominator, 4);
}

TEST_F (PlayheadFixture, StartPulseLastsOneBlockAndJumpsAreDetected)
{
    processor.setPlayHead (&host);
    block (0);
    EXPECT_TRUE (playhead.is_valid);
    EXPECT_EQ (playhead.bpm.load(), 140.0);
    EXPECT_FALSE (playhead.has_started);
    EXPECT_EQ (jumps, 0);

    host.playing = true;
    block (0);
    EXPECT_TRUE (playhead.has_started);
    EXPECT_EQ (jumps, 1); // first playing block

    block (1000);
    EXPECT_FALSE (playhead.has_started);
    block (2000);
    EXPECT_EQ (jumps, 1); // consecutive blocks are no jump

    // The last block began at 2000 and was 1000 long, so 3000 would have been consecutive.
    block (48000);
    EXPECT_EQ (jumps, 2);
    EXPECT_EQ (playhead.time_in_samples, 48000.0);
}

TEST_F (PlayheadFixture, RestartWhereItStoppedIsNoJump)
{
    processor.setPlayHead (&host);
    host.playing = true;
    block (0);
    block (1000);
    EXPECT_EQ (jumps, 1);

    host.playing = false;
    // Playback ended at 1000 + 1000 = 2000, and the host rests there until it starts again.
    block (2000);
    block (2000);

    host.playing = true;
    block (2000);
    EXPECT_EQ (jumps, 1);
    EXPECT_TRUE (playhead.has_started);

    host.playing = false;
    block (5000);
    block (5000);
    host.playing = true;
    block (9000);
    // The stop at 5000 and the start at 9000 together add one jump, not two.
    EXPECT_EQ (jumps, 2);
}
