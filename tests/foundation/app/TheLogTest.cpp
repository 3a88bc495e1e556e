/*
 * Checks the log file: its header, the form of each line, the numbering of instances, lines
 * written once only, logging from other threads, trimming, and the choice of folder. Most cases
 * use LogFixture, which gives each test its own logger and file and reads the file back after each
 * step. Lines logged on the test's thread can be read at once, while those from another thread
 * wait for the message loop or for the logger's end. The last case works on the process-wide
 * logger instead and has to close each instance it opens.
 */
#include "foundation/app/TheLog.h"
#include "foundation/app/ProductInfo.h"
#include "support/MessageLoop.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

using namespace tessaron;

namespace
{

// The blank in front belongs to the banner, so expected texts add it straight after the message.
const juce::String banner = " " + juce::String::repeatedString ("#", 52);

// A logger of the test's own over a fresh file; the static functions write to it while it lives.
struct LogFixture : ::testing::Test
{
    // The order of these members matters: the file's path comes from temp, and the logger opens
    // that file.
    test::TempFolder temp;
    juce::File file = temp / "log.txt";
    std::unique_ptr<TheLog> logger = std::make_unique<TheLog> (file, "Test Host 1.0");

    juce::StringArray lines() const
    {
        juce::StringArray result;
        result.addLines (file.loadFileAsString());
        // Blank lines are dropped, so the line offsets used in the tests count only lines with
        // text.
        result.removeEmptyStrings();
        return result;
    }

    juce::String last_line() const { return lines().strings.getLast(); }

    // Counts lines, not occurrences: a line that holds the text twice counts once.
    int count_containing (const juce::String& text) const
    {
        int n = 0;
        for (const auto& line : lines())
            n += line.contains (text) ? 1 : 0;
        return n;
    }

    // Everything after the time text.
    static juce::String after_time (const juce::String& line)
    {
        std::smatch m;
        // The match refers to characters of this string, so it has to be a named copy that
        // outlives the search.
        const auto s = line.toStdString();
        static const std::regex time_text (R"(^\d{1,2} [A-Z][a-z]{2} \d{4} \d{1,2}:\d\d:\d\d\.\d{3})");
        // The returned text matches no expected line, so the comparison fails and shows the line
        // at fault.
        if (! std::regex_search (s, m, time_text))
            return "<no time text in: " + line + ">";
        // Keeps the blank after the time, which is why the expected texts begin with one: "12 Dec
        // 2026 16:28:41.005 [] Host" gives " [] Host".
        return juce::String (s.substr ((size_t) m.length (0)));
    }

    juce::String tag() const { return TheLog::host_tag_of ("Test Host 1.0"); }
};

} // namespace

TEST_F (LogFixture, HeaderListsTheMachineAndEndsWithTheHost)
{
    const auto all = lines();
    // Looks for a whole line equal to this text, so the title line carries no time.
    const int start = all.indexOf ("Logfile for the audio plugin Tessaron by https://tessaron.invalid/");
    ASSERT_GE (start, 0) << all.joinIntoString ("\n");

    const char* expected_starts[] = {
        " [] Juce   : JUCE v",
        " [] Version: Tessaron 1.01",
        " [] Build  : ",
        " [] System : ",
        " [] CPU    : ",
        " [] Memory : ",
        " [] SIMD   : Plugin variant expects CPU with SSE using 4 floats",
        " [] SIMD   : CPU supports SIMD with ",
        " [] SIMD   : CPU is compatible with the plugin variant.",
    };

    // The nine expected starts take the lines start + 2 to start + 10, which leaves i at start +
    // 11 for the host line. A new header line has to be added to the list in its place, and the
    // fixed offsets below may have to move.
    int i = start + 2; // the welcome text, then "Log started: "
    for (const char* expected : expected_starts)
        EXPECT_TRUE (after_time (all[i++]).startsWith (expected)) << all[i - 1];

    EXPECT_EQ (after_time (all[i]), " [] Host   : Test Host 1.0 referred to as " + tag());
    EXPECT_EQ (i, all.size() - 1) << "the host line is the last header line";

    // The real machine, not a fixed platform name.
    const auto system = all[start + 5];
    EXPECT_TRUE (system.contains (juce::SystemStats::getOperatingSystemName())) << system;
    // This makes the case pass only on systems other than Windows.
    EXPECT_FALSE (system.contains ("Windows")) << system;
    EXPECT_TRUE (system.contains (" cores running at ")) << system;
    EXPECT_TRUE (all[start + 7].endsWith (" Megabyte"));
}

