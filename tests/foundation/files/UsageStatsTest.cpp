/*
 * Checks how undo transaction names become counted keys and how UsageStats::save() merges one
 * session's counts into a shared file. Events go through count_event() into counts(), save() adds
 * those to the stored totals, and the tests read the result back with a parser of their own. The
 * UsageFile fixture gives each test a private folder holding the statistics file and a log, so
 * return value, file contents, log text and stray files can be compared. Later cases cover failed
 * replacement, a folder in the file's place and contents that are not statistics.
 */
#include "foundation/files/UsageStats.h"

#include "foundation/app/TheLog.h"
#include "foundation/files/DataFolders.h"
#include "state/VoskUndoManager.h"
#include "support/TempFolder.h"
#include "foundation/files/FileCallFaults.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tessaron
{
namespace
{

//==============================================================================
struct KeyCase
{
    // Becomes the suffix of the test's name, so it has to be unique in the list and made of
    // letters, digits or underscores.
    const char* name;
    const char* event;
    const char* key;
};

void PrintTo (const KeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class UsageEventKey : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P (UsageEventKey, FirstTwoWords)
{
    EXPECT_EQ (UsageStats::event_key (GetParam().event), juce::String (GetParam().key));
}

// The key is the first word, one blank, then the second word. A missing word counts as empty but
// the blank stays: "Undo" gives "Undo " and "" gives " ". Tabs and newlines separate words too,
// and two blanks in a row enclose an empty word, which is why "Add  block" gives "Add " and not
// "Add block".
INSTANTIATE_TEST_SUITE_P (Names, UsageEventKey,
                          ::testing::Values (KeyCase { "ParameterChange", "Change Param Filter Cutoff", "Change Param" },
                                             KeyCase { "TrailingBlank", "Change Param ", "Change Param" },
                                             KeyCase { "OneWord", "Undo", "Undo " }, KeyCase { "Empty", "", " " },
                                             KeyCase { "TabAndNewline", "Move\tblock\nup", "Move block" },
                                             KeyCase { "DoubleBlankGivesEmptyWord", "Add  block", "Add " },
                                             KeyCase { "LeadingBlank", " lead sound", " lead" }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (UsageCounting, DifferentParametersCountUnderOneKey)
{
    UsageStats stats;
    stats.count_event ("Change Param Cutoff");
    stats.count_event ("Change Param Resonance");
    stats.count_event ("Set wave table.");

    const UsageStats::Counts expected { { "Change Param", 2 }, { "Set wave", 1 } };
    EXPECT_EQ (stats.counts(), expected);
}

//==============================================================================
struct UsageFile : ::testing::Test
{
    // The order of these members matters: both paths are built from temp, and the logger opens
    // log_file. Destruction runs backwards, so the logger is gone before its folder.
    test::TempFolder temp;
    juce::File file = temp / "use_stats.txt";
    juce::File log_file = temp / "log.txt";
    std::unique_ptr<TheLog> logger = std::make_unique<TheLog> (log_file, "Test Host 1.0");

    // Reads the file without the class under test, so a mistake shared by its reader and writer
    // would still show. The expected form is [mark, names, counts] with both lists equally long:
    // names ["a", "b"] and counts [1, 2] give a = 1, b = 2. Anything else returns one entry with
    // count -1, which matches no expected totals.
    static UsageStats::Counts parse (const juce::String& text)
    {
        UsageStats::Counts counts;
        const auto v = juce::JSON::parse (text);
        // The size test comes first because the elements are indexed right after it.
        if (v.size() != 3 || static_cast<int> (v[0]) != UsageStats::format_mark || v[1].size() != v[2].size())
            return { { "<not a statistics file>", -1 } };
        for (int i = 0; i < v[1].size(); ++i)
            counts[v[1][i].toString()] = static_cast<int> (v[2][i]);
        return counts;
    }

    UsageStats::Counts stored() const { return parse (file.loadFileAsString()); }

    juce::String log_text() const { return log_file.loadFileAsString(); }

    // Lists whatever else lies in the folder, subfolders included, so a leftover temporary file or
    // a copy kept aside shows up.
    juce::Array<juce::File> others() const
    {
        auto all = temp.folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no);
        juce::Array<juce::File> result;
        for (const auto& f : all)
            if (f != file && f != log_file)
                result.add (f);
        return result;
    }
};

TEST_F (UsageFile, CountsOfTwoInstancesAddUp)
{
    // An empty file holds no readable totals, yet it is not treated as foreign: the save succeeds,
    // and the last check of this test finds no copy kept aside.
    ASSERT_TRUE (file.create()); // the first run finds an empty file

    UsageStats first, second;
    first.count_event ("Change Param Cutoff");
    first.count_event ("Change Param Drive");
    first.count_event ("switch sound");
    second.count_event ("Change Param Gain");
    second.count_event ("Add block Delay");

    EXPECT_TRUE (UsageStats::save (first.counts(), file));
    EXPECT_TRUE (log_text().contains ("[ STATIC ] (-) Cant read global user stats, save session stats."));
    EXPECT_FALSE (log_text().contains ("User Stats: global"));
    EXPECT_EQ (stored(), first.counts());

    EXPECT_TRUE (UsageStats::save (second.counts(), file));
    // Change Param adds up to 2 from the first instance and 1 from the second.
    const UsageStats::Counts totals { { "Add block", 1 }, { "Change Param", 3 }, { "switch sound", 1 } };
    EXPECT_EQ (stored(), totals);

    // The totals are logged in key order under their heading.
    const auto log = log_text();
    // Searching only behind the heading keeps earlier log lines out of the order checks. The first
    // save logged no such heading, so this one belongs to the second save.
    const auto block = log.fromFirstOccurrenceOf ("User Stats: global", false, false);
    EXPECT_LT (block.indexOf ("Add block: 1"), block.indexOf ("Change Param: 3"));
    EXPECT_LT (block.indexOf ("Change Param: 3"), block.indexOf ("switch sound: 1"));
    EXPECT_LT (block.indexOf ("switch sound: 1"), block.indexOf ("-----------"));
    EXPECT_TRUE (others().isEmpty()) << "no temporary or aside file is left behind";
}

// Two instances as the model wires them: each counts its undo manager's new transactions.
TEST_F (UsageFile, UndoTransactionsOfTwoInstancesAddUpInTheFile)
{
    struct Instance : Receiver
    {
        explicit Instance (int number)
            : undo (number, 30000, 500)
        {
            undo._on_new_transaction.connect (this, [this] (juce::String name) { stats.count_event (name); });
        }
        // Has to happen in this destructor. The handler uses stats, and members are destroyed
        // before the base class destructor runs, so a link left until then could outlive the
        // counts it writes to.
        ~Instance() override { Receiver::disconnect(); }

        VoskUndoManager undo;
        UsageStats stats;
    };

    {
        Instance one (1), two (2);
        // Instance one ends with Change Param 2, instance two with Change Param 1 and switch sound
        // 1. The second save merges into the first, which gives the 3 and 1 expected below.
        one.undo.begin_transaction ("Change Param Cutoff");
        one.undo.begin_transaction ("Change Param Resonance");
        two.undo.begin_transaction ("Change Param Cutoff");
        two.undo.begin_transaction ("switch sound");

        UsageStats::save (one.stats.counts(), file);
        UsageStats::save (two.stats.counts(), file);
    }

    EXPECT_EQ (stored(), (UsageStats::Counts { { "Change Param", 3 }, { "switch sound", 1 } }));
}

TEST_F (UsageFile, FileIsMultiLineJsonWithCrLfAndNamesInKeyOrder)
{
    UsageStats::save ({ { "b second", 2 }, { "a first", 1 } }, file);

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("[\r\n  6327822,\r\n")) << text;
    // With all CR LF pairs taken out, any newline still found would be a bare one.
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\n'), -1);
    EXPECT_LT (text.indexOf ("\"a first\""), text.indexOf ("\"b second\""));
}

TEST_F (UsageFile, AnInstanceWithoutEditsRewritesTheTotalsUnchanged)
{
    UsageStats::save ({ { "Change Param", 4 } }, file);
    // The inode number tells a replaced file from a rewritten one. Writing in place keeps the
    // number, while a temporary file that exists beside the old one must have a different number
    // and brings it along when renamed.
    struct stat before
    {
    };
    ::stat (file.getFullPathName().toRawUTF8(), &before);

    EXPECT_TRUE (UsageStats::save ({}, file));
    EXPECT_EQ (stored(), (UsageStats::Counts { { "Change Param", 4 } }));
    EXPECT_TRUE (log_text().contains ("User Stats: global"));

    // Replaced as a whole through a temporary file, never rewritten in place.
    struct stat after
    {
    };
    ::stat (file.getFullPathName().toRawUTF8(), &after);
    EXPECT_NE (before.st_ino, after.st_ino);
    EXPECT_TRUE (others().isEmpty());
}

// The running totals must never be absent from disk: they are replaced in one step or not at all.
TEST_F (UsageFile, TotalsAreNeverDeletedToBeReplaced)
{
    UsageStats::save ({ { "Change Param", 4 } }, file);
    const auto path = file.getFullPathName().toStdString();

    {
        // Lets the calls go through and records which paths get removed while the save runs; 4 + 1
        // gives the 5 checked after the block.
        test::FileCallFaults calls (false);
        EXPECT_TRUE (UsageStats::save ({ { "Change Param", 1 } }, file));
        for (const auto& removed : calls.removed())
            EXPECT_NE (removed, path) << "the totals were deleted before their replacement was in place";
    }
    EXPECT_EQ (stored(), (UsageStats::Counts { { "Change Param", 5 } }));

    // When the replacement cannot be moved into place, the old totals stay as they were.
    {
        // With true the move into place fails, so save() must report false. The total stays at 5
        // and does not become 6.
        test::FileCallFaults calls (true);
        EXPECT_FALSE (UsageStats::save ({ { "Change Param", 1 } }, file));
        for (const auto& removed : calls.removed())
            EXPECT_NE (removed, path) << "the totals were deleted before their replacement was in place";
    }
    EXPECT_EQ (stored(), (UsageStats::Counts { { "Change Param", 5 } }));
    EXPECT_TRUE (others().isEmpty()) << "the temporary file is not left behind";
}

TEST_F (UsageFile, MissingFileCountsAsFirstRun)
{
    EXPECT_TRUE (UsageStats::save ({ { "Undo ", 1 } }, file));
    EXPECT_EQ (stored(), (UsageStats::Counts { { "Undo ", 1 } }));
}

TEST_F (UsageFile, AFolderInThePlaceOfTheFileIsLeftAlone)
{
    // A folder is not the same as a missing file: save() must give up with false and not start
    // afresh from the session's counts.
    ASSERT_TRUE (file.createDirectory());
    ASSERT_TRUE (file.getChildFile ("inside").replaceWithText ("keep me"));

    EXPECT_FALSE (UsageStats::save ({ { "Change Param", 1 } }, file));
    EXPECT_TRUE (file.isDirectory());
    EXPECT_EQ (file.getChildFile ("inside").loadFileAsString(), "keep me");
    EXPECT_TRUE (others().isEmpty());
    EXPECT_TRUE (log_text().contains ("Cant read global user stats, session stats not saved"));
}

TEST_F (UsageFile, SaveWithoutFileUsesTheUserFolder)
{
    // Must be set before the first save, as the file's place is looked up from it, and it stays in
    // force for the lookups at the end.
    test::ScopedEnvironment user ("TESSARON_USER_DATA_DIR", (temp / "user").getFullPathName());

    UsageStats::save ({ { "Change Param", 2 } });
    UsageStats::save ({ { "Change Param", 3 } });

    EXPECT_EQ (parse (get_usage_stats_file().loadFileAsString()), (UsageStats::Counts { { "Change Param", 5 } }));
    EXPECT_TRUE (get_usage_stats_file().isAChildOf (temp.folder));
}

TEST_F (UsageFile, SessionCountsAreLoggedUnderTheirHeading)
{
    UsageStats::log ({ { "Change Param", 2 }, { "Add block", 1 } }, "session");

    juce::StringArray lines;
    lines.addLines (log_text());
    lines.removeEmptyStrings();
    // The block is the last four lines: heading, two counts and the closing rule. Counting from
    // the end ignores whatever the logger wrote before, and the assertion stops the test before a
    // negative index is used.
    const int at = lines.size() - 4;
    ASSERT_GE (at, 0);
    EXPECT_TRUE (lines[at].endsWith (" [ STATIC ] (-) User Stats: session")) << lines[at];
    EXPECT_TRUE (lines[at + 1].endsWith (" [ STATIC ] (-) Add block: 1"));
    EXPECT_TRUE (lines[at + 2].endsWith (" [ STATIC ] (-) Change Param: 2"));
    EXPECT_TRUE (lines[at + 3].endsWith (" [ STATIC ] (-) -----------"));
}

//==============================================================================
// Files that are not statistics of ours: kept aside, then replaced by the session's counts.
struct ForeignCase
{
    const char* name;
    const char* contents;
};

void PrintTo (const ForeignCase& c, std::ostream* os)
{
    *os << c.name;
}

// UsageFile is already a gtest Test, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class UsageForeignFile : public UsageFile, public ::testing::WithParamInterface<ForeignCase>
{
};

TEST_P (UsageForeignFile, IsKeptAsideBeforeItIsReplaced)
{
    const juce::String contents (GetParam().contents);
    ASSERT_TRUE (file.replaceWithText (contents));

    EXPECT_TRUE (UsageStats::save ({ { "Change Param", 1 } }, file));
    EXPECT_EQ (stored(), (UsageStats::Counts { { "Change Param", 1 } }));
    EXPECT_TRUE (log_text().contains ("Cant read global user stats, save session stats."));
    EXPECT_FALSE (log_text().contains ("User Stats: global"));

    // This list is kept for the end of the test, where its entry is read again to show that the
    // first copy still has its contents.
    const auto aside = others();
    ASSERT_EQ (aside.size(), 1);
    EXPECT_EQ (aside[0].getFileName(), "use_stats_unreadable.txt");
    EXPECT_EQ (aside[0].loadFileAsString(), contents);

    // A second bad file does not overwrite the first one kept.
    ASSERT_TRUE (file.replaceWithText ("again not statistics"));
    EXPECT_TRUE (UsageStats::save ({ { "Change Param", 1 } }, file));
    EXPECT_EQ (others().size(), 2);
    EXPECT_EQ (aside[0].loadFileAsString(), contents);
}

// Each case breaks one condition of the format. The mark must be a number, so "6327822" as text is
// refused; there must be three elements; and names and counts must be arrays of equal length, so
// two names with three counts fail. The truncated case starts like a real file and stops inside
// the names.
INSTANTIATE_TEST_SUITE_P (Contents, UsageForeignFile,
                          ::testing::Values (ForeignCase { "NotJson", "this is not json" },
                                             ForeignCase { "TruncatedJson", "[\r\n  6327822,\r\n  [\r\n    \"Change Param\"" },
                                             ForeignCase { "WrongMark", "[1, [\"a\"], [1]]" },
                                             ForeignCase { "MarkAsText", "[\"6327822\", [\"a\"], [1]]" },
                                             ForeignCase { "TwoElements", "[6327822, [\"a\"]]" },
                                             ForeignCase { "TwoNamesThreeCounts", "[6327822, [\"a\", \"b\"], [1, 2, 3]]" },
                                             ForeignCase { "NamesNotAnArray", "[6327822, \"a\", [1]]" },
                                             ForeignCase { "AnObject", "{\"a\": 1}" }),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
} // namespace tessaron
