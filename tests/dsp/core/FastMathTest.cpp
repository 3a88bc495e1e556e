#include "dsp/core/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using namespace tessaron;

namespace
{
uint32_t bits_of (float x)
{
    uint32_t b = 0;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

float from_bits (uint32_t b)
{
    float x = 0.0f;
    std::memcpy (&x, &b, sizeof x);
    return x;
}

// Identical to the library: the same bits, so -0 stays -0 and NaN stays NaN.
void expect_same (float expected, float got, float x, const char* what)
{
    if (std::isnan (expected))
        ASSERT_TRUE (std::isnan (got)) << what << " of " << x;
    else
        ASSERT_EQ (bits_of (expected), bits_of (got)) << what << " of " << x << ": " << expected << " vs " << got;
}
} // namespace

// Every 61st bit pattern of the whole float range (both signs, denormals, the whole numbers
// beyond 2^23, infinities and NaNs), and every float within 4096 steps of each whole number and
// each half from -8 to 8 and of 2^22 and 2^23, where rounding turns.
TEST (FastMath, FloorAndRoundMatchTheLibraryOverTheFloatRange)
{
    for (uint64_t b = 0; b <= 0xffffffffull; b += 61)
    {
        const float x = from_bits ((uint32_t) b);
        expect_same (std::floor (x), floor_fast (x), x, "floor");
        expect_same (std::round (x), round_fast (x), x, "round");
    }

    std::vector<float> turns { 4194304.0f, -4194304.0f, 8388608.0f, -8388608.0f };
    for (int h = -16; h <= 16; ++h)
        turns.push_back (0.5f * (float) h);
    for (float centre : turns)
    {
        float x = centre;
        for (int i = 0; i < 4096; ++i)
            x = std::nextafter (x, -1.0e9f);
        for (int i = 0; i < 8192; ++i, x = std::nextafter (x, 1.0e9f))
        {
            expect_same (std::floor (x), floor_fast (x), x, "floor");
            expect_same (std::round (x), round_fast (x), x, "round");
        }
    }

    for (float x : { 0.5f,
                     -0.5f,
                     1.5f,
                     -1.5f,
                     2.5f,
                     -2.5f,
                     8388607.5f,
                     -8388607.5f,
                     4194303.5f,
                     0.49999997f,
                     -0.49999997f,
                     8388608.0f,
                     -8388608.0f,
                     0.0f,
                     -0.0f,
                     std::numeric_limits<float>::infinity(),
                     -std::numeric_limits<float>::infinity(),
                     std::numeric_limits<float>::quiet_NaN(),
                     std::numeric_limits<float>::denorm_min(),
                     -std::numeric_limits<float>::denorm_min() })
    {
        expect_same (std::floor (x), floor_fast (x), x, "floor");
        expect_same (std::round (x), round_fast (x), x, "round");
    }
}
