#include "dsp/core/BlockLanes.h"
#include "dsp/core/VectorDispatch.h"
#include "engine/osc/OscShapeKernel.h"
#include "params/FloatMemo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

using namespace tessaron;

namespace
{
uint32_t bits (float x)
{
    return FloatMemo::bits_of (x);
}

struct ShapeCase
{
    const char* name;
    bool eight, mask, fade_to_sine;
};

// The block's shape as the oscillator took it step by step before it had a kernel of its own:
// the contrast curve, then the 8-bit or the sync and fade steps, then the panned add.
void shape_in_steps (const OscShape& s, const float* read, const float* sine, float* y, int n)
{
    contrast_curve (read, y, n, s.gain, s.k, s.d);
    if (s.eight)
    {
        if (s.mask)
            sine_gate (sine, y, n);
        else
            fast_tanh_scaled_in_place (y, n, 3.0f, 1.0f);
        return;
    }
    if (s.mask)
        multiply_in_place (y, sine, n);
    if (s.fade_to_sine)
        crossfade_toward (y, sine, n, s.fade);
}

class OscShapeKernel : public ::testing::TestWithParam<ShapeCase>
{
};
} // namespace

// For every path through the shape, over random blocks of every length up to 32 (values past
// the tanh's limits, and a NaN, among them): the vector lanes give the one-sample form's samples
// bit for bit, stored and added panned, and both give what the separate steps gave.
TEST_P (OscShapeKernel, VectorLanesOneSampleFormAndStepsAgreeBitForBit)
{
    const auto& c = GetParam();
    SCOPED_TRACE (vector_level_name());
    std::mt19937 random (84);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f), wide (-6.0f, 6.0f);
    for (int round = 0; round < 200; ++round)
    {
        OscShape s;
        s.gain = 0.05f + 4.0f * unit (random);
        s.k = wide (random);
        s.d = unit (random) * 2.0f - 1.0f;
        s.eight = c.eight;
        s.mask = c.mask;
        s.fade_to_sine = c.fade_to_sine;
        s.fade = unit (random);
        const int n = 1 + round % 32;
        std::vector<float> read (32), sine (32);
        for (int i = 0; i < 32; ++i)
        {
            read[(size_t) i] = wide (random);
            sine[(size_t) i] = wide (random);
        }
        if (round % 9 == 0)
            read[(size_t) (round % n)] = std::numeric_limits<float>::quiet_NaN();

        std::vector<float> steps (32), scalar (32), vector (32);
        shape_in_steps (s, read.data(), sine.data(), steps.data(), n);
        shape_osc_block_scalar (s, read.data(), sine.data(), scalar.data(), n);
        shape_osc_block (s, read.data(), sine.data(), vector.data(), n);

        const float left = unit (random), right = unit (random);
        std::vector<float> ls (32), rs (32), lv (32), rv (32);
        for (int i = 0; i < 32; ++i)
            ls[(size_t) i] = lv[(size_t) i] = rs[(size_t) i] = rv[(size_t) i] = wide (random);
        std::vector<float> lw (ls), rw (rs);
        add_panned (steps.data(), lw.data(), rw.data(), n, left, right);
        shape_osc_block_panned_scalar (s, read.data(), sine.data(), ls.data(), rs.data(), left, right, n);
        shape_osc_block_panned (s, read.data(), sine.data(), lv.data(), rv.data(), left, right, n);

        for (int i = 0; i < n; ++i)
        {
            const auto k = (size_t) i;
            ASSERT_EQ (bits (scalar[k]), bits (steps[k]))
                << "round " << round << ", sample " << i << ": one sample against the steps";
            ASSERT_EQ (bits (vector[k]), bits (scalar[k])) << "round " << round << ", sample " << i << " of " << n;
            ASSERT_EQ (bits (ls[k]), bits (lw[k])) << "round " << round << ", sample " << i << ": panned left against the steps";
            ASSERT_EQ (bits (rs[k]), bits (rw[k])) << "round " << round << ", sample " << i << ": panned right against the steps";
            ASSERT_EQ (bits (lv[k]), bits (ls[k])) << "round " << round << ", sample " << i << " of " << n << ", left";
            ASSERT_EQ (bits (rv[k]), bits (rs[k])) << "round " << round << ", sample " << i << " of " << n << ", right";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    Paths, OscShapeKernel,
    ::testing::Values (ShapeCase { "Plain", false, false, false }, ShapeCase { "Masked", false, true, false },
                       ShapeCase { "FadingToSine", false, false, true }, ShapeCase { "MaskedAndFading", false, true, true },
                       ShapeCase { "EightBit", true, false, false }, ShapeCase { "EightBitGated", true, true, false }),
    [] (const auto& info) { return std::string (info.param.name); });
