#pragma once

#include "blocks/framework/BlockChainDef.h"

namespace tessaron
{

// The rows and catalogue entries the reverb blocks share; private to the blocks' own sources, as an
// anonymous namespace is to one source.
namespace
{
inline ParamSpec unit_param (const char* id, const char* short_name, const char* name, float default01, const char* description)
{
    return ParamSpec (id, short_name, name)
        .with_range (0.0f, 1.0f, 0.0f)
        .with_centre (0.5f)
        .with_default (default01)
        .with_decimals (2)
        .with_description (description);
}

inline BlockTypeEntry reverb_entry (const char* display_name, const char* short_name, const char* type_id,
                                    const char* description)
{
    BlockTypeEntry e;
    e.display_name = display_name;
    e.short_name = short_name;
    e.type_id = type_id;
    e.on_switch_id = "IsOn";
    e.description = description;
    return e;
}
} // namespace

} // namespace tessaron
