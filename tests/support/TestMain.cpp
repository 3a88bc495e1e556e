#include <gtest/gtest.h>
#include "support/BuildPaths.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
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

// Tests never touch the real user folders: every data root points into the build tree unless
// the environment already names one (a test may still redirect a root to a folder of its own).
void redirect_data_roots()
{
    const auto root = tessaron::test::test_data_default();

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
}

} // namespace

int main (int argc, char** argv)
{
    redirect_data_roots();
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    return RUN_ALL_TESTS();
}
