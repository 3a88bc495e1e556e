/*
 * Builds names one character at a time from counts of what followed each short context in the
 * training phrases. Phrases are first reduced to a 38-character alphabet and closed with an end
 * mark; training stores each opening and the successor counts, and generation extends a random
 * opening until the end mark is drawn. Training has to come first, and the order must not change
 * afterwards, because the model's keys have that length.
 */
#include "presets/PresetNameGenerator.h"

namespace tessaron
{

namespace
{
constexpr const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 #";
constexpr int alphabet_size = 38;
constexpr juce::juce_wchar end_mark = '#';

// The results follow the order of the alphabet text, which alphabet_char reads back: 'C' gives 2,
// '4' gives 30. Changing one without the other would garble names.
int index_of_char (juce::juce_wchar c)
{
    if (c >= 'A' && c <= 'Z')
        return (int) (c - 'A');
    if (c >= '0' && c <= '9')
        return 26 + (int) (c - '0');
    if (c == ' ')
        return 36;
    if (c == end_mark)
        return 37;
    return -1;
}
} // namespace

int alphabet_length()
{
    return alphabet_size;
}

juce::String alphabet_char (int index)
{
    if (index < 0 || index >= alphabet_size)
        return {};
    return juce::String::charToString ((juce::juce_wchar) alphabet[index]);
}

int alphabet_index (const juce::String& character)
{
    return character.length() == 1 ? index_of_char (character[0]) : -1;
}

bool ends_with_end_mark (const juce::String& text)
{
    return text.getLastCharacter() == end_mark;
}

//==============================================================================
NextCharCounts::NextCharCounts()
{
    counts.insertMultiple (0, 0, alphabet_size);
}

void NextCharCounts::add_char (const juce::String& character)
{
    add_index (alphabet_index (character));
}

void NextCharCounts::add_index (int index)
{
    if (index < 0 || index >= alphabet_size)
        return;

    counts.set (index, counts[index] + 1);
    ++total;
}

juce::String NextCharCounts::pick_next_char (float w, juce::Random& random) const
{
    const float r = random.nextFloat();
    // Without counts a weight of 0 would leave both sums at 0 and always end the word; a weight of
    // 1 makes the draw uniform.
    if (total == 0)
        w = 1.0f;

    // With total 2 and w 0.5 the range is 2 + 19 = 21: the first 2 belong to counted characters,
    // the other 19 are shared evenly by the alphabet.
    const float t = r * ((float) total + (float) alphabet_size * w);

    float sum = 0.0f;
    for (int i = 0; i < alphabet_size; ++i)
    {
        sum += (float) counts[i];
        if (sum > t)
            return alphabet_char (i);
    }
    for (int i = 0; i < alphabet_size; ++i)
    {
        sum += w;
        if (sum > t)
            return alphabet_char (i);
    }
    // Reached when rounding keeps the sum from passing t; the end mark then closes the word.
    return juce::String::charToString (end_mark);
}

//==============================================================================
void PresetNameGenerator::train (const juce::StringArray& cleaned_phrases)
{
    for (const auto& phrase : cleaned_phrases)
    {
        const int n = phrase.length();
        if (n < order)
            continue;

        // Repeated openings stay in the list, so common ones are drawn more often. "BASS#" adds
        // the start "BAS" and counts S after "BAS" and the end mark after "ASS".
        starts.add (phrase.substring (0, order));
        for (int i = 0; i + order < n; ++i)
            model[phrase.substring (i, i + order)].add_index (index_of_char (phrase[i + order]));
    }
}

void PresetNameGenerator::train_on_corpus (const juce::StringArray& phrases)
{
    train (normalise_name_corpus (phrases));
}

juce::String PresetNameGenerator::generate_word (float w)
{
    if (starts.isEmpty())
        return "ERROR";

    auto s = starts[random->nextInt (starts.size())];
    while (! ends_with_end_mark (s))
    {
        const auto context = s.length() > order ? s.substring (s.length() - order) : s;
        // A context never trained is inserted here with zero counts, so the model can grow while
        // generating.
        s += model[context].pick_next_char (w, *random);
    }

    s = s.length() < 2 ? juce::String() : s.dropLastCharacters (1);
    return shorten_to_words (s, 30);
}

juce::String PresetNameGenerator::generate_name (float w)
{
    const auto a = generate_word (w);
    // A first part of seven or more characters stands alone; a shorter one gets a second part.
    if (a.length() >= 7)
        return shorten_to_words (a, 30);

    const auto b = generate_word (w);
    return shorten_to_words (a + " " + b, 30);
}

//==============================================================================
juce::String clean_name_phrase (const juce::String& phrase)
{
    const auto upper = phrase.toUpperCase();
    juce::String kept;
    kept.preallocateBytes ((size_t) upper.getNumBytesAsUTF8());
    for (auto p = upper.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        // An end mark inside the phrase is dropped too, so the appended one is the only one: "Pad
        // #2!" becomes "PAD 2#".
        if (c != end_mark && index_of_char (c) >= 0)
            kept += juce::String::charToString (c);
    }

    kept = kept.trimCharactersAtStart (" ").trimCharactersAtEnd (" ");
    return kept + juce::String::charToString (end_mark);
}

juce::StringArray normalise_name_corpus (const juce::StringArray& phrases)
{
    juce::StringArray cleaned;
    for (const auto& phrase : phrases)
    {
        const auto c = clean_name_phrase (phrase);
        if (c.length() > 1)
            cleaned.add (c);
    }
    return cleaned;
}

juce::String shorten_to_words (const juce::String& text, int maximum)
{
    auto s = text;
    // With a maximum of 8, "WARM DARK PAD" shrinks to "WARM DARK" (9 characters) and then to
    // "WARM".
    while (s.length() > maximum && s.containsChar (' '))
        s = s.substring (0, s.lastIndexOfChar (' '));
    // A word too long on its own is cut.
    return s.length() > maximum ? s.substring (0, juce::jmax (0, maximum)).trimEnd() : s;
}

} // namespace tessaron
