#include "dsp/core/Buffer.h"
#include "dsp/core/GainKernel.h"
#include "dsp/core/VectorDispatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace tessaron;

// Over every block length up to 40 and every start within a vector, the lanes give exactly the
// one-sample products (infinities, NaN, signed zeros and the smallest numbers among them) and touch
// nothing beyond the block.
TEST (GainKernel, VectorLanesGiveTheOneSampleProductsBitForBit)
{
    SCOPED_TRACE (vector_level_name());
    std::mt19937 random (515);
    std::uniform_real_distribution<float> wide (-3.0f, 3.0f);
    const float special[] { 0.0f,
                            -0.0f,
                            std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::denorm_min(),
                            1.0e38f };
    constexpr int room = 56;
    for (const float gain : { 0.707f, 0.25f, -4.0f, 0.0f, 3.0e10f })
        for (int n = 0; n <= 40; ++n)
            for (int offset = 0; offset < 8; ++offset)
            {
                std::vector<float> x (room);
                for (auto& v : x)
                    v = random() % 8 == 0 ? special[random() % 6] : wide (random);
                auto expected = x;
                for (int i = 0; i < n; ++i)
                    expected[(size_t) (offset + i)] *= gain;
                Buffer::apply_gain (x.data() + offset, gain, n);
                for (int i = 0; i < room; ++i)
                    ASSERT_EQ (std::memcmp (&x[(size_t) i], &expected[(size_t) i], sizeof (float)), 0)
                        << "gain " << gain << " n " << n << " offset " << offset << " at " << i;
            }
}
