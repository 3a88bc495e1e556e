/*
 * Steps the kernel under test and a plain scalar model through the same samples and demands
 * identical bits from both. Each advances its own copy of the lane state on every call, so a wrong
 * step or position would also carry into later samples.
 */
#include "fx/delay/GrainKernel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace tessaron::test
{
namespace
{

// The grains one after the other, as the shifter summed them before they ran side by side.
float grains_one_by_one (GrainLanes& g, const std::vector<float>& window, int length, const std::vector<float>& line, int mask,
                         unsigned& ended)
{
    float sum = 0.0f;
    ended = 0;
    for (int j = 0; j < GrainLanes::count; ++j)
    {
        const int step = g.step[j];
        // A step outside the window weighs the grain by zero, yet the grain still advances: one
        // starting at -3 is silent for three samples, then reads window[0].
        const float w = step >= 0 && step < length ? window[(size_t) step] : 0.0f;
        const float p = g.position[j];
        const int i = (int) p;
        const float f = p - (float) i;
        // The mask stands in for a modulo, so the line's length must be a power of two. With mask
        // 63, position 63.75 blends line[63] with line[0], as 64 & 63 is 0.
        const float a = line[(size_t) (i & mask)];
        const float b = line[(size_t) ((i + 1) & mask)];
        sum += (a + (b - a) * f) * w;
        g.step[j] = step + 1;
        g.position[j] = p + g.increment[j];
        // Tested after the step has moved on: a grain at step 36 of 37 still sounds in this sample
        // and sets its bit in the same call.
        if (g.step[j] >= length)
            ended |= 1u << j;
    }
    return sum;
}

TEST (GrainKernel, GivesTheSamplesOfTheGrainsOneByOne)
{
    constexpr int length = 37, mask = 63;
    std::mt19937 random (4);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    std::vector<float> window ((size_t) length), line ((size_t) mask + 1);
    for (auto& w : window)
        w = value (random);
    for (auto& x : line)
        x = value (random);

    // Steps before, inside and past the window, positions that wrap the line, ratios up and down.
    GrainLanes lanes {}, model {};
    const int steps[GrainLanes::count] = { -3, -1, 0, 5, 20, 34, 36, 40 };
    const float positions[GrainLanes::count] = { 0.0f, 0.25f, 62.5f, 63.75f, 17.125f, 100.5f, 31.0f, 126.9f };
    const float increments[GrainLanes::count] = { 1.0f, 0.5f, 2.0f, 1.4983f, 0.7491f, 1.0f, 1.1892f, 0.8409f };
    for (int j = 0; j < GrainLanes::count; ++j)
    {
        lanes.step[j] = model.step[j] = steps[j];
        lanes.position[j] = model.position[j] = positions[j];
        lanes.increment[j] = model.increment[j] = increments[j];
    }

    // Enough samples for every lane to end: the one starting at -3 reaches step 37 after 40.
    for (int k = 0; k < 50; ++k)
    {
        unsigned ended = 0, model_ended = 0;
        const float got = grain_sample (lanes, window.data(), length, line.data(), mask, ended);
        const float want = grains_one_by_one (model, window, length, line, mask, model_ended);
        ASSERT_EQ (std::memcmp (&got, &want, sizeof got), 0) << "sample " << k << ": " << got << " vs " << want;
        ASSERT_EQ (ended, model_ended) << "sample " << k;
        ASSERT_EQ (std::memcmp (lanes.position, model.position, sizeof lanes.position), 0) << "sample " << k;
        ASSERT_EQ (std::memcmp (lanes.step, model.step, sizeof lanes.step), 0) << "sample " << k;
    }
}

} // namespace
} // namespace tessaron::test
