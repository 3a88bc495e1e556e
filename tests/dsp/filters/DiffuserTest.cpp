/*
 * Pins down a seeded diffuser from three sides: the factors drawn from a seed, the plain delay of
 * one stage, and a repeatable render after a reset. Audio is processed in place in blocks of 32,
 * so each test reads its results from the buffers it filled.
 */
#include "dsp/filters/Diffuser.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessaron
{
namespace
{

TEST (Diffuser, SeedGivesTheSameFactorsEveryTime)
{
    Diffuser::Random random (27893172);
    EXPECT_NEAR (random.next(), 0.707559f, 1.0e-6f);
    EXPECT_NEAR (random.next(), 0.083246f, 1.0e-6f);

    // The expected factors equal 0.7 + 0.3 * draw, depth before rate: 0.707559 gives the left
    // chain's 0.912268, then 0.083246 gives 0.724974.
    StereoDiffuser d (2, 50.0f, 27893172);
    EXPECT_NEAR (d.left.depth_factors[0], 0.912268f, 1.0e-6f);
    EXPECT_NEAR (d.left.rate_factors[0], 0.724974f, 1.0e-6f);
    EXPECT_NEAR (d.left.depth_factors[1], 0.769764f, 1.0e-6f);
    EXPECT_NEAR (d.left.rate_factors[1], 0.788832f, 1.0e-6f);
    EXPECT_NEAR (d.right.depth_factors[0], 0.953631f, 1.0e-6f);
    EXPECT_NEAR (d.right.rate_factors[0], 0.768235f, 1.0e-6f);
    EXPECT_NEAR (d.right.depth_factors[1], 0.979916f, 1.0e-6f);
    EXPECT_NEAR (d.right.rate_factors[1], 0.992658f, 1.0e-6f);
}

TEST (Diffuser, AtDepthZeroWithNoCoefficientEachStageDelaysByHalfItsLinePlusOneAt48kHz)
{
    // At other rates the delay is the same time (ModulatedAllpassRing), not half the line.
    Diffuser d (1, 50.0f, 1);
    // No set_params call comes first, so the impulse check rests on the constructed defaults.
    d.prepare (48000.0);
    d.reset();
    EXPECT_EQ (d.get_stage (0).get_ring_size(), 4096);

    std::vector<float> x (4096, 0.0f);
    x[0] = 1.0f;
    for (int pos = 0; pos < 4096; pos += 32)
        d.process (x.data() + pos, 32);
    // Half of the 4096 ring is 2048, plus one puts the impulse at 2049.
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_FLOAT_EQ (x[i], i == 2049 ? 1.0f : 0.0f) << i;
}

TEST (Diffuser, ResetRestartsIdentically)
{
    StereoDiffuser d (2, 50.0f, 27855552);
    d.set_params (0.25f, 0.1f, -0.25f);
    d.prepare (48000.0);

    auto render = [&d] {
        d.reset();
        std::vector<float> l (9600), r (9600);
        // Both channels get the same input, so any difference between them comes from the chains.
        for (size_t i = 0; i < l.size(); ++i)
            l[i] = r[i] = (float) ((i * 7919) % 97) / 97.0f - 0.5f;
        for (int pos = 0; pos < 9600; pos += 32)
        {
            auto io = StereoBuffer::view (l.data() + pos, r.data() + pos, 32);
            d.process (io, 32);
        }
        return std::make_pair (l, r);
    };
    const auto first = render();
    const auto second = render();
    EXPECT_EQ (first, second);
    EXPECT_NE (first.first, first.second) << "the two chains are seeded apart";
    // Rendering has moved the phases on, so they are reset before being read.
    d.reset();
    for (int k = 0; k < 2; ++k)
        EXPECT_DOUBLE_EQ (d.left.get_stage (k).get_phase(), (double) d.left.rate_factors[(size_t) k])
            << "each stage starts at its own phase";
}

} // namespace
} // namespace tessaron
