/*
 * Finds a strip by exact name; the first match in list order wins, and none gives null.
 */
#include "blocks/framework/BlockContext.h"

#include "blocks/framework/BlockStripState.h"

namespace tessaron
{

BlockStripState* BlockContext::find_block_strip (const juce::String& name) const
{
    for (auto* strip : block_strips)
        if (strip->name == name)
            return strip;

    return nullptr;
}

} // namespace tessaron
