#include <gtest/gtest.h>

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

// CTest hands a test only the first entry of its environment list, so the data folders are
// derived here from the root: no test may reach the real user or shared folders.
void point_data_folders_at_test_root()
{
    const char* root = std::getenv ("TESSARON_TEST_DATA_ROOT");
    if (root == nullptr || *root != '/')
        return;

    const std::string base (root);
    ::setenv ("TESSARON_USER_DATA_DIR", (base + "/user").c_str(), 0);
    ::setenv ("TESSARON_SHARED_DATA_DIR", (base + "/shared").c_str(), 0);
    ::setenv ("TESSARON_DOWNLOADS_DIR", (base + "/downloads").c_str(), 0);
}

} // namespace

int main (int argc, char** argv)
{
    point_data_folders_at_test_root();
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    return RUN_ALL_TESTS();
}
