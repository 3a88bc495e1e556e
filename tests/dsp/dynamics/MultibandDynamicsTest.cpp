#include "support/DspTestSignals.h"

#include "dsp/dynamics/BandDynamics.h"
#include "dsp/dynamics/GainModulator.h"
#include "dsp/dynamics/MultibandDynamics.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace tessaron
{
namespace
{

using namespace test;

// Runs a steady level (DC on both channels) through a band for `seconds` and returns the
// output level in dB at the end.
float settled_level_db (BandDynamics& band, float inputDb, double rate, double seconds)
{
    StereoBuffer io (kSubBlockSize);
    const float x = (float) db_to_gain (inputDb);
    const int blocks = (int) (seconds * rate / kSubBlockSize);
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < kSubBlockSize; ++i)
            io.l[i] = io.r[i] = x;
        band.process (io, kSubBlockSize);
    }
    return (float) to_db (std::abs (io.l[kSubBlockSize - 1]));
}

//==============================================================================
struct BandSettleCase
{
    const char* name;
    float control;
    float inputDb;
    float outputDb;
};

class BandDynamicsSettles : public ::testing::TestWithParam<BandSettleCase>
{
};

TEST_P (BandDynamicsSettles, SteadyLevelSettlesWhereTheCurvePutsIt)
{
    const auto c = GetParam();
    constexpr double rate = 48000.0;
    BandDynamics band;
    band.set_sample_rate (rate);
    band.control = c.control;
    // Upward smoothing takes 400 ms per time constant: allow a dozen.
    EXPECT_NEAR (settled_level_db (band, c.inputDb, rate, 6.0), c.outputDb, 0.05) << c.name;
}

