#pragma once

#include "blocks/framework/BlockChainDef.h"

#include <vector>

namespace tessaron
{

/** The "UTILS" category of the effect catalogue, in registration order. */
std::vector<BlockTypeEntry> utils_catalogue_entries();

} // namespace tessaron
