#pragma once

#include "blocks/VoiceBlock.h"

namespace tessaron
{

/** Per sample: g = the block's next value of smoother `wet`; both channels become
    (1 - g) x dry + g x processed, with the dry copy the chain took before process. */
inline void mix_with_dry (VoiceBlock& block, StereoBuffer& buffer, int n, int wet) noexcept
{
    const auto& d = *block.dry;
    for (int i = 0; i < n; ++i)
    {
        const float g = block.next_smoothed (wet);
        buffer.l[i] = (1.0f - g) * d.l[i] + g * buffer.l[i];
        buffer.r[i] = (1.0f - g) * d.r[i] + g * buffer.r[i];
    }
}

/** A block's parameters are all there (the registry may lack one in a partial set-up). */
inline bool has_params (const VoiceBlock& block, int count) noexcept
{
    if ((int) block.params.size() < count)
        return false;
    for (int i = 0; i < count; ++i)
        if (block.params[(size_t) i] == nullptr)
            return false;
    return true;
}

} // namespace tessaron
