/*
 * Checks the fast logarithm, exponential and sine approximations against the standard library,
 * keeping the worst error of a dense sweep and comparing it with a fixed bound.
 */
#include "dsp/FastLog.h"
#include "dsp/SaturationCurves.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tessaron
{
namespace
{

// Swept over the levels the level matcher meets (1e-6 .. 1e4): within its stated error.
TEST (FastLog, Log2SweepStaysWithinItsError)
{
    double worst = 0.0;
    // Multiplying by 1.0007 spaces the points evenly in log2, about 32,900 of them. The reference
    // gets the same float-rounded x, so input rounding is not counted as error.
    for (double x = 1.0e-6; x < 1.0e4; x *= 1.0007)
        worst = std::max (worst, std::abs ((double) fast_log2 ((float) x) - std::log2 ((double) (float) x)));
    EXPECT_LT (worst, 3.0e-6);
    // Zero, negative and NaN inputs share one floor value instead of giving infinity or NaN.
    EXPECT_EQ (fast_log2 (0.0f), -128.0f);
    EXPECT_EQ (fast_log2 (-1.0f), -128.0f);
    EXPECT_EQ (fast_log2 (std::nanf ("")), -128.0f);
    EXPECT_EQ (fast_log2 (1.0f), 0.0f);
}

TEST (FastLog, Exp2SweepStaysWithinItsRelativeError)
{
    double worst = 0.0;
    for (double y = -30.0; y < 30.0; y += 0.0013)
        worst = std::max (worst, std::abs ((double) fast_exp2 ((float) y) / std::exp2 ((double) (float) y) - 1.0));
    EXPECT_LT (worst, 3.0e-7);
    EXPECT_GT (fast_exp2 (-1000.0f), 0.0f) << "limited, never 0 or denormal";
    EXPECT_TRUE (std::isfinite (fast_exp2 (1000.0f)));
    EXPECT_FLOAT_EQ (fast_exp2 (3.0f), 8.0f);
}

TEST (SaturationSine, SegmentFollowsTheSineWithinItsRange)
{
    double worst = 0.0;
    // The ends are a quarter wave: 2/3 x 2.35619449 is about 1.5708, or pi/2, where the sine
    // reaches 1.
    for (float u = -2.0f / 3.0f; u <= 2.0f / 3.0f; u += 1.0e-4f)
        worst = std::max (worst, std::abs ((double) saturation::sine_segment (u) - std::sin ((double) u * 2.35619449)));
    EXPECT_LT (worst, 1.0e-6);
}

} // namespace
} // namespace tessaron
