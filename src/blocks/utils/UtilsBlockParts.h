#pragma once

#include "blocks/framework/BlockChainDef.h"
#include "blocks/framework/VoiceBlock.h"

namespace tessaron
{

/** The catalogue row of a UTILS block type whose table is Block::param_table. */
template <typename Block>
BlockTypeEntry utils_entry (const char* display_name, const char* short_name, const char* type_id, const char* description,
                            juce::StringArray switch_list = {})
{
    BlockTypeEntry e;
    e.display_name = display_name;
    e.short_name = short_name;
    e.type_id = type_id;
    e.description = description;
    e.param_defs = &Block::param_table;
    e.switch_list = std::move (switch_list);
    e.make = BlockTypeEntry::maker_of<Block>();
    return e;
}

/** The "Wet" row of a UTILS block's table: 0 .. 1, fully wet by default. */
inline ParamSpec wet_row (const juce::String& effect_name)
{
    return ParamSpec ("Wet", "WET", "Wet").with_default (1.0f).with_description ("The dry/wet of the " + effect_name + " effect.");
}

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
