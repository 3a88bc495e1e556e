// The bundle's editor in a host's window: the top row's arrows step through the user's presets,
// and UNDO and REDO take the sound switch back and forth, pressed through the X server.
// Runs as a CTest case on a display of its own (e2e.OwnDisplay.BundleTopRow).

#include "e2e/BundleFixture.h"
#include "e2e/HostEditorWindow.h"

#include "support/MessageLoop.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tessaron;

namespace
{

constexpr const char* top_row_knob_param = "fil_cutoff_a";

/** The embedded layout text with the editor's own kit replaced by a top row of four controls
    side by side, read by the editor's development switch: each lies where the test knows. */
juce::String layout_with_top_row()
{
    return test::layout_with_editor_rows ("            HL=top_row\r\n"
                                          "                PrevBtn=patch_prev\r\n"
                                          "                NextBtn=patch_next\r\n"
                                          "                TextActionBtn=undo text=\"UNDO\"\r\n"
                                          "                TextActionBtn=redo text=\"REDO\"\r\n");
}

class BundleTopRow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! test::on_own_display())
            GTEST_SKIP() << "runs on a display of its own";

        ASSERT_TRUE (input.ok()) << "no X display with the XTEST extension";

        ASSERT_TRUE (test::ask_for_software_drawing (user.folder));

        // Two presets that differ in one knob, made by an instance of their own: the next
        // instance finds them when it starts.
        {
            auto maker = test::load_bundle();
            ASSERT_NE (maker, nullptr);
            auto* knob = maker->find_parameter (top_row_knob_param);
            ASSERT_NE (knob, nullptr);
            const auto presets = user.folder.getChildFile ("Quorvale/Tessaron/USER PRESETS");
            presets.createDirectory();
            for (auto [name, value] : { std::pair<const char*, float> { "AAA", 0.2f }, { "BBB", 0.8f } })
            {
                knob->setValueNotifyingHost (value);
                test::pump_messages (100);
                const auto chunk = maker->get_chunk();
                ASSERT_TRUE (
                    presets.getChildFile (juce::String (name) + ".tessaron").replaceWithData (chunk.getData(), chunk.getSize()));
            }
        }

        plugin = test::load_bundle();
        ASSERT_NE (plugin, nullptr);
        param = plugin->find_parameter (top_row_knob_param);
        ASSERT_NE (param, nullptr);
        param->setValueNotifyingHost (0.5f);

        editor.reset (plugin->instance().createEditor());
        ASSERT_NE (editor, nullptr);
        window = std::make_unique<test::HostWindow> (*editor);
        const auto shown = test::show_development_layout (input, editor->getWidth(), dev.folder, layout_with_top_row());
        ASSERT_TRUE (shown.isEmpty()) << shown;
    }

    void TearDown() override
    {
        window.reset();
        editor.reset();
    }

    /** A click at the centre of the quarter of the editor's width, then the host's value of the
        knob once it is near EXPECTED (a load ends 200 ms after the click, later on a busy
        machine), or as it stands after ten seconds. */
    float click_quarter (int quarter, float expected)
    {
        test::click (input, { editor->getWidth() * (2 * quarter + 1) / 8, editor->getHeight() / 2 }, 1, 0);
        test::pump_until ([&] { return std::abs (param->getValue() - expected) < 0.01f; }, 10000);
        // Nothing further follows from the click.
        test::pump_messages (300);
        return param->getValue();
    }

    test::TempFolder user;
    test::ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    test::TempFolder shared;
    test::ScopedEnvironment shared_environment { "TESSARON_SHARED_DATA_DIR", shared.folder.getFullPathName() };
    test::TempFolder downloads;
    test::ScopedEnvironment downloads_environment { "TESSARON_DOWNLOADS_DIR", downloads.folder.getFullPathName() };
    test::TempFolder dev;
    test::ScopedEnvironment dev_switch { "TESSARON_UI_DEV_DIR", dev.folder.getFullPathName() };
    test::XInput input;
    std::unique_ptr<host::HostedPlugin> plugin;
    juce::AudioProcessorParameter* param = nullptr;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<test::HostWindow> window;
};

TEST_F (BundleTopRow, ArrowsStepThroughThePresetsAndUndoRedoSwitchBack)
{
    EXPECT_NEAR (click_quarter (1, 0.2f), 0.2f, 0.01f); // next: the first listed preset, as the sound comes from none of them
    EXPECT_NEAR (click_quarter (1, 0.8f), 0.8f, 0.01f);
    EXPECT_NEAR (click_quarter (0, 0.2f), 0.2f, 0.01f); // previous

    EXPECT_NEAR (click_quarter (2, 0.8f), 0.8f, 0.01f); // undo: back to the second preset
    EXPECT_NEAR (click_quarter (3, 0.2f), 0.2f, 0.01f); // redo
}

} // namespace
