#include "presets/SampleBrowsers.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace sample_browsers_test
{

using namespace tessaron;

namespace
{

/** Creates the files (paths relative to the folder, sub-folders made on the way). */
void touch (const juce::File& folder, const juce::StringArray& relative_paths)
{
    for (const auto& path : relative_paths)
    {
        const auto file = folder.getChildFile (path);
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText ("x"));
    }
}

template <typename Entry>
juce::StringArray names_of (const juce::Array<Entry>& entries)
{
    juce::StringArray names;
    for (const auto& e : entries)
        names.add (e.name);
    return names;
}

/** Steps as the pages do: from the key of the entry reached (the resonator's stem, the
    wavetable's file name). */
juce::StringArray walk (ResoBrowser& browser, const juce::String& stem, int steps, bool forward)
{
    juce::StringArray seen;
    auto key = make_reso_entry (stem);
    for (int i = 0; i < steps; ++i)
    {
        const auto entry = forward ? browser.next (key) : browser.previous (key);
        seen.add (entry.name);
        key = make_reso_entry (entry.stem);
    }
    return seen;
}

juce::StringArray walk (WavetableBrowser& browser, const juce::String& name, int steps, bool forward)
{
    juce::StringArray seen;
    auto key = make_browser_entry (name);
    for (int i = 0; i < steps; ++i)
    {
        key = forward ? browser.next (key) : browser.previous (key);
        seen.add (key.name);
    }
    return seen;
}

} // namespace

