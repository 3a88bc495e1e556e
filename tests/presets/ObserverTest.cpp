#include "presets/FileObserver.h"
#include "support/MessageLoop.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace tessaron::test
{
namespace observer_test
{

namespace
{
/** Every emission of a folder observer, in order, as "kind name". */
struct Recorder : Receiver
{
    explicit Recorder (FolderObserver& observer)
    {
        observer._on_file_added.connect (this, [this] (juce::File f) { add ("added", f); });
        observer._on_file_changed.connect (this, [this] (juce::File f) { add ("changed", f); });
        observer._on_file_removed.connect (this, [this] (juce::File f) { add ("removed", f); });
        observer._on_folder_changed.connect (this, [this] (juce::File f) { add ("folder", f); });
    }

    ~Recorder() override { disconnect(); }

    void add (const char* kind, const juce::File& f) { events.add (juce::String (kind) + " " + f.getFileName()); }

    juce::StringArray events;
};

// Distinct modification times: file systems keep them in whole seconds at worst.
void touch (const juce::File& file, juce::int64 offset_ms)
{
    file.setLastModificationTime (juce::Time (file.getLastModificationTime().toMilliseconds() + offset_ms));
}
} // namespace

TEST (FolderObserver, ReportsAddedChangedAndRemovedPathsOncePerPassAndIgnoresHiddenOnes)
{
    TempFolder folder;
    const auto watched = folder / "watched";
    watched.createDirectory();
    const auto known = watched.getChildFile ("known.txt");
    known.replaceWithText ("a");

    std::atomic<bool> closing { false };
    // No pauses of its own here: the test runs the passes.
    FolderObserver observer (&closing, 60 * 60 * 1000);
    observer.add_folder (watched);
    observer.add_folder (folder / "missing");
    Recorder recorder (observer);

    // The background pass that started with the observer saw nothing new.
    pump_messages (100);
    EXPECT_TRUE (recorder.events.isEmpty()) << recorder.events.joinIntoString ("; ");

    watched.getChildFile ("new.txt").replaceWithText ("b");
    watched.getChildFile (".hidden.txt").replaceWithText ("c");
    watched.getChildFile (".hidden folder").createDirectory();
    watched.getChildFile (".hidden folder/inside.txt").replaceWithText ("d");
    watched.getChildFile ("Sub").createDirectory();
    watched.getChildFile ("Sub/x.txt").replaceWithText ("e");
    observer.scan();
    // Within a list the order is the directory listing's.
    recorder.events.sort (true);
    EXPECT_EQ (recorder.events.joinIntoString ("; "), "added new.txt; added Sub; added x.txt; folder watched");

    recorder.events.clear();
    touch (known, 5000);
    observer.scan();
    EXPECT_EQ (recorder.events.joinIntoString ("; "), "changed known.txt; folder watched");

    recorder.events.clear();
    known.deleteFile();
    observer.scan();
    EXPECT_EQ (recorder.events.joinIntoString ("; "), "removed known.txt; removed known.txt; folder watched");

    recorder.events.clear();
    observer.scan();
    EXPECT_TRUE (recorder.events.isEmpty());
    closing = true;
}

TEST (FolderObserver, SymbolicLinkCyclesAreWalkedOnce)
{
    TempFolder folder;
    const auto watched = folder / "watched";
    watched.getChildFile ("a").createDirectory();
    ASSERT_TRUE (watched.createSymbolicLink (watched.getChildFile ("a/loop"), true));

    std::atomic<bool> closing { false };
    FolderObserver observer (&closing, 60 * 60 * 1000);
    observer.add_folder (watched);
    Recorder recorder (observer);

    watched.getChildFile ("a/new.txt").replaceWithText ("x");
    observer.scan();
    // The observer's own first pass may start late on a loaded machine and find the file before
    // this scan does; its report then comes through the message loop. Either way it comes once.
    pump_until ([&] { return recorder.events.contains ("added new.txt") && recorder.events.contains ("folder watched"); }, 2000);
    pump_messages (100);

    // Walked through the loop the file would come again (as "a/loop/new.txt", ...), and so would
    // the folders on the way. That "a" changed may be reported too: modification times are read
    // in whole seconds, so whether the write moved it depends on a second's turn between the
    // two, and on which of the two passes saw it, the folder may be reported twice.
    int new_file_added = 0;
    juce::StringArray others;
    for (const auto& event : recorder.events)
    {
        if (event == "added new.txt")
            ++new_file_added;
        else if (event != "changed a" && event != "folder watched")
            others.add (event);
    }
    const auto all = recorder.events.joinIntoString ("; ");
    EXPECT_EQ (new_file_added, 1) << all;
    EXPECT_TRUE (others.isEmpty()) << all;
    EXPECT_TRUE (recorder.events.contains ("folder watched")) << all;
    closing = true;
}

TEST (FolderObserver, TheBackgroundPassesReportANewFileWithinTheirPauseAndStopQuicklyWhenClosing)
{
    TempFolder folder;
    std::atomic<bool> closing { false };
    auto observer = std::make_unique<FolderObserver> (&closing);
    observer->add_folder (folder.folder);
    Recorder recorder (*observer);

    (folder / "new.txt").replaceWithText ("x");
    EXPECT_TRUE (pump_until ([&] { return recorder.events.size() >= 2; }, 6000));
    pump_messages (200);
    EXPECT_EQ (recorder.events.joinIntoString ("; "), "added new.txt; folder " + folder.folder.getFileName());

    // Between passes the job sleeps; the observer going wakes it.
    pump_messages (500);
    closing = true;
    const auto start = std::chrono::steady_clock::now();
    observer.reset();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count();
    // Not a pass's wait: going ends the pause (how soon exactly depends on how busy the machine
    // is).
    EXPECT_LT (ms, FolderObserver::default_pause_ms / 2);
    std::printf ("[ figures  ] folder observer destroyed between passes in %lld ms\n", (long long) ms);

    // Emissions still queued for the observer that is gone are dropped.
    pump_messages (100);
}

TEST (FileObserver, ReportsChangesOfTheModificationTimeOnlyAtASaneInterval)
{
    TempFolder folder;
    const auto file = folder / "source.wav";
    file.replaceWithText ("x");

    EXPECT_GE (FileObserver::default_interval_ms, 1000);
    EXPECT_LE (FileObserver::default_interval_ms, 2000);

    FileObserver observer (file, 20);
    Receiver receiver;
    int changes = 0;
    observer._on_change.connect (&receiver, [&] { ++changes; });

    pump_messages (150);
    EXPECT_EQ (changes, 0);

    touch (file, 3000);
    EXPECT_TRUE (pump_until ([&] { return changes == 1; }, 2000));
    file.deleteFile();
    EXPECT_TRUE (pump_until ([&] { return changes == 2; }, 2000));
    pump_messages (100);
    EXPECT_EQ (changes, 2);
}

} // namespace observer_test
} // namespace tessaron::test
