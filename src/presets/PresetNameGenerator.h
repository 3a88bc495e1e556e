#pragma once

#include <juce_core/juce_core.h>

#include <map>

namespace tessaron
{

/** The 38 characters names are made of: capital letters, digits, the blank and the end mark. */
int alphabet_length();
/** The character at the index as a one-character text; empty outside the alphabet. */
juce::String alphabet_char (int index);
/** The index of a one-character text in the alphabet; -1 for any other text. */
int alphabet_index (const juce::String& character);
bool ends_with_end_mark (const juce::String& text);

/** What follows one context: a counter per alphabet character and their sum. */
struct NextCharCounts
{
    NextCharCounts();

    /** Counts one successor; a text that is not one alphabet character is skipped. */
    void add_char (const juce::String& character);
    void add_index (int index);

    /** A successor drawn with probability (count + w) / (total + 38 w); uniform when nothing was
        counted. Draws from the given generator, by default the framework's process-wide one. */
    juce::String pick_next_char (float smoothing_weight, juce::Random& random = juce::Random::getSystemRandom()) const;

    juce::Array<int> counts;
    int total = 0;
};

/** Invents preset names from a character model of order 3 trained on example phrases. A
    generator is made, trained and asked for names; its contents only grow. Message thread. */
class PresetNameGenerator
{
public:
    /** Draws from the framework's process-wide generator. */
    PresetNameGenerator() = default;
    /** Draws from the given generator (a seeded one repeats its names); it must outlive this. */
    explicit PresetNameGenerator (juce::Random& source)
        : random (&source)
    {
    }

    /** Learns the cleaned phrases (each ending in the end mark); training twice adds up. */
    void train (const juce::StringArray& cleaned_phrases);
    void train_on_corpus (const juce::StringArray& phrases);

    /** One invented word or phrase; "ERROR" when nothing was trained. */
    juce::String generate_word (float smoothing_weight);
    /** One or two generated parts, at most 30 characters where words can be dropped. */
    juce::String generate_name (float smoothing_weight);

    juce::StringArray starts;
    std::map<juce::String, NextCharCounts> model;
    int order = 3;

private:
    juce::Random* random = &juce::Random::getSystemRandom();
};

/** Upper case, only the alphabet's characters without the end mark, trimmed, end mark appended. */
juce::String clean_name_phrase (const juce::String& phrase);
/** Each phrase cleaned, those that clean to the end mark alone dropped. */
juce::StringArray normalise_name_corpus (const juce::StringArray& phrases);
/** Drops trailing words while the text is longer than the maximum and has a blank to cut at;
    a word still longer than the maximum is cut to it. */
juce::String shorten_to_words (const juce::String& text, int maximum);

/** The built-in training phrases. */
juce::StringArray preset_name_corpus();

} // namespace tessaron