TEST (PathStem, IsTheNameBetweenTheLastSeparatorAndTheLastDot)
{
    const struct
    {
        const char* text;
        const char* stem;
    } cases[] = {
        { "/a/b/Bell.wav", "Bell" },
        { "/a/b/Bell.tone.wav", "Bell.tone" },
        { "Bell.wav", "Bell" },
        { "/a/b.c/Bell", "Bell" },     // a dot in a folder name does not count
        { "/a/b/.hidden", ".hidden" }, // no dot after the first character
        { "/a/b/", "" },
        { "Bell", "Bell" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (path_stem (c.text), juce::String (c.stem)) << c.text;

    const auto reso = make_reso_entry ("Bell.tone");
    EXPECT_EQ (reso.name, "Bell.tone");
    EXPECT_EQ (reso.stem, "Bell");
    EXPECT_TRUE (reso.path.isEmpty());
    const auto wave = make_browser_entry ("Saw.wav");
    EXPECT_EQ (wave.name, "Saw.wav");
    EXPECT_EQ (wave.stem, "Saw");
    EXPECT_TRUE (wave.folder.isEmpty() && wave.path.isEmpty());
}

//==============================================================================
TEST (ResoBrowser, ListsTheAudioFilesOfItsOwnFolderInNaturalOrder)
{
    test::TempFolder root;
    touch (root.folder,
           { "Bell 10.wav", "Bell 2.flac", "notes.txt", "picture.png", ".hidden.wav", "deep/Gong.wav", "Anvil.AIFF" });

    const auto browser = make_reso_browser (root.folder);
    EXPECT_EQ (names_of (browser->entries), juce::StringArray ({ "Anvil.AIFF", "Bell 2.flac", "Bell 10.wav" }));
    EXPECT_EQ (browser->entries[1].stem, "Bell 2");
    EXPECT_EQ (browser->entries[1].path, root.folder.getChildFile ("Bell 2.flac").getFullPathName());
    EXPECT_EQ (browser->root, root.folder.getFullPathName());
    EXPECT_TRUE (browser->current_folder.isEmpty());
    EXPECT_TRUE (browser->current_name.isEmpty());
}

TEST (ResoBrowser, StepsByStemAndWrapsAtBothEnds)
{
    test::TempFolder root;
    touch (root.folder, { "A.wav", "B.wav", "C.wav" });
    auto browser = make_reso_browser (root.folder);

    EXPECT_EQ (walk (*browser, "A", 4, true), juce::StringArray ({ "B.wav", "C.wav", "A.wav", "B.wav" }));
    EXPECT_EQ (walk (*browser, "B", 3, false), juce::StringArray ({ "A.wav", "C.wav", "B.wav" }));

    // An empty or unknown name starts at the first entry going forward, the last going back.
    EXPECT_EQ (browser->next (make_reso_entry ("")).name, "A.wav");
    EXPECT_EQ (browser->previous (make_reso_entry ("Nowhere")).name, "C.wav");

    EXPECT_EQ (browser->find ("B").name, "B.wav");
    EXPECT_EQ (browser->find ("b").name, ""); // letter case counts
    EXPECT_EQ (browser->index_of ("C"), 2);
    EXPECT_EQ (browser->index_of ("C.wav"), -1);
}

TEST (ResoBrowser, TwoFilesOfOneStemShareTheKeyOfTheFirst)
{
    test::TempFolder root;
    touch (root.folder, { "Bowl.flac", "Bowl.wav", "Drum.wav" });
    auto browser = make_reso_browser (root.folder);

    ASSERT_EQ (names_of (browser->entries), juce::StringArray ({ "Bowl.flac", "Bowl.wav", "Drum.wav" }));
    // Stepping from the second "Bowl" still counts from the first one.
    EXPECT_EQ (browser->next (make_reso_entry ("Bowl")).name, "Bowl.wav");
    EXPECT_EQ (browser->previous (make_reso_entry ("Bowl")).name, "Drum.wav");
}

TEST (ResoBrowser, OpenFolderListsTheFileFolderAnew)
{
    test::TempFolder a, b;
    touch (a.folder, { "One.wav" });
    touch (b.folder, { "Two.wav", "Three.wav", "sub/Four.wav" });
    auto browser = make_reso_browser (a.folder);

    browser->open_folder (b.folder.getChildFile ("Two.wav").getFullPathName());
    EXPECT_EQ (names_of (browser->entries), juce::StringArray ({ "Three.wav", "Two.wav" }));
    EXPECT_EQ (browser->current_folder, b.folder.getFullPathName());

    // A folder lists itself; a file added since is seen because every open lists anew.
    touch (a.folder, { "Zero.wav" });
    browser->open_folder (a.folder.getFullPathName());
    EXPECT_EQ (names_of (browser->entries), juce::StringArray ({ "One.wav", "Zero.wav" }));

    // Nothing changes for an empty, relative or missing path.
    for (const auto* path : { "", "relative/One.wav" })
    {
        browser->open_folder (path);
        EXPECT_EQ (browser->current_folder, a.folder.getFullPathName());
    }
    browser->open_folder (b.folder.getChildFile ("Missing.wav").getFullPathName());
    EXPECT_EQ (browser->current_folder, a.folder.getFullPathName());
    EXPECT_EQ (browser->entries.size(), 2);
}

TEST (ResoBrowser, ADeletedFileIsDroppedByListingTheFolderAgain)
{
    test::TempFolder root;
    touch (root.folder, { "A.wav", "B.wav", "C.wav" });
    auto browser = make_reso_browser (root.folder);
    browser->open_folder (root.folder.getFullPathName());

    ASSERT_TRUE (root.folder.getChildFile ("B.wav").deleteFile());
    EXPECT_EQ (browser->next (make_reso_entry ("A")).name, "C.wav");
    EXPECT_EQ (names_of (browser->entries), juce::StringArray ({ "A.wav", "C.wav" }));
}

// Listing the folder again cannot help: an empty folder, a folder that went away, or no folder
// opened yet. Stepping ends with an empty entry instead of going round for ever.
TEST (ResoBrowser, StopsWhenListingAgainChangesNothing)
{
    {
        test::TempFolder root;
        auto browser = make_reso_browser (root.folder);
        EXPECT_EQ (browser->next (make_reso_entry ("")), BrowserEntry());
        EXPECT_EQ (browser->previous (make_reso_entry ("")), BrowserEntry());
    }
    {
        // Nothing opened yet: the current folder is empty, the start listing's files are gone.
        test::TempFolder root;
        touch (root.folder, { "A.wav", "B.wav" });
        auto browser = make_reso_browser (root.folder);
        root.folder.getChildFile ("A.wav").deleteFile();
        root.folder.getChildFile ("B.wav").deleteFile();
        EXPECT_EQ (browser->next (make_reso_entry ("A")), BrowserEntry());
    }
    {
        test::TempFolder root;
        touch (root.folder, { "sub/A.wav" });
        auto browser = make_reso_browser (root.folder);
        browser->open_folder (root.folder.getChildFile ("sub/A.wav").getFullPathName());
        root.folder.getChildFile ("sub").deleteRecursively();
        EXPECT_EQ (browser->previous (make_reso_entry ("A")), BrowserEntry());
    }
}

//==============================================================================
namespace
{

/** A wavetable library: two sub-folders (one with a deeper folder), and files of its own. */
struct Library
{
    Library()
    {
        touch (root.folder,
               { "Zeta.wav", "Alpha.png", "readme.txt", "Strings/Violin.wav", "Strings/Cello.flac", "Strings/old/Viola.wav",
                 "Basic Shapes.v2/Saw.wav", "Basic Shapes.v2/Square.jpg", "Basic Shapes.v2/info.txt", ".hidden/Ghost.wav" });
        browser = make_wavetable_browser (root.folder);
    }

    juce::String path (const juce::String& relative) const { return root.folder.getChildFile (relative).getFullPathName(); }

    test::TempFolder root;
    std::shared_ptr<WavetableBrowser> browser;
};

} // namespace

TEST (WavetableBrowser, ListsEverySubFolderInTurnThenItsOwnFiles)
{
    Library lib;
    const auto& entries = lib.browser->entries;

    EXPECT_EQ (names_of (entries),
               juce::StringArray ({ "Saw.wav", "Square.jpg", "Cello.flac", "Viola.wav", "Violin.wav", "Alpha.png", "Zeta.wav" }));
    juce::StringArray folders;
    for (const auto& e : entries)
        folders.add (e.folder);
    // A deeper file carries its first-level folder; the folder's name drops its extension.
    EXPECT_EQ (folders, juce::StringArray ({ "Basic Shapes", "Basic Shapes", "Strings", "Strings", "Strings", "", "" }));
    EXPECT_EQ (entries[3].path, lib.path ("Strings/old/Viola.wav"));
    EXPECT_EQ (entries[3].stem, "Viola");

    EXPECT_EQ (lib.browser->root, lib.root.folder.getFullPathName());
    EXPECT_EQ (lib.browser->current_folder, lib.browser->root);
    EXPECT_EQ (lib.browser->root_entries, entries);
}

TEST (WavetableBrowser, StepsByFileNameAcrossTheLibraryAndWraps)
{
    Library lib;
    auto& b = *lib.browser;

    EXPECT_EQ (walk (b, "Violin.wav", 3, true), juce::StringArray ({ "Alpha.png", "Zeta.wav", "Saw.wav" }));
    EXPECT_EQ (walk (b, "Square.jpg", 2, false), juce::StringArray ({ "Saw.wav", "Zeta.wav" }));
    EXPECT_EQ (b.next (make_browser_entry ("Violin")).name, "Saw.wav"); // the key is the whole file name
    EXPECT_EQ (b.previous (make_browser_entry ("None")).name, "Zeta.wav");
    EXPECT_EQ (b.find ("Cello.flac").folder, "Strings");
    EXPECT_EQ (b.find ("cello.flac"), WavetableEntry());
}

TEST (WavetableBrowser, AFileOutsideTheLibraryListsOnlyItsFolder)
{
    Library lib;
    test::TempFolder outside;
    touch (outside.folder, { "Mine.wav", "Yours.gif", "deeper/Hidden.wav" });

    lib.browser->open_folder (outside.folder.getChildFile ("Mine.wav").getFullPathName());
    EXPECT_EQ (names_of (lib.browser->entries), juce::StringArray ({ "Mine.wav", "Yours.gif" }));
    EXPECT_EQ (lib.browser->current_folder, outside.folder.getFullPathName());
    EXPECT_EQ (lib.browser->entries[0].folder, "");

    // Opening a file of the library brings the whole listing back.
    lib.browser->open_folder (lib.path ("Strings/old/Viola.wav"));
    EXPECT_EQ (lib.browser->current_folder, lib.browser->root);
    EXPECT_EQ (lib.browser->entries, lib.browser->root_entries);
}

TEST (WavetableBrowser, AFileAddedToTheLibraryLaterListsItsOwnFolder)
{
    Library lib;
    touch (lib.root.folder, { "Strings/Harp.wav" });

    lib.browser->open_folder (lib.path ("Strings/Harp.wav"));
    EXPECT_EQ (names_of (lib.browser->entries), juce::StringArray ({ "Cello.flac", "Harp.wav", "Violin.wav" }));
    EXPECT_EQ (lib.browser->current_folder, lib.path ("Strings"));

    // A listed file of the current folder keeps the listing as it is.
    touch (lib.root.folder, { "Strings/Lute.wav" });
    lib.browser->open_folder (lib.path ("Strings/Cello.flac"));
    EXPECT_EQ (lib.browser->entries.size(), 3);
}

// A folder beside the library whose name merely begins with the library's is not the library.
TEST (WavetableBrowser, ASiblingFolderWithTheLibrarysNameAsPrefixIsOutside)
{
    Library lib;
    const auto sibling = juce::File (lib.root.folder.getFullPathName() + " copy");
    touch (sibling, { "Violin.wav", "Other.wav" });

    lib.browser->open_folder (sibling.getChildFile ("Violin.wav").getFullPathName());
    EXPECT_EQ (lib.browser->current_folder, sibling.getFullPathName());
    EXPECT_EQ (names_of (lib.browser->entries), juce::StringArray ({ "Other.wav", "Violin.wav" }));
    sibling.deleteRecursively();
}

TEST (WavetableBrowser, ADeletedFileMakesTheLibraryListOnlyItsOwnFiles)
{
    Library lib;
    ASSERT_TRUE (lib.root.folder.getChildFile ("Strings/Violin.wav").deleteFile());

    // From Viola, the next entry is gone: the library folder is listed again, without its
    // sub-folders, and the step repeated there (Viola is no longer listed: the first entry).
    EXPECT_EQ (lib.browser->next (make_browser_entry ("Viola.wav")).name, "Alpha.png");
    EXPECT_EQ (names_of (lib.browser->entries), juce::StringArray ({ "Alpha.png", "Zeta.wav" }));
}

TEST (WavetableBrowser, StopsOnAnEmptyOrVanishedFolder)
{
    {
        test::TempFolder empty;
        auto browser = make_wavetable_browser (empty.folder);
        EXPECT_EQ (browser->next (make_browser_entry ("")), WavetableEntry());
        EXPECT_EQ (browser->previous (make_browser_entry ("")), WavetableEntry());
    }
    {
        Library lib;
        test::TempFolder outside;
        touch (outside.folder, { "Only.wav" });
        lib.browser->open_folder (outside.folder.getChildFile ("Only.wav").getFullPathName());
        outside.folder.deleteRecursively();
        EXPECT_EQ (lib.browser->next (make_browser_entry ("Only.wav")), WavetableEntry());
    }
    {
        // No folder at all (the data folder could not be made).
        auto browser = make_wavetable_browser (juce::File());
        EXPECT_TRUE (browser->entries.isEmpty());
        EXPECT_EQ (browser->next (make_browser_entry ("A.wav")), WavetableEntry());
    }
}

} // namespace sample_browsers_test
