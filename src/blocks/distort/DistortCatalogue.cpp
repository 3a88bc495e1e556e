/*
 * Gathers the static catalogue entries of the distortion blocks into a new vector on each call;
 * the order written here is the order a caller receives.
 */
#include "blocks/distort/DistortCatalogue.h"

#include "blocks/distort/AsymDriveBlock.h"
#include "blocks/distort/MalSyncBlock.h"
#include "blocks/distort/NoisifyBlock.h"
#include "blocks/distort/OrbModBlock.h"
#include "blocks/distort/SaturationBlockOS.h"

namespace tessaron
{

std::vector<BlockTypeEntry> distort_catalogue_entries()
{
    return { AsymDriveBlock::catalogue_entry(), SaturationBlockOS::catalogue_entry(), MalSyncBlock::catalogue_entry(),
             NoisifyBlock::catalogue_entry(), OrbModBlock::catalogue_entry() };
}

} // namespace tessaron
