/*
 * Tests the file helpers: stepping the number at the end of a name, cleaning names, finding a free
 * sibling, listing folders, matching wildcards, scanning against a time budget, and judging or
 * loading files by type. Pure text rules run as tables of input and expected output. Whatever
 * touches the disk uses a fixture with its own temporary folder, whose helpers create files and
 * turn results into paths relative to that folder. The counter table is the base for the sibling
 * tests, which apply the same stepping to names that are already taken.
 */
#include "foundation/files/FileHelper.h"
#include "support/JucePrinters.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace tessaron;

namespace
{

struct Files : ::testing::Test
{
    test::TempFolder temp;

    // Creates missing parent folders first, so a test can name a nested path directly. An existing
    // file of that name gets the new content.
    juce::File make (const juce::String& relative, const juce::String& content = "x")
    {
        auto f = temp / relative;
        f.getParentDirectory().createDirectory();
        f.replaceWithText (content);
        return f;
    }

    // The temporary folder's own path is cut off so that results can be compared with fixed names.
    // The order is kept, as several tests check it.
    juce::StringArray relative_names (const juce::Array<juce::File>& files) const
    {
        juce::StringArray names;
        for (const auto& f : files)
            names.add (f.getRelativePathFrom (temp.folder));
        return names;
    }
};

struct TextCase
{
    const char* input;
    const char* expected;
};

// Shows a failing row as input and expected output rather than as two pointers.
void PrintTo (const TextCase& c, std::ostream* os)
{
    *os << '"' << c.input << "\" -> \"" << c.expected << '"';
}

} // namespace

class IncreaseCounter : public ::testing::TestWithParam<TextCase>
{
};

TEST_P (IncreaseCounter, StepsTheTrailingCounterOnly)
{
    EXPECT_EQ (FileHelper::increase_counter (juce::String::fromUTF8 (GetParam().input)),
               juce::String::fromUTF8 (GetParam().expected));
}

// A trailing number goes up by one and keeps its leading zeros: 009 becomes 010, and 999 simply
// grows to 1000. A name without a counter gets " (2)". 808 counts as part of the name, so it gets
// " (2)" as well, whereas 0808 is an ordinary counter and becomes 0809.
INSTANTIATE_TEST_SUITE_P (Names, IncreaseCounter,
                          ::testing::Values (TextCase { "Bass2", "Bass3" }, TextCase { "Kick (12", "Kick (13" },
                                             TextCase { "FileName 0", "FileName 1" },
                                             TextCase { "FileName 0808", "FileName 0809" }, TextCase { "808", "808 (2)" },
                                             TextCase { "Pad 009", "Pad 010" }, TextCase { "Pad 099", "Pad 100" },
                                             TextCase { "Pad 999", "Pad 1000" },
                                             // Only the counter's place changes; a ':' elsewhere in the name stays.
                                             TextCase { "Mix: Lead 1", "Mix: Lead 2" }, TextCase { "Mix: Lead", "Mix: Lead (2)" },
                                             TextCase { "a:b (4)", "a:b (5)" },
                                             // Counters that cannot be stepped leave the name as it is.
                                             TextCase { "Kick 12)", "Kick 12)" }, TextCase { "Kick (808", "Kick (808" }));

class SanitizeName : public ::testing::TestWithParam<TextCase>
{
};

TEST_P (SanitizeName, CleansOrFallsBack)
{
    // The fallback is passed with blanks around it and expected without them, so it is trimmed
    // like any other name.
    EXPECT_EQ (sanitize_name (juce::String::fromUTF8 (GetParam().input), " PRESET "),
               juce::String::fromUTF8 (GetParam().expected));
}

// Names are cut to 40 characters: the 50 letters keep the first 26 and 14 more. The cut comes
// before the trimming, so an x behind a long run of blanks is lost and the fallback steps in.
// Leading dots and blanks go together, as in ". . x", while a dot inside a name stays. Control
// characters are dropped, not replaced by a blank.
INSTANTIATE_TEST_SUITE_P (Names, SanitizeName,
                          ::testing::Values (TextCase { "  a/b  ", "ab" }, TextCase { "\"#@,;:<>*^|?\\/  ", "PRESET" },
                                             TextCase { "Warm Pad", "Warm Pad" },
                                             TextCase { "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwx",
                                                        "abcdefghijklmnopqrstuvwxyzabcdefghijklmn" },
                                             TextCase { "                                        x", "PRESET" },
                                             TextCase { "Line\nBreak\tTab\x7f", "LineBreakTab" },
                                             TextCase { "\x01\x02", "PRESET" }, TextCase { ".hidden", "hidden" },
                                             TextCase { "...", "PRESET" }, TextCase { ". . x", "x" }, TextCase { "..", "PRESET" },
                                             TextCase { "Lead 1.5", "Lead 1.5" }, TextCase { "B\xc3\xa4ss", "B\xc3\xa4ss" }));

