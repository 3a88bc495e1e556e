#include "fx/modfx/Phaser.h"
#include "support/AllocationGuard.h"
#include "support/DspTestSignals.h"
#include "support/StereoRun.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessaron::test
{
namespace
{

struct PhaserSettings
{
    float rate = 0.1f, depth = 0.5f, centre = 500.0f, feedback = 0.0f;
};

/** The phaser engine's output for a sine on both channels; with `mix` below 1 the dry signal is
    mixed in as the block's holder does. */
std::vector<float> phase_sine (double hz, const PhaserSettings& s, float mix = 1.0f, double rate = 48000.0, int n = 96000)
{
    Phaser phaser;
    phaser.rate = s.rate;
    phaser.depth = s.depth;
    phaser.centre_hz = s.centre;
    phaser.feedback = s.feedback;
    phaser.prepare (rate);

    const auto x = make_sine (hz, rate, 0.5f, n);
    auto l = x, r = x;
    run_stereo (l, r, [&] (StereoBuffer& io, int count) { phaser.process (io, io, count); });

    for (size_t i = 0; i < l.size(); ++i)
        l[i] = mix * l[i] + (1.0f - mix) * x[i];
    return l;
}

TEST (Phaser, TheAllPassOutputAloneIsFlat)
{
    for (const double hz : { 60.0, 440.0, 1000.0, 4000.0, 12000.0 })
    {
        const auto y = phase_sine (hz, {});
        // Windows along the slow sweep: the level stays put while the phase moves.
        for (int from = 48000; from + 4800 <= 96000; from += 4800)
            EXPECT_NEAR (to_db (sine_amplitude (y, from, from + 4800) / 0.5), 0.0, 0.1) << hz << " Hz at " << from;
    }
}

TEST (Phaser, HalfWetCutsNotchesAtLeastTwentyDecibelsDeep)
{
    // A frozen sweep at 1 kHz: the six stages turn by 180, 540 and 900 degrees at fc tan 15,
    // fc and fc tan 75 degrees, where the dry and the phased signal cancel.
    PhaserSettings s;
    s.depth = 0.0f;
    s.centre = 1000.0f;

    for (const double hz : { 1000.0 * std::tan (M_PI / 12.0), 1000.0, 1000.0 * std::tan (5.0 * M_PI / 12.0) })
    {
        const auto y = phase_sine (hz, s, 0.5f);
        EXPECT_LT (to_db (sine_amplitude (y, 48000, 96000) / 0.5), -20.0) << hz << " Hz";
    }

    // Between the notches the two add up again.
    const auto peak = phase_sine (1000.0 * std::tan (M_PI / 6.0), s, 0.5f);
    EXPECT_GT (to_db (sine_amplitude (peak, 48000, 96000) / 0.5), -1.0);
}

TEST (Phaser, TheCentreMapsOntoTheLogScaleUpToTheTopOfTheRange)
{
    struct Case
    {
        double rate;
        float centre, cutoff;
    };

    for (const auto& c : { Case { 48000.0, 500.0f, 500.0f }, Case { 48000.0, 20.0f, 20.0f }, Case { 32000.0, 20000.0f, 15680.0f },
                           Case { 96000.0, 20000.0f, 20000.0f } })
    {
        Phaser phaser;
        phaser.depth = 0.0f;
        phaser.centre_hz = c.centre;
        phaser.prepare (c.rate);
        std::vector<float> l (64, 0.0f), r (64, 0.0f);
        run_stereo (l, r, [&] (StereoBuffer& io, int n) { phaser.process (io, io, n); });
        EXPECT_NEAR (phaser.phaser.get_cutoff_hz(), c.cutoff, c.cutoff * 1.0e-4f) << c.rate << " " << c.centre;
    }
}

TEST (Phaser, TheRateSetsTheSweepAndItsMinimumFreezesIt)
{
    auto sweep = [] (float rate) {
        Phaser phaser;
        phaser.rate = rate;
        phaser.depth = 1.0f;
        phaser.centre_hz = 632.456f; // the middle of the log scale
        phaser.prepare (48000.0);
        float lo = 1.0e9f, hi = 0.0f;
        std::vector<float> l (32, 0.0f), r (32, 0.0f);
        // The LFO glides from its first rate over 0.05 s; then one second.
        for (int b = 0; b < 1600; ++b)
        {
            run_stereo (l, r, [&] (StereoBuffer& io, int n) { phaser.process (io, io, n); });
            if (b < 100)
                continue;
            lo = std::min (lo, phaser.phaser.get_cutoff_hz());
            hi = std::max (hi, phaser.phaser.get_cutoff_hz());
        }
        return std::make_pair (lo, hi);
    };

    const auto frozen = sweep (0.0001f);
    EXPECT_LT (frozen.second / frozen.first, 1.005f) << "a ten-thousandth of a cycle per second";

    // A full cycle at 1 Hz and depth 1 swings half the log scale either way: 20 Hz to 20 kHz.
    const auto full = sweep (1.0f);
    EXPECT_LT (full.first, 21.0f);
    EXPECT_GT (full.second, 19000.0f);
}

TEST (Phaser, FeedbackAndProcessingStayFiniteWithoutAllocating)
{
    for (const float fb : { -0.99f, 0.99f })
    {
        Phaser phaser;
        phaser.rate = 99.0f;
        phaser.depth = 1.0f;
        phaser.feedback = fb;
        phaser.centre_hz = 20000.0f;
        phaser.prepare (44100.0);
        auto l = make_signal (SignalKind::noise, 44100, 1), r = make_signal (SignalKind::impulse, 44100);
        {
            AllocationGuard guard;
            run_stereo (l, r, [&] (StereoBuffer& io, int n) { phaser.process (io, io, n); });
            EXPECT_EQ (guard.allocations(), 0u);
        }
        EXPECT_EQ (count_unclean (l), 0) << fb;
        EXPECT_LT (peak_of (l), 200.0f) << fb;
    }
}

} // namespace
} // namespace tessaron::test
