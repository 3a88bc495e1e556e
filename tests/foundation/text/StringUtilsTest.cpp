/*
 * Checks small text helpers: joining mixed values into a string, reading the last integer in a
 * name, dumping vars and value trees, and a breadcrumb and a float sum. Whole strings are
 * compared, so blanks, indents and the \r\n line ends are part of the expected format.
 */
#include "foundation/text/StringUtils.h"
#include "foundation/text/ToString.h"

#include <gtest/gtest.h>

using namespace tessaron;

TEST (ToString, JoinsWithSingleBlanksAndConcatJoinsWithNothing)
{
    // An empty part keeps its separators, hence two blanks between a and b.
    EXPECT_EQ (to_string (juce::String ("a"), juce::String(), juce::String ("b")), "a  b");
    EXPECT_EQ (to_string(), "");
    EXPECT_EQ (to_string (true, "x", juce::StringArray { "p", "q" }), "true x p, q");
    EXPECT_EQ (to_string_concat ("n", 3, false), "n3false");
    EXPECT_EQ (to_string (juce::Rectangle<int> (1, -2, 30, 40)), "Rect( 1, -2, 30, 40 )");
    EXPECT_EQ (to_string (3.14f), "3.14");
    EXPECT_EQ (to_string (-7), "-7");
}

TEST (StringUtils, TrailingIntIgnoresWhatFollowsTheDigitsAndOverlongRuns)
{
    EXPECT_EQ (get_trailing_int_value ("Pad 12 soft"), 12);
    EXPECT_EQ (get_trailing_int_value ("x-5"), -5);
    // Leading zeros don't make a run overlong, so this is still 42, while the 30-digit run below
    // gives 0 and is not clipped.
    EXPECT_EQ (get_trailing_int_value ("x00000000000000000042"), 42);
    EXPECT_EQ (get_trailing_int_value ("x123456789012345678901234567890"), 0);
}

TEST (DebugText, ArrayShowsFiveElementsThenTheCount)
{
    juce::var array;
    for (int i = 0; i < 7; ++i)
        array.append (i * 10);

    juce::String expected = "Array\r\n";
    for (int i = 0; i < 5; ++i)
        expected << "[ " << i << " ]:  " << i * 10 << "\r\n";
    expected << " ... (in total 7 elements)\r\n";

    EXPECT_EQ (debug_string_of_var (array), expected);
}

TEST (DebugText, AggregateShowsNameValuePairs)
{
    juce::var aggregate;
    // This first element switches the dump from an indexed list to name and value pairs; a last
    // name without a value is shown with nothing after the equals sign.
    aggregate.append ("AGGREGATE");
    aggregate.append ("gain");
    aggregate.append (0.5);
    aggregate.append ("dangling");

    EXPECT_EQ (debug_string_of_var (aggregate), "Aggregate:\r\n  gain = 0.5\r\n  dangling = \r\n");
}

TEST (DebugText, BinaryVoidAndTree)
{
    EXPECT_EQ (debug_string_of_var (juce::var (juce::MemoryBlock (12))), "Binary Data: 12 bytes\r\n");
    EXPECT_EQ (debug_string_of_var (juce::var()), "\r\n");

    juce::ValueTree tree ("ROOT");
    tree.setProperty ("gain", 2, nullptr);
    tree.appendChild (juce::ValueTree ("CHILD"), nullptr);
    EXPECT_EQ (debug_string_of_value_tree (tree), "ROOT:\r\n  gain = 2\r\n  CHILD:\r\n");
    EXPECT_EQ (debug_string_of_value_tree (juce::ValueTree()), "<Invalid Child>\r\n");
}

TEST (StringUtils, BreadcrumbAndSum)
{
    static const char* const text = "PluginProcessor::processBlock...";
    set_breadcrumb (text);
    EXPECT_EQ (get_breadcrumb(), text);

    EXPECT_EQ (sum_of_floats ({}), 0.0f);
    // Near 1.0e8 neighbouring floats are 8 apart, so adding 1 changes nothing and the sum ends at
    // 0; double precision would give 1.
    EXPECT_EQ (sum_of_floats ({ 1.0e8f, 1.0f, -1.0e8f }), 0.0f) << "accumulated in single precision";
}
