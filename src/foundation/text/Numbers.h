#pragma once

#include <juce_core/juce_core.h>

namespace tessaron
{

/** Whether a stored value is a number: an int, a 64-bit int or a double (not a bool, not text). */
inline bool is_number (const juce::var& v)
{
    return v.isInt() || v.isInt64() || v.isDouble();
}

/** A value kept within 0 .. 1; NaN reads as 0. */
inline float clamp_unit (float x) noexcept
{
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

} // namespace tessaron
