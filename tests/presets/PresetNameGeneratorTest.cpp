#include "presets/PresetNameGenerator.h"

#include <gtest/gtest.h>

#include <set>

using namespace tessaron;

namespace
{

PresetNameGenerator trained_on (const juce::StringArray& phrases)
{
    PresetNameGenerator g;
    g.train_on_corpus (phrases);
    return g;
}

bool only_name_characters (const juce::String& text)
{
    return text.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ");
}

} // namespace

TEST (NameAlphabet, HasThirtyEightCharactersInItsOrder)
{
    EXPECT_EQ (alphabet_length(), 38);
    EXPECT_EQ (alphabet_char (0), "A");
    EXPECT_EQ (alphabet_char (25), "Z");
    EXPECT_EQ (alphabet_char (26), "0");
    EXPECT_EQ (alphabet_char (35), "9");
    EXPECT_EQ (alphabet_char (36), " ");
    EXPECT_EQ (alphabet_char (37), "#");
    EXPECT_EQ (alphabet_char (38), "");
    EXPECT_EQ (alphabet_char (-1), "");

    for (int i = 0; i < 38; ++i)
        EXPECT_EQ (alphabet_index (alphabet_char (i)), i);
    for (const auto* text : { "a", "AB", "", "-", "\xc3\x84" })
        EXPECT_EQ (alphabet_index (juce::String::fromUTF8 (text)), -1) << text;

    EXPECT_TRUE (ends_with_end_mark ("AB#"));
    EXPECT_FALSE (ends_with_end_mark ("A#B"));
    EXPECT_FALSE (ends_with_end_mark (""));
}