TEST (LogText, TimeTextShowsMillisecondsWithThreeDigits)
{
    // Months count from 0 in this constructor, so 11 is December, as the last check expects.
    const juce::int64 second = juce::Time (2026, 11, 12, 16, 28, 41, 0).toMilliseconds();
    // Five milliseconds must be padded to .005; without the zeros the text would read as half a
    // second.
    EXPECT_TRUE (TheLog::time_text (second + 5).endsWith (":41.005")) << TheLog::time_text (second + 5);
    EXPECT_TRUE (TheLog::time_text (second).endsWith (":41.000"));
    EXPECT_TRUE (TheLog::time_text (second + 999).endsWith (":41.999"));
    EXPECT_TRUE (TheLog::time_text (second).startsWith ("12 Dec 2026 16:28:41"));
}

TEST (LogText, HostTagIsUpperCaseHexOfTheHash)
{
    EXPECT_EQ (TheLog::host_tag_of (""), "0");
    const auto tag = TheLog::host_tag_of ("Bitwig Studio");
    // The hash is a signed number; the cast takes its 32 bits as unsigned before they are turned
    // into hex digits.
    EXPECT_EQ (tag, juce::String::toHexString ((juce::uint32) juce::String ("Bitwig Studio").hashCode()).toUpperCase());
    EXPECT_EQ (tag, tag.toUpperCase());
}

struct LineCase
{
    int instance;
    const char* expected; // after the time text; "TAG" stands for the host tag
};

// Joins the fixture with a parameter, so each case below runs with a fresh logger and file.
class LineForm : public LogFixture, public ::testing::WithParamInterface<LineCase>
{
};

TEST_P (LineForm, TagAndNumberPart)
{
    logger->log ("hello", GetParam().instance);
    // The tag is computed from the host name at run time, so the parameters hold a placeholder for
    // it.
    const auto expected = juce::String (GetParam().expected).replace ("TAG", tag());
    EXPECT_EQ (after_time (last_line()), expected);
}

// The number 0 is printed like any other; only the two named constants change the form of the
// line.
INSTANTIATE_TEST_SUITE_P (Instances, LineForm,
                          ::testing::Values (LineCase { NO_INSTANCE, " [TAG] hello" },
                                             LineCase { STATIC_INSTANCE, " [ STATIC ] (-) hello" },
                                             LineCase { 0, " [TAG] (0) hello" }, LineCase { 12, " [TAG] (12) hello" }));

TEST_F (LogFixture, InstancesAreNumberedAndNeverReused)
{
    EXPECT_EQ (logger->open_instance(), 1);
    EXPECT_EQ (after_time (last_line()), " [" + tag() + "] Load instance (1) ... now 1 plugin(s) open in Test Host 1.0");

    EXPECT_EQ (logger->open_instance(), 2);
    EXPECT_EQ (logger->open_instances, 2);

    // Closing 1 lowers the count of open instances but does not free the number: the next one is
    // 3, while the count goes back to 2.
    logger->close_instance (1);
    EXPECT_EQ (after_time (last_line()), " [" + tag() + "] (1) Close instance ... now 1 plugin(s) open in Test Host 1.0");

    EXPECT_EQ (logger->open_instance(), 3);
    EXPECT_EQ (logger->open_instances, 2);
}

TEST_F (LogFixture, OwnerOfAnInstanceClosesItOthersDoNot)
{
    {
        Logging owner;
        owner.instance = logger->open_instance();
        owner.owns_instance = true;

        Logging carrier;
        // Has the same number but leaves owns_instance as it was. If its destructor closed the
        // instance too, there would be two close lines.
        carrier.instance = owner.instance;
    }

    EXPECT_EQ (count_containing ("Close instance"), 1);
    EXPECT_EQ (logger->open_instances, 0);
}

