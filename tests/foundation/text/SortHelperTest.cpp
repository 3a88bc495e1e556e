/*
 * Checks a natural-order comparison of patch names and the file sort built on it. Each listed pair
 * is compared in both directions: one true and one false means ordered, two false means equal. The
 * file tests build paths from names, sort the array in place and read the names back. Some names
 * have no consistent order among themselves, so for those the tests compare which files are left
 * and not their sequence.
 */
#include "foundation/text/SortHelper.h"

#include "support/JucePrinters.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tessaron;

struct NamePair
{
    const char* first;
    const char* second;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the parameter of
// a failing case as readable names.
void PrintTo (const NamePair& p, std::ostream* os)
{
    *os << '"' << p.first << "\" < \"" << p.second << '"';
}

class NaturalOrder : public ::testing::TestWithParam<NamePair>
{
};

TEST_P (NaturalOrder, FirstSortsBeforeSecondAndNotTheOtherWay)
{
    EXPECT_TRUE (SortHelper::patch_name_less (GetParam().first, GetParam().second));
    // The reverse call rules out a comparison that says true both ways, which a sort can't work
    // with.
    EXPECT_FALSE (SortHelper::patch_name_less (GetParam().second, GetParam().first));
}

// Not plain numeric order throughout: "Syn 9" comes before "Syn 10" by value, yet "Syn 100" comes
// before "Syn 99". With equal numbers, blanks and leading zeros decide, as in "Syn 01" before "Syn
// 1" before "Syn1".
INSTANTIATE_TEST_SUITE_P (
    Pairs, NaturalOrder,
    ::testing::Values (NamePair { "Sxn", "Syn" }, NamePair { "Syn", "Syn 1" }, NamePair { "Syn", "Syn1" },
                       NamePair { "Syn", "Syn   1" }, NamePair { "Syn1", "Syn2" }, NamePair { "Syn 1", "Syn2" },
                       NamePair { "Syn  1", "Syn2" }, NamePair { "Syn1", "Syn 2" }, NamePair { "Syn 1", "Syn 2" },
                       NamePair { "Syn  1", "Syn 2" }, NamePair { "Syn1", "Syn  2" }, NamePair { "Syn 1", "Syn  2" },
                       NamePair { "Syn  1", "Syn  2" }, NamePair { "Syn 2", "Syn 11" }, NamePair { "Syn 1", "Syn(2)" },
                       NamePair { "Syn2", "Syn 3" }, NamePair { "Syn 2", "Syn String 1" }, NamePair { "Arper 1", "BBBBB" },
                       NamePair { "Syn 100", "Syn 99" }, NamePair { "Syn 9", "Syn 10" }, NamePair { "Syn 10", "Syn 11" },
                       NamePair { "Pad 2 Soft", "Pad 10 Soft" }, NamePair { "Syn 01", "Syn 1" }, NamePair { "Syn 1", "Syn1" },
                       NamePair { "Syn  1", "Syn 1" },
                       // A run of 11 digits has no number: ordered by its stem.
                       NamePair { "Lead 2", "Lead 12345678901" }));

TEST (NaturalOrderEquals, CaseBlanksAtTheEndsAndParenthesesDoNotCount)
{
    const std::pair<const char*, const char*> equal[] = {
        { "Syn", "Syn " }, { "A", "a" }, { "Syn 1", "syn 1" }, { "(Syn 1) ", "syn 1" }, { "", "  " },
    };

    for (const auto& [a, b] : equal)
    {
        EXPECT_FALSE (SortHelper::patch_name_less (a, b)) << a << " / " << b;
        EXPECT_FALSE (SortHelper::patch_name_less (b, a)) << a << " / " << b;
    }

    // The smallest int has no positive counterpart in 32 bits.
    EXPECT_TRUE (SortHelper::patch_name_less ("x-2147483647", "x-2147483648"));
}

namespace
{
// The files need not exist, since a juce::File is just a path here and the sort is tested on
// names.
juce::Array<juce::File> files_named (std::initializer_list<const char*> names)
{
    juce::Array<juce::File> files;
    for (auto* n : names)
        files.add (juce::File ("/presets").getChildFile (n));
    return files;
}

juce::StringArray names_of (const juce::Array<juce::File>& files)
{
    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getFileName());
    return names;
}
} // namespace

TEST (SortFiles, ByNameWithoutExtensionInNaturalOrder)
{
    // Without extensions the stems are "syn", "Syn 2", "Syn 10" and "Syn 11", so case and file
    // type have no say and 2 comes before 10.
    auto files = files_named ({ "Syn 11.tessaron", "Syn 2.wav", "syn.tessaron", "Bass 1.x", "Syn 10.tessaron" });
    SortHelper::sort_files_by_name (files);
    EXPECT_EQ (names_of (files),
               (juce::StringArray { "Bass 1.x", "syn.tessaron", "Syn 2.wav", "Syn 10.tessaron", "Syn 11.tessaron" }));
}

TEST (SortFiles, NamesWithoutAConsistentOrderStillEndWithEveryFile)
{
    auto small = files_named ({ "Pad 1", "Pad 2", "Pad 01" });
    SortHelper::sort_files_by_name (small);
    auto got = names_of (small);
    // Sorted again as plain text, so the check asks whether every file is still there and leaves
    // the order open.
    got.sort (false);
    EXPECT_EQ (got, (juce::StringArray { "Pad 01", "Pad 1", "Pad 2" }));

    // Many names of that kind: the standard sorts may leave the range on such a comparison.
    juce::Random random (42);
    juce::Array<juce::File> many;
    juce::StringArray expected;
    for (int i = 0; i < 3000; ++i)
    {
        // Draws zero to two leading zeros, a number from 0 to 39 and zero to two blanks, then adds
        // i. Names can repeat: 1 with i = 23 and 12 with i = 3 both give "Pad 123" when no zeros
        // or blanks are drawn. Comparing the sorted lists counts such repeats too.
        auto name = juce::String ("Pad ") + juce::String::repeatedString ("0", random.nextInt (3))
                  + juce::String (random.nextInt (40)) + juce::String::repeatedString (" ", random.nextInt (3))
                  + juce::String (i);
        many.add (juce::File ("/p").getChildFile (name));
        expected.add (name);
    }

    SortHelper::sort_files_by_name (many);
    auto names = names_of (many);
    names.sort (false);
    expected.sort (false);
    EXPECT_EQ (names, expected);
}
