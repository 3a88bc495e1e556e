#include "blocks/FxCatalogue.h"

#include "blocks/DelayBlocks.h"

namespace tessaron
{

std::vector<BlockTypeEntry> fx_catalogue_entries (const juce::String& category)
{
    // The effect types join here, category by category, as their blocks are written.
    if (category == "DELAY")
        return delay_catalogue_entries();

    return {};
}

} // namespace tessaron
