/*
 * Drives a preset browser over a small library on disk and compares its shown list, slots and
 * selections, joined into comma-separated text, with what is expected. A test writes its preset
 * files first, then calls make(), which builds the collection group and the browser over them.
 * Slot calls rebuild the shown list themselves, while direct writes to the search or sorter fields
 * take effect at the next update_presets(). The fixture counts list-changed signals, so tests can
 * also tell an edit that rebuilds from one that is ignored.
 */
#include "presets/PresetBrowser.h"
#include "presets/PresetTestSupport.h"
#include "support/JucePrinters.h"

#include <gtest/gtest.h>

namespace tessaron::test
{

namespace
{
constexpr int no_pass = 60 * 60 * 1000; // the observers stay idle; events are fed by hand

PresetContent content (const juce::String& author, const juce::StringArray& tags, const juce::String& notes = {})
{
    PresetContent c;
    c.author = author;
    c.tags = tags;
    c.notes = notes;
    return c;
}

/** A library in temporary roots and a browser set up over it as the model sets it up. */
struct BrowserFixture : ::testing::Test
{
    // The path is relative to the root, with "/" between folders and no extension:
    // "Bass/Deep/Wobble" names Wobble.tessaron two folders down.
    juce::File user (const juce::String& path) const { return roots.user_presets().getChildFile (path + ".tessaron"); }
    juce::File factory (const juce::String& path) const { return roots.factory().getChildFile (path + ".tessaron"); }
    juce::File pack (const juce::String& path) const { return roots.packs().getChildFile (path + ".tessaron"); }

    // Three user, two factory and two pack presets. The expected lists below depend on these
    // details: "amy" and "Amy" differ only in case, "pad" occurs in Wobble's notes but not in its
    // name, and Init has no tags.
    void write_library()
    {
        write_preset (user ("Pad 10"), content ("Zoe", { "PAD", "WARM" }, "slow swell"));
        write_preset (user ("Pad 2"), content ("amy", { "PAD" }));
        write_preset (user ("Bass/Deep/Wobble"), content ("Bob", { "BASS" }, "pad-like tail"));
        write_preset (factory ("Keys/Organ"), content ("Amy", { "KEYS", "BRIGHT" }));
        write_preset (factory ("Init"), content ("Quorvale", {}));
        write_preset (pack ("Night Pack/Leads/Zap"), content ("Nyx", { "LEAD" }));
        write_preset (pack ("Night Pack/Drone"), content ("Nyx", { "DRONE", "DARK" }));
    }

    // Call it after the preset files are written; a file added later has to be announced by hand,
    // because the observers stay idle.
    void make()
    {
        group = std::make_shared<PresetCollectionGroup> (&closing, no_pass);
        group->load();
        browser = std::make_shared<PresetBrowser> (group->get_favourites(), group, &closing, 4, no_pass);
        // Connected before set_up_browser, so rebuilds during set-up may count too. Tests
        // therefore compare with a count taken just before the step they check.
        browser->on_list_changed.connect (&receiver, [this] { ++rebuilds; });

        TagGroups tags;
        tags.add_type_group();
        tags.add_timbre_group();
        set_up_browser (*browser, tags);
    }

    // Raises the closing flag first, then drops the browser before the group it was given. Both go
    // while the flag, the receiver and the temporary roots still exist. Resetting an empty pointer
    // does nothing, so a test that stopped before make() tears down as well.
    void TearDown() override
    {
        closing = true;
        browser.reset();
        group.reset();
    }

    // Keeps the browser's order, so one comparison checks both membership and sorting; an empty
    // list gives "".
    juce::String shown() const
    {
        juce::StringArray names;
        for (const auto& info : browser->get_shown())
            names.add (info->name);
        return names.joinIntoString (",");
    }

    juce::String slot_names() const
    {
        juce::StringArray names;
        // An empty slot has a null filter and is written as "-", which keeps the later names in
        // their positions, as in "PACK,TYPE,-,AUTHOR".
        for (int slot = 0; slot < browser->slots.size(); ++slot)
            names.add (browser->filter_in_slot (slot) != nullptr ? browser->filter_in_slot (slot)->name : "-");
        return names.joinIntoString (",");
    }

    // The filter must be one the browser knows, as the result is dereferenced unchecked. Values
    // come in the order the filter holds them, so "FACTORY,USER" and "USER,FACTORY" are different
    // results.
    juce::String selection (const juce::String& filter) const
    {
        return browser->find_filter (filter)->selected.joinIntoString (",");
    }

