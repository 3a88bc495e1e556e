#pragma once

namespace tessaron
{

// Rational approximation of tanh, exactly +-1 beyond +-3.647.
inline float fast_tanh (float x) noexcept
{
    if (x > 3.647f)
        return 1.0f;
    if (x < -3.647f)
        return -1.0f;
    const float x2 = x * x;
    return x * (945.0f + x2 * (105.0f + x2)) / (945.0f + x2 * (420.0f + 15.0f * x2));
}

// fast_tanh written without early returns, bit for bit the same value (a NaN passes as NaN), so
// that a loop over a block of it runs in vector lanes: the rational form is computed for every x
// and the ends are chosen after.
inline float fast_tanh_lanes (float x) noexcept
{
    const float x2 = x * x;
    const float r = x * (945.0f + x2 * (105.0f + x2)) / (945.0f + x2 * (420.0f + 15.0f * x2));
    const float upper = x > 3.647f ? 1.0f : r;
    return x < -3.647f ? -1.0f : upper;
}

inline float soft_clip_parabolic (float x) noexcept
{
    if (x >= 2.0f / 3.0f)
        return 1.0f;
    if (x <= -2.0f / 3.0f)
        return -1.0f;
    const float s = x > 0.0f ? 1.0f : -1.0f;
    const float t = 1.5f * x - s;
    return s * (1.0f - t * t);
}

} // namespace tessaron
