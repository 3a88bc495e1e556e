#include "support/DspTestSignals.h"

#include "dsp/dynamics/OTT2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tessaron
{
namespace
{

using namespace test;

// A square wave of +-amplitude: a steady peak level, as the band's detector sees it.
std::vector<float> make_square (float amplitude, int period, int n)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (i / (period / 2)) % 2 == 0 ? amplitude : -amplitude;
    return x;
}

double settled_band_output_db (OTT2Band& band, float amount, double inputDb, double rate)
{
    band.prepare (rate);
    band.set_amount (amount);
    const int n = (int) rate * 3;
    auto l = make_square ((float) db_to_gain (inputDb), 200, n);
    auto r = l;
    render_blocks (l, r, kSubBlockSize, [&] (float* a, float* b, int k) {
        auto io = StereoBuffer::view (a, b, k);
        band.process (io, k);
    });
    return to_db (std::abs (l.back()));
}

// The level a band settles at for a steady input of the given peak level, from the band's
// equations in double precision: each sample the upward stage and then the downward stage move
// the shared envelope; this runs them at a constant level until the envelope stands still.
double expected_settled_db (float amount, double inputDb, double rate)
{
    const double W = 10.0;
    const auto knee = [W] (double d, double slope) {
        if (d < -0.5 * W)
            return 0.0;
        if (d <= 0.5 * W)
            return slope * (d + 0.5 * W) * (d + 0.5 * W) / (2.0 * W);
        return slope * d;
    };
    const auto coefficient = [rate] (double ms) { return std::exp (-1.0 / (rate * ms * 0.001)); };
    const double uA = coefficient (20.0), uB = coefficient (1.0), dA = coefficient (20.0), dB = coefficient (60.0);
    const double pi = 3.14159265358979323846;
    const auto sine_clip = [pi] (double x) {
        return std::abs (x) >= 2.0 / 3.0 ? std::copysign (1.0, x) : std::sin (0.75 * pi * x);
    };

    const double a = amount;
    const double T = -60.0 * a;
    const double makeup = std::max (0.0, -T / 2.0 - 2.0);
    const double x = std::pow (10.0, inputDb / 20.0);
    const double boost = knee (-120.0 - inputDb - 120.0 * a, 0.95);

    double e = 0.0;
    for (int i = 0; i < (int) rate * 20; ++i)
    {
        e = boost > e ? (1.0 - uA) * boost + uA * e : (1.0 - uB) * boost + uB * e;
        const double up = 2.0 * sine_clip (0.5 * std::pow (10.0, e / 20.0) * x);
        const double reduction = knee (20.0 * std::log10 (std::max (std::abs (up), 0.000001)) - T, -0.5);
        e = reduction > e ? (1.0 - dA) * reduction + dA * e : (1.0 - dB) * reduction + dB * e;
    }
    return inputDb + e + makeup;
}

//==============================================================================
struct LatencyCase
{
    double rate;
    int samples;
};

class OTT2Latency : public ::testing::TestWithParam<LatencyCase>
{
};

TEST_P (OTT2Latency, AmountZeroIsTheInputDelayedByTheOneMillisecondLookahead)
{
    const auto c = GetParam();
    OTT2 ott;
    ott.prepare (c.rate);
    ott.output_clip = false;
    EXPECT_EQ (ott.get_latency_samples(), c.samples);

    // A steady -20 dB level sits below every knee at amount 0: unity gain.
    const int n = (int) c.rate / 4;
    auto l = make_square (0.1f, 100, n);
    auto r = make_square (-0.1f, 60, n);
    const auto dl = l, dr = r;
    render_blocks (l, r, kSubBlockSize, [&] (float* a, float* b, int k) {
        auto io = StereoBuffer::view (a, b, k);
        ott.process (io, k);
    });
    for (int i = 0; i < n; ++i)
    {
        const float el = i >= c.samples ? dl[(size_t) (i - c.samples)] : 0.0f;
        const float er = i >= c.samples ? dr[(size_t) (i - c.samples)] : 0.0f;
        ASSERT_FLOAT_EQ (l[(size_t) i], el) << i;
        ASSERT_FLOAT_EQ (r[(size_t) i], er) << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, OTT2Latency,
                          ::testing::Values (LatencyCase { 44100.0, 44 }, LatencyCase { 48000.0, 48 },
                                             LatencyCase { 96000.0, 96 }));

//==============================================================================
TEST (OTT2Band, PositiveAmountCompressesLoudLevels)
{
    constexpr double rate = 48000.0;
    OTT2Band a, b, c;
    const double at10 = settled_band_output_db (a, 0.5f, -10.0, rate);
    const double at0 = settled_band_output_db (b, 0.5f, 0.0, rate);
    const double quiet = settled_band_output_db (c, 0.5f, -40.0, rate);

    // 10 dB more input gives less than 10 dB more output above the threshold. The upward
    // stage pulls the shared envelope back towards 0 dB every sample, so the settled reduction
    // is only part of the static curve's (about 3 dB of 10 at -10 dB in).
    EXPECT_LT (at0 - at10, 9.5);
    EXPECT_GT (at0 - at10, 0.0);
    // Below the threshold the make-up of 13 dB lifts the level.
    EXPECT_GT (quiet, -40.0 + 6.0);
}

TEST (OTT2Band, NegativeAmountRaisesQuietLevels)
{
    constexpr double rate = 48000.0;
    OTT2Band a, b;
    const double at80 = settled_band_output_db (a, -0.5f, -80.0, rate);
    const double at20 = settled_band_output_db (b, -0.5f, -20.0, rate);
    EXPECT_GT (at80, -80.0 + 6.0);
    EXPECT_NEAR (at20, -20.0, 0.01);
}

// The band's settled level against its equations: thresholds, knee, slope, make-up and the
// envelope the two stages share, within 0.1 dB.
struct BandLevelCase
{
    float amount;
    double inputDb;
};

class OTT2BandLevels : public ::testing::TestWithParam<BandLevelCase>
{
};

TEST_P (OTT2BandLevels, SettleWhereTheBandsEquationsPutThem)
{
    const auto c = GetParam();
    for (double rate : { 44100.0, 48000.0 })
    {
        OTT2Band band;
        const double got = settled_band_output_db (band, c.amount, c.inputDb, rate);
        EXPECT_NEAR (got, expected_settled_db (c.amount, c.inputDb, rate), 0.1)
            << "amount " << c.amount << ", " << c.inputDb << " dB in, " << rate << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (Levels, OTT2BandLevels,
                          ::testing::Values (BandLevelCase { 0.5f, -40.0 }, BandLevelCase { 0.5f, -20.0 },
                                             BandLevelCase { 0.5f, -10.0 }, BandLevelCase { 0.5f, 0.0 },
                                             BandLevelCase { 1.0f, -30.0 }, BandLevelCase { 1.0f, -6.0 },
                                             BandLevelCase { 0.0f, -20.0 }, BandLevelCase { -0.5f, -80.0 },
                                             BandLevelCase { -0.5f, -20.0 }, BandLevelCase { -1.0f, -60.0 }));

TEST (OTT2Band, AmountIsClampedAndResetDropsTheEnvelope)
{
    OTT2Band band;
    band.prepare (48000.0);
    band.set_amount (3.0f);
    EXPECT_EQ (band.amount.get_target(), 1.0f);
    band.set_amount (-7.0f);
    EXPECT_EQ (band.amount.get_target(), -1.0f);

    settled_band_output_db (band, 1.0f, 0.0, 48000.0);
    EXPECT_LT (band.envelope_db, -1.0f);
    band.reset();
    EXPECT_EQ (band.envelope_db, 0.0f);
}

TEST (OTT2, SplitBandsAreProcessedAndSummedBack)
{
    constexpr double rate = 48000.0;
    OTT2 ott;
    ott.prepare (rate);
    ott.low_split = ott.high_split = true;
    ott.output_clip = false;

    // All amounts 0 and a quiet sine: the bands pass unchanged, the sum is the delayed input
    // through the crossovers (a level change of a fraction of a dB at most).
    const int n = (int) rate;
    for (double hz : { 100.0, 1000.0, 10000.0 })
    {
        ott.reset();
        auto l = make_sine (hz, rate, 0.1f, n);
        auto r = l;
        render_blocks (l, r, kSubBlockSize, [&] (float* a, float* b, int k) {
            auto io = StereoBuffer::view (a, b, k);
            ott.process (io, k);
        });
        EXPECT_NEAR (to_db (sine_amplitude (l, n / 2, n) / 0.1), 0.0, 0.15) << hz << " Hz";
    }

    // A loud high band with a positive high amount is pulled down against the others.
    OTT2 squeezed;
    squeezed.prepare (rate);
    squeezed.low_split = squeezed.high_split = true;
    squeezed.output_clip = false;
    squeezed.high_amount = 1.0f;
    auto l = make_sine (10000.0, rate, 0.5f, n);
    auto r = l;
    render_blocks (l, r, kSubBlockSize, [&] (float* a, float* b, int k) {
        auto io = StereoBuffer::view (a, b, k);
        squeezed.process (io, k);
    });
    const double highOut = to_db (sine_amplitude (l, n / 2, n) / 0.5);
    auto l2 = make_sine (100.0, rate, 0.5f, n);
    auto r2 = l2;
    squeezed.reset();
    render_blocks (l2, r2, kSubBlockSize, [&] (float* a, float* b, int k) {
        auto io = StereoBuffer::view (a, b, k);
        squeezed.process (io, k);
    });
    const double lowOut = to_db (sine_amplitude (l2, n / 2, n) / 0.5);
    EXPECT_NEAR (lowOut, 0.0, 0.15);
    EXPECT_GT (std::abs (highOut - lowOut), 6.0) << "the high band's dynamics act on 10 kHz only";
}

} // namespace
} // namespace tessaron
