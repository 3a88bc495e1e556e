/*
 * Checks the tolerant comparison of numbers, property values and whole trees. Numbers match when
 * they are close in absolute terms or relative to their size, and property values get this
 * tolerance only when both are doubles. Trees must agree in type, properties and child order, with
 * the tolerance applied to the values inside.
 */
#include "state/TreeEquivalence.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

using namespace tessaron;

struct FloatCase
{
    double a, b;
    bool equivalent;
};

// Lets GoogleTest print a failing case as its two numbers.
std::ostream& operator<< (std::ostream& out, const FloatCase& c)
{
    return out << c.a << " vs " << c.b;
}

class FloatsEquivalent : public ::testing::TestWithParam<FloatCase>
{
};

TEST_P (FloatsEquivalent, UnderTheTreeTolerance)
{
    const auto c = GetParam();
    EXPECT_EQ (floats_equivalent (c.a, c.b, tree_value_tolerance), c.equivalent) << c.a << " vs " << c.b;
    // Swapping the arguments must not change the answer, also where the limit depends on the size
    // of the numbers.
    EXPECT_EQ (floats_equivalent (c.b, c.a, tree_value_tolerance), c.equivalent) << "symmetric";
}

const double not_a_number = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

// At 100 a difference of 2e-4 is under the limit and 1e-2 is over it. Infinity minus infinity is
// not a number, so equal infinities cannot pass by their difference and need a test for equality.
// NaN does not even match itself.
INSTANTIATE_TEST_SUITE_P (Table, FloatsEquivalent,
                          ::testing::Values (FloatCase { 0.0, 2e-6, true }, // absolute test
                                             FloatCase { 0.0, 4e-6, false },
                                             FloatCase { 100.0, 100.0002, true }, // relative test: limit 3e-4 at 100
                                             FloatCase { 100.0, 100.01, false }, FloatCase { -100.0, -100.0002, true },
                                             FloatCase { 1.0, 1.0 + 1e-9, true }, // equal once in single precision
                                             FloatCase { 0.5, 0.500001, true }, FloatCase { infinity, infinity, true },
                                             FloatCase { infinity, -infinity, false },
                                             FloatCase { not_a_number, not_a_number, false },
                                             FloatCase { not_a_number, 0.0, false }));

TEST (VarsEquivalent, OnlyTwoDoublesGetTheTolerance)
{
    EXPECT_TRUE (vars_equivalent (0.5, 0.500001, tree_value_tolerance));
    // Strings are compared as text, even when both would read as numbers within the tolerance.
    EXPECT_FALSE (vars_equivalent (juce::var ("0.5"), juce::var ("0.500001"), tree_value_tolerance));
    EXPECT_FALSE (vars_equivalent (1, 2, tree_value_tolerance));
    EXPECT_TRUE (vars_equivalent (true, true, tree_value_tolerance));
    EXPECT_TRUE (vars_equivalent ("abc", "abc", tree_value_tolerance));
}

namespace
{
juce::ValueTree leaf (const char* type, double value)
{
    juce::ValueTree t (type);
    t.setProperty ("value", value, nullptr);
    return t;
}
} // namespace

TEST (TreesEquivalent, FollowTypesPropertiesAndChildOrder)
{
    juce::ValueTree a ("root");
    a.setProperty ("x", 0.5, nullptr);
    a.appendChild (leaf ("one", 1.0), nullptr);
    a.appendChild (leaf ("two", 2.0), nullptr);

    // createCopy() copies the children too, so each variant below differs from the untouched tree
    // in one respect.
    auto b = a.createCopy();
    b.setProperty ("x", 0.5 + 1e-6, nullptr);
    EXPECT_TRUE (trees_equivalent (a, b)) << "a millionth apart";

    auto swapped = a.createCopy();
    swapped.moveChild (0, 1, nullptr);
    EXPECT_FALSE (trees_equivalent (a, swapped));

    auto extra_property = a.createCopy();
    extra_property.setProperty ("y", 1, nullptr);
    EXPECT_FALSE (trees_equivalent (a, extra_property));
    // Checked in both directions, because a comparison that walks only the first tree's properties
    // would miss an extra one in the second.
    EXPECT_FALSE (trees_equivalent (extra_property, a));

    auto renamed_property = a.createCopy();
    renamed_property.removeProperty ("x", nullptr);
    // The number of properties and the value stay the same, so only the name can give the
    // difference away.
    renamed_property.setProperty ("z", 0.5, nullptr);
    EXPECT_FALSE (trees_equivalent (a, renamed_property));

    auto deep_change = a.createCopy();
    deep_change.getChild (1).setProperty ("value", 2.1, nullptr);
    EXPECT_FALSE (trees_equivalent (a, deep_change));

    auto missing_child = a.createCopy();
    missing_child.removeChild (1, nullptr);
    EXPECT_FALSE (trees_equivalent (a, missing_child));

    EXPECT_FALSE (trees_equivalent (juce::ValueTree ("root"), juce::ValueTree ("other")));
    // Two invalid trees match each other, but an invalid one does not match a real one.
    EXPECT_TRUE (trees_equivalent (juce::ValueTree(), juce::ValueTree()));
    EXPECT_FALSE (trees_equivalent (juce::ValueTree(), a));
}
