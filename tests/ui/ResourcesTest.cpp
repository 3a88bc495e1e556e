/*
 * Pins down the name hash of embedded resources and the empty result of a failed lookup.
 */
#include "ui/framework/Resources.h"

#include <gtest/gtest.h>

namespace tessaron
{
namespace
{

TEST (EmbeddedResources, NameHashIsThirtyOneTimesOverSignedBytes)
{
    struct Case
    {
        const char* name;
        uint32_t hash;
    };

    // "\xC3" is -61 as a signed byte, so "a\xC3" gives 3007 - 61 = 2946.
    const Case cases[] = {
        { "", 0u },
        { "ab", 97u * 31u + 98u },
        // A byte above 127 counts as a negative value.
        { "\xC3", 0xFFFFFFC3u },
        { "a\xC3", 97u * 31u - 61u },
    };

    for (const auto& c : cases)
        EXPECT_EQ (resource_name_hash (c.name), c.hash) << c.name;
}

TEST (EmbeddedResources, NullEmptyAndUnknownNamesGiveNothing)
{
    for (const char* name : { static_cast<const char*> (nullptr), "", "no_such_resource_png" })
    {
        // Starts non-zero, so the zero expected below must have been written by the call.
        int size = 123;
        EXPECT_EQ (get_named_resource (name, size), nullptr);
        EXPECT_EQ (size, 0);
    }
}

} // namespace
} // namespace tessaron
