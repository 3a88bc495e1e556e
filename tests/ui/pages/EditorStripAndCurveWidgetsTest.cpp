/*
 * Builds a whole processor and its editor, then works on widgets that it looks up by id in the
 * editor's kit. One case compares what the layout gave the module strip, the main envelope and the
 * curve mirror, then reads the captured log for errors. The other drags an envelope handle with
 * hand-made mouse events, follows the change into the undo manager and back, and then sets the
 * same parameter from a second thread to see the message loop bring the redraw. The fixture is
 * made anew for each case, so neither depends on the other.
 */
#include "support/MessageLoop.h"
#include "support/StateTestSupport.h"
#include "support/TempFolder.h"
#include "ui/UiTestSupport.h"

#include "blocks/framework/BlockChain.h"
#include "model/TheModel.h"
#include "params/ParamRegistry.h"
#include "params/PluginParam.h"
#include "plugin/TheProcessor.h"
#include "state/VoskUndoManager.h"
#include "ui/pages/TheUi.h"
#include "ui/widgets/modulation/AnalogADSRWidget.h"
#include "ui/widgets/modulation/BlockStripWidget.h"
#include "ui/widgets/modulation/LinearCurveWidget.h"

#include <thread>

namespace tessaron
{
namespace
{

using test::press_event;

/** The editor of a whole instance, as a host opens it. */
struct EditorWidgets : ::testing::Test
{
    // The cast gives null for an editor of another type, which the first case rules out before it
    // looks anything up.
    EditorWidgets() { editor.reset (dynamic_cast<TheUi*> (processor.createEditor())); }

    ~EditorWidgets() override { editor.reset(); }

    template <typename T>
    T* own (const char* id)
    {
        // Null stands both for an id the kit does not know and for a component of another type, so
        // one ASSERT_NE at the caller covers both.
        return dynamic_cast<T*> (editor->kit->find_component (id));
    }

    test::LogCapture log;
    test::TempFolder user;
    // Declared after the folder and before the processor, so the variable already names the
    // temporary folder when the processor is constructed and still does while it is destroyed.
    test::ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    TheProcessor processor;
    std::unique_ptr<TheUi> editor;
};

TEST_F (EditorWidgets, TheEditorMakesTheModuleStripTheMainEnvelopeAndTheCurveMirror)
{
    ASSERT_NE (editor, nullptr);

    auto* strip = own<BlockStripWidget> ("fx1_strip");
    ASSERT_NE (strip, nullptr);
    EXPECT_EQ (strip->get_strip_name(), "fx1");
    EXPECT_EQ (strip->get_plus_button()->getTooltip(), "Click to add a MODULE for FX.");
    EXPECT_FLOAT_EQ (strip->middle.plus_size, 0.23f) << "the layout's attributes reach the strip";
    EXPECT_FLOAT_EQ (strip->middle.plus_button.margins.T, -0.12f);
    EXPECT_EQ (strip->middle.plus_button.symbol_clr.name, "acc_3");

    auto* envelope = own<AnalogADSRWidget2> ("main_adsr_display");
    ASSERT_NE (envelope, nullptr);
    EXPECT_TRUE (envelope->complete());
    EXPECT_FLOAT_EQ (envelope->skew, 0.5f);
    EXPECT_EQ (envelope->area_clr.name, "main_adsr_clr");

    auto* mirror = own<LinearCurveWidget> ("mpe_display_curve");
    ASSERT_NE (mirror, nullptr);
    EXPECT_FALSE (mirror->tree.isValid());
    EXPECT_EQ (mirror->undo_manager, nullptr);
    EXPECT_EQ (mirror->property.toString(), "UNI_KBD_CURVE");

    // The button kits' pictures come with the design; any other error counts.
    juce::StringArray errors;
    for (const auto& line : log.lines_containing ("ERROR"))
        if (! line.contains ("Can't access binary image '"))
            errors.add (line);
    EXPECT_EQ (errors.size(), 0) << errors.joinIntoString ("\n");
    // Counts log lines of any level that name the widget, not just those marked as errors.
    EXPECT_EQ (log.count_containing ("AnalogADSRWidget"), 0);
}

TEST_F (EditorWidgets, DraggingTheMainEnvelopeEditsItWithUndoAndAutomationRedrawsIt)
{
    auto* envelope = own<AnalogADSRWidget2> ("main_adsr_display");
    ASSERT_NE (envelope, nullptr);
    // A fixed size makes the drag below a known distance: 40 pixels are a tenth of the width.
    envelope->setBounds (0, 0, 400, 200);

    auto model = processor.get_model();
    auto* whole = dynamic_cast<TheModel*> (model.get());
    ASSERT_NE (whole, nullptr);
    auto attack = model->param_registry->get_param ("z00_main_adsr_A");
    attack->value->set_value01_now (0.3f);
    whole->get_state_tree();
    // Cleared once the starting value is in place, so the undo further down takes back the drag
    // and not this setup.
    model->undo_manager->clearUndoHistory();

    const auto from = envelope->get_handle_bounds (envelope->plot_area(), 1).getCentre();
    const auto to = from + juce::Point<float> (40.0f, 0.0f);
    envelope->mouseDown (press_event (*envelope, from, from));
    envelope->mouseDrag (press_event (*envelope, to, from));
    envelope->mouseUp (press_event (*envelope, to, from));
    // The start was 0.3, so the drag has to add more than 0.05; a rounding difference would not
    // pass.
    EXPECT_GT (attack->get_value01(), 0.35f);

    whole->get_state_tree();
    EXPECT_EQ (model->undo_manager->getUndoDescription(), "Change ADSR attack");
    model->undo_manager->undo();
    EXPECT_NEAR (attack->get_value01(), 0.3f, 1.0e-6f);

    // Host automation on another thread: the editor's own tick redraws it.
    int refreshes = 0;
    Receiver listener;
    envelope->_on_curve_changed.connect (&listener, [&] { ++refreshes; });
    std::thread host ([attack] { attack->value->set_value01 (0.9f); });
    host.join();
    // The thread has been joined but no message has been delivered yet. A count of zero therefore
    // shows that the callback did not run on the host's thread, which is also why a plain int is
    // enough for the counter.
    EXPECT_EQ (refreshes, 0);
    EXPECT_TRUE (test::pump_until ([&] { return refreshes > 0; }, 2000)) << "within the editor's 50 ms tick";
}

} // namespace
} // namespace tessaron