TEST_F (Files, UnusedSiblingStepsTheCounterUntilFree)
{
    make ("Bass.ext");
    EXPECT_EQ (FileHelper::get_unused_sibling (temp / "Bass.ext"), temp / "Bass (2).ext");

    make ("Bass (2).ext");
    EXPECT_EQ (FileHelper::get_unused_sibling (temp / "Bass.ext"), temp / "Bass (3).ext");

    // Neither this file nor the next two exist, yet the name is still stepped: the helper returns
    // a sibling, not the name it was given.
    EXPECT_EQ (FileHelper::get_unused_sibling (temp / "Bass 1.ext"), temp / "Bass 2.ext");
    EXPECT_EQ (FileHelper::get_unused_sibling (temp / "Kick 808.wav"), temp / "Kick 808 (2).wav");
    EXPECT_EQ (FileHelper::get_unused_sibling (temp / "Pad 009.ext"), temp / "Pad 010.ext");

    // A folder of that name is taken as well.
    (temp / "Lead (2)").createDirectory();
    EXPECT_EQ (FileHelper::get_unused_sibling (temp / "Lead"), temp / "Lead (3)");

    // The folder need not exist either; nothing is taken there, so the first step is free.
    EXPECT_EQ (FileHelper::get_unused_sibling (temp / "missing/Bass.ext"), temp / "missing/Bass (2).ext");
}

// Stepping returns these names unchanged, so a search that merely repeated it would try the same
// taken name forever. It has to append a counter instead.
TEST_F (Files, UnusedSiblingEndsForNamesWhoseCounterCannotStep)
{
    for (const juce::String name : { "Kick 12)", "Kick (808" })
    {
        make (name + ".wav");
        // Takes the first appended name as well, which forces the search on to " (3)".
        make (name + " (2).wav");

        const auto sibling = FileHelper::get_unused_sibling (temp / (name + ".wav"));
        EXPECT_EQ (sibling, temp / (name + " (3).wav"));
        EXPECT_FALSE (sibling.exists());
    }
}

TEST_F (Files, ListingsSkipHiddenEntriesAndComeInNaturalOrder)
{
    // Plain text order would put 11 before 2; natural order compares the digits as numbers.
    make ("Syn 11.tessaron");
    make ("Syn 2.tessaron");
    make (".secret.tessaron");
    make ("sub/Syn 1.tessaron");
    // Not hidden by its own name, only by its folder's, so a recursive listing must not enter
    // hidden folders.
    make (".hiddenfolder/inside.tessaron");

    EXPECT_EQ (relative_names (FileHelper::find_files_sorted (temp.folder, false)),
               (juce::StringArray { "Syn 2.tessaron", "Syn 11.tessaron" }));
    EXPECT_EQ (relative_names (FileHelper::find_files_sorted (temp.folder, true)),
               (juce::StringArray { "sub/Syn 1.tessaron", "Syn 2.tessaron", "Syn 11.tessaron" }));
    // Two files at the top and one in sub; both hidden entries are left out.
    EXPECT_EQ (FileHelper::find_files (temp.folder, true, false).size(), 3);

    // A missing folder gives an empty list rather than an error.
    EXPECT_TRUE (FileHelper::find_files (temp / "nowhere", true, true).isEmpty());
}

TEST_F (Files, SubfolderListingsInTheirOrders)
{
    for (auto* f : { "b", "a", "a/a2", "a/a1", "B2", "b/b1", ".hidden" })
        (temp / f).createDirectory();

    juce::Array<juce::File> list;
    FileHelper::list_subfolders (list, temp.folder, true);
    auto names = relative_names (list);
    // Six are a, b, B2, a/a1, a/a2 and b/b1. This must hold before the next step, which reads
    // three strings straight from the array.
    ASSERT_EQ (names.size(), 6);

    // The direct sub-folders come first, then each one's own listing in turn.
    juce::StringArray direct (names.begin(), 3);
    // The order among direct sub-folders is not promised, so they are sorted here, ignoring case,
    // before the comparison.
    direct.sort (true);
    EXPECT_EQ (direct, (juce::StringArray { "a", "b", "B2" }));
    EXPECT_FALSE (names.contains (".hidden"));

    // The sorted variant stays on the first level and ignores case, so b comes before B2.
    EXPECT_EQ (relative_names (FileHelper::list_subfolders_sorted (temp.folder)), (juce::StringArray { "a", "b", "B2" }));
}

