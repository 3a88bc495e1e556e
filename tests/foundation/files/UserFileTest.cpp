/*
 * Checks the helpers that turn typed names into paths and the lock that guards shared user files.
 * child_file_of() accepts or refuses a name, sanitize_name() repairs one so that child_file_of()
 * will accept it, and child_folder_matching_case() picks an existing folder regardless of letter
 * case. The last test runs two threads through with_file_lock() and measures whether they ever
 * overlap.
 */
#include "foundation/files/FileHelper.h"
#include "foundation/files/UserFile.h"
#include "support/JucePrinters.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace tessaron::test
{

namespace
{
struct NameCase
{
    const char* name;
    const char* child; // the file's name inside the folder, or nullptr for none
};

// The quotes make an empty name or one with blanks visible in a failure message.
void PrintTo (const NameCase& c, std::ostream* os)
{
    *os << "\"" << c.name << "\"";
}

class ChildFileOf : public ::testing::TestWithParam<NameCase>
{
};
} // namespace

// Every name a user typed becomes a file inside its folder, or no file at all.
TEST_P (ChildFileOf, IsAFileInsideTheFolderOrNothing)
{
    TempFolder temp;
    // This folder is not created, so the answer has to come from the name alone and not from what
    // is on disk.
    const auto folder = temp.folder.getChildFile ("Presets");
    const auto& c = GetParam();
    const auto child = child_file_of (folder, juce::String::fromUTF8 (c.name));

    if (c.child == nullptr)
    {
        EXPECT_EQ (child, juce::File()) << c.name << " gave " << child.getFullPathName();
    }
    else
    {
        EXPECT_EQ (child.getParentDirectory(), folder) << c.name;
        EXPECT_EQ (child.getFileName(), juce::String::fromUTF8 (c.child));
    }
}

// A "~" is refused only at the start, where juce::File on POSIX systems takes the text as an
// absolute path; "Low ~ High.tessaron" is an ordinary name. Both kinds of slash are refused, even
// in "sub/X.tessaron", which would stay below the folder but not directly in it.
INSTANTIATE_TEST_SUITE_P (
    Names, ChildFileOf,
    ::testing::Values (NameCase { "Bass.tessaron", "Bass.tessaron" }, NameCase { "Low ~ High.tessaron", "Low ~ High.tessaron" },
                       NameCase { "Ünïcode pad", "Ünïcode pad" }, NameCase { "~X.tessaron", nullptr }, NameCase { "~", nullptr },
                       NameCase { "~/X.tessaron", nullptr }, NameCase { "..", nullptr }, NameCase { ".", nullptr },
                       NameCase { "", nullptr }, NameCase { "../X.tessaron", nullptr }, NameCase { "/abs/X.tessaron", nullptr },
                       NameCase { "/", nullptr }, NameCase { "sub/X.tessaron", nullptr }, NameCase { "sub\\X.tessaron", nullptr },
                       NameCase { "line\nbreak", nullptr }, NameCase { "tab\there", nullptr }));

// What the user types is cleaned so that it stays a name of its folder.
TEST (SanitizeName, NeverLeavesANameThatStepsOutOfItsFolder)
{
    // Leading tildes, dots, slashes and blanks go, in any mixture: ". ~ .Pad" becomes "Pad".
    // Inside a name the tilde stays, and "~" leaves nothing, so the fallback is used.
    const struct
    {
        const char* typed;
        const char* cleaned;
    } cases[] = {
        { "~X", "X" }, { "~~/..X", "X" }, { ". ~ .Pad", "Pad" }, { "Lead~2", "Lead~2" }, { "~", "FALLBACK" },
    };

    for (const auto& c : cases)
    {
        const auto cleaned = sanitize_name (c.typed, "FALLBACK");
        EXPECT_EQ (cleaned, c.cleaned) << c.typed;
        EXPECT_NE (child_file_of (juce::File ("/tmp/folder"), cleaned), juce::File()) << c.typed;
    }
}

TEST (ChildFolderMatchingCase, FindsTheExistingFolderWhateverItsCase)
{
    TempFolder temp;
    const auto root = temp.folder;
    // "Pads" and "PADS" can only exist side by side on a file system that distinguishes case.
    root.getChildFile ("bass").createDirectory();
    root.getChildFile ("Pads").createDirectory();
    root.getChildFile ("PADS").createDirectory();
    root.getChildFile ("keys.txt").replaceWithText ("a file, not a folder");

    // An exact match wins, so "PADS" does not end up in "Pads". Without a matching folder the
    // typed name is kept: "KEYS.TXT" matches just a file, and "Lead" matches nothing.
    const struct
    {
        const char* typed;
        const char* found;
    } cases[] = {
        { "BASS", "bass" }, { "bass", "bass" },         { "Pads", "Pads" },
        { "PADS", "PADS" }, { "KEYS.TXT", "KEYS.TXT" }, { "Lead", "Lead" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (child_folder_matching_case (root, c.typed), root.getChildFile (c.found)) << c.typed;

    EXPECT_EQ (child_folder_matching_case (root, "../bass"), juce::File());
}

} // namespace tessaron::test

// The file lock belongs to the whole process (an fcntl lock): two instances in one host that read,
// merge and write the same user file at once are kept apart by the process's own guard alone.
TEST (FileLock, TwoThreadsOfOneProcessTakeTurns)
{
    tessaron::test::TempFolder temp;
    const auto file = temp / "shared.prop";

    std::atomic<int> inside { 0 }, most_inside { 0 }, steps { 0 };
    std::atomic<bool> all_taken { true };
    auto take_turns = [&] {
        for (int k = 0; k < 8; ++k)
        {
            const bool taken = tessaron::with_file_lock (file, [&] {
                const int now = ++inside;
                int most = most_inside.load();
                // Raises the maximum without a lock. A failed exchange reloads most, so the loop
                // ends once this value is stored or another thread has stored one at least as
                // high.
                while (now > most && ! most_inside.compare_exchange_weak (most, now))
                {
                }
                // Staying inside for a moment gives the other thread time to get in if the lock
                // does not hold it back.
                std::this_thread::sleep_for (std::chrono::milliseconds (3));
                ++steps;
                --inside;
            });
            if (! taken)
                all_taken = false;
        }
    };

    std::thread first (take_turns), second (take_turns);
    first.join();
    second.join();

    EXPECT_TRUE (all_taken.load());
    // Two threads with eight turns each; fewer would mean that a turn was lost.
    EXPECT_EQ (steps.load(), 16);
    EXPECT_EQ (most_inside.load(), 1) << "two threads were inside the lock at once";
}