TEST (NamePhrases, AreCleanedToCapitalsDigitsAndBlanksWithTheEndMark)
{
    const struct
    {
        const char* phrase;
        const char* cleaned;
    } cases[] = {
        { "Rust & Bone", "RUST  BONE#" },
        { "  it's 9 o'clock!  ", "ITS 9 OCLOCK#" },
        { "Wait - Listen", "WAIT  LISTEN#" },
        { "#hash#tag#", "HASHTAG#" }, // the end mark is not kept from the phrase
        { "...!?", "#" },
        { "", "#" },
        { "Caf\xc3\xa9 Noir", "CAF NOIR#" }, // letters outside the alphabet go
        { "ab", "AB#" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (clean_name_phrase (juce::String::fromUTF8 (c.phrase)), c.cleaned) << c.phrase;

    EXPECT_EQ (normalise_name_corpus ({ "One", "--", "two words", "", "&" }), juce::StringArray ({ "ONE#", "TWO WORDS#" }));
}

TEST (NameGenerator, CountsThreeCharacterContextsAndStarts)
{
    PresetNameGenerator g;
    g.train ({ "ABAB#", "ABC#", "AB#", "ABX", "XY" });

    // "AB#" has exactly three characters: a start, no transition; "XY" is too short.
    EXPECT_EQ (g.starts, juce::StringArray ({ "ABA", "ABC", "AB#", "ABX" }));
    ASSERT_EQ (g.model.size(), 3u);

    const auto& aba = g.model.at ("ABA");
    EXPECT_EQ (aba.total, 1);
    EXPECT_EQ (aba.counts[alphabet_index ("B")], 1);
    const auto& bab = g.model.at ("BAB");
    EXPECT_EQ (bab.counts[alphabet_index ("#")], 1);
    const auto& abc = g.model.at ("ABC");
    EXPECT_EQ (abc.counts[alphabet_index ("#")], 1);
    EXPECT_EQ (abc.total, 1);

    // Training again adds up.
    g.train ({ "ABC#" });
    EXPECT_EQ (g.model.at ("ABC").counts[alphabet_index ("#")], 2);
    EXPECT_EQ (g.starts.size(), 5);
}

TEST (NameGenerator, CountsOnlyAlphabetCharacters)
{
    NextCharCounts counts;
    for (const auto* c : { "a", "AB", "", "%", "Z" })
        counts.add_char (c);
    counts.add_index (38);
    counts.add_index (-1);
    EXPECT_EQ (counts.total, 1);
    EXPECT_EQ (counts.counts.size(), 38);
    EXPECT_EQ (counts.counts[25], 1);
}

TEST (NameGenerator, PicksSuccessorsInProportionToTheirCounts)
{
    NextCharCounts counts;
    for (int i = 0; i < 3; ++i)
        counts.add_char ("Q");
    counts.add_char ("7");

    juce::Random random (7);
    std::map<juce::String, int> drawn;
    for (int i = 0; i < 4000; ++i)
        ++drawn[counts.pick_next_char (0.0f, random)];

    // Without smoothing only what was counted comes, three Qs to one 7.
    ASSERT_EQ (drawn.size(), 2u);
    EXPECT_NEAR (drawn["Q"] / 4000.0, 0.75, 0.03);

    // With smoothing every character may come; with nothing counted the choice is uniform.
    std::set<juce::String> smoothed, uniform;
    NextCharCounts empty;
    for (int i = 0; i < 4000; ++i)
    {
        smoothed.insert (counts.pick_next_char (1.0f, random));
        uniform.insert (empty.pick_next_char (0.0f, random));
    }
    EXPECT_EQ (smoothed.size(), 38u);
    EXPECT_EQ (uniform.size(), 38u);
}

TEST (NameGenerator, UntrainedSaysError)
{
    PresetNameGenerator g;
    EXPECT_EQ (g.generate_word (0.0f), "ERROR");
    EXPECT_EQ (g.generate_name (0.0f), "ERROR ERROR");
}

// A model with one phrase has one way through it: the word is the phrase, and a first part of
// six characters gets a second part while one of seven does not.
TEST (NameGenerator, AddsASecondPartOnlyToShortFirstParts)
{
    const struct
    {
        const char* phrase;
        const char* name;
    } cases[] = {
        { "Abcdef", "ABCDEF ABCDEF" },
        { "Abcdefg", "ABCDEFG" },
        { "Ab", "AB AB" }, // a three-character start ends the word at once
        { "Abcdefghij klmnopq rstuvwxyz 0123", "ABCDEFGHIJ KLMNOPQ RSTUVWXYZ" },
    };
    for (const auto& c : cases)
    {
        auto g = trained_on ({ c.phrase });
        EXPECT_EQ (g.generate_name (0.0f), c.name) << c.phrase;
    }
}

// Whole words are dropped from the end while a blank is left; a word longer than the limit on
// its own is cut: no name is ever longer than asked for.
TEST (NameGenerator, ShortensToWholeWordsAndCutsAWordThatAloneIsTooLong)
{
    const juce::String words = "AMBER TIDE OVER THE GLASS HILLS AT NOON"; // 39 characters
    const auto solid = juce::String::repeatedString ("Q", 40);
    const struct
    {
        juce::String text;
        int maximum;
        juce::String expected;
    } cases[] = {
        { words, 25, "AMBER TIDE OVER THE GLASS" },
        { words, 39, words },
        { words, 3, "AMB" },
        { solid, 25, juce::String::repeatedString ("Q", 25) },
        { solid, 40, solid },
        { "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123 AB", 25, "ABCDEFGHIJKLMNOPQRSTUVWXY" },
        { "AB ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", 25, "AB" },
        { "", 25, "" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (shorten_to_words (c.text, c.maximum), c.expected) << c.text << " to " << c.maximum;
        EXPECT_LE (shorten_to_words (c.text, c.maximum).length(), c.maximum) << c.text;
    }
}

// The built-in list: every phrase cleans to something, and what it teaches generates names of
// capitals, digits and blanks only, each step following a context the list holds.
TEST (NameGenerator, TrainedOnTheBuiltInListMakesNamesFromSeenContexts)
{
    const auto corpus = preset_name_corpus();
    const auto cleaned = normalise_name_corpus (corpus);
    EXPECT_GT (corpus.size(), 2000);
    EXPECT_EQ (cleaned.size(), corpus.size());

    std::set<juce::String> seen_grams;
    for (const auto& p : cleaned)
        for (int i = 0; i + 4 <= p.length(); ++i)
            seen_grams.insert (p.substring (i, i + 4));

    PresetNameGenerator g;
    g.train (cleaned);
    int transitions = 0;
    for (const auto& entry : g.model)
        transitions += entry.second.total;
    EXPECT_GT (transitions, 15000);
    for (int i = 0; i < 300; ++i)
    {
        const auto word = g.generate_word (0.0f);
        EXPECT_TRUE (only_name_characters (word)) << word;
        EXPECT_TRUE (word.length() <= 30 || ! word.containsChar (' ')) << word;

        const auto name = shorten_to_words (g.generate_name (0.0f), 25);
        EXPECT_TRUE (only_name_characters (name)) << name;
        EXPECT_LE (name.length(), 25) << name;
    }

    // Every step of a word continues a context of the list. Its last context was followed by
    // the end mark, or by a blank where a word too many was cut off; a word that ran to the
    // 30-character limit was cut there and may end anywhere.
    for (int i = 0; i < 300; ++i)
    {
        const auto word = g.generate_word (0.0f);
        for (int k = 0; k + 4 <= word.length(); ++k)
            EXPECT_EQ (seen_grams.count (word.substring (k, k + 4)), 1u) << word;
        const auto last = word.getLastCharacters (3);
        if (word.length() < 3)
            EXPECT_TRUE (g.starts.contains (word + "#")) << word; // a phrase of two letters
        else if (word.length() < 30)
            EXPECT_TRUE (seen_grams.count (last + "#") + seen_grams.count (last + " ") > 0) << word;
        else
            EXPECT_EQ (word.length(), 30) << word;
    }
}

TEST (NameGenerator, ASeededRunIsReproducible)
{
    const auto cleaned = normalise_name_corpus (preset_name_corpus());
    auto run = [&cleaned] (juce::int64 seed) {
        juce::Random random (seed);
        PresetNameGenerator g (random);
        g.train (cleaned);
        juce::StringArray names;
        for (int i = 0; i < 15; ++i)
            names.add (shorten_to_words (g.generate_name (0.0f), 25));
        return names;
    };

    const auto first = run (99);
    EXPECT_EQ (run (99), first);
    EXPECT_NE (run (100), first);
    std::set<juce::String> distinct (first.begin(), first.end());
    EXPECT_GT (distinct.size(), 10u);
}
