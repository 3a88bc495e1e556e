#pragma once

#include "dsp/Waveshapers.h"

#include <algorithm>

namespace tessaron
{

/** The five saturation curves of the drive stage and the saturator block, by type:
    0 SUBTLE and 1 WARM tanh, 2 SOFT a sine segment, 3 STRONG a parabola, 4 DIGITAL a cubic.
    Each reaches +-1 and stays there; shaped as clip (g x) / clip (g), an input of 1 gives 1. */
namespace saturation
{
    enum Type { subtle = 0, warm, soft, strong, digital };

    /** sin (3 pi u / 4) on |u| < 2/3, where the argument stays within +-pi/2: an odd polynomial
        (Taylor to u^13, error below 1e-7) instead of a library call per oversampled sample. */
    inline float sine_segment (float u) noexcept
    {
        const float x = u * 2.35619449f;
        const float x2 = x * x;
        return x * (1.0f + x2 * (-1.66666667e-1f + x2 * (8.33333333e-3f + x2 * (-1.98412698e-4f
                    + x2 * (2.75573192e-6f + x2 * (-2.50521084e-8f + x2 * 1.60590438e-10f))))));
    }

    inline float curve (int type, float u) noexcept
    {
        switch (type)
        {
            case subtle:
            case warm:
                return fast_tanh (u);
            case soft:
                return u >= 2.0f / 3.0f ? 1.0f : (u <= -2.0f / 3.0f ? -1.0f : sine_segment (u));
            case strong:
                return soft_clip_parabolic (u);
            default:
                return u >= 2.0f / 3.0f ? 1.0f : (u <= -2.0f / 3.0f ? -1.0f : 2.25f * u - 1.6875f * u * u * u);
        }
    }

    /** The gain k in front of the drive; STRONG drives a little less while its drive glides. */
    inline float gain (int type, bool ramping) noexcept
    {
        switch (type)
        {
            case subtle: return 0.1f;
            case warm: return 0.5f;
            case soft: return 0.7f;
            case strong: return ramping ? 1.1f : 1.2f;
            default: return 3.0f;
        }
    }

    inline int clamp_type (int type) noexcept { return std::clamp (type, 0, 4); }
} // namespace saturation

} // namespace tessaron
