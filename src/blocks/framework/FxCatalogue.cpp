#include "blocks/framework/FxCatalogue.h"

#include "blocks/delay/DelayBlocks.h"
#include "blocks/modfx/DiffusorBlock.h"
#include "blocks/modfx/FxChorusBlock.h"
#include "blocks/modfx/FxPhaserBlock.h"
#include "blocks/reverb/FxReverbBlocks.h"
#include "blocks/modfx/Juno60ChorusBlock.h"
#include "blocks/distort/DistortCatalogue.h"
#include "blocks/utils/UtilsCatalogue.h"

namespace tessaron
{

std::vector<BlockTypeEntry> fx_catalogue_entries (const juce::String& category)
{
    // The effect types join here, category by category, as their blocks are written.
    if (category == "REVERB")
        return { FxShimmerBlock::catalogue_entry(), FxCloudsBlock::catalogue_entry(), FxReverbBlock::catalogue_entry() };
    if (category == "DELAY")
        return delay_catalogue_entries();
    if (category == "MOD FX")
        return { Juno60ChorusBlock::catalogue_entry(), DiffusorBlock::catalogue_entry(),
                 FxPhaserBlock::catalogue_entry(), FxChorusBlock::catalogue_entry() };
    if (category == "DISTORT")
        return distort_catalogue_entries();
    if (category == "UTILS")
        return utils_catalogue_entries();

    return {};
}

} // namespace tessaron
