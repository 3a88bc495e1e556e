#pragma once

#include <cmath>

namespace tessaron
{

/** sin (3 pi u / 4) on |u| <= 2/3, where the argument stays within +-pi/2: an odd polynomial
    (Taylor to u^13; below 2e-7 from the sine with the float rounding) instead of a library
    call per sample. */
inline float sine_segment_3pi4 (float u) noexcept
{
    const float x = u * 2.35619449f;
    const float x2 = x * x;
    return x
         * (1.0f
            + x2
                  * (-1.66666667e-1f
                     + x2
                           * (8.33333333e-3f
                              + x2 * (-1.98412698e-4f + x2 * (2.75573192e-6f + x2 * (-2.50521084e-8f + x2 * 1.60590438e-10f))))));
}

// Sine soft clipper: sin(3 pi x / 4) inside +-2/3, +-1 outside (not a number stays one).
inline float soft_clip_sine (float x) noexcept
{
    if (x >= 2.0f / 3.0f)
        return 1.0f;
    if (x <= -2.0f / 3.0f)
        return -1.0f;
    return sine_segment_3pi4 (x);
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
