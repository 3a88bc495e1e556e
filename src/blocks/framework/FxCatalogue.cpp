#include "blocks/framework/FxCatalogue.h"

#include "blocks/delay/DelayCatalogue.h"
#include "blocks/distort/DistortCatalogue.h"
#include "blocks/modfx/ModFxCatalogue.h"
#include "blocks/reverb/ReverbCatalogue.h"
#include "blocks/utils/UtilsCatalogue.h"

namespace tessaron
{

std::vector<BlockTypeEntry> fx_catalogue_entries (const juce::String& category)
{
    // Each family keeps its category's entries in its own catalogue file, beside its blocks.
    if (category == "REVERB")
        return reverb_catalogue_entries();
    if (category == "DELAY")
        return delay_catalogue_entries();
    if (category == "MOD FX")
        return modfx_catalogue_entries();
    if (category == "DISTORT")
        return distort_catalogue_entries();
    if (category == "UTILS")
        return utils_catalogue_entries();

    return {};
}

} // namespace tessaron