TEST_F (LogFixture, ErrorLinesCarryPrefixAndBanner)
{
    Logging object;
    object.instance = 4;
    object.log_error ("broken");
    // Errors logged by an object use "ERROR - ", those from the static function "ERROR: "; anyone
    // who searches the log needs both forms.
    EXPECT_EQ (after_time (last_line()), " [" + tag() + "] (4) ERROR - broken" + banner);

    log_static_error ("static broken");
    EXPECT_EQ (after_time (last_line()), " [ STATIC ] (-) ERROR: static broken" + banner);

    log_static ("plain");
    EXPECT_EQ (after_time (last_line()), " [ STATIC ] (-) plain");
}

TEST_F (LogFixture, OneTimeLinesAreWrittenOnce)
{
    // A new id makes the text unknown to the process, whatever earlier cases or repeated runs have
    // logged.
    const auto text = "once " + juce::Uuid().toString();

    log_error_once (text);
    log_error_once (text);
    EXPECT_EQ (count_containing (text), 1);

    log_error_once (text + "!");
    // The first text is the beginning of the second, so both lines are counted. One more character
    // is enough to make a new message.
    EXPECT_EQ (count_containing (text), 2);

    const auto plain = "plain once " + juce::Uuid().toString();
    log_static_once (plain);
    log_static_once (plain);
    EXPECT_EQ (count_containing (plain), 1);
}

TEST_F (LogFixture, AssertFailureNamesTheFileOnlyAndIsWrittenOnce)
{
    // The id keeps these messages from being taken for ones reported earlier in the process.
    const auto id = juce::Uuid().toString();

    report_assert_failure ("/src/ui/Widget.cpp", 42, "missing " + id);
    report_assert_failure ("/src/ui/Widget.cpp", 42, "missing " + id);
    EXPECT_EQ (count_containing (id), 1);
    EXPECT_EQ (after_time (last_line()), " [ STATIC ] (-) ERROR: ASSERT FAILED at Widget.cpp :42 missing " + id + banner);

    // A relative source path loses its folders as well; a bare name stays whole.
    report_assert_failure ("ui/widgets/Knob.cpp", 7, "knob " + id);
    EXPECT_EQ (after_time (last_line()), " [ STATIC ] (-) ERROR: ASSERT FAILED at Knob.cpp :7 knob " + id + banner);

    // An empty message leaves two blanks before the banner.
    const int line = 1000 + juce::Random::getSystemRandom().nextInt (1000000);
    report_assert_failure ("Layout.cpp", line, "");
    EXPECT_TRUE (last_line().endsWith ("ASSERT FAILED at Layout.cpp :" + juce::String (line) + " " + banner));
}

TEST_F (LogFixture, LinesFromAnotherThreadArriveInOrderOnTheMessageThread)
{
    std::thread worker ([this] {
        for (int i = 0; i < 200; ++i)
            logger->log ("queued " + juce::String (i), 3);
    });
    // After the join all 200 lines have been handed over. The test's own thread is the message
    // thread and has not run its loop yet, so none can be in the file.
    worker.join();

    EXPECT_EQ (count_containing ("queued "), 0) << "written before the message thread ran";

    // Runs the message loop until the last line appears.
    ASSERT_TRUE (test::pump_until ([&] { return count_containing ("queued 199") == 1; }));

    int expected = 0;
    for (const auto& line : lines())
    {
        if (line.contains ("queued "))
        {
            // The counter rises with each line found, so a lost, repeated or swapped line fails at
            // its place; the check after the loop catches lines missing at the end.
            EXPECT_EQ (after_time (line), " [" + tag() + "] (3) queued " + juce::String (expected++));
        }
    }
    EXPECT_EQ (expected, 200);
}

TEST_F (LogFixture, QueuedLinesAreWrittenWhenTheLoggerGoes)
{
    std::thread worker ([this] { logger->log ("last words", 1); });
    worker.join();

    // The message loop has not run since the worker ended, so it is the logger's destructor that
    // has to write the waiting line.
    logger.reset();

    juce::StringArray all;
    all.addLines (file.loadFileAsString());
    all.removeEmptyStrings();
    EXPECT_TRUE (all.strings.getLast().endsWith ("(1) last words")) << all.strings.getLast();
}

