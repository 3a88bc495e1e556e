/*
 * Checks a circular delay line, addressed by a whole tap plus a fraction, and a delay time that
 * glides to its target while kept split into the same two parts. Call order sets the delay: read
 * after the write, tap 0 is the newest sample; read before it, every tap comes out one sample
 * later.
 */
#include "dsp/core/DelayLine.h"

#include <gtest/gtest.h>

namespace tessaron
{
namespace
{

struct SizeCase
{
    double rate;
    float ms;
    int size;
};

class DelayLineSize : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P (DelayLineSize, RoomForTheLongestDelayAnd32MoreRoundsUpToAPowerOfTwo)
{
    const auto c = GetParam();
    DelayLine line;
    // Written before any prepare, this sample sits at index 0 and has to survive the resize.
    line.write (0.5f);
    line.prepare (c.rate, c.ms);
    EXPECT_EQ (line.size, c.size);
    EXPECT_EQ (line.mask, c.size - 1);
    EXPECT_EQ ((int) line.samples.size(), c.size);
    EXPECT_EQ (line.write_position, 0);
    EXPECT_EQ (line.samples[0], 0.5f) << "a prepare keeps what the line holds";
}

// At 44.1 kHz, 0.5 ms is 22.05 samples; 32 more make 54.05, which rounds up to 64. A delay of 0
// needs exactly 32, already a power of two, so it stays 32.
INSTANTIATE_TEST_SUITE_P (Rates, DelayLineSize,
                          ::testing::Values (SizeCase { 44100.0, 1000.0f, 65536 }, SizeCase { 48000.0, 0.0f, 32 },
                                             SizeCase { 44100.0, 0.5f, 64 }, SizeCase { 48000.0, 5000.0f, 262144 }));

TEST (DelayLine, AReadAfterTheWriteDelaysByTheTapAndOneMoreBeforeIt)
{
    DelayLine line;
    line.prepare_samples (16);
    line.clear();

    line.write (1.0f);
    EXPECT_FLOAT_EQ (line.read (0, 0.0f), 1.0f);
    // The fraction leans towards the older sample, here a cleared 0: 0.75 * 1 + 0.25 * 0.
    EXPECT_FLOAT_EQ (line.read (0, 0.25f), 0.75f);

    // An impulse read before each write at tap 3 appears on the fifth sample: 3 + 1 later.
    line.clear();
    std::vector<float> seen;
    for (int i = 0; i < 8; ++i)
    {
        seen.push_back (line.read (3, 0.0f));
        line.write (i == 0 ? 1.0f : 0.0f);
    }
    EXPECT_EQ (seen, (std::vector<float> { 0, 0, 0, 0, 1, 0, 0, 0 }));
}

TEST (DelayTime, TheFirstTargetJumpsAndLaterOnesGlideAtTheSlew)
{
    DelayTime t;
    t.set_target (10.0f);
    EXPECT_EQ (t.whole, 10);
    t.set_target (11.0f);

    // A step moves the delay by at most 0.3; the last 0.1 is shorter than that, so it lands on 11
    // and stays there.
    const float expected[] = { 10.3f, 10.6f, 10.9f, 11.0f, 11.0f };
    for (float e : expected)
    {
        t.step();
        EXPECT_NEAR (t.delay, e, 1.0e-5f);
        EXPECT_EQ (t.whole, (int) t.delay);
        EXPECT_NEAR (t.frac, t.delay - (float) t.whole, 1.0e-6f);
    }

    DelayTime negative;
    negative.set_target (-4.0f);
    EXPECT_EQ (negative.delay, 4.0f);
    EXPECT_EQ (negative.whole, 4);

    t.reset();
    t.set_target (100.0f);
    EXPECT_EQ (t.delay, 100.0f) << "after a reset the next target is taken at once";
}

} // namespace
} // namespace tessaron
