#pragma once

namespace tessaron
{

/** A dynamics stage's soft knee: 0 below the knee, slope times the overshoot above it, and a
    quadratic blend across the knee's width w (in dB) around the threshold (d: level over it). */
inline float knee_curve (float d, float w, float slope) noexcept
{
    if (d < -0.5f * w)
        return 0.0f;
    if (d <= 0.5f * w && w > 0.0f)
    {
        const float k = d + 0.5f * w;
        return slope * k * k / (2.0f * w);
    }
    return slope * d;
}

} // namespace tessaron
