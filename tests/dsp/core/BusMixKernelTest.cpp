#include "dsp/core/BusMixKernel.h"
#include "dsp/core/VectorDispatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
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

    // With the strip off (both effect sends 0) the effect bus is left as it is, even where the voice
    // is not finite (a whole vector of samples and a leftover one); the main bus still takes it.
    s.fx_left = s.fx_right = 0.0f;
    constexpr int n = 9;
    std::vector<float> es (n, 0.5f), bad (n, std::numeric_limits<float>::quiet_NaN()), rs (n, -4.0f);
    for (auto* mix : { &mix_into_buses, &mix_into_buses_scalar })
    {
        std::vector<float> main_l (n, 1.0f), main_r (n, 1.0f), fx_l (n, -0.0f), fx_r (n, 1.0f);
        (*mix) (s, es.data(), bad.data(), rs.data(), { main_l.data(), main_r.data(), fx_l.data(), fx_r.data() }, n);
        for (int i = 0; i < n; ++i)
        {
            const auto k = (size_t) i;
            EXPECT_TRUE (std::isnan (main_l[k])) << i;
            EXPECT_EQ (main_r[k], 1.0f - 6.0f) << i;
            EXPECT_TRUE (std::isnan (fx_l[k]) == false && std::signbit (fx_l[k])) << i; // -0 stays -0
            EXPECT_EQ (fx_r[k], 1.0f) << i;
        }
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
    // The sends as they come, main sends of exactly 1 (the usual ones), effect sends of 0 (the
    // strip off, or one side of it), and both.
    struct Sends
    {
        const char* name;
        bool unit_main;
        int fx_zero; // 0: none, 1: the left one, 2: both
    };
    for (const Sends kind : { Sends { "any", false, 0 }, Sends { "main 1", true, 0 }, Sends { "fx 0", false, 2 },
                              Sends { "main 1, fx left 0", true, 1 }, Sends { "main 1, fx 0", true, 2 } })
        for (int n = 0; n <= 32; ++n)
            for (int offset = 0; offset < 8; ++offset)
            {
                BusSends s;
                s.amount = wide (random);
                s.scale = wide (random);
                s.main_left = kind.unit_main ? 1.0f : wide (random);
                s.main_right = kind.unit_main ? 1.0f : wide (random);
                s.fx_left = kind.fx_zero >= 1 ? 0.0f : wide (random);
                s.fx_right = kind.fx_zero >= 2 ? 0.0f : wide (random);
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
                    ASSERT_EQ (std::memcmp (&got[i], &expected[i], sizeof (float)), 0)
                        << kind.name << ": n " << n << " offset " << offset << " at " << i;
            }
}
