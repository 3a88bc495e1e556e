/*
 * Runs the SIMD self-check and reads its outcome back from a log file in a temporary folder. No
 * test hands the log to the check, so the fixture's logger has to exist before a check runs for
 * its lines to land in that file. Counting tests use a fresh SimdSelfTest each, because one object
 * remembers its result; the process-wide functions are only asked whether they pass. The rest
 * checks how a set of CPU flags turns into one name.
 */
#include "foundation/app/SimdCheck.h"
#include "plugin/SimdSelfTest.h"

#include "foundation/app/TheLog.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace tessaron
{
namespace
{

struct SelfTestLog : ::testing::Test
{
    // Declaration order matters: the path is built from the folder and the logger opens the path,
    // and destruction in reverse ends the logger before its folder goes.
    test::TempFolder temp;
    juce::File file = temp / "log.txt";
    std::unique_ptr<TheLog> logger = std::make_unique<TheLog> (file, "Test Host 1.0");

    // Counts matching lines, not matches within a line, and reads the file afresh on each call, so
    // a result covers what has been written up to then.
    int lines_containing (const juce::String& text) const
    {
        juce::StringArray lines;
        lines.addLines (file.loadFileAsString());
        int n = 0;
        for (const auto& line : lines)
            n += line.contains (text) ? 1 : 0;
        return n;
    }
};

TEST_F (SelfTestLog, RunsOnceHoweverOftenAskedAndLogsThePerformedLine)
{
    SimdSelfTest self_test;

    EXPECT_FALSE (self_test.test_failed());
    EXPECT_FALSE (self_test.test_failed()); // a second instance starting
    EXPECT_FALSE (self_test.test_failed());

    EXPECT_EQ (self_test.checks_performed(), 23);
    EXPECT_EQ (lines_containing (" [ STATIC ] (-) Performed 23 SIMD checks w/o any issue."), 1);
    EXPECT_EQ (lines_containing ("error when running SIMD check"), 0);
}

TEST_F (SelfTestLog, TheProcessWideCheckPassesOnThisMachine)
{
    EXPECT_TRUE (cpu_supports_plugin_variant());
    EXPECT_FALSE (simd_test_failed());
    EXPECT_FALSE (simd_test_failed());
}

TEST_F (SelfTestLog, AFailedCheckIsLoggedByNameAndTheFlagStays)
{
    SimdSelfTest self_test;

    EXPECT_FALSE (self_test.report (false, "made-up check"));
    EXPECT_TRUE (self_test.report (true, "passing check"));
    EXPECT_EQ (lines_containing (" [ STATIC ] (-) ERROR: error when running SIMD check: made-up check ####"), 1);

    // The real checks still all run, and with an error on record no "Performed" line follows.
    EXPECT_TRUE (self_test.test_failed());
    // Reports made by hand count as checks too: 2 of them plus the 23 real ones give 25, and
    // asking again adds none.
    EXPECT_EQ (self_test.checks_performed(), 2 + 23);
    EXPECT_EQ (lines_containing ("Performed"), 0);
    EXPECT_TRUE (self_test.test_failed());
    EXPECT_EQ (self_test.checks_performed(), 2 + 23);
}

//==============================================================================
struct LevelCase
{
    const char* name;
    SimdLevels levels;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LevelCase; failures then show the case's name instead of raw bytes.
void PrintTo (const LevelCase& c, std::ostream* os)
{
    *os << c.name;
}

// Flags not listed keep their defaults, which the "Nothing" case relies on to yield "unknown".
SimdLevels levels_with (std::initializer_list<bool SimdLevels::*> offered)
{
    SimdLevels l;
    for (auto member : offered)
        l.*member = true;
    return l;
}

class BestSimdLevel : public ::testing::TestWithParam<LevelCase>
{
};

TEST_P (BestSimdLevel, NamesTheBestOfferedSet)
{
    EXPECT_EQ (best_simd_level_name (GetParam().levels), juce::String (GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P (
    Cpus, BestSimdLevel,
    ::testing::Values (
        LevelCase { "Avx2WithoutNeon",
                    levels_with ({ &SimdLevels::avx2, &SimdLevels::avx, &SimdLevels::sse42, &SimdLevels::sse2 }), "AVX2" },
        LevelCase { "NeonFirst", levels_with ({ &SimdLevels::neon, &SimdLevels::avx2 }), "NEON" },
        LevelCase { "Sse41NotSse42",
                    levels_with ({ &SimdLevels::sse41, &SimdLevels::ssse3, &SimdLevels::sse3, &SimdLevels::sse2 }), "SSE41" },
        LevelCase { "Sse2Only", levels_with ({ &SimdLevels::sse2 }), "SSE2" }, LevelCase { "Nothing", SimdLevels {}, "unknown" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (SimdMessages, CpuMessageNamesThisMachinesBestSet)
{
    EXPECT_EQ (cpu_simd_message(), "CPU supports SIMD with " + best_simd_level_name() + " standard.");
    EXPECT_NE (best_simd_level_name(), "unknown"); // an x86-64 processor offers SSE2 at least
}

} // namespace
} // namespace tessaron
