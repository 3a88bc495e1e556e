#include "blocks/FxCatalogue.h"

#include "blocks/distort/DistortCatalogue.h"

namespace tessaron
{

std::vector<BlockTypeEntry> fx_catalogue_entries (const juce::String& category)
{
    // The effect types join here, category by category, as their blocks are written.
    if (category == "DISTORT")
        return distort_catalogue_entries();

    return {};
}

} // namespace tessaron
