#pragma once

#include "blocks/delay/DualDelayBlock.h"
#include "blocks/delay/FxDelayBlock.h"
#include "blocks/delay/FxGrainsBlock.h"
#include "blocks/delay/FxLoophole.h"

#include <vector>

namespace tessaron
{

/** The four blocks of the "DELAY" category, in catalogue order. */
std::vector<BlockTypeEntry> delay_catalogue_entries();

} // namespace tessaron
