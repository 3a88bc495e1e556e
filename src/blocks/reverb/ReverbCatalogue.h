#pragma once

#include "blocks/framework/BlockChainDef.h"

#include <vector>

namespace tessaron
{

/** The "REVERB" category of the effect catalogue, in registration order. */
std::vector<BlockTypeEntry> reverb_catalogue_entries();

} // namespace tessaron
