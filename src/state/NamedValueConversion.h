#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace tessaron
{

/** One flat array: name 0 (a string), value 0, name 1, value 1 ... in the set's order. */
juce::var named_value_set_to_var (const juce::NamedValueSet& set);

/** The set back from its array form. A value that is no array or has an odd size gives an empty
    set with ok false; pairs whose name is not a string are logged and skipped, the rest kept. */
juce::NamedValueSet var_to_named_value_set (const juce::var& value, bool& ok);

/** Writes the message and the detail, joined with one blank, as a static error line. */
void log_static_error_detail (const juce::String& message, const juce::String& detail);

} // namespace tessaron
