#pragma once

#include <cmath>

namespace tessaron
{

// Rounding without a library call: the x86-64 baseline has no single instruction for floor or
// round in single precision, so std::floor and std::round cost a call each. These give the same
// results as the library for every float, signed zeros included (the tests sweep them); beyond
// 2^23 every float is already whole, and NaN and infinities take the library path.

inline float floor_fast (float x) noexcept
{
    if (! (std::abs (x) < 8388608.0f))
        return std::floor (x);
    const float t = (float) (int) x;
    return t > x ? t - 1.0f : std::copysign (t, x);
}

// Halves away from zero, as std::round.
inline float round_fast (float x) noexcept
{
    if (! (std::abs (x) < 8388608.0f))
        return std::round (x);
    float t = (float) (int) x;
    const float d = x - t; // exact: x and t share their leading bits
    if (d >= 0.5f)
        t += 1.0f;
    else if (d <= -0.5f)
        t -= 1.0f;
    return std::copysign (t, x);
}

} // namespace tessaron
