/*
 * Tests collections of preset keys, each held in memory and in a text file, and the group that
 * makes the favourites collection and relays its changes. The tests change one side, memory or
 * file, then compare the other as exact text. Which side is newer matters throughout: a change has
 * to take in what others wrote first, and a member that could not be saved has to survive the next
 * read. The fixture gives every test its own preset roots, so that files do not carry over from
 * one test to the next.
 */
#include "foundation/files/DataFolders.h"
#include "presets/PresetCollection.h"
#include "presets/PresetInfo.h"
#include "presets/PresetTestSupport.h"
#include "support/JucePrinters.h"
#include "support/MessageLoop.h"
#include "support/StateTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace tessaron::test
{

namespace
{
// Given as the group's interval where a test makes all changes itself. At 3,600,000 it is far
// longer than a test runs, so no background pass reads the file halfway through.
constexpr int observers_never_pass = 60 * 60 * 1000;

// The result of the load is ignored: a file that cannot be read gives an empty block, so a
// comparison with non-empty text still fails.
juce::MemoryBlock bytes_of (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

// Spelling out the breaks makes a CR LF pair differ visibly from a lone LF, both in the comparison
// and in the failure message.
juce::String text_of (const juce::File& file)
{
    return bytes_of (file).toString().replace ("\r", "<CR>").replace ("\n", "<LF>");
}

struct CollectionFixture : ::testing::Test
{
    juce::File user (const juce::String& name) const { return roots.user_presets().getChildFile (name + ".tessaron"); }

    // GoogleTest calls this after the test body, whose local collections and groups are destroyed
    // by then, and before the members below go.
    void TearDown() override { closing = true; }

    // Declared first, so the roots are set up before the other members and destroyed after them.
    PresetRoots roots;
    std::atomic<bool> closing { false };
    Receiver receiver;
};
} // namespace

TEST_F (CollectionFixture, KeysAreReadAtEveryKindOfLineBreakAndSavedWithCrLfBetweenThem)
{
    PresetCollection faved ("FAVED");
    EXPECT_EQ (faved.file, get_collections_dir().getChildFile ("FAVED.txt"));

    struct Case
    {
        const char* text;
        juce::StringArray keys;
    };

    // A CR LF pair counts as one break. The second text holds two pairs and so gives three keys,
    // the last one empty, while the empty text gives no key at all rather than one empty key.
    const Case cases[] = {
        { "A\r\nB", { "A", "B" } },
        { "A\r\nB\r\n", { "A", "B", "" } }, // a final break gives an empty key
        { "A\nB\rC", { "A", "B", "C" } },
        { "", {} },
    };

    for (const auto& c : cases)
    {
        // Written past the collection, so the keys checked below can only come from the reload.
        faved.file.replaceWithText (c.text);
        faved.reload();
        EXPECT_EQ (faved.keys, c.keys) << c.text;
    }

    ASSERT_TRUE (faved.file.deleteFile());
    faved.reload();
    EXPECT_TRUE (faved.keys.isEmpty()) << "a missing file reads as no keys";

    // The break stands between the keys only. One after B would come back as a third, empty key on
    // the next reload.
    faved.keys = { "A", "B" };
    ASSERT_TRUE (faved.save());
    EXPECT_EQ (text_of (faved.file), "A<CR><LF>B");

    faved.keys.clear();
    ASSERT_TRUE (faved.save());
    EXPECT_EQ (faved.file.getSize(), 0) << "an empty collection is an empty file";
}

TEST_F (CollectionFixture, ASaveReplacesTheFileInOneStepAndLeavesNoTemporaryFileBehind)
{
    PresetCollection faved ("FAVED");
    faved.keys = { "USER:OLD.tessaron" };
    ASSERT_TRUE (faved.save());

    // A second name for the old file: written in place, it would change too.
    const auto old_link = get_collections_dir().getSiblingFile ("old-faved.txt");
    // A hard link needs both names on one file system, so the second name sits right beside the
    // collections folder. It stays outside that folder to keep it out of the listing below.
    ASSERT_EQ (::link (faved.file.getFullPathName().toRawUTF8(), old_link.getFullPathName().toRawUTF8()), 0);

    faved.keys = { "USER:NEW.tessaron" };
    ASSERT_TRUE (faved.save());

    EXPECT_EQ (text_of (faved.file), "USER:NEW.tessaron");
    EXPECT_EQ (text_of (old_link), "USER:OLD.tessaron") << "the collection was rewritten in place";

    juce::StringArray left;
    for (const auto& entry : juce::RangedDirectoryIterator (get_collections_dir(), false, "*", juce::File::findFiles))
        left.add (entry.getFile().getFileName());
    EXPECT_EQ (left, juce::StringArray ("FAVED.txt"));
    old_link.deleteFile();
}

TEST_F (CollectionFixture, MembersAreAddedOnceRemovedEverywhereAndEveryChangeIsSignalledAndWritten)
{
    PresetCollection faved ("FAVED");
    juce::StringArray heard;
    // Writes each signal as the file's name and the sign of its flag, so one joined string shows
    // the number, order and flags of the calls.
    faved.on_change.connect (&receiver, [&heard] (juce::File f, bool flag) {
        heard.add (f.getFileNameWithoutExtension() + (flag ? "+" : "-"));
    });

    const auto pad = user ("Pad");
    // The key comes from the path alone, as the test never creates this preset. The name is put in
    // capitals, the extension is not.
    const auto key = preset_location_key (pad);
    ASSERT_EQ (key, "USER:PAD.tessaron");

    // The second call adds no key but still signals, which accounts for two of the three entries
    // expected in heard.
    faved.set_member (pad, true);
    faved.set_member (pad, true);
    EXPECT_EQ (faved.keys, juce::StringArray (key)) << "a member is listed once";
    EXPECT_EQ (text_of (faved.file), key);

    // Setting the keys directly is a way to get a duplicate. Neither this nor the plain save
    // signals: the third entry in heard comes from the removal.
    faved.keys = { key, "USER:OTHER.tessaron", key };
    ASSERT_TRUE (faved.save());
    faved.set_member (pad, false);
    EXPECT_EQ (faved.keys, juce::StringArray ("USER:OTHER.tessaron"));
    EXPECT_EQ (text_of (faved.file), "USER:OTHER.tessaron");
    EXPECT_EQ (heard.joinIntoString (","), "Pad+,Pad+,Pad+") << "signalled with true for removals too";

    // A file edited elsewhere counts when asked to read it first.
    faved.file.replaceWithText (key);
    // With false only the keys in memory count, and they still hold just OTHER. With true the file
    // is read first, and that also leaves Pad in memory for the toggle to remove.
    EXPECT_FALSE (faved.contains (pad, false));
    EXPECT_TRUE (faved.contains (pad, true));
    faved.toggle_member (pad);
    EXPECT_FALSE (faved.contains (pad, true));

    // The state without a preset file is a member in memory only; the file is still written.
    faved.file.replaceWithText ("USER:OTHER.tessaron");
    faved.reload();
    EXPECT_FALSE (faved.contains ({}, false));
    faved.add ({});
    // Asking with true reads the file, which has no line for this member, so the mark has to
    // outlast a reload.
    EXPECT_TRUE (faved.contains ({}, true));
    EXPECT_EQ (text_of (faved.file), "USER:OTHER.tessaron");
    faved.remove ({});
    EXPECT_FALSE (faved.contains ({}, false));
}

TEST_F (CollectionFixture, AFailedSaveIsReportedAndTheMemberIsKeptUntilItCanBeWritten)
{
    LogCapture log;
    PresetCollection faved ("FAVED");
    const auto pad = user ("Pad");

    // A folder where the collection file belongs: the rename over it fails.
    ASSERT_TRUE (faved.file.getChildFile ("blocker").create());

    EXPECT_FALSE (faved.add (pad));
    EXPECT_TRUE (faved.has_unsaved_change());
    EXPECT_EQ (log.count_containing ("Can't save collection FAVED"), 1);

    // Reading the collection again must not drop the member that could not be written.
    EXPECT_FALSE (faved.reload());
    EXPECT_TRUE (faved.contains (pad, true));
    EXPECT_EQ (log.count_containing ("Can't save collection FAVED"), 1) << "a quiet retry on reading";
    EXPECT_FALSE (faved.set_member (user ("Lead"), true));
    EXPECT_TRUE (faved.contains (pad, true));
    EXPECT_EQ (log.count_containing ("Can't save collection FAVED"), 2);

    // Once the file can be written, the next reading writes both members first.
    ASSERT_TRUE (faved.file.deleteRecursively());
    EXPECT_TRUE (faved.reload());
    EXPECT_FALSE (faved.has_unsaved_change());
    EXPECT_EQ (text_of (faved.file), "USER:PAD.tessaron<CR><LF>USER:LEAD.tessaron");
}

TEST_F (CollectionFixture, TwoInstancesMarkingInTurnKeepEachOthersMembers)
{
    // Each instance read the file before the other wrote; both then change it.
    PresetCollection a ("FAVED");
    PresetCollection b ("FAVED");
    a.file.replaceWithText ("USER:OLD.tessaron");
    a.reload();
    b.reload();

    struct Step
    {
        // A reference, so that the steps work on a and b themselves and each keeps its own
        // outdated keys between its turns.
        PresetCollection& who;
        const char* preset;
        bool member;
        const char* file_after;
    };

    // In the second step b still has only OLD in memory. Without reading the file before its
    // change it would write OLD and Y, and the X just added by a would be lost.
    const Step steps[] = {
        { a, "X", true, "USER:OLD.tessaron<CR><LF>USER:X.tessaron" },
        { b, "Y", true, "USER:OLD.tessaron<CR><LF>USER:X.tessaron<CR><LF>USER:Y.tessaron" },
        { a, "OLD", false, "USER:X.tessaron<CR><LF>USER:Y.tessaron" },
        { b, "X", false, "USER:Y.tessaron" },
    };

    for (const auto& step : steps)
    {
        EXPECT_TRUE (step.who.set_member (user (step.preset), step.member)) << step.preset;
        EXPECT_EQ (text_of (a.file), step.file_after) << step.preset;
        // Only the instance that made the change is compared, since the other one lags until it
        // next reads the file.
        EXPECT_EQ (step.who.keys.joinIntoString ("<CR><LF>"), step.file_after) << "the writer's keys are the file's";
    }
}

TEST_F (CollectionFixture, TheGroupMakesTheFavouritesOnceAndRelaysTheirChanges)
{
    PresetCollectionGroup group (&closing, observers_never_pass);
    EXPECT_EQ (group.index_of_faved(), -1);
    EXPECT_EQ (group.get_favourites(), nullptr);

    group.load();
    // Loading again must not add a second favourites collection, so the count stays at 1.
    group.load();
    ASSERT_EQ (group.get_num_collections(), 1);
    EXPECT_EQ (group.index_of_faved(), 0);
    EXPECT_EQ (group.get_favourites()->name, "FAVED");
    EXPECT_EQ (group.get_collection (1), nullptr);
    EXPECT_EQ (group.get_collection (-1), nullptr);

    juce::StringArray heard;
    group.on_change.connect (&receiver, [&heard] (juce::String name) { heard.add (name); });
    // The change is made on the collection itself, and the group passes on its name.
    group.get_favourites()->set_member (user ("Pad"), true);
    EXPECT_EQ (heard, juce::StringArray ("FAVED"));
}

TEST_F (CollectionFixture, AnOutsideEditOfTheFavouritesIsPickedUpWithinOnePass)
{
    // Puts an empty file in place before the group loads, so the edit below changes a known file
    // rather than creating one.
    PresetCollection (PresetCollectionGroup::faved_name()).save();
    PresetCollectionGroup group (&closing, 50);
    group.load();
    juce::StringArray heard;
    group.on_change.connect (&receiver, [&heard] (juce::String name) { heard.add (name); });

    // Other files of the folder are not collections.
    get_collections_dir().getChildFile ("notes.txt").replaceWithText ("x");

    const auto faved = group.get_favourites();
    faved->file.replaceWithText ("USER:PAD.tessaron\r\nUSER:LEAD.tessaron");
    // Moves the time stamp well clear of the first save, which may be too recent for the two
    // stamps to differ.
    faved->file.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5));

    ASSERT_TRUE (pump_until ([&heard] { return ! heard.isEmpty(); }, 3000));
    EXPECT_EQ (faved->keys, juce::StringArray ("USER:PAD.tessaron", "USER:LEAD.tessaron"));
    // Goes on for several more passes, so that a second signal for the same edit, or one for
    // notes.txt, would show up in heard.
    pump_messages (200);
    EXPECT_EQ (heard, juce::StringArray ("FAVED"));
}

