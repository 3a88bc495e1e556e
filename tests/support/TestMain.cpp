#include <gtest/gtest.h>
#include "support/BuildPaths.h"
#include "host/SoftwareGlDriver.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <memory>

namespace
{

// The test thread is the message thread: JUCE is initialised on it before any test runs.
class JuceEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

// Tests never touch the real user folders, nor each other's: every test process gets data roots
// of its own under the build tree (CTest runs many processes at once, and one that read another's
// log, settings or presets would pass or fail by chance). A root the environment already names is
// kept: a process started by a test shares its parent's. Returns the folder this process made, or
// nothing.
juce::File redirect_data_roots()
{
    juce::File made;
    auto root = juce::File (juce::SystemStats::getEnvironmentVariable ("TESSARON_TEST_DATA_ROOT", {}));

    if (root == juce::File())
    {
        root = tessaron::test::test_data_default().getChildFile (
            "p" + juce::String (static_cast<int> (getpid())) + "-"
            + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        made = root;
    }

    const std::pair<const char*, const char*> roots[] = { { "TESSARON_TEST_DATA_ROOT", "" },
                                                          { "TESSARON_USER_DATA_DIR", "user" },
                                                          { "TESSARON_SHARED_DATA_DIR", "shared" },
                                                          { "TESSARON_DOWNLOADS_DIR", "downloads" } };

    for (const auto& [name, sub] : roots)
    {
        const auto folder = *sub != 0 ? root.getChildFile (sub) : root;
        folder.createDirectory();
        setenv (name, folder.getFullPathName().toRawUTF8(), 0);
    }

    // The factory tool computes the sound library once for the whole run, not once per test process.
    setenv ("TESSARON_FACTORY_LIBRARY_CACHE",
            tessaron::test::test_data_default().getSiblingFile ("factory-library-cache").getFullPathName().toRawUTF8(), 0);
    // The bundle is scanned once for the whole run, as a host keeps its list of known plug-ins.
    setenv ("TESSARON_KNOWN_PLUGINS_DIR",
            tessaron::test::test_data_default().getSiblingFile ("known-plugins").getFullPathName().toRawUTF8(), 0);

    return made;
}

// The framework kills a thread that misses its stop time and says only "killing thread by force";
// the killed thread then usually aborts the process. The report adds who stopped it and from where.
class ForcedStopReporter final : public juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        std::fprintf (stderr, "%s\n", message.toRawUTF8());

        if (message.contains ("killing thread by force"))
        {
            const auto* stopper = juce::Thread::getCurrentThread();
            std::fprintf (stderr, "stopped from %s:\n%s\n",
                          stopper != nullptr ? ("thread '" + stopper->getThreadName() + "'").toRawUTF8() : "the main thread",
                          juce::SystemStats::getStackBacktrace().toRawUTF8());
        }
        std::fflush (stderr);
    }
};

} // namespace

int main (int argc, char** argv)
{
    tessaron::host::keep_software_gl_driver_loaded_for_leak_checks();
    const auto own_root = redirect_data_roots();
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    ForcedStopReporter reporter;
    juce::Logger::setCurrentLogger (&reporter);
    auto result = RUN_ALL_TESTS();
    juce::Logger::setCurrentLogger (nullptr);

    // A group of cases CTest runs in one process (a display of its own, a vector level) must find
    // its cases: one whose filter selects none has lost them, to a rename, and fails.
    if (result == 0 && juce::SystemStats::getEnvironmentVariable ("TESSARON_EXPECT_CASES", {}).isNotEmpty()
        && ::testing::UnitTest::GetInstance()->test_to_run_count() == 0)
    {
        std::fprintf (stderr, "no case matches the filter \"%s\"\n", ::testing::GTEST_FLAG (filter).c_str());
        result = 1;
    }

    // A failed run keeps its folder: its logs and the pictures its tests saved explain the failure.
    if (own_root != juce::File() && result == 0)
        own_root.deleteRecursively();

    return result;
}
