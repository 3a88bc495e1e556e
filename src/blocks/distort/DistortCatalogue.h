#pragma once

#include "blocks/framework/BlockChainDef.h"

#include <vector>

namespace tessaron
{

/** The "DISTORT" category of the effect catalogue, in registration order. */
std::vector<BlockTypeEntry> distort_catalogue_entries();

} // namespace tessaron