TEST_F (Files, ASymlinkLoopDoesNotTrapTheListings)
{
    make ("a/x.wav");
    // One link leads back to the parent and the other to its own folder, so a walk that followed
    // them could go round through a/up/a/up without end.
    ASSERT_EQ (::symlink ("..", (temp / "a/up").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ((temp / "a").getFullPathName().toRawUTF8(), (temp / "a/self").getFullPathName().toRawUTF8()), 0);

    const auto files = FileHelper::find_files (temp.folder, true, true);
    // The single file must also be reported once, not again through each link.
    EXPECT_EQ (files.size(), 1);

    juce::Array<juce::File> folders;
    FileHelper::list_subfolders (folders, temp.folder, true);
    // The links themselves may be listed beside a, but nothing may be listed through them.
    EXPECT_LE (folders.size(), 3);

    EXPECT_EQ (FileHelper::find_files_matching (temp.folder, { "*.wav" }).size(), 1);
}

struct WildcardCase
{
    const char* name;
    const char* pattern;
    bool matches;
};

void PrintTo (const WildcardCase& c, std::ostream* os)
{
    *os << c.name << " ~ " << c.pattern;
}

class Wildcard : public ::testing::TestWithParam<WildcardCase>
{
};

TEST_P (Wildcard, MatchesEndingsIgnoringCase)
{
    EXPECT_EQ (FileHelper::matches_wildcard (GetParam().name, GetParam().pattern), GetParam().matches);
}

// Only the end of the name is compared. That is why "x.wav.bak" fails "*.wav", and why "abc.txt"
// accepts "xabc.txt" although it has no star. "*.*" accepts everything, even a name without a dot.
INSTANTIATE_TEST_SUITE_P (Patterns, Wildcard,
                          ::testing::Values (WildcardCase { "anything", "*.*", true }, WildcardCase { "anything", "*", true },
                                             WildcardCase { "kick.WAV", "*.wav", true },
                                             WildcardCase { "kick.wav", "*.WAV", true },
                                             WildcardCase { "kick.wav", "*.aif", false },
                                             WildcardCase { "x.wav.bak", "*.wav", false },
                                             WildcardCase { "xabc.txt", "abc.txt", true }));

TEST (Wildcards, FilterKeepsEachNameOnceInInputOrder)
{
    const juce::StringArray names { "b.WAV", "a.wav", "c.aif" };
    // No patterns means no filtering, not an empty result.
    EXPECT_EQ (FileHelper::filter_by_wildcards (names, {}), names);
    // Both patterns match both names, which must still appear once each.
    EXPECT_EQ (FileHelper::filter_by_wildcards (names, { "*.wav", "*.WAV" }), (juce::StringArray { "b.WAV", "a.wav" }));
}

TEST_F (Files, ScanFindsEveryFileWithinItsBudget)
{
    for (int i = 0; i < 5; ++i)
        make ("pack " + juce::String (i) + ".TessaronPack");
    make ("notes.txt");
    make (".hidden.TessaronPack");
    // Lies one level down and is not among the five expected, so the scan covers just the folder
    // itself.
    make ("sub/deep.TessaronPack");

    const auto result = FileHelper::scan_files_with_timeout (temp.folder, "*.TessaronPack");
    EXPECT_FALSE (result.timed_out);
    EXPECT_EQ (result.files.size(), 5);

    // The 10 ms wait before the scan is not charged to the budget: a budget shorter than the
    // wait still leaves time for every file.
    const auto short_budget = FileHelper::scan_files_with_timeout (temp.folder, "*.TessaronPack", 8);
    EXPECT_FALSE (short_budget.timed_out);
    EXPECT_EQ (short_budget.files.size(), 5);

    // A spent budget stops after the file that used it up, which stays in the result.
    const auto hurried = FileHelper::scan_files_with_timeout (temp.folder, "*.TessaronPack", -1);
    EXPECT_TRUE (hurried.timed_out);
    EXPECT_EQ (hurried.files.size(), 1);

    // A missing folder ends the scan at once and must not be mistaken for a timeout.
    EXPECT_FALSE (FileHelper::scan_files_with_timeout (temp / "none", "*").timed_out);
}

TEST (TopSubfolder, NamesTheFirstFolderBelowTheRootWithinAHundredSteps)
{
    // The paths are only taken apart as text here, so none of them has to exist.
    const juce::File root ("/packs");
    EXPECT_EQ (FileHelper::get_top_subfolder_name (root, root.getChildFile ("Pack A/Leads/x.ext")), "Pack A");
    EXPECT_EQ (FileHelper::get_top_subfolder_name (root, root.getChildFile ("x.ext")), "");
    EXPECT_EQ (FileHelper::get_top_subfolder_name (root, juce::File ("/elsewhere/Pack A/x.ext")), "");
    // "/packs2" begins with the same characters as the root but is another folder, so comparing
    // text prefixes would be wrong.
    EXPECT_EQ (FileHelper::get_top_subfolder_name (root, juce::File ("/packs2/Pack A/x.ext")), "");

    auto nested = [&] (int depth) {
        auto f = root;
        for (int i = 0; i < depth; ++i)
            f = f.getChildFile ("d" + juce::String (i));
        return f.getChildFile ("x.ext");
    };

    // Climbing from the file passes 99 folders and reaches the root on step 100. One level more
    // needs step 101, which is past the limit and gives an empty name.
    EXPECT_EQ (FileHelper::get_top_subfolder_name (root, nested (99)), "d0");
    EXPECT_EQ (FileHelper::get_top_subfolder_name (root, nested (100)), "");
}

TEST (FileKinds, AudioAndImageByExtension)
{
    EXPECT_TRUE (is_audio_file (juce::File ("/x/KICK.WAV")));
    EXPECT_TRUE (is_audio_file (juce::File ("/x/loop.aif")));
    EXPECT_FALSE (is_audio_file (juce::File ("/x/kick.wma")));

    EXPECT_TRUE (is_image_file (juce::File ("/x/a.JPG")));
    EXPECT_TRUE (is_image_file (juce::File ("/x/b.jpeg")));
    EXPECT_TRUE (is_image_file (juce::File ("/x/c.png")));
    // Ends in the right letters but has no dot, so it has no extension.
    EXPECT_FALSE (is_image_file (juce::File ("/x/bjpg")));

    EXPECT_FALSE (is_first_file_audio ({}));
    EXPECT_FALSE (is_first_file_image ({}));
    EXPECT_TRUE (is_first_file_audio ({ "/x/a.flac", "/x/b.png" }));
    // Only the first entry counts; the picture in second place changes nothing.
    EXPECT_FALSE (is_first_file_image ({ "/x/a.flac", "/x/b.png" }));

    EXPECT_TRUE (string_array_contains ({ "Lead", "Bass" }, "Bass"));
    // Unlike the extension checks above, this comparison respects case.
    EXPECT_FALSE (string_array_contains ({ "Lead", "Bass" }, "bass"));
}

TEST_F (Files, AppendExtensionOnce)
{
    EXPECT_EQ (FileHelper::append_file_extension (temp / "p", ".tessaron"), temp / "p.tessaron");
    EXPECT_EQ (FileHelper::append_file_extension (temp / "p.tessaron", ".tessaron"), temp / "p.tessaron");
    // The check for an existing extension respects case, so an ending in capitals gets a second
    // one.
    EXPECT_EQ (FileHelper::append_file_extension (temp / "p.TESSARON", ".tessaron"), temp / "p.TESSARON.tessaron");
}

TEST_F (Files, LoadImageDecodesOrGivesANullImage)
{
    juce::Image image (juce::Image::RGB, 4, 3, true);
    const auto png = temp / "a.png";
    {
        // The inner block closes the stream, so the picture is fully written before it is loaded.
        juce::FileOutputStream out (png);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    const auto loaded = FileHelper::load_image (png);
    EXPECT_TRUE (loaded.isValid());
    EXPECT_EQ (loaded.getWidth(), 4);

    // The content decides, not the extension: text in a .png file gives a null image, as a missing
    // file does.
    EXPECT_FALSE (FileHelper::load_image (make ("b.png", "not a picture")).isValid());
    EXPECT_FALSE (FileHelper::load_image (temp / "missing.png").isValid());
}
