#pragma once

#include "blocks/framework/BlockChainDef.h"

#include <vector>

namespace tessaron
{

/** The "DELAY" category of the effect catalogue, in registration order. */
std::vector<BlockTypeEntry> delay_catalogue_entries();

} // namespace tessaron
