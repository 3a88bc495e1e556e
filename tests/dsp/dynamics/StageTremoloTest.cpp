#include "dsp/dynamics/StageTremolo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

namespace tessaron::test
{
namespace
{

TEST (StageTremolo, StartsUnsetAtDepthZero)
{
    StageTremolo t;

    EXPECT_EQ (t.follower.sample_rate, -1.0);
    EXPECT_EQ (t.follower.setting, 10.0f);
    EXPECT_TRUE (t.follower.first);

    const auto& o = t.oscillator;
    EXPECT_EQ (o.sample_rate, -1.0);
    EXPECT_EQ (o.phase, 0.0f);
    for (float setting : { o.increment, o.rate, o.period_exponent, o.rise, o.tail })
        EXPECT_EQ (setting, -1.0f);

    const auto& d = t.depth();
    EXPECT_EQ (d.get_current(), 0.0f);
    EXPECT_EQ (d.ramp_seconds, 0.02f);
    EXPECT_EQ (d.sample_rate, -1.0);
    EXPECT_TRUE (d.jump) << "the first depth is taken at once";

    // The transformer is built with clear histories: it answers an impulse as a fresh one does.
    HilbertTransformer fresh;
    for (int i = 0; i < 8; ++i)
    {
        const float x = i == 0 ? 1.0f : 0.0f;
        EXPECT_EQ (t.hilbert.process (x), fresh.process (x)) << i;
    }

    // Unset and unprepared, it leaves the sound alone.
    std::vector<float> x { 0.5f, -0.25f, 1.0f, 0.0f, -1.0f };
    const auto before = x;
    t.process (x.data(), (int) x.size());
    EXPECT_EQ (x, before);
}

struct DepthCase
{
    float depth;
    float lowest;
};
void PrintTo (const DepthCase& c, std::ostream* os)
{
    *os << "depth " << c.depth;
}
class StageTremoloDepth : public ::testing::TestWithParam<DepthCase>
{
};

// A steady level through the tremolo at the DIGITAL shape (period exponent 1, no rise, no tail):
// the gain dips once per two periods of the rate, down to 1 - depth, and comes back to 1.
TEST_P (StageTremoloDepth, DipsOncePerTwoPeriodsByItsDepth)
{
    const auto c = GetParam();
    constexpr double rate = 48000.0;
    constexpr float hz = 480.0f; // two periods: 200 samples

    StageTremolo t;
    t.prepare (rate);
    t.set_rate (hz);
    t.set (1.0f, 0.0f, 0.0f, c.depth);

    std::vector<float> x (2000, 1.0f);
    for (size_t i = 0; i < x.size(); i += 32)
        t.process (x.data() + i, (int) std::min<size_t> (32, x.size() - i));

    EXPECT_NEAR (*std::min_element (x.begin(), x.end()), c.lowest, 1.0e-3f);
    EXPECT_NEAR (*std::max_element (x.begin(), x.end()), 1.0f, 1.0e-3f);

    // Dips: samples where the gain passes down through the middle of its swing.
    const float middle = 1.0f - 0.5f * c.depth;
    int dips = 0;
    for (size_t i = 1; i < x.size(); ++i)
        dips += x[i - 1] >= middle && x[i] < middle ? 1 : 0;
    EXPECT_EQ (dips, c.depth > 0.0f ? 10 : 0);
}

INSTANTIATE_TEST_SUITE_P (Depths, StageTremoloDepth,
                          ::testing::Values (DepthCase { 0.0f, 1.0f }, DepthCase { 0.5f, 0.5f }, DepthCase { 1.0f, 0.0f }));

// After the first depth, a new one glides over 0.02 s: a jump from 0 to 1 steps the gain of a
// steady level by no more than the window itself moves, never all at once.
TEST (StageTremolo, ANewDepthGlidesOverTwentyMilliseconds)
{
    constexpr double rate = 48000.0;
    StageTremolo t;
    t.prepare (rate);
    t.set_rate (1.0f); // nearly still: the gain follows the depth alone
    t.set (1.0f, 0.0f, 0.0f, 0.0f);

    std::vector<float> x (2048, 1.0f);
    t.process (x.data(), 32);
    t.set (1.0f, 0.0f, 0.0f, 1.0f);
    for (size_t i = 32; i < x.size(); i += 32)
        t.process (x.data() + i, 32);

    float largest_step = 0.0f;
    for (size_t i = 1; i < x.size(); ++i)
        largest_step = std::max (largest_step, std::abs (x[i] - x[i - 1]));
    EXPECT_LT (largest_step, 2.0f / (0.02f * (float) rate));
    EXPECT_EQ (t.depth().get_current(), 1.0f) << "reached after the ramp";
}

} // namespace
} // namespace tessaron::test