    PresetRoots roots;
    std::atomic<bool> closing { false };
    Receiver receiver;
    std::shared_ptr<PresetCollectionGroup> group;
    std::shared_ptr<PresetBrowser> browser;
    int rebuilds = 0;
};
} // namespace

TEST_F (BrowserFixture, AfterSetUpTheSlotsHoldPackTypeTimbreAuthorAndShowUserAndFactoryPresetsByName)
{
    write_library();
    make();

    EXPECT_EQ (slot_names(), "PACK,TYPE,TIMBRE,AUTHOR");
    EXPECT_EQ (browser->disabled_filter_names().joinIntoString (","), "SUBDIR");
    EXPECT_EQ (selection ("PACK"), "USER,FACTORY");
    EXPECT_FALSE (browser->sorter.by_subfolder) << "sorted by name alone";
    // Natural order: the number inside a name counts by value.
    EXPECT_EQ (shown(), "INIT,ORGAN,PAD 2,PAD 10,WOBBLE");
    // The choices include NIGHT PACK although it is not selected: a filter offers what reaches it,
    // not what it lets through.
    EXPECT_EQ (browser->find_filter ("PACK")->choices.joinIntoString (","), "USER,FACTORY,NIGHT PACK");
}

TEST_F (BrowserFixture, WithoutUserOrFactoryPresetsThePackFilterMatchesNothingAndShowsEveryPreset)
{
    write_preset (pack ("Night Pack/Leads/Zap"));
    write_preset (pack ("Night Pack/Drone"));
    make();
    EXPECT_EQ (shown(), "DRONE,ZAP");
}

TEST_F (BrowserFixture, FiltersChainSoThatLaterChoicesShowOnlyWhatEarlierOnesLetThrough)
{
    write_library();
    make();

    // Leaves the two PAD presets, by amy and Zoe, so the author filter further down the chain no
    // longer offers Bob or Quorvale.
    browser->solo_in_slot (1, "PAD");
    EXPECT_EQ (shown(), "PAD 2,PAD 10");
    EXPECT_EQ (browser->find_filter ("AUTHOR")->choices.joinIntoString (","), "AMY,ZOE");

    // Values selected within one filter widen it: a preset passes with PAD or KEYS, which brings
    // Organ back.
    browser->toggle_in_slot (1, "KEYS");
    EXPECT_EQ (shown(), "ORGAN,PAD 2,PAD 10");

    browser->clear_slot (1);
    browser->solo_in_slot (0, "NIGHT PACK");
    EXPECT_EQ (shown(), "DRONE,ZAP");

    // A selection nothing carries passes everything on, while a search that finds nothing shows
    // nothing.
    browser->solo_in_slot (3, "NOBODY");
    EXPECT_EQ (shown(), "DRONE,ZAP");
    // Shows that the search runs on what the filters let through. Were it first, only Organ would
    // reach the pack filter, where NIGHT PACK would match nothing and so pass Organ on.
    browser->search.text = "organ";
    browser->update_presets();
    EXPECT_EQ (shown(), "");
}

TEST_F (BrowserFixture, TheSearchLooksInTheFieldsItsFlagsName)
{
    write_library();
    make();
    browser->clear_slot (0); // every pack

    struct Case
    {
        bool name, notes, author, tags;
        const char* text;
        const char* shown;
    };

    // Matching ignores case and accepts part of a value: "AMY" finds both amy and Amy, and "dar"
    // finds the tag DARK.
    const Case cases[] = {
        { true, false, false, false, "pad", "PAD 2,PAD 10" },
        { true, true, false, false, "pad", "PAD 2,PAD 10,WOBBLE" }, // notes "pad-like tail"
        { false, false, true, false, "AMY", "ORGAN,PAD 2" },
        { false, false, false, true, "dar", "DRONE" },
        { false, false, false, false, "pad", "DRONE,INIT,ORGAN,PAD 2,PAD 10,WOBBLE,ZAP" }, // no field: inactive
        { true, false, false, false, "", "DRONE,INIT,ORGAN,PAD 2,PAD 10,WOBBLE,ZAP" },
        { true, true, true, true, "nothing like it", "" },
    };

    // Each case sets all four flags and the text, so nothing carries over from the case before.
    for (const auto& c : cases)
    {
        browser->search.in_name = c.name;
        browser->search.in_notes = c.notes;
        browser->search.in_author = c.author;
        browser->search.in_tags = c.tags;
        browser->search.text = c.text;
        browser->update_presets();
        EXPECT_EQ (shown(), c.shown) << c.text << " " << c.name << c.notes << c.author << c.tags;
    }
}

TEST_F (BrowserFixture, SortKeysWeighFavouritesThenPackThenNameAndNoKeyKeepsScanOrder)
{
    write_library();
    make();
    browser->clear_slot (0);

    ASSERT_TRUE (group->get_favourites()->add (user ("Pad 10")));
    ASSERT_TRUE (group->get_favourites()->add (pack ("Night Pack/Leads/Zap")));

    browser->sorter.by_favourites = true;
    browser->update_presets();
    // The two favourites lead, sorted by name between themselves, and the rest follow by name.
    EXPECT_EQ (shown(), "PAD 10,ZAP,DRONE,INIT,ORGAN,PAD 2,WOBBLE");

    browser->sorter.by_favourites = false;
    browser->sorter.by_pack = true;
    browser->update_presets();
    // Packs sort alphabetically here, FACTORY, NIGHT PACK, USER, unlike the pack filter's choices,
    // which begin with USER.
    EXPECT_EQ (shown(), "INIT,ORGAN,DRONE,ZAP,PAD 2,PAD 10,WOBBLE");

    // The favourites are read from their file at every rebuild.
    browser->sorter.by_pack = false;
    browser->sorter.by_favourites = true;
    // Only the file is changed, not the collection in memory. By name alone Drone would come
    // first, so Init at the front shows that the file was read again.
    group->get_favourites()->file.replaceWithText (preset_location_key (factory ("Init")));
    browser->update_presets();
    EXPECT_EQ (shown().upToFirstOccurrenceOf (",", false, false), "INIT");

    browser->sorter = PresetSorter {};
    browser->sorter.by_subfolder = browser->sorter.by_name = false;
    browser->update_presets();
    // The expected order is taken from the scanned presets themselves, so the test assumes no
    // particular directory order. All seven pass, since no pack is selected and the search is
    // empty.
    juce::StringArray scan_order;
    for (const auto& info : browser->all_presets.get_presets())
        scan_order.add (info->name);
    EXPECT_EQ (shown(), scan_order.joinIntoString (","));
}

TEST_F (BrowserFixture, NextAndPreviousWalkTheShownListRound)
{
    write_library();
    make();
    ASSERT_EQ (shown(), "INIT,ORGAN,PAD 2,PAD 10,WOBBLE");

    // A whole round either way visits every shown preset once, in the shown order.
    const auto walk = [this] (bool forward) {
        // Starts at Init and takes as many steps as there are shown presets, so Init is visited
        // last in both directions. Going back, the first step wraps from Init to Wobble.
        juce::StringArray visited;
        auto file = factory ("Init");
        for (int step = 0; step < 5; ++step)
        {
            file = forward ? browser->next_preset (file) : browser->previous_preset (file);
            visited.add (file.getFileNameWithoutExtension().toUpperCase());
        }
        return visited.joinIntoString (",");
    };
    EXPECT_EQ (walk (true), "ORGAN,PAD 2,PAD 10,WOBBLE,INIT");
    EXPECT_EQ (walk (false), "WOBBLE,PAD 10,PAD 2,ORGAN,INIT");
    // Not shown: next gives the first, previous the last.
    EXPECT_EQ (browser->next_preset (pack ("Night Pack/Drone")), factory ("Init"));
    EXPECT_EQ (browser->previous_preset (juce::File()), user ("Bass/Deep/Wobble"));

    browser->search.text = "no such preset";
    browser->update_presets();
    EXPECT_EQ (browser->next_preset (factory ("Init")), juce::File());
    EXPECT_EQ (browser->previous_preset (factory ("Init")), juce::File());
}

TEST_F (BrowserFixture, SelectingTheLocationOfAPresetSelectsItsPackAndFolder)
{
    write_library();
    make();
    // The pack's choices are known once a rebuild has seen its presets.
    browser->clear_slot (0);
    // Takes over slot 3 from the author filter.
    browser->enable_filter (3, "SUBDIR");

    // The cases build on one another and must stay in this order. Folder selections accumulate,
    // while packs are replaced only when clear_packs is set: Wobble adds USER to FACTORY, then
    // Drone leaves just NIGHT PACK. The last case passes no sub-folder, so the folders stay as
    // they were.
    struct Case
    {
        juce::File file;
        bool with_subfolder, clear_packs;
        const char* packs;
        const char* subdirs;
    };

    const Case cases[] = {
        { factory ("Init"), true, true, "FACTORY", "<NO SUBDIRS>" },
        // The innermost folder, where the preset's own sub-folder names the outermost one.
        { user ("Bass/Deep/Wobble"), true, false, "FACTORY,USER", "<NO SUBDIRS>,DEEP" },
        // A pack folder spelt in mixed case on disk is the pack the browser lists in upper case.
        { pack ("Night Pack/Drone"), true, true, "NIGHT PACK", "<NO SUBDIRS>,DEEP,NIGHT PACK" },
        { pack ("Night Pack/Leads/Zap"), false, false, "NIGHT PACK", "<NO SUBDIRS>,DEEP,NIGHT PACK" },
    };

    for (const auto& c : cases)
    {
        browser->select_location_of (c.file, c.with_subfolder, c.clear_packs);
        EXPECT_EQ (selection ("PACK"), c.packs) << c.file.getFullPathName();
        EXPECT_EQ (selection ("SUBDIR"), c.subdirs) << c.file.getFullPathName();
    }

    // Zap lies in the pack's folder "Leads", which is not selected.
    EXPECT_EQ (shown(), "DRONE");

    const int before = rebuilds;
    browser->select_location_of (juce::File ("/elsewhere/Stray.tessaron"), true, true);
    EXPECT_EQ (rebuilds, before) << "a file outside the roots changes nothing";
    EXPECT_EQ (selection ("PACK"), "NIGHT PACK");
}

TEST_F (BrowserFixture, EnablingAndReadingSlots)
{
    write_library();
    make();
    int before = rebuilds;

    browser->enable_filter (2, "PACK"); // enabled in slot 0 already
    EXPECT_EQ (slot_names(), "PACK,TYPE,TIMBRE,AUTHOR");
    EXPECT_EQ (rebuilds, before);

    // An unknown name empties the slot only while no other slot is empty; the timbre filter then
    // joins the disabled ones.
    browser->enable_filter (2, "NO SUCH FILTER"); // no slot is empty: the slot empties
    EXPECT_EQ (slot_names(), "PACK,TYPE,-,AUTHOR");
    EXPECT_EQ (rebuilds, before + 1);
    EXPECT_EQ (browser->disabled_filter_names().joinIntoString (","), "SUBDIR,TIMBRE");

    before = rebuilds;
    browser->enable_filter (1, "NO SUCH FILTER"); // an empty slot exists: nothing changes
    EXPECT_EQ (slot_names(), "PACK,TYPE,-,AUTHOR");
    EXPECT_EQ (rebuilds, before);

    // An empty slot ignores edits; a slot outside the list reads as the first filter.
    browser->solo_in_slot (2, "PAD");
    EXPECT_EQ (rebuilds, before);
    EXPECT_EQ (browser->filter_in_slot (9)->name, "PACK");
    EXPECT_EQ (browser->filter_in_slot (-1)->name, "PACK");

    // An author filter made under the name PACK collides with the existing one, so the count stays
    // at PACK, TYPE, TIMBRE, AUTHOR and SUBDIR.
    browser->add_filter (make_author_filter ("PACK"));
    EXPECT_EQ (browser->filters.size(), 5) << "a second filter of a known name is not added";
}

TEST_F (BrowserFixture, SelectedCollectionsShowTheirMembersReadFromTheirFiles)
{
    write_library();
    make();
    browser->clear_slot (0);
    ASSERT_TRUE (group->get_favourites()->add (user ("Pad 2")));

    // Location 0 is the favourites collection here; toggling it narrows the list to its one
    // member.
    browser->toggle_location_selection (0);
    EXPECT_EQ (shown(), "PAD 2");

    // Edited on disk: the next rebuild reads the file.
    group->get_favourites()->file.replaceWithText (preset_location_key (pack ("Night Pack/Drone")) + "\r\n"
                                                   + preset_location_key (factory ("Init")));
    browser->update_presets();
    EXPECT_EQ (shown(), "DRONE,INIT");

    // The second toggle deselects the collection, and all seven presets return.
    browser->toggle_location_selection (0);
    EXPECT_EQ (shown(), "DRONE,INIT,ORGAN,PAD 2,PAD 10,WOBBLE,ZAP");

    const int before = rebuilds;
    browser->toggle_location_selection (7); // no such collection: only a rebuild
    EXPECT_FALSE (browser->location.has_selection());
    EXPECT_EQ (rebuilds, before + 1);
}

TEST_F (BrowserFixture, AChangeOfTheLibraryRebuildsTheShownList)
{
    write_library();
    make();
    const int before = rebuilds;

    const auto saved = user ("Pad 3");
    write_preset (saved, content ("Zoe", { "PAD" }));
    // Stands in for the idle observer. The event alone triggers one rebuild, with no
    // update_presets() call, and natural order puts Pad 3 before Pad 10.
    browser->all_presets.on_file_added (saved);

    EXPECT_EQ (rebuilds, before + 1);
    EXPECT_EQ (shown(), "INIT,ORGAN,PAD 2,PAD 3,PAD 10,WOBBLE");
}

} // namespace tessaron::test
