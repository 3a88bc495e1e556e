#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

namespace tessaron
{

/** Texts of values, for log and error lines. A type of the system may add its own to_string
    (found by argument-dependent lookup) and so join the family. */
juce::String to_string (int value);
juce::String to_string (float value);
juce::String to_string (double value);
juce::String to_string (bool value);
juce::String to_string (const juce::String& value);
juce::String to_string (const char* value);
juce::String to_string (const juce::StringArray& values);
juce::String to_string (const juce::Rectangle<int>& r);

/** No values: the empty text. */
inline juce::String to_string()
{
    return {};
}

/** Two or more values: their texts joined with single blanks. */
template <typename First, typename Second, typename... Rest>
juce::String to_string (const First& first, const Second& second, const Rest&... rest)
{
    juce::String text = to_string (first);
    text << " " << to_string (second);
    ((text << " " << to_string (rest)), ...);
    return text;
}

/** The values' texts joined with nothing between them. */
template <typename... Values>
juce::String to_string_concat (const Values&... values)
{
    juce::String text;
    ((text << to_string (values)), ...);
    return text;
}

} // namespace tessaron

/** An expression's own source text, "=" and its value: SHOW (gain) gives "gain=0.5". */
#define SHOW(expression) ::tessaron::to_string_concat (#expression, "=", (expression))
