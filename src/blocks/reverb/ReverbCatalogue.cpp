/*
 * Builds a new list of the shimmer, clouds and reverb entries, in that order, on each call.
 */
#include "blocks/reverb/ReverbCatalogue.h"

#include "blocks/reverb/FxReverbBlocks.h"

namespace tessaron
{

std::vector<BlockTypeEntry> reverb_catalogue_entries()
{
    return { FxShimmerBlock::catalogue_entry(), FxCloudsBlock::catalogue_entry(), FxReverbBlock::catalogue_entry() };
}

} // namespace tessaron
