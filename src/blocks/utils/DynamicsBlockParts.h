#pragma once

#include "blocks/framework/VoiceBlock.h"
#include "dsp/core/RingBuffer.h"

#include <memory>

namespace tessaron
{

// The rows and the delayed dry mix the dynamics blocks share; private to the blocks' own sources, as an
// anonymous namespace is to one source.
namespace
{
inline ParamSpec threshold_row (float min)
{
    return ParamSpec ("Threshold", "THRESHOLD", "Threshold")
        .with_range (min, 0.0f, 0.0f)
        .with_default (0.9f)
        .with_unit ("dB")
        .with_description ("Threshold above which to compress.");
}

inline ParamSpec knee_row()
{
    return ParamSpec ("Knee", "KNEE", "Knee")
        .with_range (0.0f, 20.0f, 0.0f)
        .with_unit ("dB")
        .with_description ("Curve of threshold transition.");
}

inline ParamSpec release_row (float min, float centre)
{
    return ParamSpec ("Release", "RELEASE", "Release")
        .with_range (min, 500.0f, 0.0f)
        .with_centre (centre)
        .with_default (0.1f)
        .with_unit ("ms")
        .with_description ("Time in ms for compressor to stop acting.");
}


/** A dry delay of d samples with room for at least d + 1. */
inline std::shared_ptr<RingBuffer> make_dry_delay (int d)
{
    return std::make_shared<RingBuffer> (d + 1, d);
}

/** Per sample: the dry copy goes through the delays, and each channel becomes
        (1 - w) x delayed dry + w x processed. */
inline void mix_with_delayed_dry (VoiceBlock& block, RingBuffer& left, RingBuffer& right, StereoBuffer& buffer, int n,
                                  int wet) noexcept
{
    const auto& d = *block.dry;
    for (int i = 0; i < n; ++i)
    {
        const float w = block.next_smoothed (wet);
        left.push (d.l[i]);
        right.push (d.r[i]);
        buffer.l[i] = (1.0f - w) * left.pop() + w * buffer.l[i];
        buffer.r[i] = (1.0f - w) * right.pop() + w * buffer.r[i];
    }
}
} // namespace

} // namespace tessaron
