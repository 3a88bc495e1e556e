#pragma once

#include "blocks/framework/BlockChainDef.h"
#include "blocks/framework/VoiceBlock.h"
#include "fx/FxHolder.h"

#include <initializer_list>
#include <memory>
#include <utility>

// What the chorus and the phaser share: their catalogue entry and an engine in a holder with its
// fields bound by name. Private to the family's blocks.

namespace tessaron::modfx_parts
{

/** The entry of a block whose display and short names are the same. */
template <typename Block>
BlockTypeEntry entry_of (const char* name, const char* type_id, const char* description)
{
    BlockTypeEntry e;
    e.display_name = name;
    e.short_name = name;
    e.type_id = type_id;
    e.description = description;
    e.param_defs = &Block::param_table;
    e.make = BlockTypeEntry::maker_of<Block>();
    return e;
}

/** The engine in a holder: the block's "Wet" and on switch, then each field bound to the
    parameter of its name, a tail of two seconds and the output flushed below 1e-7. */
inline std::shared_ptr<FxHolder> holder_for (const VoiceBlock& block, std::shared_ptr<IFx> engine,
                                             std::initializer_list<std::pair<float*, const char*>> fields)
{
    auto holder = std::make_shared<FxHolder> (std::move (engine));
    auto& c = *holder->connections;
    c.bind_param (&holder->params->wet, block.param_named ("Wet"));
    c.bind_param (&holder->params->on, block.on_param);
    for (const auto& [field, generic_id] : fields)
        c.bind_param (field, block.param_named (generic_id));

    holder->set_silence_tail (2.0);
    holder->set_output_flush (1.0e-7f);
    return holder;
}

} // namespace tessaron::modfx_parts
