#include "support/DspTestSignals.h"

#include "dsp/dynamics/BallisticsFollower.h"
#include "dsp/filters/Biquad.h"
#include "dsp/core/Buffer.h"
#include "dsp/filters/DCBlocker.h"
#include "dsp/filters/HilbertTransformer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace tessaron
{
namespace
{

using namespace test;

//==============================================================================
// A stereo signal for the pair kernels: a loud low tone on the left, noise on the right, then
// silence long enough for the memories to decay to their floors.
std::vector<float> pair_signal (int seed, int length, int loud)
{
    juce::Random rng (seed);
    std::vector<float> x ((size_t) length, 0.0f);
    for (int i = 0; i < loud; ++i)
        x[(size_t) i] = seed % 2 == 0 ? 0.9f * (float) std::sin (0.003 * i) + 0.2f : rng.nextFloat() * 2.0f - 1.0f;
    return x;
}

// Runs `pair` on (l, r) and `alone` on copies, block by block with lengths 1 to 32 (so that every
// remainder of four comes up), and compares the samples bit for bit.
void expect_pair_as_alone (const std::function<void (float*, float*, int)>& pair,
                           const std::function<void (float*, float*, int)>& alone, const char* what)
{
    auto l = pair_signal (2, 30000, 3000), r = pair_signal (3, 30000, 3000);
    auto l2 = l, r2 = r;
    for (int start = 0, k = 0; start < (int) l.size(); ++k)
    {
        const int n = std::min (1 + (k * 5) % 32, (int) l.size() - start);
        pair (l.data() + start, r.data() + start, n);
        alone (l2.data() + start, r2.data() + start, n);
        start += n;
    }
    ASSERT_EQ (std::memcmp (l.data(), l2.data(), l.size() * sizeof (float)), 0) << what << ", left";
    ASSERT_EQ (std::memcmp (r.data(), r2.data(), r.size() * sizeof (float)), 0) << what << ", right";
}

// Two DC blockers run as a pair give each one's samples, poles alike and apart, into a decaying
// tail (where the memories snap to zero).
TEST (DCBlocker, ThePairGivesEachBlockersSamples)
{
    for (float rightPole : { 0.995f, 0.9f })
    {
        DCBlocker left (0.995f), right (rightPole), aloneL (0.995f), aloneR (rightPole);
        expect_pair_as_alone ([&] (float* l, float* r, int n) { DCBlocker::process_pair (left, right, l, r, n); },
                              [&] (float* l, float* r, int n) {
            aloneL.process_in_place (l, n);
            aloneR.process_in_place (r, n);
        },
                              "DC blockers");
        EXPECT_EQ (left.y1, aloneL.y1);
        EXPECT_EQ (right.y1, aloneR.y1);
    }
}

// Four DC blockers (two voices' pairs) run in four lanes give each one's samples, each its own
// pole and signal, blocks of every length, into a decaying tail.
TEST (DCBlocker, FourGiveEachBlockersSamples)
{
    const float poles[4] = { 0.995f, 0.9f, 0.99f, 0.5f };
    DCBlocker together[4] = { DCBlocker (poles[0]), DCBlocker (poles[1]), DCBlocker (poles[2]), DCBlocker (poles[3]) };
    DCBlocker alone[4] = { DCBlocker (poles[0]), DCBlocker (poles[1]), DCBlocker (poles[2]), DCBlocker (poles[3]) };
    std::vector<float> x[4], y[4];
    for (int c = 0; c < 4; ++c)
        y[c] = x[c] = pair_signal (2 + c, 30000, 3000 + 500 * c);
    for (int start = 0, k = 0; start < 30000; ++k)
    {
        const int n = std::min (1 + (k * 5) % 32, 30000 - start);
        DCBlocker* const four[4] = { &together[0], &together[1], &together[2], &together[3] };
        float* const io[4] = { x[0].data() + start, x[1].data() + start, x[2].data() + start, x[3].data() + start };
        DCBlocker::process_four (four, io, n);
        for (int c = 0; c < 4; ++c)
            alone[c].process_in_place (y[c].data() + start, n);
        start += n;
    }
    for (int c = 0; c < 4; ++c)
    {
        ASSERT_EQ (std::memcmp (x[c].data(), y[c].data(), x[c].size() * sizeof (float)), 0) << "channel " << c;
        EXPECT_EQ (together[c].y1, alone[c].y1) << "channel " << c;
    }
}

// A DC blocker keeps its cutoff in Hz: prepared at any rate, a step it is given dies away to a
// thousandth in the time the same pole takes at 48 kHz (for 0.995: 28.7 ms). A pole kept per sample
// would take six times as long at 8 kHz and a quarter as long at 192 kHz.
class DCBlockerAtRate : public ::testing::TestWithParam<double>
{
};

double seconds_to_a_thousandth (float pole, double rate)
{
    DCBlocker blocker (pole);
    blocker.prepare (rate);
    const int n = (int) rate;
    std::vector<float> x ((size_t) n, 1.0f);
    blocker.process_in_place (x.data(), n);
    for (int i = 0; i < n; ++i)
        if (std::abs (x[(size_t) i]) < 1.0e-3f)
            return (double) i / rate;
    return 1.0;
}

TEST_P (DCBlockerAtRate, AStepDiesAwayInTheSameTimeAsAt48kHz)
{
    for (float pole : { 0.995f, 0.9999f })
    {
        const double at_reference = seconds_to_a_thousandth (pole, 48000.0);
        EXPECT_NEAR (seconds_to_a_thousandth (pole, GetParam()), at_reference, 0.01 * at_reference) << pole;
    }
    EXPECT_NEAR (seconds_to_a_thousandth (0.995f, GetParam()), 0.0287, 0.0003);
}

INSTANTIATE_TEST_SUITE_P (Rates, DCBlockerAtRate, ::testing::Values (8000.0, 11025.0, 48000.0, 192000.0, 384000.0));

// Two biquads run as a pair give each one's samples: cutoffs alike and apart, and with the clip
// flag on either side (where the pair runs each alone).
TEST (Biquad, ThePairGivesEachBiquadsSamples)
{
    struct Case
    {
        float left_cutoff, right_cutoff;
        bool left_clip, right_clip;
    };
    for (const auto c : { Case { 10.0f, 10.0f, false, false }, Case { 10.0f, 2000.0f, false, false },
                          Case { 500.0f, 40.0f, true, false }, Case { 500.0f, 40.0f, false, true } })
    {
        Biquad f[4];
        for (int i = 0; i < 4; ++i)
        {
            f[i].cutoff = i % 2 == 0 ? c.left_cutoff : c.right_cutoff;
            f[i].clip = i % 2 == 0 ? c.left_clip : c.right_clip;
            f[i].make_butterworth_highpass (48000.0);
        }
        expect_pair_as_alone ([&] (float* l, float* r, int n) { Biquad::process_pair (f[0], f[1], l, r, n); },
                              [&] (float* l, float* r, int n) {
            f[2].process_in_place (l, n);
            f[3].process_in_place (r, n);
        },
                              "biquads");
        EXPECT_EQ (f[0].s1, f[2].s1);
        EXPECT_EQ (f[1].s2, f[3].s2);
    }
}

// Four biquads (two stereo pairs) run together give each one's samples and leave each its own
// memories: cutoffs apart, and with the clip flag on one of them (where each runs alone), into
// a decaying tail where the memories snap to zero.
TEST (Biquad, TheFourGiveEachBiquadsSamples)
{
    for (const int clipped : { -1, 2 })
    {
        SCOPED_TRACE (clipped);
        const float cutoffs[4] = { 10.0f, 2000.0f, 40.0f, 300.0f };
        Biquad together[4], alone[4];
        std::vector<float> x[4], expected[4];
        for (int k = 0; k < 4; ++k)
        {
            for (auto* f : { &together[k], &alone[k] })
            {
                f->cutoff = cutoffs[k];
                f->clip = k == clipped;
                f->make_butterworth_highpass (48000.0);
            }
            x[k] = pair_signal (2 + k, 30000, 3000 + 500 * k);
            expected[k] = x[k];
        }
        Biquad* const four[4] = { &together[0], &together[1], &together[2], &together[3] };
        for (int start = 0, b = 0; start < (int) x[0].size(); ++b)
        {
            const int n = std::min (1 + (b * 5) % 32, (int) x[0].size() - start);
            float* const io[4] = { x[0].data() + start, x[1].data() + start, x[2].data() + start, x[3].data() + start };
            Biquad::process_four (four, io, n);
            for (int k = 0; k < 4; ++k)
                alone[k].process_in_place (expected[k].data() + start, n);
            start += n;
        }
        for (int k = 0; k < 4; ++k)
        {
            ASSERT_EQ (std::memcmp (x[k].data(), expected[k].data(), x[k].size() * sizeof (float)), 0) << "channel " << k;
            EXPECT_EQ (together[k].s1, alone[k].s1) << k;
            EXPECT_EQ (together[k].s2, alone[k].s2) << k;
        }
    }
}

// The gain over a block, in vector lanes and tail, is the product of each sample alone.
TEST (Buffer, GainOverABlockIsEachSamplesProduct)
{
    for (int n = 0; n <= 11; ++n)
    {
        auto x = pair_signal (5, n, n), expected = x;
        for (auto& v : expected)
            v *= 0.37f;
        Buffer::apply_gain (x.data(), 0.37f, n);
        ASSERT_EQ (x, expected) << n;
    }
}

//==============================================================================
struct HighpassCase
{
    double rate;
    float cutoff;
    double hz;
    double expectedDb;
    double toleranceDb;
};

class ButterworthHighpass : public ::testing::TestWithParam<HighpassCase>
{
};

TEST_P (ButterworthHighpass, SteadySineComesOutAtTheResponseLevel)
{
    const auto c = GetParam();
    Biquad f;
    f.cutoff = c.cutoff;
    f.make_butterworth_highpass (c.rate);

    const int n = (int) c.rate * 4;
    auto x = make_sine (c.hz, c.rate, 0.5f, n);
    std::vector<float> y ((size_t) n);
    for (int i = 0; i < n; i += 32)
        f.process (x.data() + i, y.data() + i, std::min (32, n - i));

    const double gainDb = to_db (sine_amplitude (y, n / 2, n) / 0.5);
    EXPECT_NEAR (gainDb, c.expectedDb, c.toleranceDb);
}

INSTANTIATE_TEST_SUITE_P (Responses, ButterworthHighpass,
                          ::testing::Values (HighpassCase { 48000, 10.0f, 10.0, -3.0103, 0.05 },
                                             HighpassCase { 48000, 10.0f, 1000.0, 0.0, 0.01 },
                                             // Second order: 12 dB per octave well below the cutoff.
                                             HighpassCase { 48000, 100.0f, 25.0, -24.1, 0.2 },
                                             HighpassCase { 44100, 1000.0f, 1000.0, -3.0103, 0.05 }));

TEST (Biquad, ClipFlagShapesTheOutputButNotTheState)
{
    Biquad clipped, plain;
    clipped.cutoff = plain.cutoff = 10.0f;
    clipped.clip = true;
    clipped.make_butterworth_highpass (48000.0);
    plain.make_butterworth_highpass (48000.0);

    float a[32], b[32];
    for (int i = 0; i < 32; ++i)
        a[i] = b[i] = (i % 2 == 0) ? 3.0f : -3.0f;
    clipped.process_in_place (a, 32);
    plain.process_in_place (b, 32);

    for (int i = 0; i < 32; ++i)
    {
        EXPECT_LE (std::abs (a[i]), 1.0f);
        EXPECT_GT (std::abs (b[i]), 1.0f);
    }
    EXPECT_EQ (clipped.s1, plain.s1);
    EXPECT_EQ (clipped.s2, plain.s2);
}

TEST (Biquad, CutoffAtOrAboveNyquistStaysFinite)
{
    Biquad f;
    f.cutoff = 30000.0f;
    f.make_butterworth_highpass (48000.0);
    auto x = make_signal (SignalKind::noise, 4096);
    f.process_in_place (x.data(), (int) x.size());
    EXPECT_EQ (count_unclean (x), 0);
}

//==============================================================================
class HilbertEnvelope : public ::testing::TestWithParam<double>
{
};

TEST_P (HilbertEnvelope, OutputMagnitudeFollowsASineAmplitude)
{
    constexpr double rate = 48000.0;
    HilbertTransformer h;
    const auto x = make_sine (GetParam(), rate, 0.5f, 48000);
    double lo = 1.0, hi = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const auto [p, q] = h.process (x[i]);
        if (i > 24000)
        {
            const double m = std::hypot (p, q);
            lo = std::min (lo, m);
            hi = std::max (hi, m);
        }
    }
    // The network keeps 90 degrees within a fraction of a degree across the band.
    EXPECT_NEAR (lo, 0.5, 0.01);
    EXPECT_NEAR (hi, 0.5, 0.01);
}

INSTANTIATE_TEST_SUITE_P (Frequencies, HilbertEnvelope, ::testing::Values (100.0, 1000.0, 5000.0, 15000.0));

//==============================================================================
TEST (BallisticsFollower, RefillStartsFromZeroAndTheFollowerSlewsTowardsTheInput)
{
    BallisticsFollowerBank bank (3);
    bank.prepare_all (48000.0);
    bank.set_times (1, 10.0f, 100.0f);

    bank.set_input (1, 0.0f); // refill pending: state 1, output 0
    bank.advance (1, 1);
    EXPECT_FLOAT_EQ (bank.get_output (1), 0.0f);

    bank.set_input (1, 1.0f);
    bank.advance (1, 32);
    const float early = bank.get_output (1);
    EXPECT_GT (early, 0.0f);
    EXPECT_LT (early, 1.0f);
    bank.advance (1, 48000);
    EXPECT_NEAR (bank.get_output (1), 1.0f, 1e-4f);

    // Release is slower than attack: after the same time the fall has gone less far.
    bank.set_input (1, 0.0f);
    bank.advance (1, 32);
    EXPECT_GT (1.0f - bank.get_output (1), 0.0f);
    EXPECT_LT (1.0f - bank.get_output (1), 1.0f - early);

    // The other followers were never touched: they read 0, where every slot starts.
    EXPECT_FLOAT_EQ (bank.get_output (0), 0.0f);
    bank.advance (2, 32);
    EXPECT_FLOAT_EQ (bank.get_output (2), 0.0f) << "a block before any input stays at 0";
}

TEST (BallisticsFollower, ZeroTimesFollowAtOnce)
{
    BallisticsFollowerBank bank (1);
    bank.prepare_all (44100.0);
    bank.set_times (0, 0.0f, 0.0f);
    bank.set_input (0, -0.75f);
    bank.advance (0, 1);
    EXPECT_FLOAT_EQ (bank.get_output (0), -0.75f);
    bank.set_input (0, 0.5f);
    bank.advance (0, 1);
    EXPECT_FLOAT_EQ (bank.get_output (0), 0.5f);
}

} // namespace
} // namespace tessaron
