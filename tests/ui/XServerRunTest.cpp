// scripts/x-server-run, through which every test that needs an X server of its own starts one:
// runs started at the same moment (CTest starts the display groups together) each get a server
// of their own that their command can open, and a server that cannot start fails the run
// without running the command.

#include "support/BuildPaths.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <memory>
#include <set>
#include <vector>

namespace tessaron
{
namespace
{

constexpr const char* child_variable = "TESSARON_X_SERVER_RUN_CHILD";

/** What one run of the script printed, and how it ended. */
struct Run
{
    juce::String output;
    int exit_code = -1;
};

std::unique_ptr<juce::ChildProcess> start (const juce::StringArray& args)
{
    auto process = std::make_unique<juce::ChildProcess>();
    if (! process->start (args))
        return {};
    return process;
}

Run finish (juce::ChildProcess& process)
{
    Run run;
    run.output = process.readAllProcessOutput();
    if (process.waitForProcessToFinish (60000))
        run.exit_code = (int) process.getExitCode();
    else
        process.kill();
    return run;
}

} // namespace

// The side the script runs: opens the display it was given and says which.
TEST (XServerRunChild, OpensTheDisplayItWasGiven)
{
    if (juce::SystemStats::getEnvironmentVariable (child_variable, {}).isEmpty())
        GTEST_SKIP() << "run by the XServerRun cases only";

    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr) << "could not open the display "
                                 << juce::SystemStats::getEnvironmentVariable ("DISPLAY", "(none)");
    std::printf ("opened %s\n", DisplayString (display));
    std::fflush (stdout);
    XCloseDisplay (display);
}

TEST (XServerRun, RunsStartedTogetherEachOpenAServerOfTheirOwn)
{
    const test::ScopedEnvironment child { child_variable, "1" };
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

    constexpr int runs = 16;
    std::vector<std::unique_ptr<juce::ChildProcess>> processes;
    for (int i = 0; i < runs; ++i)
    {
        processes.push_back (
            start ({ test::x_server_run().getFullPathName(), "-screen 0 320x240x24", self, "--gtest_filter=XServerRunChild.*" }));
        ASSERT_NE (processes.back(), nullptr);
    }

    std::set<juce::String> displays;
    for (auto& process : processes)
    {
        const auto run = finish (*process);
        EXPECT_EQ (run.exit_code, 0) << run.output;
        const auto opened =
            run.output.fromFirstOccurrenceOf ("opened ", false, false).upToFirstOccurrenceOf ("\n", false, false).trim();
        EXPECT_TRUE (opened.isNotEmpty()) << run.output;
        displays.insert (opened);
    }
    EXPECT_EQ ((int) displays.size(), runs) << "every run opened a display of its own";
}

TEST (XServerRun, TheRunEndsAsItsCommandAndAServerThatCannotStartRunsNothing)
{
    test::TempFolder folder;
    const auto marker = folder / "ran";

    struct Case
    {
        const char* server_args;
        const char* exit;
        int exit_code;
        bool runs;
    };
    for (const auto& c : { Case { "-screen 0 320x240x24", "0", 0, true }, Case { "-screen 0 320x240x24", "7", 7, true },
                           Case { "-no-such-option", "0", 1, false } })
    {
        SCOPED_TRACE (juce::String (c.server_args) + ", command exits " + c.exit);
        marker.deleteFile();
        auto process = start ({ test::x_server_run().getFullPathName(), c.server_args, "/bin/sh", "-c",
                                "touch '" + marker.getFullPathName() + "'; exit " + c.exit });
        ASSERT_NE (process, nullptr);
        const auto run = finish (*process);
        EXPECT_EQ (run.exit_code, c.exit_code) << run.output;
        EXPECT_EQ (marker.existsAsFile(), c.runs) << run.output;
        if (! c.runs)
        {
            EXPECT_TRUE (run.output.contains ("x-server-run: the X server ended before it accepted connections")) << run.output;
        }
    }
}

} // namespace tessaron
