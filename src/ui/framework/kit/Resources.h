#pragma once

#include <cstdint>

namespace tessaron
{

/** The hash that selects a resource: h = 31 h + c over the name's bytes taken as signed 8-bit
    values, modulo 2^32. */
uint32_t resource_name_hash (const char* name);

/** The interface's typefaces. Their names stay the same whatever font or file format they hold. */
inline constexpr const char* UI_FONT_REGULAR = "UiFontRegular";
inline constexpr const char* UI_FONT_BOLD = "UiFontBold";

/** The bytes of the resource of that name (a file's name with its "." turned into "_"), or null
    with size 0 for a null or empty name or a name that no entry has. The bytes stay in place for
    the life of the process. */
const char* get_named_resource (const char* name_utf8, int& size);

} // namespace tessaron
