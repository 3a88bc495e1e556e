#include "blocks/FxCatalogue.h"

namespace tessaron
{

std::vector<BlockTypeEntry> fx_catalogue_entries (const juce::String& /*category*/)
{
    // The effect types join here, category by category, as their blocks are written.
    return {};
}

} // namespace tessaron
