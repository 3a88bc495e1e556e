#include "support/DspTestSignals.h"

#include "dsp/filters/ModulatedAllpass.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tessaron
{
namespace
{

using namespace test;

std::vector<float> impulse_response (ModulatedAllpass& ap, int n)
{
    auto x = make_signal (SignalKind::impulse, n);
    for (int i = 0; i < n; i += 32)
        ap.process (x.data() + i, std::min (32, n - i));
    return x;
}

int first_nonzero (const std::vector<float>& x)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i] != 0.0f)
            return (int) i;
    return -1;
}

//==============================================================================
// The delay a still sweep rests on is a time: half the ring the length takes at 48 kHz, the same
// number of milliseconds at every rate (a ring rounded to a power of two at each rate would put
// it at 32 ms at 32 kHz and 46 ms at 44.1 kHz for a 50 ms stage, 43 ms at 48 kHz).
struct AllpassRingCase
{
    double rate;
    float lengthMs;
    int ringAt48k;
};

class ModulatedAllpassRing : public ::testing::TestWithParam<AllpassRingCase>
{
};

TEST_P (ModulatedAllpassRing, DepthZeroIsAPureDelayOfHalfTheRingAt48kHzInTime)
{
    const auto c = GetParam();
    ModulatedAllpass ap (c.lengthMs);
    ap.prepare (c.rate);
    const double delay = 0.5 * c.ringAt48k * c.rate / 48000.0, whole = std::round (delay);
    EXPECT_GE (ap.get_ring_size(), (int) std::ceil (0.95 * 2.0 * delay) + 2) << "the ring holds the full swing";

    // g = 0: a delay of D + 1 samples, D whole (one place read, every frequency passed flat),
    // the nearest to the time at 48 kHz; at 48 kHz exactly the samples it always had.
    const auto y = impulse_response (ap, 2 * ap.get_ring_size());
    const int at = first_nonzero (y);
    EXPECT_EQ (at, (int) whole + 1) << "at " << c.rate << " Hz: " << (at - 1) / c.rate * 1000.0 << " ms against "
                                    << delay / c.rate * 1000.0;
    ASSERT_GE (at, 0);
    EXPECT_FLOAT_EQ (y[(size_t) at], 1.0f) << "read between two places at " << c.rate << " Hz";
}

INSTANTIATE_TEST_SUITE_P (Lengths, ModulatedAllpassRing,
                          ::testing::Values (AllpassRingCase { 48000.0, 10.0f, 512 }, AllpassRingCase { 48000.0, 11.0f, 1024 },
                                             AllpassRingCase { 48000.0, 5.0f, 512 }, // same power of two as 10 ms
                                             AllpassRingCase { 48000.0, 50.0f, 4096 }, AllpassRingCase { 32000.0, 50.0f, 4096 },
                                             AllpassRingCase { 44100.0, 50.0f, 4096 }, AllpassRingCase { 96000.0, 65.0f, 4096 },
                                             AllpassRingCase { 192000.0, 50.0f, 4096 }));

TEST (ModulatedAllpass, NewObjectHasAFourSampleRing)
{
    ModulatedAllpass ap (10.0f);
    EXPECT_EQ (ap.get_ring_size(), 4);
}

TEST (ModulatedAllpass, FeedbackGainKeepsTheEnergyOfAnImpulse)
{
    ModulatedAllpass ap (10.0f);
    ap.prepare (48000.0);
    ap.g = 0.6f;
    const auto y = impulse_response (ap, 48000);
    double energy = 0.0;
    for (float v : y)
        energy += (double) v * v;
    EXPECT_NEAR (energy, 1.0, 1e-3);
    EXPECT_FLOAT_EQ (y[0], -0.6f) << "the direct path is -g x";
}

TEST (ModulatedAllpass, FullDepthSwingsTheDelayBetween5And95PercentOfTheRing)
{
    ModulatedAllpass ap (10.0f);
    ap.prepare (48000.0);
    // Slow enough that the delay smoother's 20 ms lag does not shrink the swing.
    ap.mod_rate = 0.2f;
    ap.mod_depth = 1.0f;

    std::vector<float> x (32, 0.0f);
    float lo = 1.0e9f, hi = 0.0f;
    for (int b = 0; b < 48000 * 11 / 32; ++b)
    {
        ap.process (x.data(), 32);
        if (b > 48000 / 32) // after the depth smoother has arrived
        {
            lo = std::min (lo, ap.get_delay_samples());
            hi = std::max (hi, ap.get_delay_samples());
        }
    }
    EXPECT_NEAR (lo / 512.0f, 0.05f, 0.003f);
    EXPECT_NEAR (hi / 512.0f, 0.95f, 0.003f);
}

TEST (ModulatedAllpass, ResetClearsTheLine)
{
    ModulatedAllpass ap (10.0f);
    ap.prepare (48000.0);
    ap.g = 0.5f;
    auto noise = make_signal (SignalKind::noise, 1024);
    ap.process (noise.data(), 32);
    ap.reset();
    const auto y = impulse_response (ap, 1024);
    EXPECT_FLOAT_EQ (y[0], -0.5f);
    EXPECT_EQ (first_nonzero ({ y.begin() + 1, y.end() }) + 1, 257);
}

// Runs of noise with a reset after each; the last reset must leave the stage exactly as a
// freshly prepared one, whichever part of the line the runs wrote (none, a part, a part that
// wraps past the end, all of it, several times over).
class ModulatedAllpassResetAfter : public ::testing::TestWithParam<std::vector<int>>
{
};

TEST_P (ModulatedAllpassResetAfter, RunsLeavesTheStageAsAFreshOne)
{
    auto make = [] {
        ModulatedAllpass ap (10.0f);
        ap.g = 0.5f;
        ap.mod_rate = 3.0f;
        ap.mod_depth = 1.0f;
        ap.prepare (48000.0);
        return ap;
    };
    auto used = make();
    ASSERT_EQ (used.get_ring_size(), 512);
    auto noise = make_signal (SignalKind::noise, 4096);
    for (int length : GetParam())
    {
        for (int i = 0; i < length; i += 32)
            used.process (noise.data() + i % 2048, std::min (32, length - i));
        used.reset();
    }
    auto fresh = make();
    // Two ring lengths: every place the sweeping delay reads is read before it is written again.
    EXPECT_EQ (impulse_response (used, 1024), impulse_response (fresh, 1024));
}

INSTANTIATE_TEST_SUITE_P (Histories, ModulatedAllpassResetAfter,
                          ::testing::Values (std::vector<int> {}, std::vector<int> { 1 }, std::vector<int> { 100 },
                                             std::vector<int> { 511 }, std::vector<int> { 512 }, std::vector<int> { 513 },
                                             std::vector<int> { 3 * 512 + 5 }, std::vector<int> { 400, 300 },
                                             std::vector<int> { 500, 20 }, std::vector<int> { 612, 450 },
                                             std::vector<int> { 300, 0, 250 }));

TEST (ModulatedAllpass, PolynomialSineTracksTheSine)
{
    for (double ph = -1.0; ph <= 2.0; ph += 0.01)
        EXPECT_NEAR (ModulatedAllpass::fast_sin_cycles (ph), std::sin (2.0 * M_PI * ph), 0.003) << ph;
}

} // namespace
} // namespace tessaron
