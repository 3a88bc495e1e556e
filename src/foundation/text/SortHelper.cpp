#include "foundation/text/SortHelper.h"

#include "foundation/text/StringUtils.h"

#include <vector>

namespace tessaron::SortHelper
{

namespace
{
struct SortKey
{
    explicit SortKey (const juce::String& name)
    {
        normalised = name.toLowerCase().trim().removeCharacters ("()");

        // 64 bits: the absolute value of the smallest int does not fit in an int.
        number = std::abs ((juce::int64) get_trailing_int_value (normalised));

        const int last_digit = normalised.lastIndexOfAnyOf ("0123456789");
        stem = last_digit < 0 ? normalised : normalised.substring (0, last_digit).trimEnd();
    }

    juce::String normalised;
    juce::int64 number = 0;
    juce::String stem;
};

// By character codes; a text that begins a longer one comes first.
bool text_less (const juce::String& a, const juce::String& b)
{
    return a.compare (b) < 0;
}

bool key_less (const SortKey& a, const SortKey& b)
{
    if (a.number == b.number)
        return text_less (a.normalised, b.normalised);

    if (a.stem != b.stem)
        return text_less (a.stem, b.stem);

    return a.number < b.number;
}
} // namespace

bool patch_name_less (const juce::String& a, const juce::String& b)
{
    return key_less (SortKey (a), SortKey (b));
}

void sort_files_by_name (juce::Array<juce::File>& files)
{
    struct Entry
    {
        SortKey key;
        juce::File file;
    };

    std::vector<Entry> entries;
    entries.reserve ((size_t) files.size());
    for (const auto& f : files)
        entries.push_back ({ SortKey (f.getFileNameWithoutExtension()), f });

    // A bottom-up merge sort: with a comparison that is not a strict weak order the standard
    // sorts may run past the ends of the range; this one only ever moves whole entries between
    // two buffers, so it ends and loses nothing whatever the comparison says.
    std::vector<Entry> buffer (entries);
    const size_t n = entries.size();

    for (size_t width = 1; width < n; width *= 2)
    {
        for (size_t left = 0; left < n; left += 2 * width)
        {
            const size_t mid = std::min (left + width, n);
            const size_t right = std::min (left + 2 * width, n);
            size_t i = left, j = mid, k = left;

            while (i < mid && j < right)
                buffer[k++] = key_less (entries[j].key, entries[i].key) ? entries[j++] : entries[i++];
            while (i < mid)
                buffer[k++] = entries[i++];
            while (j < right)
                buffer[k++] = entries[j++];
        }

        entries.swap (buffer);
    }

    files.clearQuick();
    for (auto& e : entries)
        files.add (e.file);
}

//==============================================================================
namespace
{
struct SortHelperTest final : juce::UnitTest
{
    SortHelperTest()
        : juce::UnitTest ("SortHelperTest", "")
    {
    }

    void runTest() override
    {
        beginTest ("patch name comparison");

        expect (! patch_name_less ("Syn", "Syn "), {});

        const std::pair<const char*, const char*> pairs[] = {
            { "Sxn", "Syn" },      { "Syn", "Syn 1" },          { "Syn", "Syn 1" },     { "Syn", "Syn1" },
            { "Syn", "Syn   1" },  { "Syn1", "Syn2" },          { "Syn 1", "Syn2" },    { "Syn  1", "Syn2" },
            { "Syn1", "Syn 2" },   { "Syn 1", "Syn 2" },        { "Syn  1", "Syn 2" },  { "Syn1", "Syn  2" },
            { "Syn 1", "Syn  2" }, { "Syn  1", "Syn  2" },      { "Syn 2", "Syn 11" },  { "Syn 1", "Syn(2)" },
            { "Syn2", "Syn 3" },   { "Syn 2", "Syn String 1" }, { "Arper 1", "BBBBB" },
        };

        for (const auto& [first, second] : pairs)
            expect (patch_name_less (first, second), {});
    }
};

SortHelperTest sort_helper_test;
} // namespace

} // namespace tessaron::SortHelper
