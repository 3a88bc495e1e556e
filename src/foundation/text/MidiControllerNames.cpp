/*
 * Builds the controller labels on the first call and hands out a reference to the same list from
 * then on. Each controller first gets a plain numbered label, and a table then overwrites some of
 * them.
 */
#include "foundation/text/MidiControllerNames.h"

#include <utility>

namespace tessaron
{

namespace
{
juce::StringArray build_controller_names()
{
    juce::StringArray names;

    for (int i = 1; i <= 127; ++i)
        names.add ("CC " + juce::String (i));

    const std::pair<int, const char*> named[] = {
        { 1, "Modwheel" },
        { 2, "CC 2 (Breath)" },
        { 4, "CC 4 (Foot)" },
        { 7, "CC 7 (Vol)" },
        { 11, "CC 11 (Exp)" },
        { 64, "CC 64 (Sustain)" },
        { 66, "CC 66 (Sos)" },
        { 67, "CC 67 (Soft)" },
        { 107, "CC 107 (Seaboard 1)" },
        { 109, "CC 109 (Seaboard 2)" },
        { 111, "CC 111 (Seaboard 3)" },
        { 113, "CC 113 (Seaboard X)" },
        { 114, "CC 114 (Seaboard Y)" },
        { 115, "CC 115 (Seaboard Z)" },
        { 120, "CC 120 (All_off)" },
        { 123, "CC 123 (All_off)" },
    };

    // Controller 64 sits at index 63. The list must already be full here, because StringArray::set
    // appends when the index lies past the end.
    for (const auto& [controller, text] : named)
        names.set (controller - 1, text);

    return names;
}
} // namespace

const juce::StringArray& midi_controller_names()
{
    // A function-local static is built once even when two threads ask first at the same time.
    static const juce::StringArray names = build_controller_names();
    return names;
}

} // namespace tessaron
