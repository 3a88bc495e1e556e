/*
 * Gathers the four modulation effects' own entries into one list, in the order J-60, diffuser,
 * phaser, chorus, and returns it by value.
 */
#include "blocks/modfx/ModFxCatalogue.h"

#include "blocks/modfx/DiffusorBlock.h"
#include "blocks/modfx/FxChorusBlock.h"
#include "blocks/modfx/FxPhaserBlock.h"
#include "blocks/modfx/Juno60ChorusBlock.h"

namespace tessaron
{

std::vector<BlockTypeEntry> modfx_catalogue_entries()
{
    return { Juno60ChorusBlock::catalogue_entry(), DiffusorBlock::catalogue_entry(), FxPhaserBlock::catalogue_entry(),
             FxChorusBlock::catalogue_entry() };
}

} // namespace tessaron
