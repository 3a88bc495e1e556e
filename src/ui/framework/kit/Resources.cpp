/*
 * Finds a resource's bytes by walking the embedded table from its start and returns a pointer
 * straight into the matching entry, so nothing is copied or allocated for the caller to free.
 */
#include "ui/framework/kit/Resources.h"

#include "ui/framework/EmbeddedResourceTable.h"

#include <cstring>

namespace tessaron
{

uint32_t resource_name_hash (const char* name)
{
    // For "ab" the loop gives 31 * 97 + 98 = 3105; a byte of 0xC3 counts as -61, wrapped modulo
    // 2^32.
    uint32_t h = 0;

    for (auto* p = name; *p != 0; ++p)
        h = 31u * h + static_cast<uint32_t> (static_cast<int32_t> (static_cast<signed char> (*p)));

    return h;
}

const char* get_named_resource (const char* name_utf8, int& size)
{
    size = 0;

    if (name_utf8 == nullptr || *name_utf8 == 0)
        return nullptr;

    const auto hash = resource_name_hash (name_utf8);

    // The hash selects; the name decides, so that a colliding name never gets another's bytes.
    for (int i = 0; i < embedded::table_size; ++i)
    {
        const auto& entry = embedded::table[i];

        if (resource_name_hash (entry.name) == hash && std::strcmp (entry.name, name_utf8) == 0)
        {
            size = entry.size;
            return reinterpret_cast<const char*> (entry.data);
        }
    }

    return nullptr;
}

} // namespace tessaron
