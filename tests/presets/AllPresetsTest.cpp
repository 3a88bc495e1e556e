/*
 * Tests the preset list in two ways: by calling its file event handlers directly, and by changing
 * files on disk and pumping the message loop until its observer has noticed. The fixture supplies
 * three temporary roots, builds the list on demand with make(), and counts the change signals sent
 * after that. Presets on disk must be written before make() to be part of the first scan. Most
 * checks compare the joined location keys, so they cover the order of the list as well as its
 * content.
 */
#include "presets/AllPresets.h"
#include "presets/PresetTestSupport.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace tessaron::test
{
namespace all_presets_test
{

namespace
{
struct AllPresetsFixture : ::testing::Test
{
    // The default pause of one hour keeps observer passes out of tests that call the handlers
    // themselves, where an extra pass could add signals and upset the exact counts. Tests of the
    // observer pass 200 ms instead.
    void make (int pause_ms = 60 * 60 * 1000)
    {
        all = std::make_unique<AllPresets> (&closing, pause_ms);
        // Connected after construction, so a signal sent during the first scan would not be
        // counted.
        all->on_change.connect (&receiver, [this] { ++changes; });
    }

    void TearDown() override
    {
        // The list holds a pointer to this flag, so it is raised first and the list destroyed
        // while the flag is still alive.
        closing = true;
        all.reset();
    }

    juce::String keys() const
    {
        juce::StringArray list;
        for (const auto& info : all->get_presets())
            list.add (info->location_key);
        return list.joinIntoString (",");
    }

    PresetRoots roots;
    std::atomic<bool> closing { false };
    Receiver receiver;
    std::unique_ptr<AllPresets> all;
    int changes = 0;
};

// Pushes the time 5 s past the file's own, so a rewrite soon after the first write still shows a
// different time even where file times are coarse.
void touch (const juce::File& file)
{
    file.setLastModificationTime (juce::Time (file.getLastModificationTime().toMilliseconds() + 5000));
}
} // namespace

// Expected are the user, factory and pack roots in that order, with folders joined by colons:
// Keys/B.tessaron becomes FACTORY:Keys:B.tessaron. The hidden file, the upper-case extension, the
// unreadable preset and the text file leave no entry.
TEST_F (AllPresetsFixture, TheFirstScanReadsEveryValidPresetOfTheThreeRootsAndSkipsTheRest)
{
    write_preset (roots.user_presets().getChildFile ("A.tessaron"));
    write_preset (roots.factory().getChildFile ("Keys/B.tessaron"));
    write_preset (roots.packs().getChildFile ("Night/C.tessaron"));
    write_preset (roots.user_presets().getChildFile (".Hidden.tessaron"));
    write_preset (roots.user_presets().getChildFile ("Upper.TESSARON"));
    roots.user_presets().getChildFile ("Broken.tessaron").replaceWithText ("no tree");
    roots.user_presets().getChildFile ("notes.txt").replaceWithText ("x");
    // A link back up the tree is not followed round.
    roots.user_presets().getChildFile ("Loop").createDirectory();
    // Loop/up points back at the user root; a scan that followed it would meet A.tessaron again at
    // each level.
    ASSERT_TRUE (roots.user_presets().createSymbolicLink (roots.user_presets().getChildFile ("Loop/up"), true));

    make();
    EXPECT_EQ (keys(), "USER:A.tessaron,FACTORY:Keys:B.tessaron,PACKS:Night:C.tessaron");
}

TEST_F (AllPresetsFixture, FileEventsKeepTheListCurrentAndSignalOnlyRealChanges)
{
    const auto a = roots.user_presets().getChildFile ("A.tessaron");
    const auto b = roots.user_presets().getChildFile ("B.tessaron");
    write_preset (a);
    write_preset (b);
    make();
    ASSERT_EQ (all->get_presets().size(), 2);

    // Renamed: leaves its place, comes back at the end.
    const auto renamed = roots.user_presets().getChildFile ("Z.tessaron");
    ASSERT_TRUE (a.moveFileTo (renamed));
    // The first removal makes one signal, the repeat none, and the addition the second, which
    // gives the 2 below.
    all->on_file_removed (a);
    all->on_file_removed (a);
    all->on_file_added (renamed);
    EXPECT_EQ (keys(), "USER:B.tessaron,USER:Z.tessaron");
    EXPECT_EQ (changes, 2) << "a removal reported twice signals once";

    // A repeated addition keeps one entry, with the file's current information.
    PresetContent other;
    other.author = "Other";
    write_preset (renamed, other);
    all->on_file_added (renamed);
    EXPECT_EQ (keys(), "USER:B.tessaron,USER:Z.tessaron");
    EXPECT_EQ (all->get_presets()[1]->author, "OTHER");
    EXPECT_EQ (changes, 3);

    // Rewritten unreadable: no valid preset any more, so it leaves the list; back when it reads.
    b.replaceWithText ("broken");
    // A change event can remove, restore or first add an entry, depending on whether the file
    // reads now. A restored preset goes to the end, so B comes back after Z.
    all->on_file_changed (b);
    EXPECT_EQ (keys(), "USER:Z.tessaron");
    EXPECT_EQ (changes, 4);
    write_preset (b);
    all->on_file_changed (b);
    EXPECT_EQ (keys(), "USER:Z.tessaron,USER:B.tessaron");
    EXPECT_EQ (changes, 5);
    b.replaceWithText ("broken");
    all->on_file_changed (b);
    EXPECT_EQ (changes, 6);

    // Unreadable when first seen, readable after a rewrite: picked up by the change.
    const auto late = roots.user_presets().getChildFile ("Late.tessaron");
    late.replaceWithText ("half written");
    // An unreadable new file is no change to the list, so the count stays at 6 until the rewrite
    // makes it 7.
    all->on_file_added (late);
    EXPECT_EQ (changes, 6);
    write_preset (late);
    all->on_file_changed (late);
    EXPECT_EQ (keys(), "USER:Z.tessaron,USER:LATE.tessaron");
    EXPECT_EQ (changes, 7);

    // Letter case tells files apart on this platform: another file's removal leaves this one.
    all->on_file_removed (roots.user_presets().getChildFile ("late.tessaron"));
    all->on_file_removed (roots.user_presets().getChildFile ("Missing.tessaron"));
    EXPECT_EQ (all->get_presets().size(), 2);
    EXPECT_EQ (changes, 7);
}

TEST_F (AllPresetsFixture, TheObserverBringsAddedChangedAndRemovedFilesOfEveryRootIntoTheList)
{
    const auto kept = roots.factory().getChildFile ("Kept.tessaron");
    const auto gone = roots.packs().getChildFile ("Night/Gone.tessaron");
    write_preset (kept);
    write_preset (gone);
    roots.user_presets().createDirectory();
    make (200);
    ASSERT_EQ (keys(), "FACTORY:KEPT.tessaron,PACKS:Night:GONE.tessaron");

    write_preset (roots.user_presets().getChildFile ("Saved.tessaron"));
    write_preset (roots.packs().getChildFile ("Night/Leads/New.tessaron"));
    ASSERT_TRUE (gone.deleteFile());
    PresetContent renamed_author;
    renamed_author.author = "Changed";
    write_preset (kept, renamed_author);
    touch (kept);

    // Two presets at the start, less one deleted, plus two written make 3. The size alone could be
    // right before the rewrite of Kept is noticed, so its author is awaited too; it is looked up
    // at index 0 because an updated entry keeps its place.
    const auto settled = [this] { return all->get_presets().size() == 3 && all->get_presets()[0]->author == "CHANGED"; };
    ASSERT_TRUE (pump_until (settled, 8000)) << keys();
    // Three more pauses of 200 ms give later passes the chance to disturb a list that had settled.
    pump_messages (600);

    juce::StringArray list;
    for (const auto& info : all->get_presets())
        list.add (info->location_key);
    // The test does not depend on the order in which the two new files are noticed, so the keys
    // are sorted before comparing.
    list.sort (false);
    EXPECT_EQ (list.joinIntoString (","), "FACTORY:KEPT.tessaron,PACKS:Night:Leads:NEW.tessaron,USER:SAVED.tessaron");
}

TEST_F (AllPresetsFixture, AnObserverPassBringingManyPresetsSignalsOnce)
{
    roots.user_presets().createDirectory();
    write_preset (roots.factory().getChildFile ("Old.tessaron"));
    make (200);
    changes = 0;

    // Arrivals in one pass: written elsewhere, then moved in by one rename, as a pack install does.
    constexpr int arrivals = 40;
    // Writing 40 files straight into the root could spread them over several passes with a signal
    // each; the single rename makes them appear together.
    const auto staging = roots.user.folder.getChildFile ("staging");
    for (int i = 0; i < arrivals; ++i)
        write_preset (staging.getChildFile ("New " + juce::String (i) + ".tessaron"));
    ASSERT_TRUE (staging.moveFileTo (roots.user_presets().getChildFile ("Arrived")));

    // Waits for 41 entries, the 40 arrivals and Old, and for the signal as well, so the exact
    // count below is not taken before the signal has come.
    ASSERT_TRUE (pump_until ([this] { return all->get_presets().size() == arrivals + 1 && changes > 0; }, 8000))
        << "waited for the " << arrivals << " arrivals to be listed; listed " << all->get_presets().size();
    pump_messages (600);
    EXPECT_EQ (changes, 1) << "one signal, so one rebuild, for the whole pass";
}

// The folders are removed before the list is built, so the first scan itself has to cope with
// roots that do not exist.
TEST_F (AllPresetsFixture, MissingRootsGiveAnEmptyList)
{
    roots.user_presets().deleteRecursively();
    roots.packs().deleteRecursively();
    make();
    EXPECT_TRUE (all->get_presets().isEmpty());
}

} // namespace all_presets_test
} // namespace tessaron::test
