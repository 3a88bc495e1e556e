// The bundle's editor in a host's window, driven through the X server as a user drives it: what
// the host sees of a drag, of its own automation, of a right-button drag and of arrow keys.
// Runs as a CTest case on a display of its own (e2e.OwnDisplay.BundleEditorInput).

#include "e2e/InstrumentFixture.h"
#include "e2e/HostEditorWindow.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace tessaron;

namespace
{

constexpr const char* knob_param = "fil_cutoff_a";

/** The embedded layout text with the editor's own kit replaced by one knob that fills the rows:
    read by the editor's development switch, so the knob lies where the test knows it is. */
juce::String layout_with_one_knob()
{
    return test::layout_with_editor_rows ("            Slider=test_knob sync_to=\"" + juce::String (knob_param)
                                          + "\" style=\"dial\"\r\n");
}

/** What the host hears from the plug-in: gestures and value changes of its parameters. */
struct HostEars : test::HostGestures
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        const juce::ScopedLock sl (lock);
        if (index == watched)
            values.add (value);
        else
            ++other_changes;
    }

    void clear()
    {
        HostGestures::clear();
        const juce::ScopedLock sl (lock);
        values.clear();
        other_changes = 0;
    }

    juce::StringArray gesture_list() { return get(); }

    juce::Array<float> value_list()
    {
        const juce::ScopedLock sl (lock);
        return values;
    }

    int watched = -1;
    juce::Array<float> values;
    int other_changes = 0;
};

class BundleEditorInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! test::on_own_display())
            GTEST_SKIP() << "runs on a display of its own";

        ASSERT_TRUE (input.ok()) << "no X display with the XTEST extension";

        // Software drawing: the input paths are the same, and the frames come sooner.
        ASSERT_TRUE (test::ask_for_software_drawing (folders.user.folder));

        plugin = test::load_bundle();
        ASSERT_NE (plugin, nullptr);
        // The init patch, where the knob's parameter stands at its top.
        juce::String error;
        ASSERT_TRUE (plugin->load_state_file (folders.factory.factory_presets().getChildFile ("INIT.tessaron"), error)) << error;
        test::pump_messages (400);
        param = plugin->find_parameter (knob_param);
        ASSERT_NE (param, nullptr);
        ears.watched = param->getParameterIndex();
        plugin->instance().addListener (&ears);

        editor.reset (plugin->instance().createEditor());
        ASSERT_NE (editor, nullptr);
        window = std::make_unique<test::HostWindow> (*editor);

        const auto shown = test::show_development_layout (input, editor->getWidth(), dev.folder, layout_with_one_knob());
        ASSERT_TRUE (shown.isEmpty()) << shown;

        // Mid-range, where a step either way changes the value (the parameter starts at its top);
        // on the screen once the editor's next paint gets there, which a busy machine may delay.
        const auto at_top = knob_pixels();
        param->setValue (0.5f);
        ASSERT_TRUE (test::pump_until ([&] { return test::differing (knob_pixels(), at_top) > 0u; }, 5300))
            << "waited for the knob to move to mid-range on the screen";
        test::settle_screen (input, 300);
        ears.clear();
        keep_screen ("bundle_editor_input");
    }

    void TearDown() override
    {
        window.reset();
        editor.reset();
        if (plugin != nullptr)
            plugin->instance().removeListener (&ears);
    }

    void drag (int button, std::vector<juce::Point<int>> path) { test::drag_through (input, path, 60, button); }

    std::vector<uint32_t> knob_pixels() { return input.grab (340, 200, 400, 400); }

    /** The editor's screen area as an artefact. */
    void keep_screen (const juce::String& name) { test::keep_screen (input, editor->getWidth(), editor->getHeight(), name); }

    test::InstrumentFolders folders;
    test::TempFolder dev;
    test::ScopedEnvironment dev_switch { "TESSARON_UI_DEV_DIR", dev.folder.getFullPathName() };
    test::XInput input;
    std::unique_ptr<host::HostedPlugin> plugin;
    juce::AudioProcessorParameter* param = nullptr;
    HostEars ears;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<test::HostWindow> window;
};

TEST_F (BundleEditorInput, ADragReachesTheHostAsOneGesturePairWithTheValuesBetween)
{
    const float before = param->getValue();
    drag (1, { { 540, 420 }, { 540, 410 }, { 540, 390 }, { 540, 370 }, { 540, 350 } });

    const auto index = juce::String (ears.watched);
    EXPECT_EQ (ears.gesture_list(), juce::StringArray (juce::String ("begin " + index), juce::String ("end " + index)));
    const auto values = ears.value_list();
    ASSERT_GE (values.size(), 2);
    for (int i = 1; i < values.size(); ++i)
        EXPECT_GE (values[i], values[i - 1]);
    EXPECT_GT (values.getLast(), before);
    EXPECT_FLOAT_EQ (param->getValue(), values.getLast());
}

TEST_F (BundleEditorInput, HostAutomationMovesTheKnobAndNothingIsWrittenBack)
{
    // Each picture is taken once the knob has moved on the screen, which follows the editor's
    // next paint: a busy machine may delay it.
    const auto before = knob_pixels();
    param->setValue (0.05f);
    std::vector<uint32_t> low;
    EXPECT_TRUE (test::pump_until ([&] { return test::differing (low = knob_pixels(), before) > 0u; }))
        << "waited for the knob to move down on the screen";

    param->setValue (0.95f);
    std::vector<uint32_t> high;
    EXPECT_TRUE (test::pump_until ([&] { return test::differing (high = knob_pixels(), low) > 100u; }))
        << "waited for the knob to move up on the screen; " << test::differing (high, low) << " pixels differ";

    EXPECT_TRUE (ears.gesture_list().isEmpty()) << ears.gesture_list().joinIntoString (", ").toStdString();
    EXPECT_TRUE (ears.value_list().isEmpty());
    EXPECT_FLOAT_EQ (param->getValue(), 0.95f);
}

TEST_F (BundleEditorInput, ARightButtonDragChangesNothing)
{
    const float before = param->getValue();
    drag (3, { { 540, 420 }, { 540, 400 }, { 540, 360 }, { 540, 320 } });

    EXPECT_TRUE (ears.gesture_list().isEmpty()) << ears.gesture_list().joinIntoString (", ").toStdString();
    EXPECT_TRUE (ears.value_list().isEmpty());
    EXPECT_FLOAT_EQ (param->getValue(), before);
}

TEST_F (BundleEditorInput, EachArrowKeyStepOnTheFocusedKnobIsOneGesturePair)
{
    // A click gives the knob the keyboard focus (and is a gesture of its own).
    drag (1, { { 540, 420 } });
    ears.clear();

    const float before = param->getValue();
    for (int step = 0; step < 3; ++step)
    {
        input.key ("Up");
        test::pump_messages (200);
    }

    const auto index = juce::String (ears.watched);
    juce::StringArray pairs;
    for (int step = 0; step < 3; ++step)
        pairs.addArray ({ "begin " + index, "end " + index });
    EXPECT_EQ (ears.gesture_list(), pairs);
    EXPECT_EQ (ears.value_list().size(), 3);
    EXPECT_GT (param->getValue(), before);
}

} // namespace
