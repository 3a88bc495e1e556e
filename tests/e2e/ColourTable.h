/*
 * Parses the shipped colour definitions into a map, so that tests can look up by name the colour a
 * screen pixel should have.
 */
#pragma once

#include <juce_core/juce_core.h>
#include "support/BuildPaths.h"

#include <map>

namespace tessaron::test
{

/** The shipped colour table, name to 0xAARRGGBB, aliases resolved (an alias names a colour
    defined above it). */
inline std::map<juce::String, juce::uint32> read_colour_table()
{
    const auto text = tessaron::test::ui_resource_dir().getChildFile ("Colours.cpp").loadFileAsString();
    std::map<juce::String, juce::uint32> table;

    for (auto line : juce::StringArray::fromLines (text))
    {
        // Cut before the search for "=", so one inside a comment or a preprocessor line makes no
        // entry.
        line = line.upToFirstOccurrenceOf ("//", false, false).upToFirstOccurrenceOf ("#", false, false).trim();
        if (! line.contains ("="))
            continue;

        const auto name = line.upToFirstOccurrenceOf ("=", false, false).trim();
        auto value = line.fromFirstOccurrenceOf ("=", false, false).trim();

        // Testing with count first keeps table[value] from inserting a zero entry for a value that
        // is no known name, such as a hex literal.
        if (table.count (value) > 0)
            table[name] = table[value];
        else
            table[name] = (juce::uint32) value.fromFirstOccurrenceOf ("0x", false, true).getHexValue64();
    }

    return table;
}

} // namespace tessaron::test
