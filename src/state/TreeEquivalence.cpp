/*
 * Decides whether two state trees mean the same, allowing for small rounding differences in
 * numbers. trees_equivalent walks both trees together and stops at the first difference; it hands
 * property values to vars_equivalent, which sends pairs of doubles to floats_equivalent.
 */
#include "state/TreeEquivalence.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{

bool floats_equivalent (double a_in, double b_in, double tolerance_in)
{
    const auto a = (float) a_in;
    const auto b = (float) b_in;
    const auto tolerance = (float) tolerance_in;

    // Also needed for equal infinities, whose difference is NaN and would fail the tests below.
    if (a == b)
        return true;

    const auto d = std::abs (a - b);

    // A NaN fails both comparisons below.
    if (d < tolerance)
        return true;

    // The relative test serves large values: with a tolerance of 3e-6, 1000 and 1000.002 differ by
    // about 0.002, which is under the allowed 0.003.
    return d < std::max (std::abs (a), std::abs (b)) * tolerance;
}

bool vars_equivalent (const juce::var& a, const juce::var& b, double tolerance)
{
    // Both sides must hold a double; an int beside a double gets no tolerance.
    if (a.isDouble() && b.isDouble())
        return floats_equivalent ((double) a, (double) b, tolerance);

    return a == b;
}

bool trees_equivalent (const juce::ValueTree& a, const juce::ValueTree& b)
{
    if (a.isValid() != b.isValid())
        return false;

    if (! a.isValid())
        return true;

    if (a.getType() != b.getType())
        return false;

    if (a.getNumProperties() != b.getNumProperties())
        return false;

    // With equal counts, finding each name of a in b proves the sets are the same, whatever their
    // order.
    for (int i = 0; i < a.getNumProperties(); ++i)
    {
        const auto name = a.getPropertyName (i);

        if (! b.hasProperty (name))
            return false;

        if (! vars_equivalent (a.getProperty (name), b.getProperty (name), tree_value_tolerance))
            return false;
    }

    if (a.getNumChildren() != b.getNumChildren())
        return false;

    for (int i = 0; i < a.getNumChildren(); ++i)
        if (! trees_equivalent (a.getChild (i), b.getChild (i)))
            return false;

    return true;
}

} // namespace tessaron
