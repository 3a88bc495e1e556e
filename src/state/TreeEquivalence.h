#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace tessaron
{

/** The tolerance under which trees_equivalent compares numbers. */
constexpr double tree_value_tolerance = 3e-6;

/** Compared in single precision: equal, or closer than the tolerance absolutely, or closer than
    the tolerance relative to the larger magnitude. NaN is never equivalent. */
bool floats_equivalent (double a, double b, double tolerance);

/** Two doubles by floats_equivalent; everything else by the framework's equality. */
bool vars_equivalent (const juce::var& a, const juce::var& b, double tolerance);

/** Same type, the same properties with equivalent values, and equivalent children in the same
    order. Two invalid trees are equivalent. */
bool trees_equivalent (const juce::ValueTree& a, const juce::ValueTree& b);

} // namespace tessaron
