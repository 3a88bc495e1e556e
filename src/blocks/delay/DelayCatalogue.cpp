/*
 * Builds the delay category's list by asking each of the four block classes for its own entry.
 */
#include "blocks/delay/DelayCatalogue.h"

#include "blocks/delay/DelayBlocks.h"

namespace tessaron
{

std::vector<BlockTypeEntry> delay_catalogue_entries()
{
    return { FxGrainsBlock::catalogue_entry(), FxDelayBlock::catalogue_entry(), DualDelayBlock::catalogue_entry(),
             FxLoophole::catalogue_entry() };
}

} // namespace tessaron
