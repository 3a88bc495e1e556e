/*
 * Checks the conversion between a NamedValueSet and a flat var array in which names and values
 * alternate. One test takes a set there and back; the parameterized one feeds arrays that do not
 * fit and compares the ok flag, the number of surviving entries and the log line caught by
 * LogCapture.
 */
#include "state/NamedValueConversion.h"
#include "support/StateTestSupport.h"

#include <gtest/gtest.h>

using namespace tessaron;

TEST (NamedValueConversion, SetBecomesAFlatArrayAndComesBackTheSame)
{
    juce::NamedValueSet set;
    set.set ("rate", 0.5);
    set.set ("name", "WOBBLE");

    const auto flat = named_value_set_to_var (set);
    ASSERT_TRUE (flat.isArray());
    ASSERT_EQ (flat.size(), 4);
    EXPECT_EQ (flat[0].toString(), "rate");
    EXPECT_EQ ((double) flat[1], 0.5);
    EXPECT_EQ (flat[2].toString(), "name");

    bool ok = false;
    EXPECT_EQ (var_to_named_value_set (flat, ok), set);
    EXPECT_TRUE (ok);
}

struct BadArray
{
    const char* name;
    juce::var value;
    const char* logged;
    bool ok;
    int entries;
};

std::ostream& operator<< (std::ostream& out, const BadArray& c)
{
    return out << c.name;
}

class NamedValueSetFromBadVar : public ::testing::TestWithParam<BadArray>
{
};

TEST_P (NamedValueSetFromBadVar, LogsAndKeepsWhatItCan)
{
    test::LogCapture log;
    // Starts as the opposite of the expected result, so the check fails unless the conversion
    // writes ok itself.
    bool ok = ! GetParam().ok;
    const auto set = var_to_named_value_set (GetParam().value, ok);

    EXPECT_EQ (ok, GetParam().ok);
    EXPECT_EQ (set.size(), GetParam().entries);

    const auto lines = log.lines_containing (GetParam().logged);
    ASSERT_EQ (lines.size(), 1) << log.lines().joinIntoString ("\n");
    EXPECT_TRUE (lines[0].contains (" [ STATIC ] (-) ERROR: ")) << lines[0];
    EXPECT_TRUE (log.file.loadFileAsString().contains ("nvs=")) << "the array's debug text follows";
}

// An odd length refuses the whole array, but a bad name costs only its own pair: of a=1, 7=2 and
// c=3 the middle one is skipped, which leaves 2 entries and ok true.
INSTANTIATE_TEST_SUITE_P (
    Cases, NamedValueSetFromBadVar,
    ::testing::Values (BadArray { "not_an_array", juce::var (12), "Cant create NamedValueSet from var - is no array nvs=", false,
                                  0 },
                       BadArray { "odd_size", juce::var (juce::Array<juce::var> { "a", 1, "b" }),
                                  "Cant create NamedValueSet from var - invalid size nvs=", false, 0 },
                       BadArray { "number_as_name", juce::var (juce::Array<juce::var> { "a", 1, 7, 2, "c", 3 }),
                                  "Invalid entry while creating NamedValueSet from var - not a string name=7", true, 2 }),
    [] (const auto& info) { return std::string (info.param.name); });
