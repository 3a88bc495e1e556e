/*
 * Checks the crash handler by letting forked children die and then reading, in the parent, how
 * they ended and which files they left. Most cases go through run_crashing_child: the child runs
 * an optional set-up step, installs the handler and crashes, while the parent waits and returns
 * the wait status. A fresh folder per case keeps records apart, so counting files counts recorded
 * crashes. The install and alternate-stack cases run in the test process instead, where signal
 * actions are shared process-wide, so their fixture saves and restores them. The last group
 * compares the handler's own time formatting with the C library and the logger.
 */
#include "platform/CrashHandler.h"

#include "foundation/text/StringUtils.h"
#include "foundation/app/TheLog.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessaron
{
namespace
{

// The process id keeps test processes running side by side apart, and the random UUID separates
// calls within one process. Callers delete the folder as their last step; a failed ASSERT returns
// before that and leaves it on disk.
juce::File fresh_folder()
{
    auto root = juce::File (
        juce::SystemStats::getEnvironmentVariable ("TESSARON_TEST_DATA_ROOT",
                                                   juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName()));
    auto folder = root.getChildFile ("crash-" + juce::String (::getpid()) + "-" + juce::Uuid().toString());
    folder.createDirectory();
    return folder;
}

//==============================================================================
// Ways to die. Volatile operands keep the compiler from seeing (and replacing) the fault.
volatile std::uintptr_t null_address = 0;
volatile int zero_divisor = 0;
volatile int numerator = 7;
volatile int sink = 0;
// Volatile, so the compiler can't prove that recurse has no way out and reshape the recursion on
// that ground.
volatile bool never = false;

void write_through_null()
{
    *reinterpret_cast<volatile int*> (null_address) = 1;
}
void call_abort()
{
    std::abort();
}
void divide_by_zero()
{
    // This relies on the processor trapping an integer division by zero, as x86 does.
    sink = numerator / zero_divisor;
}

// Each call holds a volatile kilobyte and reads pad[0] after the inner call, so it is no tail call
// that could be turned into a loop. With more than 1024 bytes a frame, a stack of 8 MiB is used up
// in fewer than 8192 calls.
int recurse (int depth)
{
    volatile char pad[1024];
    pad[0] = static_cast<char> (depth);
    if (never)
        return 0;
    return recurse (depth + 1) + pad[0];
}
void overflow_the_stack()
{
    (void) recurse (0);
}

// Wraps the raw wait status. signal() has a meaning only when signalled() is true, and exit_code()
// only when exited() is.
struct ChildResult
{
    // Zero decodes as a normal exit with code 0, so a waitpid that fails and leaves this untouched
    // can't pass for a death by signal.
    int status = 0;
    bool signalled() const { return WIFSIGNALED (status); }
    int signal() const { return WTERMSIG (status); }
    bool exited() const { return WIFEXITED (status); }
    int exit_code() const { return WEXITSTATUS (status); }
};

/** Forks a child that installs the handler (after `before`) and then runs `crash`. The child
    never writes a core file and is killed by an alarm if it hangs. */
ChildResult run_crashing_child (const juce::File& crashlogs, const juce::File& log_file, const std::function<void()>& crash,
                                const std::function<void()>& before = {})
{
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        const rlimit no_core { 0, 0 };
        ::setrlimit (RLIMIT_CORE, &no_core);
        ::alarm (30);

        // Comes ahead of install(), so that a signal action set here is the previous one that our
        // handler finds and later hands the signal on to.
        if (before)
            before();
        CrashHandler::install (crashlogs, log_file);
        // If this returns, _exit ends the child without running the exit handlers and static
        // destructors it inherited from the parent's image, and without flushing copied stdio
        // buffers a second time.
        crash();
        ::_exit (99); // survived the crash: the parent sees this code
    }

    ChildResult result;
    ::waitpid (pid, &result.status, 0);
    return result;
}

// The user folder as the data-folder code names it under a given root.
juce::File get_user_data_dir_for_test (const juce::File& root)
{
    return root.getChildFile ("Quorvale").getChildFile ("Tessaron");
}

// Looks only at plain files directly in the folder. A directory with a matching name is not
// counted, which the blocked-file cases rely on, and a folder that doesn't exist gives an empty
// array.
juce::Array<juce::File> files_matching (const juce::File& folder, const juce::String& pattern)
{
    return folder.findChildFiles (juce::File::findFiles, false, pattern);
}

// For crashlog_2024-12-31_23-59-59.txt and the prefix crashlog_ this gives 2024-12-31_23-59-59. A
// name without the prefix gives an empty string.
juce::String time_part (const juce::File& file, const juce::String& prefix)
{
    return file.getFileNameWithoutExtension().fromFirstOccurrenceOf (prefix, false, false);
}

// "%Y-%m-%d_%H-%M-%S" back to a local time.
juce::Time parse_file_time (const juce::String& text)
{
    juce::StringArray parts;
    // Both separators split, so 2024-12-31_23-59-59 makes six parts. Any other count returns the
    // zero time in 1970, which fails the caller's lower bound.
    parts.addTokens (text, "-_", "");
    if (parts.size() != 6)
        return {};
    // juce::Time counts months from 0, so 12 for December goes in as 11. The closing arguments are
    // 0 milliseconds and true for local time.
    return juce::Time (parts[0].getIntValue(), parts[1].getIntValue() - 1, parts[2].getIntValue(), parts[3].getIntValue(),
                       parts[4].getIntValue(), parts[5].getIntValue(), 0, true);
}

//==============================================================================
struct CrashCase
{
    const char* name;
    void (*crash)();
    // The signal that must end the child, not merely one that it receives.
    int signal;
    // Text that the first line of the crash log must contain.
    const char* signal_name;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of its type. Without it a failing case would print the struct as raw bytes.
void PrintTo (const CrashCase& c, std::ostream* os)
{
    *os << c.name;
}

class CrashRecord : public ::testing::TestWithParam<CrashCase>
{
};

// Follows one way to die from the wait status through file names and time stamp to the text of
// both files and the log. The ASSERTs on the two counts also protect the later indexing of logs[0]
// and dumps[0].
TEST_P (CrashRecord, ChildLeavesCrashLogAndDumpAndDiesOfItsSignal)
{
    const auto& c = GetParam();
    const auto root = fresh_folder();
    // Neither the user folder nor "crashlogs" exists yet: the handler makes both.
    const auto crashlogs = root.getChildFile ("user").getChildFile ("crashlogs");
    const auto log_file = root.getChildFile ("log.txt");

    // The two clock readings enclose the child's whole life, so the time in the file name has to
    // fall between them.
    const auto before = juce::Time::getCurrentTime();
    const auto child = run_crashing_child (crashlogs, log_file, c.crash);
    const auto after = juce::Time::getCurrentTime();

    // Our handler passes the signal on to the default action, which ends the process.
    ASSERT_TRUE (child.signalled()) << "exit code " << child.exit_code();
    EXPECT_EQ (child.signal(), c.signal);

    const auto logs = files_matching (crashlogs, "crashlog_*.txt");
    const auto dumps = files_matching (crashlogs, "dump_*.dmp");
    ASSERT_EQ (logs.size(), 1);
    ASSERT_EQ (dumps.size(), 1);

    const auto stamp = time_part (logs[0], "crashlog_");
    // Equal stamps let a log and a dump be paired by name, so both names have to come from one
    // reading of the clock.
    EXPECT_EQ (stamp, time_part (dumps[0], "dump_"));
    EXPECT_TRUE (juce::String ("0000-00-00_00-00-00").length() == stamp.length() && stamp.containsOnly ("0123456789-_")) << stamp;
    const auto crash_time = parse_file_time (stamp);
    // The name holds whole seconds: a crash at 12:00:05.900 reads back as 12:00:05.000, which may
    // be up to 999 ms before the start. The extra second allows for that.
    EXPECT_GE (crash_time.toMilliseconds(), before.toMilliseconds() - 1000) << stamp;
    EXPECT_LE (crash_time.toMilliseconds(), after.toMilliseconds()) << stamp;

    const auto text = logs[0].loadFileAsString();
    EXPECT_TRUE (text.startsWith ("Tessaron crashed: Exception 0x")) << text;
    EXPECT_TRUE (text.upToFirstOccurrenceOf ("\r\n", false, false).contains (c.signal_name)) << text;
    // Taking out each CR LF pair must leave no LF behind; one that is left had no CR in front of
    // it.
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\n'), -1) << "every line ends in CR LF";
    // Frame 1 is asked for as well as frame 0, so a backtrace that stops at its first entry fails.
    EXPECT_TRUE (text.contains ("\r\n0: ") && text.contains ("\r\n1: ")) << "no backtrace in\n" << text;

    const auto dump = dumps[0].loadFileAsString();
    EXPECT_TRUE (dump.startsWith ("Tessaron crash dump\r\n")) << dump.substring (0, 200);
    for (const char* section : { "registers:", "return addresses:", "memory map:" })
        EXPECT_TRUE (dump.contains (section)) << section;

    // The folder is new and the parent doesn't write this file, so both lines come from the child.
    const auto log = log_file.loadFileAsString();
    EXPECT_TRUE (log.contains ("[ STATIC ] (-) CrashLog written to: " + logs[0].getFullPathName() + "\r\n")) << log;
    EXPECT_TRUE (log.contains ("[ STATIC ] (-) Dump written to: " + dumps[0].getFullPathName() + "\r\n")) << log;

    root.deleteRecursively();
}

// The names returned by the lambda become part of the test names, so they must be unique and made
// of letters, digits or underscores. StackOverflow shares its signal with NullWrite but asks more
// of the handler: the normal stack has no room left for it to run on.
INSTANTIATE_TEST_SUITE_P (Faults, CrashRecord,
                          ::testing::Values (CrashCase { "NullWrite", write_through_null, SIGSEGV, "SIGSEGV" },
                                             CrashCase { "Abort", call_abort, SIGABRT, "SIGABRT" },
                                             CrashCase { "DivideByZero", divide_by_zero, SIGFPE, "SIGFPE" },
                                             CrashCase { "StackOverflow", overflow_the_stack, SIGSEGV, "SIGSEGV" }),
                          [] (const auto& info) { return std::string (info.param.name); });

// The audio thread overflows its stack inside a named section: the handler still runs there, on
// the thread's own alternate stack, and the record names the section.
TEST (CrashRecordOnAnotherThread, StackOverflowOnTheAudioThreadLeavesARecordNamingTheSection)
{
    const auto root = fresh_folder();
    const auto crashlogs = root.getChildFile ("crashlogs");
    const auto log_file = root.getChildFile ("log.txt");

    // prepare_thread() has to precede the overflow, because the alternate stack set up by
    // install() belongs to the child's main thread alone. The breadcrumb is still in scope at the
    // crash, as a signal runs no destructors, so the handler can read the section name.
    const auto child = run_crashing_child (crashlogs, log_file, [] {
        std::thread audio ([] {
            CrashHandler::prepare_thread();
            const ScopedBreadcrumb section ("audio: voices and effects");
            overflow_the_stack();
        });
        // Not expected to return: the signal ends the whole process while this thread waits.
        audio.join();
    });

    ASSERT_TRUE (child.signalled()) << "exit code " << child.exit_code();
    EXPECT_EQ (child.signal(), SIGSEGV);
    const auto logs = files_matching (crashlogs, "crashlog_*.txt");
    const auto dumps = files_matching (crashlogs, "dump_*.dmp");
    ASSERT_EQ (logs.size(), 1) << "no record of the audio thread's overflow";
    ASSERT_EQ (dumps.size(), 1);
    // The line breaks on both sides require the section to stand on a line of its own.
    EXPECT_TRUE (logs[0].loadFileAsString().contains ("\r\nsection: audio: voices and effects\r\n"))
        << logs[0].loadFileAsString().substring (0, 300);
    EXPECT_TRUE (dumps[0].loadFileAsString().contains ("\r\nsection: audio: voices and effects\r\n"));

    root.deleteRecursively();
}

//==============================================================================
// A handler that was there before ours: it leaves a mark and ends the process its own way.
const char* mark_path = nullptr;

// Makes do with open, write, close and _exit, all of which may be called inside a signal handler.
// Code 42 differs from the 99 of a crash that was survived, so the parent can tell which path
// ended the child.
void earlier_handler (int, siginfo_t*, void*)
{
    const int fd = ::open (mark_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0)
    {
        (void) ! ::write (fd, "earlier", 7);
        ::close (fd);
    }
    ::_exit (42);
}

// The earlier handler never returns, so finding its exit code together with one log and one dump
// proves that the record was finished before the signal was handed on.
TEST (CrashHandlerChain, PreviousHandlerRunsAfterTheRecordIsWritten)
{
    const auto root = fresh_folder();
    const auto crashlogs = root.getChildFile ("crashlogs");
    const auto mark = root.getChildFile ("mark");
    const auto mark_text = mark.getFullPathName();

    const auto child = run_crashing_child (crashlogs, {}, write_through_null, [&] {
        // Points into the child's copy of mark_text, which stays alive up to the crash, so the
        // handler needs no string of its own. The parent's mark_path stays null.
        mark_path = mark_text.toRawUTF8();
        struct sigaction earlier
        {
        };
        earlier.sa_sigaction = earlier_handler;
        // Selects the three-argument sa_sigaction. Without the flag the kernel would treat the
        // address as a one-argument sa_handler.
        earlier.sa_flags = SA_SIGINFO;
        sigemptyset (&earlier.sa_mask);
        ::sigaction (SIGSEGV, &earlier, nullptr);
    });

    ASSERT_TRUE (child.exited());
    EXPECT_EQ (child.exit_code(), 42);
    EXPECT_EQ (mark.loadFileAsString(), "earlier");
    EXPECT_EQ (files_matching (crashlogs, "crashlog_*.txt").size(), 1);
    EXPECT_EQ (files_matching (crashlogs, "dump_*.dmp").size(), 1);

    root.deleteRecursively();
}

//==============================================================================
// Whose crash it is: the handler's module here is the test program; the stand-in host's code is
// a library of its own, which also starts threads of its own.
extern "C"
{
    void crash_host_fault (void);
    void crash_host_abort (void);
    void crash_host_run_on_thread (void (*fn) (void));
}

struct WhoseCase
{
    const char* name;
    void (*crash)();
    int signal;
    bool ours; // a frame of the test program is on the faulting stack
};

void PrintTo (const WhoseCase& c, std::ostream* os)
{
    *os << c.name;
}

class CrashWhose : public ::testing::TestWithParam<WhoseCase>
{
};

// The host's own crash leaves no record of ours, ours does; either way the signal goes on to the
// handler that was there before, or, with none, to the default action, which ends the process.
TEST_P (CrashWhose, OnlyACrashWithAFrameOfOursIsRecordedAndEveryOneIsHandedOn)
{
    // Runs each case twice, as the way the signal is handed on depends on what was installed
    // before, while the record must depend on c.ours alone.
    const auto& c = GetParam();
    for (const bool earlier : { false, true })
    {
        SCOPED_TRACE (earlier ? "with an earlier handler" : "with the default action before ours");
        const auto root = fresh_folder();
        const auto crashlogs = root.getChildFile ("crashlogs");
        const auto log_file = root.getChildFile ("log.txt");
        const auto mark = root.getChildFile ("mark");
        const auto mark_text = mark.getFullPathName();

        // Returning early leaves the signal's action as the child inherited it, which the second
        // branch below expects to be the default one.
        const auto child = run_crashing_child (crashlogs, log_file, c.crash, [&] {
            if (! earlier)
                return;
            mark_path = mark_text.toRawUTF8();
            struct sigaction before
            {
            };
            before.sa_sigaction = earlier_handler;
            before.sa_flags = SA_SIGINFO;
            sigemptyset (&before.sa_mask);
            ::sigaction (c.signal, &before, nullptr);
        });

        if (earlier)
        {
            ASSERT_TRUE (child.exited()) << "signal " << child.signal();
            EXPECT_EQ (child.exit_code(), 42);
            EXPECT_EQ (mark.loadFileAsString(), "earlier");
        }
        else
        {
            ASSERT_TRUE (child.signalled()) << "exit code " << child.exit_code();
            EXPECT_EQ (child.signal(), c.signal);
        }

        const int expected = c.ours ? 1 : 0;
        EXPECT_EQ (files_matching (crashlogs, "crashlog_*.txt").size(), expected);
        EXPECT_EQ (files_matching (crashlogs, "dump_*.dmp").size(), expected);
        // When nothing is recorded the log file may not exist at all; it then loads as an empty
        // string and contains() gives false.
        EXPECT_EQ (log_file.loadFileAsString().contains ("CrashLog written to: "), c.ours);

        root.deleteRecursively();
    }
}

// In the first two cases the lambda's own frame is on the stack of the thread that waits, not of
// the one that faults, so ours is false. HostFaultCalledFromOurs raises the same fault directly
// beneath the lambda, which puts a frame of the test program on the faulting stack.
INSTANTIATE_TEST_SUITE_P (Frames, CrashWhose,
                          ::testing::Values (WhoseCase { "HostFaultOnAHostThread",
                                                         [] { crash_host_run_on_thread (crash_host_fault); }, SIGSEGV, false },
                                             WhoseCase { "HostAbortOnAHostThread",
                                                         [] { crash_host_run_on_thread (crash_host_abort); }, SIGABRT, false },
                                             WhoseCase { "OurFaultOnAHostThread",
                                                         [] { crash_host_run_on_thread (write_through_null); }, SIGSEGV, true },
                                             WhoseCase { "HostFaultCalledFromOurs", [] { crash_host_fault(); }, SIGSEGV, true },
                                             WhoseCase { "OurFaultOnOurThread", write_through_null, SIGSEGV, true }),
                          [] (const auto& info) { return std::string (info.param.name); });

// The parent can't know in which second the child will crash, so it fills all 22 stamps from one
// second ago to 20 seconds ahead. Exactly one log and one dump may then have changed. A child that
// crashed later than that would create new files, and both counts would stay 0.
TEST (CrashHandlerChain, SameSecondAppendsToTheCrashLogAndReplacesTheDump)
{
    const auto root = fresh_folder();
    const auto crashlogs = root.getChildFile ("crashlogs");
    crashlogs.createDirectory();

    // Records of an earlier crash under every name the child may pick in the next seconds.
    const auto now = std::time (nullptr);
    // The handler names its files in local time. Stamps made with offset 0 would miss the child's
    // names wherever local time isn't UTC.
    const long offset = juce::Time::getCurrentTime().getUTCOffsetSeconds();
    for (int s = -1; s <= 20; ++s)
    {
        // The text takes 19 characters and a terminating zero, as in 2024-12-31_23-59-59.
        char stamp[32];
        crash_detail::format_file_time (now + s, offset, stamp);
        crashlogs.getChildFile ("crashlog_" + juce::String (stamp) + ".txt").replaceWithText ("earlier crash\r\n");
        crashlogs.getChildFile ("dump_" + juce::String (stamp) + ".dmp")
            .replaceWithText ("earlier dump, longer than a line of the new one would be if it were merely overwritten in place");
    }

    const auto child = run_crashing_child (crashlogs, {}, call_abort);
    ASSERT_TRUE (child.signalled());

    int appended = 0, replaced = 0;
    for (const auto& f : files_matching (crashlogs, "crashlog_*.txt"))
    {
        const auto text = f.loadFileAsString();
        if (text != "earlier crash\r\n")
        {
            // The old text must still be in front, with the new record directly behind it.
            EXPECT_TRUE (text.startsWith ("earlier crash\r\nTessaron crashed: Exception 0x")) << text;
            ++appended;
        }
    }
    for (const auto& f : files_matching (crashlogs, "dump_*.dmp"))
    {
        const auto text = f.loadFileAsString();
        // A dump that was appended to would still begin with the old text, would not be counted
        // here, and would leave replaced at 0.
        if (! text.startsWith ("earlier dump"))
        {
            EXPECT_FALSE (text.contains ("earlier dump"));
            ++replaced;
        }
    }
    EXPECT_EQ (appended, 1);
    EXPECT_EQ (replaced, 1);

    root.deleteRecursively();
}

// Folders standing where the files would go: one failed step leaves the others running.
struct BlockedCase
{
    const char* name;
    bool block_log;
    bool block_dump;
};

void PrintTo (const BlockedCase& c, std::ostream* os)
{
    *os << c.name;
}

class CrashBlockedFile : public ::testing::TestWithParam<BlockedCase>
{
};

// A directory can't be opened for writing, so one placed under each name the child may pick makes
// that step fail on demand, whichever second the crash falls in.
TEST_P (CrashBlockedFile, OtherStepsStillRun)
{
    const auto& c = GetParam();
    const auto root = fresh_folder();
    const auto crashlogs = root.getChildFile ("crashlogs");
    const auto log_file = root.getChildFile ("log.txt");

    const auto now = std::time (nullptr);
    const long offset = juce::Time::getCurrentTime().getUTCOffsetSeconds();
    for (int s = -1; s <= 20; ++s)
    {
        char stamp[32];
        crash_detail::format_file_time (now + s, offset, stamp);
        if (c.block_log)
            crashlogs.getChildFile ("crashlog_" + juce::String (stamp) + ".txt").createDirectory();
        if (c.block_dump)
            crashlogs.getChildFile ("dump_" + juce::String (stamp) + ".dmp").createDirectory();
    }

    const auto child = run_crashing_child (crashlogs, log_file, write_through_null);
    ASSERT_TRUE (child.signalled());
    EXPECT_EQ (child.signal(), SIGSEGV);

    const auto log = log_file.loadFileAsString();
    // Expected in all three cases, even with a folder in the crash log's place, so this line alone
    // is no proof that the file exists.
    EXPECT_TRUE (log.contains ("CrashLog written to: "));
    EXPECT_EQ (files_matching (crashlogs, "crashlog_*.txt").size(), c.block_log ? 0 : 1);
    EXPECT_EQ (files_matching (crashlogs, "dump_*.dmp").size(), c.block_dump ? 0 : 1);
    // EISDIR is 21 on Linux, so the log must read "Dump/open failed: 21 ". The space after it
    // keeps a longer number that begins with 21 from matching.
    EXPECT_EQ (log.contains ("Dump/open failed: " + juce::String (EISDIR) + " "), c.block_dump) << log;
    EXPECT_EQ (log.contains ("Dump written to: "), ! c.block_dump) << log;

    root.deleteRecursively();
}

INSTANTIATE_TEST_SUITE_P (Steps, CrashBlockedFile,
                          ::testing::Values (BlockedCase { "CrashLogBlocked", true, false },
                                             BlockedCase { "DumpBlocked", false, true },
                                             BlockedCase { "BothBlocked", true, true }),
                          [] (const auto& info) { return std::string (info.param.name); });

// Forks by hand because run_crashing_child always passes both paths, and this case needs install()
// to find them itself.
TEST (CrashHandlerChain, DefaultInstallWritesIntoTheUserFolderAndTheProcessLog)
{
    const auto root = fresh_folder();
    const auto log_file = root.getChildFile ("process-log.txt");
    const auto root_text = root.getFullPathName();

    const pid_t pid = ::fork();
    if (pid == 0)
    {
        const rlimit no_core { 0, 0 };
        ::setrlimit (RLIMIT_CORE, &no_core);
        ::alarm (30);
        ::setenv ("TESSARON_USER_DATA_DIR", root_text.toRawUTF8(), 1);
        new TheLog (log_file, "test host"); // stays the current logger until the crash
        // With no paths given, the folder is expected to follow from the environment variable and
        // the log file from the current logger, so both are in place before this call.
        CrashHandler::install();
        write_through_null();
        ::_exit (99);
    }
    int status = 0;
    ::waitpid (pid, &status, 0);
    ASSERT_TRUE (WIFSIGNALED (status));

    // The child's setenv doesn't reach the parent, so the expected path is built from root here.
    const auto crashlogs = get_user_data_dir_for_test (root).getChildFile ("crashlogs");
    const auto logs = files_matching (crashlogs, "crashlog_*.txt");
    ASSERT_EQ (logs.size(), 1) << crashlogs.getFullPathName();
    EXPECT_TRUE (log_file.loadFileAsString().contains ("CrashLog written to: " + logs[0].getFullPathName()));

    root.deleteRecursively();
}

//==============================================================================
// These run in the test process itself: each test is its own process under CTest.
void test_handler (int) {}

// The two handler members may share storage, so SA_SIGINFO is checked first to learn which one is
// valid. Passing a null new action makes sigaction a mere query.
bool action_is (int signal_number, void (*handler) (int))
{
    struct sigaction current
    {
    };
    ::sigaction (signal_number, nullptr, &current);
    return (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == handler;
}

bool action_is_ours (int signal_number)
{
    struct sigaction current
    {
    };
    ::sigaction (signal_number, nullptr, &current);
    return (current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == &CrashHandler::handle_crash;
}

// Puts test_handler under each handled signal before a test installs anything, so the action that
// ours replaces is known and its return can be checked by address.
class CrashHandlerInstall : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = fresh_folder();
        struct sigaction mine
        {
        };
        mine.sa_handler = test_handler;
        sigemptyset (&mine.sa_mask);
        for (const int s : CrashHandler::handled_signals())
        {
            ::sigaction (s, &mine, &originals[s]);
        }
    }

    // A test may end or fail with installs still open, and they would leak into the next test of
    // the same process. The originals go in last, over the test_handler that the final uninstall
    // puts back.
    void TearDown() override
    {
        while (CrashHandler::installed_count() > 0)
            CrashHandler::uninstall();
        for (const int s : CrashHandler::handled_signals())
            ::sigaction (s, &originals[s], nullptr);
        folder.deleteRecursively();
    }

    juce::File folder;
    // Indexed by signal number. NSIG is one above the highest number, so each valid signal has a
    // slot.
    struct sigaction originals[NSIG]
    {
    };
};

TEST_F (CrashHandlerInstall, LastUninstallRestoresThePreviousHandlers)
{
    // The second install must only raise the count. If it saved the current action as the previous
    // one, that would be our own handler, and the last uninstall would restore it in place of
    // test_handler.
    CrashHandler::install (folder);
    CrashHandler::install (folder);
    EXPECT_EQ (CrashHandler::installed_count(), 2);
    for (const int s : CrashHandler::handled_signals())
        EXPECT_TRUE (action_is_ours (s)) << s;

    CrashHandler::uninstall();
    EXPECT_EQ (CrashHandler::installed_count(), 1);
    for (const int s : CrashHandler::handled_signals())
        EXPECT_TRUE (action_is_ours (s)) << "one instance is still open; signal " << s;

    CrashHandler::uninstall();
    EXPECT_EQ (CrashHandler::installed_count(), 0);
    for (const int s : CrashHandler::handled_signals())
        EXPECT_TRUE (action_is (s, test_handler)) << s;

    // If this took the count to -1, the next install would bring it only to 0 and would not count
    // as a first one.
    CrashHandler::uninstall(); // unbalanced: ignored
    EXPECT_EQ (CrashHandler::installed_count(), 0);
    EXPECT_TRUE (action_is (SIGSEGV, test_handler));

    // A later first instance takes over again.
    CrashHandler::install (folder);
    EXPECT_TRUE (action_is_ours (SIGSEGV));
}

// Uninstall has to look at each signal on its own: SIGBUS no longer holds our handler and keeps
// SIG_IGN, while SIGSEGV still does and goes back to test_handler.
TEST_F (CrashHandlerInstall, HandlerSetAfterOursIsLeftInPlace)
{
    CrashHandler::install (folder);

    struct sigaction later
    {
    };
    later.sa_handler = SIG_IGN;
    sigemptyset (&later.sa_mask);
    ::sigaction (SIGBUS, &later, nullptr);

    CrashHandler::uninstall();
    EXPECT_TRUE (action_is (SIGBUS, SIG_IGN));
    EXPECT_TRUE (action_is (SIGSEGV, test_handler));
}

TEST_F (CrashHandlerInstall, InstallGivesTheThreadAnAlternateStackAndUninstallTakesItBack)
{
    stack_t before {};
    ::sigaltstack (nullptr, &before);
    // A stack that was already there would hide whether install() had set one.
    ASSERT_NE (before.ss_flags & SS_DISABLE, 0) << "the test thread already has an alternate stack";

    CrashHandler::install (folder);
    stack_t during {};
    ::sigaltstack (nullptr, &during);
    EXPECT_EQ (during.ss_flags & SS_DISABLE, 0);
    EXPECT_GE (during.ss_size, static_cast<size_t> (MINSIGSTKSZ));

    CrashHandler::uninstall();
    stack_t after {};
    ::sigaltstack (nullptr, &after);
    EXPECT_NE (after.ss_flags & SS_DISABLE, 0);
}

// A signal stack belongs to one thread: every installing thread and the audio thread get one of
// their own, and it goes back when the thread ends.
TEST_F (CrashHandlerInstall, EveryInstallingThreadAndTheAudioThreadGetAStackOfTheirOwn)
{
    CrashHandler::install (folder);
    stack_t mine {};
    ::sigaltstack (nullptr, &mine);
    ASSERT_EQ (mine.ss_flags & SS_DISABLE, 0);
    // Already includes this thread's stack. Each helper thread is joined before the next one
    // starts, so at most one more is in use at a time and in_use + 1 is exact.
    const int in_use = CrashHandler::alternate_stacks_in_use();

    struct Seen
    {
        bool has_stack = false;
        void* stack = nullptr;
    };
    const auto stack_of_this_thread = [] {
        stack_t s {};
        ::sigaltstack (nullptr, &s);
        return Seen { (s.ss_flags & SS_DISABLE) == 0, s.ss_sp };
    };

    Seen host, audio, plain;
    std::thread host_thread ([&] {
        CrashHandler::install (folder); // a second instance built on a host thread
        host = stack_of_this_thread();
        // EXPECT records a failure from any thread, whereas a failed ASSERT would only return from
        // the lambda.
        EXPECT_EQ (CrashHandler::alternate_stacks_in_use(), in_use + 1);
        // Balances this thread's install; the one made at the start of the test stays open.
        CrashHandler::uninstall();
    });
    host_thread.join();
    std::thread audio_thread ([&] {
        CrashHandler::prepare_thread();
        CrashHandler::prepare_thread(); // every block: only the first takes a stack
        audio = stack_of_this_thread();
        EXPECT_EQ (CrashHandler::alternate_stacks_in_use(), in_use + 1);
    });
    audio_thread.join();
    std::thread plain_thread ([&] { plain = stack_of_this_thread(); });
    plain_thread.join();

    EXPECT_TRUE (host.has_stack);
    EXPECT_NE (host.stack, mine.ss_sp);
    EXPECT_TRUE (audio.has_stack);
    // Compared with the first thread's stack, not with host.stack: the host thread has ended by
    // then, so its address may be handed out again.
    EXPECT_NE (audio.stack, mine.ss_sp);
    EXPECT_FALSE (plain.has_stack) << "a thread that asked for nothing keeps its set-up";
    EXPECT_EQ (CrashHandler::alternate_stacks_in_use(), in_use) << "ended threads give their stacks back";

    stack_t still {};
    ::sigaltstack (nullptr, &still);
    EXPECT_EQ (still.ss_sp, mine.ss_sp) << "the first thread's stack is untouched";
}

//==============================================================================
struct TimeCase
{
    std::int64_t utc_seconds;
    // Seconds added to UTC to get local time: 19800 is 5.5 hours, or +05:30.
    long offset;
};

void PrintTo (const TimeCase& c, std::ostream* os)
{
    *os << c.utc_seconds << " s, offset " << c.offset;
}

class CrashFileTime : public ::testing::TestWithParam<TimeCase>
{
};

// The offset is added first and gmtime_r then applies no zone of its own, which makes it a
// reference for any offset. For 1735689599 and 3600 the sum is 1735693199, so the text must be
// 2025-01-01_00-59-59.
TEST_P (CrashFileTime, MatchesTheCalendar)
{
    const auto& c = GetParam();

    const std::time_t shifted = static_cast<std::time_t> (c.utc_seconds + c.offset);
    std::tm fields {};
    ASSERT_NE (::gmtime_r (&shifted, &fields), nullptr);
    char expected[64];
    std::strftime (expected, sizeof (expected), "%Y-%m-%d_%H-%M-%S", &fields);

    char file_text[32];
    crash_detail::format_file_time (c.utc_seconds, c.offset, file_text);
    EXPECT_STREQ (file_text, expected);
}

// The handler's log lines carry the same time text as the logger's own lines.
TEST_P (CrashFileTime, LogTimeMatchesTheLogger)
{
    const auto& c = GetParam();
    if (c.utc_seconds < 0)
        GTEST_SKIP() << "the framework's time text is not defined before 1970";
    // A millisecond value of one digit brings out any difference in how the two texts pad it.
    const juce::int64 ms = c.utc_seconds * 1000 + 7;
    // The logger is given no offset, so c.offset is left out and the machine's own offset at that
    // instant is used, which summer time can change from case to case.
    const long local_offset = juce::Time (ms).getUTCOffsetSeconds();

    char log_text[32];
    crash_detail::format_log_time (c.utc_seconds, 7, local_offset, log_text);
    EXPECT_EQ (juce::String (log_text), TheLog::time_text (ms));
}

// The -1 case needs division that rounds down: it is second 86399 of day -1, while C++ division
// truncates to day 0. The last case would come out as 2100-02-29 if every fourth year were taken
// as a leap year.
INSTANTIATE_TEST_SUITE_P (Instants, CrashFileTime,
                          ::testing::Values (TimeCase { 0, 0 }, TimeCase { -1, 0 }, // 1969-12-31 23:59:59
                                             TimeCase { 951782400, 0 },             // 2000-02-29
                                             TimeCase { 951868799, 0 },             // last second of 2000-02-29
                                             TimeCase { 1735689599, 0 },            // 2024-12-31 23:59:59
                                             TimeCase { 1735689599, 3600 },         // a positive offset crosses the year
                                             TimeCase { 1735689600, -5 * 3600 },    // a negative offset goes back into it
                                             TimeCase { 1709164800, 19800 },        // 2024-02-29 at +05:30
                                             TimeCase { 4107542400, 0 }),           // 2100-03-01 (2100 is no leap year)
                          [] (const auto& info) { return "Case" + std::to_string (info.index); });

} // namespace
} // namespace tessaron