TEST_F (CollectionFixture, ANewFileNameTakesTheMembershipOfTheOldOne)
{
    struct Case
    {
        const char* label;
        const char* old_name;
        const char* new_name;
        bool was_favourite;
    };

    // The last two cases keep their key: Pad and PAD both give USER:PAD.tessaron, and Lead #2
    // loses its # to give USER:LEAD 2.tessaron, just like Lead 2.
    const Case cases[] = {
        { "renamed favourite", "Pad", "Soft Pad", true },
        { "renamed other", "Pad", "Soft Pad", false },
        { "letter case only", "Pad", "PAD", true },
        { "a name cleaned to the same key", "Lead #2", "Lead 2", true },
    };

    for (const auto& c : cases)
    {
        PresetCollectionGroup group (&closing, observers_never_pass);
        group.load();
        const auto faved = group.get_favourites();
        const auto old_file = user (c.old_name), new_file = user (c.new_name);

        // Replaces whatever the previous case left in the file, and adds a bystander that the move
        // must not touch.
        faved->keys = { "USER:KEEP.tessaron" };
        if (c.was_favourite)
            faved->keys.add (preset_location_key (old_file));
        ASSERT_TRUE (faved->save());

        EXPECT_TRUE (group.move_membership (old_file, new_file)) << c.label;

        EXPECT_EQ (faved->contains (new_file, true), c.was_favourite) << c.label;
        EXPECT_TRUE (faved->contains_key ("USER:KEEP.tessaron")) << c.label;
        // With equal keys the old name still counts as a member through the new one, so its
        // absence can only be checked where the keys differ.
        if (preset_location_key (old_file) != preset_location_key (new_file))
        {
            EXPECT_FALSE (faved->contains (old_file, true)) << c.label;
        }
    }
}

} // namespace tessaron::test
