#pragma once

#include "blocks/framework/BlockChainDef.h"

#include <vector>

namespace tessaron
{

/** The "MOD FX" category of the effect catalogue, in registration order. */
std::vector<BlockTypeEntry> modfx_catalogue_entries();

} // namespace tessaron
