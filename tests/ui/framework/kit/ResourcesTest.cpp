/*
 * Checks lookup of embedded resources by name: the hash, the exact match behind it, the log line a
 * miss leaves and the interface fonts. get_named_resource returns a pointer to the bytes and
 * writes their count through its second argument; a miss gives nullptr and 0. The image and svg
 * loaders are exercised on unknown names, where the result is empty and the error line carries the
 * requested name.
 */
#include "ui/framework/kit/ResourceImage.h"
#include "support/BuildPaths.h"
#include "ui/framework/kit/Resources.h"

#include "support/StateTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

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

    // "ab" gives 97 * 31 + 98 = 3105. The byte 0xC3 is 195 unsigned but -61 signed, which wraps to
    // 0xFFFFFFC3 in 32 bits, so a platform whose plain char is unsigned must still give these
    // values.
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
        // Starts nonzero so that the 0 below proves the call wrote it even on a miss.
        int size = 123;
        EXPECT_EQ (get_named_resource (name, size), nullptr);
        EXPECT_EQ (size, 0);
    }
}

/** A name with the same hash as `name`: one byte one higher and the next one 31 lower. */
std::string colliding_name (std::string name)
{
    // The hash weighs a byte 31 times its right neighbour, so +1 here and -31 there cancel out.
    // "fav_on_svg" changes at once: 'f' becomes 'g' and 'a' (97) becomes 'B' (66). The bounds keep
    // both results between 'A' and 'z'; if no pair fits, the result is empty.
    for (size_t i = 0; i + 1 < name.size(); ++i)
        if (name[i + 1] - 31 >= 'A' && name[i] + 1 <= 'z')
        {
            name[i] = (char) (name[i] + 1);
            name[i + 1] = (char) (name[i + 1] - 31);
            return name;
        }

    return {};
}

TEST (EmbeddedResources, OnlyTheExactNameGivesAResourcesBytes)
{
    juce::MemoryBlock file;
    ASSERT_TRUE (tessaron::test::ui_resource_dir().getChildFile ("fav_on.svg").loadFileAsData (file));

    const auto collision = colliding_name ("fav_on_svg");
    ASSERT_FALSE (collision.empty());
    ASSERT_EQ (resource_name_hash (collision.c_str()), resource_name_hash ("fav_on_svg"));

    struct Case
    {
        std::string name;
        bool found;
    };

    const Case cases[] = {
        { "fav_on_svg", true },   { "fav_on.svg", false }, // the file's own name
        { "FAV_ON_SVG", false },                           // names are case-sensitive
        { "fav_on_sv", false },   { "fav_on_svg_", false }, { "", false },
        { "no_such_png", false }, { collision, false }, // the same hash, another name
    };

    for (const auto& c : cases)
    {
        int size = -1;
        const auto* data = get_named_resource (c.name.c_str(), size);

        if (c.found)
        {
            // Fatal checks, because memcmp below would read through a null pointer or past the
            // shorter block.
            ASSERT_NE (data, nullptr) << c.name;
            ASSERT_EQ ((size_t) size, file.getSize()) << c.name;
            EXPECT_EQ (std::memcmp (data, file.getData(), file.getSize()), 0) << c.name;
            EXPECT_EQ (data[size], 0) << "text resources can be read as C strings";
        }
        else
        {
            EXPECT_EQ (data, nullptr) << c.name;
            EXPECT_EQ (size, 0) << c.name;
        }
    }
}

TEST (EmbeddedResources, EveryMissLogsOneLinePerRequest)
{
    test::LogCapture log;

    // Asking twice shows that a miss is not remembered: the second request must log again, giving
    // two lines per name.
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_FALSE (load_binary_image ("trash.png").isValid());
        EXPECT_EQ (load_binary_svg ("TRASH_PNG"), nullptr);
    }

    const auto images = log.lines_containing ("Can't access binary image 'trash.png'");
    const auto svgs = log.lines_containing ("Can't access binary svg 'TRASH_PNG'");
    ASSERT_EQ (images.size(), 2);
    ASSERT_EQ (svgs.size(), 2);
    EXPECT_TRUE (images[0].contains (" [ STATIC ] (-) ERROR: Can't access binary image 'trash.png' #"));
    EXPECT_TRUE (svgs[0].contains (" [ STATIC ] (-) ERROR: Can't access binary svg 'TRASH_PNG' #"));

    // A fresh holder asked for no name stays empty and says nothing.
    EXPECT_FALSE (load_binary_image ({}).isValid());
    EXPECT_EQ (log.count_containing ("Can't access binary image ''"), 0);
}

TEST (EmbeddedResources, TheInterfaceFontsAreCarriedAndMakeTypefaces)
{
    struct Case
    {
        const char* name;
        bool bold;
    };

    for (const auto& c : { Case { UI_FONT_REGULAR, false }, Case { UI_FONT_BOLD, true } })
    {
        int size = 0;
        const auto* data = get_named_resource (c.name, size);
        ASSERT_NE (data, nullptr) << c.name;

        // The embedded bytes must parse as a font, not merely be present.
        const auto typeface = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
        ASSERT_NE (typeface, nullptr) << c.name;
        EXPECT_TRUE (typeface->getName().isNotEmpty()) << c.name;
        EXPECT_EQ (typeface->getStyle().contains ("Bold"), c.bold) << c.name << ": " << typeface->getStyle();
    }
}

} // namespace
} // namespace tessaron
