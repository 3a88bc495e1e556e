#pragma once

#include "blocks/framework/BlockChainDef.h"

#include <vector>

namespace tessaron
{

/** The categories of the effect chain, in the order they are registered. */
inline constexpr const char* fx_categories[] = { "REVERB", "DELAY", "MOD FX", "DISTORT", "UTILS" };

/** The effect block types of one category, in registration order. */
std::vector<BlockTypeEntry> fx_catalogue_entries (const juce::String& category);

} // namespace tessaron
