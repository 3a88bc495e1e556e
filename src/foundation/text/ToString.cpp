/*
 * Overloads that turn single values into text; the templates in the header call them for each
 * argument and join the results. Overload resolution picks the function, so adding or removing one
 * can silently send a type to another.
 */
#include "foundation/text/ToString.h"

namespace tessaron
{

juce::String to_string (int value)
{
    return juce::String (value);
}
juce::String to_string (float value)
{
    return juce::String (value);
}
juce::String to_string (double value)
{
    // Ten decimals, trailing zeroes included: 3.14 gives "3.1400000000".
    return juce::String (value, 10);
}
juce::String to_string (bool value)
{
    return value ? "true" : "false";
}
juce::String to_string (const juce::String& value)
{
    return value;
}
// Without this overload a string literal would pick the bool one, because C++ prefers the built-in
// pointer-to-bool conversion to building a juce::String.
juce::String to_string (const char* value)
{
    return juce::String (value);
}
juce::String to_string (const juce::StringArray& values)
{
    return values.joinIntoString (", ");
}

juce::String to_string (const juce::Rectangle<int>& r)
{
    return "Rect( " + juce::String (r.getX()) + ", " + juce::String (r.getY()) + ", " + juce::String (r.getWidth()) + ", "
         + juce::String (r.getHeight()) + " )";
}

//==============================================================================
namespace to_string_probe
{
// Lives in a namespace of its own, so that its to_string can be found through the argument's type
// alone.
struct Structure
{
    int value = 0;
};

[[maybe_unused]] juce::String to_string (const Structure&)
{
    return "works";
}
} // namespace to_string_probe

namespace
{

struct to_string_Test final : juce::UnitTest
{
    to_string_Test()
        : juce::UnitTest ("to_string_Test", "")
    {
    }

    void runTest() override
    {
        beginTest ("to_string for numbers");
        expectEquals (tessaron::to_string (0.1f), juce::String ("0.1"));
        expectEquals (tessaron::to_string (1111), juce::String ("1111"));

        beginTest ("to_string for strings");
        expectEquals (tessaron::to_string (juce::String ("a string")), juce::String ("a string"));

        beginTest ("to_string for structs");
        // Must stay unqualified: writing tessaron:: in front would switch off argument-dependent
        // lookup.
        expectEquals (to_string (to_string_probe::Structure {}), juce::String ("works"));

        beginTest ("more than one value");
        expectEquals (tessaron::to_string (1.1f, 2, 3.14), juce::String ("1.1 2 3.1400000000"));

        beginTest ("SHOW macro");
        const float pi = 3.14f;
        expectEquals (SHOW (pi), juce::String ("pi=3.14"));
    }
};

to_string_Test to_string_test;
} // namespace

} // namespace tessaron
