#pragma once

#include <juce_core/juce_core.h>

namespace tessaron
{

/** The model's hook for parameter value texts: a text for the id's value, or an empty text to
    let the caller write the number. */
struct Value2StringAccessor
{
    virtual ~Value2StringAccessor() = default;
    virtual juce::String value_to_string (const juce::String& id, float value) = 0;
};

} // namespace tessaron
