/*
 * Drives a live strip block's preset actions (save, apply, reset) through a whole processor
 * instance and checks the parameter value, the recorded preset name, the undo history and the
 * error shown to the user. The fixture redirects user data to a temporary folder before it builds
 * the processor, so preset files are written there. Parameter changes reach the undoable tree with
 * a delay, so the tests pump messages until tree and parameter agree before they judge or clear
 * the history.
 */
#include "foundation/files/DataFolders.h"
#include "foundation/app/UserMessage.h"
#include "model/TheModel.h"
#include "plugin/TheProcessor.h"
#include "presets/BlockPresets.h"
#include "state/StateIds.h"
#include "support/FactorySet.h"
#include "support/MessageLoop.h"
#include "support/StateTestSupport.h"

#include <gtest/gtest.h>

using namespace tessaron;

namespace
{

/** An instance over data folders of the test's own; the AMT block of the live "exp1" strip. */
struct ModuleActions : ::testing::Test
{
    // Built in the body, after the member initialisers have run, so the environment variable and
    // the factory set are already in place when the processor starts.
    ModuleActions() { processor = std::make_unique<TheProcessor>(); }

    TheModel& model() { return *processor->model; }
    PluginParam& amount() { return *model().param_registry->get_param ("exp1_ModSysAmt_Amt"); }
    juce::String shown_error() { return model().state->user_message->error; }

    /** Waits until the parameter tree mirrors the amount: the mirrored change is the undoable one. */
    void settle()
    {
        auto& tree = model().parameter_state->state;
        test::pump_until (
            [&] {
            const auto child = tree.getChildWithProperty (ids::id, "exp1_ModSysAmt_Amt");
            // A missing child is ruled out first: its absent property would read as 0 and could
            // pass for a real amount of 0.
            return child.isValid() && std::abs ((float) child.getProperty (ids::value) - amount().value->get_value()) < 1e-6f;
            },
            3000);
    }

    // Declaration order matters: the environment needs the folder's path, and destruction in
    // reverse ends the processor before its folder and environment go.
    test::LogCapture log;
    test::TempFolder user;
    test::ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    test::InstalledFactorySet factory;
    std::unique_ptr<TheProcessor> processor;
};

} // namespace

TEST_F (ModuleActions, PresetSavedFromALiveBlockIsAppliedBackAsOneUndoableStep)
{
    ASSERT_NE (model().find_live_block ("exp1", "ModSysAmt"), nullptr);
    amount().set_value (1.6f);
    ASSERT_TRUE (model().save_block_preset ("exp1", "ModSysAmt", "STRONG"));
    EXPECT_TRUE (get_user_block_presets_file ("ModSysAmt").existsAsFile());

    amount().set_value (0.4f);
    // Settling before the clear keeps the change to 0.4 from entering the history afterwards as an
    // extra step.
    settle();
    model().undo_manager->clearUndoHistory();

    ASSERT_TRUE (model().apply_block_preset ("exp1", "ModSysAmt", "STRONG", false));
    settle();
    EXPECT_NEAR (amount().value->get_value(), 1.6f, 1e-6f);
    EXPECT_EQ (model().plugin_state->get_module_preset_name ("exp1_ModSysAmt_1"), "STRONG");
    EXPECT_EQ (model().undo_manager->getUndoDescription(), "Load module preset : STRONG");

    model().undo_manager->undo();
    settle();
    EXPECT_NEAR (amount().value->get_value(), 0.4f, 1e-6f);
    EXPECT_NE (model().plugin_state->get_module_preset_name ("exp1_ModSysAmt_1"), "STRONG") << "the name is part of the step";
    // With the history cleared before the preset was applied, an empty history after a single undo
    // proves that value and name formed one step.
    EXPECT_FALSE (model().undo_manager->canUndo());
    model().undo_manager->redo();
    settle();
    EXPECT_NEAR (amount().value->get_value(), 1.6f, 1e-6f);

    ASSERT_TRUE (model().reset_block_to_defaults ("exp1", "ModSysAmt"));
    settle();
    // This reads the normalised value, unlike the plain 1.6 and 0.4 around it: the default sits at
    // mid-range.
    EXPECT_NEAR (amount().get_value01(), 0.5f, 1e-6f);
    EXPECT_EQ (model().undo_manager->getUndoDescription(), "Reset module : AMT");
    model().undo_manager->undo();
    settle();
    EXPECT_NEAR (amount().value->get_value(), 1.6f, 1e-6f);
}

TEST_F (ModuleActions, FaultyPresetFilesAndFailedSavesAreShownAndChangeNothing)
{
    // The text is well-formed JSON, so the refusal comes from its content and not from parsing.
    get_user_block_presets_file ("ModSysAmt")
        .replaceWithText ("[38123123,\"ModSysAmt\",[\"BAD\",[11278379,\"BAD\",[\"Amt\",\"x\"],[]]]]");
    amount().set_value (0.4f);
    model().undo_manager->clearUndoHistory();

    EXPECT_FALSE (model().apply_block_preset ("exp1", "ModSysAmt", "BAD", false));
    EXPECT_NEAR (amount().value->get_value(), 0.4f, 1e-6f);
    EXPECT_FALSE (model().undo_manager->canUndo());
    EXPECT_EQ (shown_error(), "Can't load the module preset BAD - invalid format!");

    EXPECT_FALSE (model().apply_block_preset ("exp1", "NoSuchBlock", "BAD", false));
    EXPECT_EQ (shown_error(), "Can't load the module preset BAD - no such module!");

    // A folder in the file's place: it does not read as a list, so it is not written over, and the
    // user is told where.
    const auto file = get_user_block_presets_file ("ModSysAmt");
    ASSERT_TRUE (file.deleteFile());
    // Creating a child file also creates its missing parents, which turns the preset file's path
    // into a folder.
    ASSERT_TRUE (file.getChildFile ("inside").create().wasOk());
    EXPECT_FALSE (model().save_block_preset ("exp1", "ModSysAmt", "STRONG"));
    EXPECT_EQ (shown_error(), "Can't save the module preset STRONG - the file " + file.getFullPathName()
                                  + " could not be read. Repair or remove it first.");
    EXPECT_EQ (log.count_containing ("Can't save the module preset STRONG - the file"), 1);
}