INSTANTIATE_TEST_SUITE_P (Levels, BandDynamicsSettles,
                          ::testing::Values (
                              // Threshold 0 dB and no make-up: below the knee nothing changes.
                              BandSettleCase { "DownwardControl0Untouched", 0.0f, -6.0f, -6.0f },
                              // Threshold -60 dB, 20 dB over: reduced by 10 dB, then 28 dB make-up.
                              BandSettleCase { "DownwardControl1Reduces", 1.0f, -40.0f, -22.0f },
                              // Threshold -30 dB, make-up 13 dB; 10 dB over gives 5 dB reduction.
                              BandSettleCase { "DownwardControlHalf", 0.5f, -20.0f, -12.0f },
                              // Floor -60 dB: -80 dB is raised by 19 dB.
                              BandSettleCase { "UpwardRaisesQuietLevel", -0.5f, -80.0f, -61.0f },
                              BandSettleCase { "UpwardLeavesLoudLevel", -0.5f, -40.0f, -40.0f }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (BandDynamics, SilenceLongerThan500SamplesDropsTheBoost)
{
    constexpr double rate = 48000.0;
    BandDynamics band;
    band.set_sample_rate (rate);
    band.control = -0.5f;
    settled_level_db (band, -80.0f, rate, 6.0);
    ASSERT_NEAR (band.gain_db, 19.0f, 0.05f);

    StereoBuffer io (kSubBlockSize);
    // 16 silent blocks (512 samples) then sound again: it starts without boost.
    for (int b = 0; b < 16; ++b)
    {
        io.clear (kSubBlockSize);
        band.process (io, kSubBlockSize);
    }
    for (int i = 0; i < kSubBlockSize; ++i)
        io.l[i] = io.r[i] = (float) db_to_gain (-80.0);
    band.process (io, kSubBlockSize);
    EXPECT_LT (to_db (io.l[0]), -79.0);

    // A short gap keeps the boost.
    BandDynamics other;
    other.set_sample_rate (rate);
    other.control = -0.5f;
    settled_level_db (other, -80.0f, rate, 6.0);
    for (int b = 0; b < 8; ++b)
    {
        io.clear (kSubBlockSize);
        other.process (io, kSubBlockSize);
    }
    for (int i = 0; i < kSubBlockSize; ++i)
        io.l[i] = io.r[i] = (float) db_to_gain (-80.0);
    other.process (io, kSubBlockSize);
    EXPECT_GT (to_db (io.l[0]), -65.0);
}

TEST (BandDynamics, HardKneeAtTheThresholdStaysFinite)
{
    BandDynamics band;
    band.set_sample_rate (48000.0);
    band.control = 1.0f;
    band.knee_db = 0.0f;
    EXPECT_NEAR (settled_level_db (band, -60.0f, 48000.0, 0.1), -60.0f + 28.0f, 0.01);
}

//==============================================================================
struct SplitCase
{
    const char* name;
    double rate;
    bool low, high;
    double toleranceDb;
};

class LinkwitzRileySplit : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P (LinkwitzRileySplit, BandsSumFlatAcrossTheAudioBand)
{
    const auto c = GetParam();
    MultibandDynamics mb;
    mb.prepare (c.rate);
    mb.low_split = c.low;
    mb.high_split = c.high;
    mb.low_control = mb.mid_control = mb.high_control = 0.0f; // threshold 0 dB: no gain change
    mb.output_clip = false;

    // Impulse response of the split and sum, at a level far below the threshold.
    constexpr float amp = 0.1f;
    std::vector<float> l ((size_t) c.rate, 0.0f), r ((size_t) c.rate, 0.0f);
    l[0] = r[0] = amp;
    render_blocks (l, r, kSubBlockSize, [&] (float* a, float* b, int n) {
        auto io = StereoBuffer::view (a, b, n);
        mb.process (io, n);
    });

    double worst = 0.0;
    for (double hz = 20.0; hz <= 20000.0; hz *= 1.05)
        worst = std::max (worst, std::abs (to_db (magnitude_at (l, hz, c.rate) / amp)));
    EXPECT_LT (worst, c.toleranceDb) << "largest deviation in dB";
    EXPECT_EQ (l, r);
}

INSTANTIATE_TEST_SUITE_P (Splits, LinkwitzRileySplit,
                          ::testing::Values (SplitCase { "Low44k", 44100.0, true, false, 0.01 },
                                             SplitCase { "High44k", 44100.0, false, true, 0.01 },
                                             SplitCase { "Low48k", 48000.0, true, false, 0.01 },
                                             SplitCase { "High96k", 96000.0, false, true, 0.01 },
                                             // The low band does not pass the upper crossover's
                                             // allpass, so three bands ripple a little between the
                                             // crossovers (about 0.11 dB).
                                             SplitCase { "ThreeBands48k", 48000.0, true, true, 0.15 }),
                          [] (const auto& info) { return std::string (info.param.name); });

// A set that has split, then run a while on the full band, splits again after a reset as a
// fresh set does.
TEST_P (LinkwitzRileySplit, AfterAResetSplitsAsAFreshSet)
{
    const auto c = GetParam();
    auto make = [&c] {
        auto mb = std::make_unique<MultibandDynamics>();
        mb->prepare (c.rate);
        mb->low_control = mb->mid_control = mb->high_control = 0.5f;
        return mb;
    };
    auto run = [&c] (MultibandDynamics& mb, bool split, std::uint32_t seed) {
        mb.low_split = split && c.low;
        mb.high_split = split && c.high;
        auto l = make_signal (SignalKind::noise, 4000, seed), r = make_signal (SignalKind::noise, 4000, seed + 1);
        render_blocks (l, r, kSubBlockSize, [&] (float* a, float* b, int n) {
            auto io = StereoBuffer::view (a, b, n);
            mb.process (io, n);
        });
        l.insert (l.end(), r.begin(), r.end());
        return l;
    };
    auto used = make(), fresh = make();
    run (*used, true, 3);
    used->reset();
    for (auto* mb : { used.get(), fresh.get() })
    {
        run (*mb, false, 5);
        mb->reset();
    }
    EXPECT_EQ (run (*used, true, 7), run (*fresh, true, 7));
}

TEST (MultibandDynamics, BothSplitsOffIsOneFullBandStagePlusTheClip)
{
    constexpr double rate = 48000.0;
    MultibandDynamics mb;
    mb.prepare (rate);
    BandDynamics reference;
    reference.set_sample_rate (rate);
    reference.control = 1.0f;

    auto l = make_sine (220.0, rate, 0.3f, 9600);
    auto r = make_sine (330.0, rate, 0.2f, 9600);
    auto el = l, er = r;
    render_blocks (l, r, kSubBlockSize, [&] (float* a, float* b, int n) {
        auto io = StereoBuffer::view (a, b, n);
        mb.process (io, n);
    });
    render_blocks (el, er, kSubBlockSize, [&] (float* a, float* b, int n) {
        auto io = StereoBuffer::view (a, b, n);
        reference.process (io, n);
        for (int i = 0; i < n; ++i)
        {
            a[i] = std::abs (a[i]) >= 2.0f / 3.0f ? std::copysign (1.0f, a[i]) : std::sin (a[i] * 0.75f * (float) M_PI);
            b[i] = std::abs (b[i]) >= 2.0f / 3.0f ? std::copysign (1.0f, b[i]) : std::sin (b[i] * 0.75f * (float) M_PI);
        }
    });
    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_FLOAT_EQ (l[i], el[i]) << i;
        ASSERT_FLOAT_EQ (r[i], er[i]) << i;
    }
}

//==============================================================================
TEST (GainModulator, VibeShapeIsASmoothTremoloAtHalfTheRate)
{
    constexpr double rate = 48000.0;
    constexpr float hz = 100.0f;
    GainModulator g;
    g.prepare (rate);
    g.set_rate (hz);
    g.set (1.0f, 0.0f, 0.0f, 1.0f);

    std::vector<float> y ((size_t) rate, 1.0f);
    for (size_t i = 0; i < y.size(); i += kSubBlockSize)
        g.process (y.data() + i, kSubBlockSize);

    // Rising crossings of 0.5: one per tremolo period.
    int crossings = 0;
    float lo = 1.0f, hi = 0.0f, largestStep = 0.0f;
    for (size_t i = 1; i < y.size(); ++i)
    {
        crossings += (y[i - 1] < 0.5f && y[i] >= 0.5f) ? 1 : 0;
        lo = std::min (lo, y[i]);
        hi = std::max (hi, y[i]);
        largestStep = std::max (largestStep, std::abs (y[i] - y[i - 1]));
    }
    EXPECT_NEAR (crossings, 50, 1);
    EXPECT_LT (lo, 0.001f);
    EXPECT_GT (hi, 0.999f);
    EXPECT_LT (largestStep, 0.01f) << "no clicks";
}

TEST (GainModulator, MixZeroIsDryAndDegenerateShapesStayFinite)
{
    GainModulator g;
    g.prepare (44100.0);
    g.set_rate (7.0f);
    g.set (1.0f, 0.0f, 0.0f, 0.0f);
    auto x = make_sine (440.0, 44100.0, 0.8f, 4096);
    auto y = x;
    g.process (y.data(), 32);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (y[(size_t) i], x[(size_t) i]);

    for (float rise : { 0.0f, 1.0f })
        for (float tail : { 0.0f, 1.0f })
        {
            GainModulator d;
            d.prepare (44100.0);
            d.set_rate (300.0f);
            d.set (-1.0f, rise, tail, 1.0f);
            auto z = x;
            for (size_t i = 0; i < z.size(); i += 32)
                d.process (z.data() + i, 32);
            EXPECT_EQ (count_unclean (z), 0) << rise << " " << tail;
        }
}

// The DIGITAL vibe runs at the note's frequency, which a wide bend takes far past any sample rate:
// the phase stays in its period and the output clean. (That such a block costs what an ordinary
// one does is measured by the DSP benchmark's extreme-rate case.)
TEST (GainModulator, ExtremeRatesKeepThePhaseInItsPeriod)
{
    constexpr double rate = 48000.0;
    constexpr int channels = 48;
    constexpr int blocks = 100; // 67 ms of audio
    for (float hz : { 5.5e8f, 3.0e38f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), -5.5e8f })
    {
        for (float exponent : { 1.0f, -3.0f })
        {
            std::vector<GainModulator> mods ((size_t) channels);
            for (auto& g : mods)
            {
                g.prepare (rate);
                g.set_rate (hz);
                g.set (exponent, 0.0f, 0.0f, 1.0f);
            }

            std::vector<float> y (kSubBlockSize, 0.5f);
            for (int b = 0; b < blocks; ++b)
                for (auto& g : mods)
                    g.process (y.data(), kSubBlockSize);

            const float period = std::exp2 (exponent);
            for (const auto& g : mods)
                EXPECT_TRUE (g.phase >= 0.0f && g.phase < period) << hz << " Hz: phase " << g.phase;
            EXPECT_EQ (count_unclean (y), 0) << hz;
        }
    }
}

TEST (GainModulator, MixRampsAfterTheFirstTargetAndResetRestartsThePhase)
{
    GainModulator g;
    g.prepare (1000.0); // 19 steps of ramp
    g.set_rate (0.0f);
    g.set (1.0f, 0.0f, 0.0f, 0.0f);
    g.set (1.0f, 0.0f, 0.0f, 1.0f);
    std::vector<float> y (32, 1.0f);
    g.process (y.data(), 32);
    // Phase stays at 0 (rate 0): the window is 0, so the output is 1 - mix.
    EXPECT_NEAR (y[0], 1.0f - 1.0f / 19.0f, 1e-5f);
    EXPECT_NEAR (y[18], 0.0f, 1e-5f);

    g.set_rate (10.0f);
    g.process (y.data(), 32);
    EXPECT_GT (g.phase, 0.0f);
    g.reset();
    EXPECT_EQ (g.phase, 0.0f);
}

} // namespace
} // namespace tessaron
