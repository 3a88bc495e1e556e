#pragma once

#include <cmath>

namespace tessaron
{

// Sine soft clipper: sin(3 pi x / 4) inside +-2/3, +-1 outside.
inline float soft_clip_sine (float x) noexcept
{
    constexpr float kPi = 3.14159265358979f;
    if (x >= 2.0f / 3.0f)
        return 1.0f;
    if (x <= -2.0f / 3.0f)
        return -1.0f;
    return std::sin (x * 0.75f * kPi);
}

inline void soft_clip_sine (float* channel, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        channel[i] = soft_clip_sine (channel[i]);
}

} // namespace tessaron

namespace tessaron
{

// Cubic soft clipper: linear within +-1, a parabola up to 5/3 at 2, flat beyond.
inline float soft_clip_cubic (float x) noexcept
{
    const float a = x < 0.0f ? -x : x;
    float y;
    if (a <= 1.0f)
        y = a;
    else if (a < 2.0f)
        y = (1.0f - a / 3.0f) * a * a + 1.0f / 3.0f;
    else
        y = 5.0f / 3.0f;
    return x < 0.0f ? -y : y;
}

} // namespace tessaron
