/*
 * Sweeps the fast logarithm, exponential and decibel conversions, then two sine-shaped saturation
 * curves, against the double-precision library. Each sweep keeps its worst error and compares it
 * with a bound at the end, so a failure reports the largest deviation rather than where it
 * occurred. Exact checks beside the sweeps pin the inputs where a small error is not acceptable or
 * the library's answer is not wanted.
 */
#include "dsp/core/FastLog.h"
#include "dsp/shaping/SaturationCurves.h"
#include "dsp/shaping/SoftClip.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tessaron
{
namespace
{

// Swept over the levels the level matcher meets (1e-6 .. 1e4): within its stated error.
TEST (FastLog, Log2SweepStaysWithinItsError)
{
    // Both sides take the same float-rounded x, so the rounding of the sweep's double is not
    // counted as the logarithm's error.
    double worst = 0.0;
    for (double x = 1.0e-6; x < 1.0e4; x *= 1.0007)
        worst = std::max (worst, std::abs ((double) fast_log2 ((float) x) - std::log2 ((double) (float) x)));
    EXPECT_LT (worst, 3.0e-6);
    // Zero, negatives and NaN share one finite floor, below the -126 of the smallest normal float,
    // so no infinity or NaN comes out.
    EXPECT_EQ (fast_log2 (0.0f), -128.0f);
    EXPECT_EQ (fast_log2 (-1.0f), -128.0f);
    EXPECT_EQ (fast_log2 (std::nanf ("")), -128.0f);
    EXPECT_EQ (fast_log2 (1.0f), 0.0f);
}

TEST (FastLog, Exp2SweepStaysWithinItsRelativeError)
{
    // The error is relative because the results run from 2^-30 to 2^30, where an absolute bound
    // would be ruled by the largest.
    double worst = 0.0;
    for (double y = -30.0; y < 30.0; y += 0.0013)
        worst = std::max (worst, std::abs ((double) fast_exp2 ((float) y) / std::exp2 ((double) (float) y) - 1.0));
    EXPECT_LT (worst, 3.0e-7);
    EXPECT_GT (fast_exp2 (-1000.0f), 0.0f) << "limited, never 0 or denormal";
    EXPECT_TRUE (std::isfinite (fast_exp2 (1000.0f)));
    EXPECT_FLOAT_EQ (fast_exp2 (3.0f), 8.0f);
}

// The dynamics' conversions over every level they meet: within their stated errors, and 0 dB
// exactly 1 (a gain computer at rest must leave the signal as it is).
TEST (FastLog, DecibelConversionsStayWithinTheirErrors)
{
    double worst_gain = 0.0;
    for (double db = -100.0; db <= 100.0; db += 0.00097)
    {
        const float x = (float) db;
        worst_gain = std::max (worst_gain, std::abs ((double) fast_db_to_gain (x) / std::pow (10.0, (double) x / 20.0) - 1.0));
    }
    EXPECT_LT (worst_gain, 1.0e-6);
    EXPECT_EQ (fast_db_to_gain (0.0f), 1.0f);
    EXPECT_EQ (fast_db_to_gain (-0.0f), 1.0f);

    double worst_db = 0.0;
    for (double g = 1.0e-6; g < 1.0e4; g *= 1.0007)
        worst_db = std::max (worst_db, std::abs ((double) fast_gain_to_db ((float) g) - 20.0 * std::log10 ((double) (float) g)));
    EXPECT_LT (worst_db, 2.0e-5);
    // The floor of -128 octaves, at about 6.0206 dB each, is near -770.6 dB.
    EXPECT_LT (fast_gain_to_db (0.0f), -700.0f);
}

TEST (SoftClipSine, FollowsTheSineInsideAndHoldsOutside)
{
    // At x = 2/3 the angle is 2/3 * 0.75 * pi = pi / 2, so the sine reaches 1 just where the hold
    // begins and the pieces meet without a step.
    double worst = 0.0;
    for (float x = -0.7f; x <= 0.7f; x += 1.0e-5f)
    {
        const double expected = std::abs (x) >= 2.0f / 3.0f ? std::copysign (1.0, (double) x)
                                                            : std::sin ((double) x * 0.75 * M_PI);
        worst = std::max (worst, std::abs ((double) soft_clip_sine (x) - expected));
    }
    EXPECT_LT (worst, 2.0e-7) << "two float steps near 1";
    EXPECT_EQ (soft_clip_sine (5.0f), 1.0f);
    EXPECT_EQ (soft_clip_sine (-5.0f), -1.0f);
    EXPECT_EQ (soft_clip_sine (0.0f), 0.0f);
}

TEST (SaturationSine, SegmentFollowsTheSineWithinItsRange)
{
    // 2.35619449 is 0.75 * pi, so the sweep covers the sine's rise from -pi / 2 to pi / 2.
    double worst = 0.0;
    for (float u = -2.0f / 3.0f; u <= 2.0f / 3.0f; u += 1.0e-4f)
        worst = std::max (worst, std::abs ((double) saturation::sine_segment (u) - std::sin ((double) u * 2.35619449)));
    EXPECT_LT (worst, 1.0e-6);
}

} // namespace
} // namespace tessaron