TEST (LogFile, LongFileIsTrimmedToItsLastPartAtALineStart)
{
    test::TempFolder temp;
    const auto file = temp / "big.txt";

    juce::String old;
    // Each line is 15 characters and a two-character line end, so 11765 lines make 200005 bytes.
    for (int i = 0; old.length() < 200000; ++i)
        old << "old line " << juce::String (i).paddedLeft ('0', 6) << "\r\n";
    file.replaceWithText (old);

    {
        TheLog logger (file, "host");
    }

    // Up to 150000 bytes of old text may stay, with 4000 more allowed for the new header. As
    // 150000 is 8823 lines and 9 bytes, a cut at exactly that size would fall inside a line.
    EXPECT_LE (file.getSize(), 150000 + 4000);

    juce::StringArray all;
    all.addLines (file.loadFileAsString());
    all.removeEmptyStrings();
    // A first line of the full 15 characters shows that a partly cut line was dropped.
    EXPECT_TRUE (all[0].startsWith ("old line ") && all[0].length() == 15) << all[0];
    // One line stands between the old text and the title, so two lines before the title is the
    // last old one. It has to be the end of the original text, since the newest part is what is
    // kept.
    EXPECT_TRUE (
        old.endsWith (all[all.indexOf ("Logfile for the audio plugin Tessaron by https://tessaron.invalid/") - 2] + "\r\n"));
}

TEST (LogFile, ShortFileIsKept)
{
    test::TempFolder temp;
    const auto file = temp / "small.txt";
    file.replaceWithText ("first run\r\n");

    {
        TheLog logger (file, "host");
    }

    juce::StringArray all;
    all.addLines (file.loadFileAsString());
    EXPECT_EQ (all[0], "first run");
}

// A host that keeps the plug-in loaded while its user data folder changes (as a test process
// does when each case has folders of its own): the process's logger writes where the folder of
// the newest lone instance is, and an instance that opens beside another keeps the file they share.
TEST (LogFile, TheProcessLogFollowsTheUserDataFolderOfAnInstanceThatOpensAlone)
{
    test::TempFolder first, second;
    // This logger outlives the case, and an instance left open here would keep a later one from
    // opening alone.
    auto& process_log = TheLog::instance();
    const auto log_of = [] (const test::TempFolder& folder) {
        return folder.folder.getChildFile (juce::String (maker_name) + "/" + product_name + "_logfile.txt").loadFileAsString();
    };

    {
        test::ScopedEnvironment in_first ("TESSARON_USER_DATA_DIR", first.folder.getFullPathName());
        const int alone = process_log.open_instance();
        process_log.log ("the first folder's instance", alone);
        {
            test::ScopedEnvironment in_second ("TESSARON_USER_DATA_DIR", second.folder.getFullPathName());
            // Opened while the first instance is still open, so its lines go to the first folder
            // although the variable names the second.
            const int beside = process_log.open_instance();
            process_log.log ("an instance beside it", beside);
            process_log.close_instance (beside);
        }
        process_log.close_instance (alone);
    }
    {
        test::ScopedEnvironment in_second ("TESSARON_USER_DATA_DIR", second.folder.getFullPathName());
        // No instance is open at this point, so the logger moves to the second folder.
        const int alone = process_log.open_instance();
        process_log.log ("the second folder's instance", alone);
        process_log.close_instance (alone);
    }

    // A file that does not exist reads as empty text, so the checks for missing lines mean
    // something only beside the ones that find a line in the same file.
    const auto first_log = log_of (first);
    const auto second_log = log_of (second);
    EXPECT_TRUE (first_log.contains ("the first folder's instance")) << first_log;
    EXPECT_TRUE (first_log.contains ("an instance beside it")) << first_log;
    EXPECT_FALSE (first_log.contains ("the second folder's instance")) << first_log;
    EXPECT_TRUE (second_log.contains ("the second folder's instance")) << second_log;
    EXPECT_TRUE (second_log.contains ("Juce   : ")) << "a new file starts with the header";
    EXPECT_FALSE (second_log.contains ("an instance beside it")) << second_log;
}
