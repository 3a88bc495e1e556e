/*
 * Exercises three small state holders: a file link that can watch its target, a float cached from
 * a tree's "value" property, and interface settings that announce changes. The link tests share a
 * fixture whose counter is connected to both of the link's signals, so announcements become plain
 * numbers to compare. Link changes are checked right after the call, while a change of the file
 * itself is waited for by pumping the message loop.
 */
#include "state/CachedValue.h"
#include "model/SourceLink.h"
#include "state/UixState.h"
#include "support/MessageLoop.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace tessaron;

namespace
{

struct Counter : Receiver
{
    ~Counter() override { Receiver::disconnect(); }
    int link_changes = 0, file_changes = 0;
};

struct SourceLinkFixture : ::testing::Test
{
    SourceLinkFixture()
    {
        link._on_link_changed.connect (&counter, [this] { ++counter.link_changes; });
        link._on_file_changed.connect (&counter, [this] { ++counter.file_changes; });
    }

    test::TempFolder temp;
    juce::UndoManager undo;
    SourceLink link { &undo };
    // Declared after the link and so destroyed before it: the counter disconnects while the link's
    // signals still exist.
    Counter counter;
};

} // namespace

TEST_F (SourceLinkFixture, ALinkedFileIsWatchedAndItsChangeAnnounced)
{
    const auto image = temp / "table.png";
    ASSERT_TRUE (image.replaceWithText ("x"));

    link.set_file (image.getFullPathName());
    EXPECT_TRUE (link.has_file());
    EXPECT_EQ (link.get_file(), image.getFullPathName());
    EXPECT_NE (link.observer, nullptr);
    EXPECT_EQ (counter.link_changes, 1);
    EXPECT_TRUE (undo.canUndo());

    // The content stays the same; a time five seconds ahead makes the change visible even where
    // file times are coarse.
    image.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5));
    EXPECT_TRUE (test::pump_until ([this] { return counter.file_changes > 0; }, 2000));
}

TEST_F (SourceLinkFixture, AFolderIsLinkedButNotWatched)
{
    link.set_file (temp.folder.getFullPathName());
    EXPECT_TRUE (link.has_file());
    EXPECT_EQ (link.observer, nullptr);
}

TEST_F (SourceLinkFixture, ClearingCutsTheLinkAndTheWatch)
{
    link.set_file ((temp / "gone.png").getFullPathName());
    // Separates the link from the clearing, so that the undo below takes back the clearing alone.
    undo.beginNewTransaction();
    link.clear_file();
    EXPECT_FALSE (link.has_file());
    EXPECT_EQ (link.get_file(), "");
    EXPECT_EQ (link.observer, nullptr);
    EXPECT_EQ (counter.link_changes, 2);

    // Undo restores the property only; it neither watches nor announces.
    undo.undo();
    EXPECT_TRUE (link.has_file());
    EXPECT_EQ (link.observer, nullptr);
    EXPECT_EQ (counter.link_changes, 2);
}

TEST (CachedValueOfATree, FollowsItsOwnValueOnly)
{
    juce::UndoManager undo;
    juce::ValueTree param ("PARAM"), other ("PARAM");
    CachedValue cache (param, &undo);
    EXPECT_EQ (cache.read(), 0.0f);
    EXPECT_EQ (cache.get(), 0.0f);

    cache.set (0.0f);
    EXPECT_FALSE (param.hasProperty ("value")) << "an equal value writes nothing";

    undo.beginNewTransaction();
    cache.set (0.5f);
    EXPECT_TRUE (param.getProperty ("value").isDouble());
    EXPECT_EQ ((double) param.getProperty ("value"), 0.5);
    undo.undo();
    EXPECT_FALSE (param.hasProperty ("value"));
    EXPECT_EQ (cache.get(), 0.0f);

    param.setProperty ("value", 0.75, nullptr);
    // The cache follows a write made directly on its tree. 0.75 has an exact float form, so plain
    // equality holds.
    EXPECT_EQ (cache.get(), 0.75f);
    param.setProperty ("other", 0.1, nullptr);
    other.setProperty ("value", 0.2, nullptr);
    EXPECT_EQ (cache.get(), 0.75f);

    cache.set_without_undo (0.25f);
    EXPECT_EQ ((double) param.getProperty ("value"), 0.25);
    EXPECT_FALSE (undo.canUndo());
}

TEST (InterfaceState, StartsAtItsDefaultsAndAnnouncesRealChangesOnly)
{
    UixState ui;
    EXPECT_EQ (ui.main_tab.get(), "scan_btn");
    EXPECT_EQ (ui.mod_page.get(), 0);
    EXPECT_TRUE (ui.auto_reload_wavetable.get());

    struct R : Receiver
    {
        ~R() override { Receiver::disconnect(); }
        int n = 0;
    } r;
    ui.preset_folder._on_change.connect (&r, [&r] (juce::File) { ++r.n; });

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    ui.preset_folder.set (folder);
    // A second File object with the same path compares equal to the stored one, so the count stays
    // at 1.
    ui.preset_folder.set (juce::File (folder.getFullPathName()));
    EXPECT_EQ (r.n, 1);
}
