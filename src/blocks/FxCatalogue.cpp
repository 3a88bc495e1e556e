#include "blocks/FxCatalogue.h"

#include "blocks/FxReverbBlocks.h"

namespace tessaron
{

std::vector<BlockTypeEntry> fx_catalogue_entries (const juce::String& category)
{
    // The effect types join here, category by category, as their blocks are written.
    if (category == "REVERB")
        return { FxShimmerBlock::catalogue_entry(), FxCloudsBlock::catalogue_entry(), FxReverbBlock::catalogue_entry() };

    return {};
}

} // namespace tessaron
