#pragma once

#include <juce_core/juce_core.h>

namespace tessaron
{

/** Floats as a binary var: 4 bytes each, little-endian IEEE single precision, no header. */
juce::var float_array_to_var (const juce::Array<float>& values);
/** Back from a binary var whose size is a multiple of 4; anything else gives an empty array. */
juce::Array<float> var_to_float_array (const juce::var& value);

/** 16-bit integers as a binary var: 2 bytes each, little-endian, no header. */
juce::var int16_array_to_var (const juce::Array<juce::int16>& values);
/** Back from a binary var of even size; anything else gives an empty array. */
juce::Array<juce::int16> var_to_int16_array (const juce::var& value);

/** One text per element of an array var; a var holding no array gives an empty list. */
juce::StringArray var_to_string_array (const juce::var& value);

/** An array var with one text element per entry, in order. */
juce::var string_array_to_var (const juce::StringArray& items);

/** "{ a, b, c }". */
juce::String string_array_to_text (const juce::StringArray& items);

} // namespace tessaron
