#pragma once

#include <juce_core/juce_core.h>

namespace tessaron::test
{

/** What the layout reader, the kit look-ups, the colour registry, the page set and the resource
    loaders write when the design text or its assets do not hold: a missing kit, a line that does
    not read, a bad indentation or an unknown attribute (both logged as a parse error), a widget
    that was not made, a failed kit, page or tab look-up, an undefined colour, a missing or broken
    image or SVG. */
inline const juce::StringArray& design_fault_texts()
{
    static const juce::StringArray texts {
        "Did not found definition of uikit",   // a kit without a body
        "Cant parse the line",                 // a line no rule reads
        "ERROR: while parsing dynamic layout", // every parse error, indentation included
        "unknown named (string-)parameter",    // an attribute the widget does not have
        "unknown named (float-)parameter",
        "; the line is skipped",           // a widget maker that made nothing
        "Layout text refused",             // a text past the reader's limits
        "uikit * failed",                  // a kit component looked up and not found
        "UixSet failed",                   // a page the page set does not hold
        "Cant show: ",                     // a page or dialog not found by name
        "Cant bring up",                   // a tab page that no tab holds
        "not defined in the colours file", // a colour name missing from the table
        "Can't access binary image",       // a raster image not carried
        "Can't decode binary image",
        "Can't access binary svg", // an icon not carried
        "Can't parse binary svg",
    };
    return texts;
}

/** The messages of the log lines that hold one of the design fault texts (a "*" stands for any
    text), without their time and tag, each once. */
inline juce::StringArray design_fault_lines (const juce::String& log)
{
    juce::StringArray found;
    for (const auto& line : juce::StringArray::fromLines (log))
        for (const auto& text : design_fault_texts())
            if (line.matchesWildcard ("*" + text + "*", false))
            {
                found.addIfNotAlreadyThere (
                    (line.contains ("] (")
                         ? line.fromFirstOccurrenceOf ("] (", false, false).fromFirstOccurrenceOf (") ", false, false)
                         : line)
                        .trim());
                break;
            }
    return found;
}

} // namespace tessaron::test
