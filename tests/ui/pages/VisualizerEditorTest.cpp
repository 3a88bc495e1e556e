/*
 * Opens the instrument's real editor on a real processor and checks that its meters, clip lamp and
 * visualizer hold the model's own objects and follow its state. The fixture builds its parts in
 * member order, from the data folder to the editor, so the tests start with everything connected.
 * A test changes the model through parameters or its output stage, then reads the widgets' fields
 * or a pixel of a snapshot. Where a widget has to catch up by itself, the test pumps the message
 * loop first.
 */
#include "support/MessageLoop.h"
#include "support/StateTestSupport.h"
#include "support/TempFolder.h"
#include "ui/UiTestSupport.h"

#include "dsp/core/Buffer.h"
#include "engine/TheSynth.h"
#include "model/TheModel.h"
#include "modulation/ScanVisuData.h"
#include "params/PluginParam.h"
#include "plugin/TheProcessor.h"
#include "ui/pages/TheUi.h"
#include "ui/widgets/displays/ClipIndicator.h"
#include "ui/widgets/displays/LevelDisplay.h"
#include "ui/widgets/displays/TessaronVisualizer.h"

namespace tessaron
{
namespace
{

using test::LogCapture;
using test::ScopedEnvironment;
using test::TempFolder;

/** An instance of the instrument with its own data folder, and its editor. */
struct EditorInstance : ::testing::Test
{
    // Members are built from top to bottom and destroyed in reverse. The folder must exist before
    // the environment variable names it, the variable must be set before the processor starts, and
    // the editor has to go before its processor.
    TempFolder user;
    ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    TheProcessor processor;
    // Drawn in software, so that snapshots hold what the editor shows.
    bool software = [this] {
        // Run as a member's initialiser so that it falls after the processor's construction and
        // before the editor's. The returned value only gives the member something to hold.
        processor.settings->setValue ("DISABLE_OPEN_GL", true);
        return true;
    }();
    std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditor() };

    TheUi& ui() { return dynamic_cast<TheUi&> (*editor); }
    std::shared_ptr<TheModel> model() { return std::dynamic_pointer_cast<TheModel> (ui().model); }
    template <typename T>
    T* widget (const juce::String& widget_id)
    {
        // A component of another type gives null, as a failed lookup passed on as null does, so
        // callers assert before they use the result.
        return dynamic_cast<T*> (ui().kit->find_component (widget_id));
    }
};

TEST_F (EditorInstance, TheEditorsMetersLampAndVisualizerAreTheRealOnesOnTheModel)
{
    auto* left = widget<LevelDisplay> ("level_meter_L");
    auto* right = widget<LevelDisplay> ("level_meter_R");
    auto* lamp = widget<ClipIndicator> ("clip_ind");
    auto* visualizer = widget<TessaronVisualizer> ("visualizer");
    ASSERT_NE (left, nullptr);
    ASSERT_NE (right, nullptr);
    ASSERT_NE (lamp, nullptr);
    ASSERT_NE (visualizer, nullptr);

    // These compare addresses, not readings: a widget with a meter of its own would show equal
    // values at rest and still fail here.
    EXPECT_EQ (left->meter, model()->out->left_meter);
    EXPECT_EQ (right->meter, model()->out->right_meter);
    EXPECT_EQ (visualizer->get_source(), model()->synth->scan_data);
    EXPECT_GT (model()->synth->scan_data->watchers.load(), 0) << "the open display has the voices write their trails";
    EXPECT_EQ (visualizer->wavetable, model()->get_wavetable());
    EXPECT_NE (visualizer->wt_blur, nullptr);
    EXPECT_NE (visualizer->vibe_mode, nullptr);
    EXPECT_NE (left->level_style, nullptr) << "the layout's parameters gave it its style";

    // Without an OpenGL master above, the software views show.
    EXPECT_EQ (visualizer->table_view.getParentComponent(), visualizer);
    EXPECT_EQ (visualizer->scan_display.getParentComponent(), visualizer);
}

TEST_F (EditorInstance, VibeModeTwoTintsWithItsColourAndVibeOffWithWhite)
{
    auto* visualizer = widget<TessaronVisualizer> ("visualizer");
    ASSERT_NE (visualizer, nullptr);
    auto m = model();

    m->get_param ("vibe_on")->set_value (1.0f);
    m->get_param ("vibe_mode")->set_value (2.0f);
    m->get_param ("vibe_amt")->set_value (1.0f);
    visualizer->update_gl_values();
    EXPECT_EQ (visualizer->tint_argb.load(), NamedColour ("tint_clr_2").get());
    EXPECT_EQ (visualizer->table_view.effective_tint().getARGB(), NamedColour ("tint_clr_2").get());

    // There is no update_gl_values() call after this change, so effective_tint() has to follow the
    // amount without it.
    m->get_param ("vibe_amt")->set_value (0.0f);
    EXPECT_EQ (visualizer->table_view.effective_tint().getARGB(), 0xffffffffu) << "vibe amount 0: no tint";

    m->get_param ("vibe_on")->set_value (0.0f);
    m->get_param ("vibe_amt")->set_value (1.0f);
    visualizer->update_gl_values();
    EXPECT_EQ (visualizer->tint_argb.load(), 0xffffffffu);
    // With vibe off the two colours part: the stored tint is plain white while the software table
    // view falls back to shade9.
    EXPECT_EQ (visualizer->table_view.effective_tint().getARGB(), NamedColour ("shade9").get());
}

TEST_F (EditorInstance, ARenderThatClipsShowsTheLampInItsStateTwoColour)
{
    editor->addToDesktop (0);
    editor->setVisible (true);
    test::pump_messages (200);

    auto* lamp = widget<ClipIndicator> ("clip_ind");
    ASSERT_NE (lamp, nullptr);
    const auto centre = lamp->getBounds().getCentre();
    // The lamp's bounds are in its parent's coordinates, so the conversion starts from the parent,
    // not from the lamp.
    const auto in_editor = editor->getLocalPoint (lamp->getParentComponent(), centre);

    // A sub-block far beyond full scale through the master section, as a render that clips
    // leaves it (the test instance has no factory patch to play loud notes with).
    processor.prepareToPlay (48000.0, 32);
    float left[32], right[32];
    for (int b = 0; b < 200 && lamp->current_state() != 2; ++b)
    {
        // Samples alternate between +4 and -4, four times full scale. Refilling on each pass keeps
        // the input the same whatever process() leaves in the arrays.
        for (int i = 0; i < 32; ++i)
            left[i] = right[i] = (i % 2 == 0 ? 4.0f : -4.0f);
        auto block = StereoBuffer::view (left, right, 32);
        model()->out->process (block, 32);
    }

    ASSERT_EQ (lamp->current_state(), 2);
    // current_state() can change as soon as a block is processed, but last_state follows on the
    // message loop. Taking the snapshot before it reaches 2 could catch the lamp in its earlier
    // colour.
    ASSERT_TRUE (test::pump_until ([&] { return lamp->last_state == 2; }, 3000));
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    test::keep_artefact (image, "clip_lamp_state_2");
    EXPECT_EQ (image.getPixelAt (in_editor.x, in_editor.y).getARGB(), NamedColour ("clip_2_clr").get());
    editor->removeFromDesktop();
}

} // namespace
} // namespace tessaron
