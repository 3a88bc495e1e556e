/*
 * Gathers the catalogue entries of the six utility and dynamics blocks into one list, built anew
 * from each block's catalogue_entry on every call.
 */
#include "blocks/utils/UtilsCatalogue.h"

#include "blocks/utils/DynamicsBlocks.h"
#include "blocks/utils/UtilityBlocks.h"

namespace tessaron
{

std::vector<BlockTypeEntry> utils_catalogue_entries()
{
    return { GainBlock::catalogue_entry(),       EQBlock::catalogue_entry(),      MagicEqBlock::catalogue_entry(),
             CompressorBlock::catalogue_entry(), LimiterBlock::catalogue_entry(), OTT2Block::catalogue_entry() };
}

} // namespace tessaron
