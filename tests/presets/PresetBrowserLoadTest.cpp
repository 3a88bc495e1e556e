#include "presets/LargePresetLibrary.h"

#include <gtest/gtest.h>

namespace tessaron::test
{

namespace
{
constexpr int library_size = 20000;

/** Every prefix of the text typed into the search, then deleted again: the shown list after
        each keystroke. */
std::vector<juce::Array<PresetInfo>> type_into (PresetBrowser& browser, const juce::String& text)
{
    std::vector<juce::Array<PresetInfo>> shown;
    const auto keystroke = [&] (const juce::String& typed) {
        browser.search.text = typed;
        browser.update_presets();
        shown.push_back (browser.get_shown());
    };

    for (int n = 1; n <= text.length(); ++n)
        keystroke (text.substring (0, n));
    for (int n = text.length() - 1; n >= 0; --n)
        keystroke (text.substring (0, n));
    return shown;
}

int count_names_containing (const juce::Array<PresetInfo>& list, const juce::String& text)
{
    int count = 0;
    for (const auto& preset : list)
        count += preset->name.containsIgnoreCase (text) ? 1 : 0;
    return count;
}
} // namespace

// Each keystroke in the search field rebuilds the whole chain: filters, search, collections and
// sort over every preset. Over a large library every keystroke's list holds exactly the presets
// that pass, in order, and deleting the text gives the whole list back. (How long a keystroke
// takes is measured by the preset browser benchmark.)
TEST (PresetBrowserLoad, TwentyThousandPresetsFilterAndSortToWhatIsTyped)
{
    PresetRoots roots;
    ASSERT_TRUE (write_large_library (roots, library_size));

    std::atomic<bool> closing { false };
    auto group = std::make_shared<PresetCollectionGroup> (&closing, 60 * 60 * 1000);
    group->load();

    PresetBrowser browser (group->get_favourites(), group, &closing, 4, 60 * 60 * 1000);
    ASSERT_EQ (browser.all_presets.get_presets().size(), library_size);

    TagGroups tags;
    tags.add_type_group();
    tags.add_timbre_group();
    set_up_browser (browser, tags);
    const auto unfiltered = browser.get_shown();
    ASSERT_EQ (unfiltered.size(), library_size / 2) << "user and factory presets";

    const juce::String text ("PAD 1");
    const auto plain = type_into (browser, text);
    ASSERT_EQ (plain.size(), (size_t) (2 * text.length()));
    for (int n = 1; n <= text.length(); ++n)
    {
        const auto& shown = plain[(size_t) n - 1];
        const auto typed = text.substring (0, n);
        EXPECT_GT (shown.size(), 0) << typed;
        EXPECT_EQ (count_names_containing (shown, typed), shown.size()) << "every shown name holds \"" << typed << "\"";
        EXPECT_EQ (count_names_containing (unfiltered, typed), shown.size()) << "every name holding \"" << typed << "\" is shown";
    }
    ASSERT_EQ (plain.back().size(), unfiltered.size()) << "the search emptied again";
    for (int i = 0; i < unfiltered.size(); ++i)
        ASSERT_TRUE (plain.back()[i].shares_info_with (unfiltered[i])) << "the same order again at row " << i;

    // The heavier set: every pack, favourites first, and a selection in every filter.
    juce::StringArray favourite_keys;
    for (int i = 0; i < library_size; i += 97)
        favourite_keys.add (browser.all_presets.get_presets()[i]->location_key);
    group->get_favourites()->keys.addArray (favourite_keys);
    ASSERT_TRUE (group->get_favourites()->save());
    browser.clear_slot (0);
    browser.toggle_in_slot (1, "PAD");
    browser.toggle_in_slot (1, "LEAD");
    browser.toggle_in_slot (2, "WARM");
    browser.sorter.by_favourites = true;
    browser.sorter.by_pack = true;
    const auto heavy = type_into (browser, text);

    for (const auto& shown : heavy)
    {
        bool past_favourites = false;
        for (const auto& preset : shown)
        {
            const bool type_passes = preset->tags.contains ("PAD") || preset->tags.contains ("LEAD");
            ASSERT_TRUE (type_passes && preset->tags.contains ("WARM")) << preset->name;
            const bool favourite = favourite_keys.contains (preset->location_key);
            ASSERT_FALSE (favourite && past_favourites) << "favourites come first: " << preset->name;
            past_favourites = past_favourites || ! favourite;
        }
    }
    EXPECT_GT (heavy.back().size(), heavy.front().size()) << "an empty search passes more than \"P\"";
    closing = true;
}

} // namespace tessaron::test
