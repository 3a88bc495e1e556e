#pragma once

#include "dsp/shaping/SoftClip.h"
#include "dsp/shaping/Waveshapers.h"

#include <algorithm>

namespace tessaron
{

/** The five saturation curves of the drive stage and the saturator block, by type:
    0 SUBTLE and 1 WARM tanh, 2 SOFT a sine segment, 3 STRONG a parabola, 4 DIGITAL a cubic.
    Each reaches +-1 and stays there; shaped as clip (g x) / clip (g), an input of 1 gives 1. */
namespace saturation
{
enum Type { subtle = 0, warm, soft, strong, digital };

/** sin (3 pi u / 4) on |u| < 2/3 (see sine_segment_3pi4). */
inline float sine_segment (float u) noexcept
{
    return sine_segment_3pi4 (u);
}

inline float curve (int type, float u) noexcept
{
    switch (type)
    {
        case subtle:
        case warm: return fast_tanh (u);
        case soft: return u >= 2.0f / 3.0f ? 1.0f : (u <= -2.0f / 3.0f ? -1.0f : sine_segment (u));
        case strong: return soft_clip_parabolic (u);
        default: return u >= 2.0f / 3.0f ? 1.0f : (u <= -2.0f / 3.0f ? -1.0f : 2.25f * u - 1.6875f * u * u * u);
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

inline int clamp_type (int type) noexcept
{
    return std::clamp (type, 0, 4);
}
} // namespace saturation

} // namespace tessaron
