#include "dsp/core/BusMixKernel.h"
#include "dsp/core/VectorDispatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

using namespace tessaron;

// Each side of the voice reaches its own side of each bus, scaled by the envelope, the amount,
// the bus scale and that bus's send: one sample worked by hand.
TEST (BusMix, EachSideReachesItsSideOfEachBusWithItsSend)
{
    BusSends s;
    s.amount = 2.0f;
    s.scale = 0.5f;
    s.main_left = 2.0f;
    s.main_right = 3.0f;
    s.fx_left = 5.0f;
    s.fx_right = 7.0f;
    const float e[] { 0.5f }, l[] { 3.0f }, r[] { -4.0f };
    float ml[] { 1.0f }, mr[] { 1.0f }, fl[] { 1.0f }, fr[] { 1.0f };
    // g = 1, L = 1.5, R = -2.
    for (auto* mix : { &mix_into_buses, &mix_into_buses_scalar })
    {
        ml[0] = mr[0] = fl[0] = fr[0] = 1.0f;
        (*mix) (s, e, l, r, { ml, mr, fl, fr }, 1);
        EXPECT_EQ (ml[0], 1.0f + 3.0f);
        EXPECT_EQ (mr[0], 1.0f - 6.0f);
        EXPECT_EQ (fl[0], 1.0f + 7.5f);
        EXPECT_EQ (fr[0], 1.0f - 14.0f);
    }
}

// Over every block length up to 32 and every start within a vector (so that the lanes and the
// leftover samples meet anywhere), the vector lanes add exactly the one-sample form's values into
// buses that already hold other voices, and nothing beyond the block.
TEST (BusMix, VectorLanesAddTheOneSampleFormsValuesBitForBit)
{
    SCOPED_TRACE (vector_level_name());
    std::mt19937 random (8484);
    std::uniform_real_distribution<float> wide (-2.0f, 2.0f);
    constexpr int room = 48;
    for (int n = 0; n <= 32; ++n)
        for (int offset = 0; offset < 8; ++offset)
        {
            BusSends s;
            s.amount = wide (random);
            s.scale = wide (random);
            s.main_left = wide (random);
            s.main_right = wide (random);
            s.fx_left = wide (random);
            s.fx_right = wide (random);
            std::vector<float> in (3 * room);
            for (auto& x : in)
                x = wide (random);
            std::vector<float> expected (4 * room);
            for (auto& x : expected)
                x = wide (random);
            auto got = expected;
            const float* e = in.data() + offset;
            const float* l = in.data() + room + offset;
            const float* r = in.data() + 2 * room + offset;
            auto targets = [offset] (std::vector<float>& b) {
                return BusTargets { b.data() + offset, b.data() + room + offset, b.data() + 2 * room + offset,
                                    b.data() + 3 * room + offset };
            };
            mix_into_buses_scalar (s, e, l, r, targets (expected), n);
            mix_into_buses (s, e, l, r, targets (got), n);
            for (size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ (std::memcmp (&got[i], &expected[i], sizeof (float)), 0) << "n " << n << " offset " << offset << " at " << i;
        }
}
