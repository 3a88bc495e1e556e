#pragma once

#include <cstdint>

namespace tessaron
{

/** The pitch shifter's eight grains side by side, one array per field, so that one vector step
    reads and moves them all. */
struct GrainLanes
{
    static constexpr int count = 8;
    alignas (32) std::int32_t step[count];
    alignas (32) float position[count];
    alignas (32) float increment[count];
};

/** One sample of the eight grains, in the widest vector unit the machine offers: each reads the
    line at its position (linear interpolation between the places i & mask and (i + 1) & mask),
    weighted by window[step] (0 outside 0..length - 1); the reads are summed in grain order, as
    one grain after the other would sum them, and every grain steps on. Bit j of the return's
    `ended` is set when grain j reached the end of its window. */
float grain_sample (GrainLanes& grains, const float* window, int length, const float* line, int mask, unsigned& ended) noexcept;

} // namespace tessaron
