/*
 * Drives the sequencer's step-size widget with made-up mouse events, and checks the drawing of the
 * step-modifier grab and the lookup of ids by the sequencer page. A press, drag or wheel step goes
 * through the widget into a PluginParam. In the fixture that is a real parameter of the
 * instrument, so the host's gestures and the undo history can be read back; elsewhere PlainValue
 * stands behind it, so range and value can be chosen freely. Colours are shared by the whole
 * process, so a test that builds an editor fills them in first.
 */
#include "ui/UiTestSupport.h"
#include "ui/widgets/WidgetTestKeys.h"

#include "model/TheModel.h"
#include "params/ParamRegistry.h"
#include "plugin/TheProcessor.h"
#include "state/VoskUndoManager.h"
#include "support/StateTestSupport.h"
#include "support/TempFolder.h"
#include "ui/widgets/uix/UixBase.h"
#include "ui/framework/kit/UiKit.h"
#include "ui/pages/sequencer/SequencerUix.h"
#include "ui/widgets/modulation/SequencerStepSizeWidget.h"
#include "ui/widgets/modulation/StepModifierGrab.h"

#include <atomic>
#include <cmath>

namespace tessaron
{
namespace
{

using test::LogCapture;
using test::mouse_at;
using test::paint_of;
using test::ScopedEnvironment;
using test::TempFolder;

/** A plain value of the tests: a range, a value and counted gestures. */
struct PlainValue : FloatValue
{
    // The value starts at the low end of the range, since only the normalised v01 is stored and it
    // begins at 0. Reads and writes convert through the range each time, so in a range of -20 to
    // 20 a plain 12 is kept as 32 / 40 = 0.8.
    explicit PlainValue (juce::NormalisableRange<float> r)
        : range (r)
    {
    }

    float get_value() override { return range.convertFrom0to1 (v01); }
    float get_default_value01() override { return 0.0f; }
    void set_value01 (float v) override { v01 = v; }
    void begin_gesture() override { ++begun; }
    void end_gesture() override { ++ended; }
    void set_value01_now (float v) override { v01 = v; }
    const juce::NormalisableRange<float>& get_range() override { return range; }

    void set_plain (float plain) { v01 = range.convertTo0to1 (plain); }

    juce::NormalisableRange<float> range;
    float v01 = 0.0f;
    int begun = 0, ended = 0;
};

// The caller keeps its own pointer to the value, so a test can change the value behind the
// parameter after the widget has been built. With no choices given the widget has only the number
// to show; with choices it shows their text.
std::shared_ptr<PluginParam> plain_param (std::shared_ptr<PlainValue> value, juce::StringArray choices = {})
{
    ParamDef def;
    def.id = "probe";
    def.choices = choices;
    return std::make_shared<PluginParam> (def, value, 1);
}

/** Counts the change gestures the host sees. */
struct HostGestures : juce::AudioProcessorListener
{
    // Value changes are left uncounted, so a drag that moves the value several times still adds
    // just one to each counter.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begun; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ended; }
    std::atomic<int> begun { 0 }, ended { 0 };
};

// ---- step sizes over the instrument's own parameters ------------------------------------------------

struct StepSizes : ::testing::Test
{
    // The listener is added last, so gestures made while the processor and the editor are being
    // built are not counted.
    StepSizes()
    {
        test::fill_test_colours();
        processor = std::make_unique<TheProcessor>();
        editor = std::make_unique<PluginUi> (*processor, juce::File());
        test::fill_test_colours();
        model = get_the_model (*editor);
        param = model->get_param_registry().get_param ("seq_mod_size_probability");
        processor->addListener (&gestures);
    }

    // The editor goes while the processor and the fixture's pointer to the model are still there.
    // The listener is taken off first, because gestures is the last member and so is destroyed
    // before the processor.
    ~StepSizes() override
    {
        processor->removeListener (&gestures);
        editor.reset();
    }

    VoskUndoManager& undo() { return model->get_undo_manager(); }

    /** Presses at y, drags to y + dy and releases. */
    static void drag (SequencerStepSizeWidget& w, float y, float dy)
    {
        // The x stays at 10, so only the vertical distance counts. The drag and the release both
        // carry the press point as well, and the whole distance comes in one drag event.
        const juce::Point<float> down (10.0f, y), to (10.0f, y + dy);
        w.mouseDown (mouse_at (w, down, down));
        w.mouseDrag (mouse_at (w, to, down));
        w.mouseUp (mouse_at (w, to, down));
    }

    // The order of these members matters: they are built from the top down and destroyed from the
    // bottom up. The environment needs the temporary folder's path, and it must be set before the
    // constructor's body makes the processor and as long as the processor lives.
    LogCapture log;
    TempFolder user;
    ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    std::unique_ptr<TheProcessor> processor;
    std::unique_ptr<PluginUi> editor;
    std::shared_ptr<TheModel> model;
    std::shared_ptr<PluginParam> param;
    HostGestures gestures;
};

TEST_F (StepSizes, ADragIsOneUndoStepAndOneHostGestureAndUndoRestoresTheSize)
{
    ASSERT_NE (param, nullptr);
    param->set_choice_index (12); // "4"
    model->get_state_tree();
    // The starting choice is set before the history is cleared, so the drag is the only step left
    // to undo. Otherwise the check further down that nothing more can be undone would fail.
    undo().clearUndoHistory();

    SequencerStepSizeWidget w (editor.get(), param);
    w.setSize (40, 30);
    // The counters run on for the fixture's whole life, so the checks compare with their values
    // from just before the action.
    const int begun = gestures.begun, ended = gestures.ended;

    const juce::Point<float> down (10.0f, 5.0f);
    w.mouseDown (mouse_at (w, down, down));
    // The path goes down, then back up past the press point. Only the last distance from the press
    // decides the result: -40 px at 20 px a choice is two choices back, from index 12 (\"4\") to
    // index 10 (\"6\"). Adding up the four distances would give -25 px instead.
    for (float dy : { 10.0f, 25.0f, -20.0f, -40.0f })
        w.mouseDrag (mouse_at (w, down.translated (0.0f, dy), down));
    EXPECT_EQ (gestures.begun - begun, 1) << "the gesture spans the whole drag";
    EXPECT_EQ (gestures.ended - ended, 0);
    w.mouseUp (mouse_at (w, down.translated (0.0f, -40.0f), down));
    EXPECT_EQ (gestures.ended - ended, 1);

    EXPECT_EQ (param->get_choice_text(), "6") << "40 px up is two choices down the list";
    EXPECT_EQ (undo().transaction_open, 0);

    model->get_state_tree();
    EXPECT_EQ (undo().getUndoDescription(), SequencerStepSizeWidget::undo_name);
    ASSERT_TRUE (undo().undo());
    EXPECT_FALSE (undo().canUndo()) << "the drag was one step";
    EXPECT_EQ (param->get_choice_text(), "4");
}

TEST_F (StepSizes, ADragOfFortyPixelsRaisesTheValueByTwoUnitsOfTheRange)
{
    param->set_choice_index (3);
    SequencerStepSizeWidget w (editor.get(), param);
    w.setSize (40, 30);
    const float before = param->get_value01();
    drag (w, 5.0f, 40.0f);
    // The choices run downwards from \"16\" at index 0, so a higher value is a smaller number of
    // steps. Here 40 px at 20 px a unit moves index 3 to 5, and with 15 units in the range the
    // normalised value rises from 3/15 to 5/15.
    EXPECT_NEAR (param->get_value01() - before, 2.0f / 15.0f, 1e-6f);
}

TEST_F (StepSizes, EachWheelStepIsAGestureOfItsOwnAndWheelUpLowersTheValue)
{
    param->set_choice_index (8);
    SequencerStepSizeWidget w (editor.get(), param);
    w.setSize (40, 30);
    const int begun = gestures.begun, ended = gestures.ended;
    const float before = param->get_value01();

    const juce::MouseWheelDetails up { 0.0f, 1.0f / 3.0f, false, false, false };
    w.mouseWheelMove (mouse_at (w, { 10.0f, 10.0f }, { 10.0f, 10.0f }), up);
    EXPECT_EQ (gestures.begun - begun, 1);
    EXPECT_EQ (gestures.ended - ended, 1);
    EXPECT_LT (param->get_value01(), before);

    auto reversed = up;
    reversed.isReversed = true;
    // Two reversed steps are sent because the first can do no more than make up for the upward
    // step before it, if the steps are of equal size; the second brings the value above its start.
    w.mouseWheelMove (mouse_at (w, { 10.0f, 10.0f }, { 10.0f, 10.0f }), reversed);
    w.mouseWheelMove (mouse_at (w, { 10.0f, 10.0f }, { 10.0f, 10.0f }), reversed);
    EXPECT_EQ (gestures.begun - begun, 3);
    EXPECT_EQ (gestures.ended - ended, 3);
    EXPECT_GT (param->get_value01(), before);

    // The event is handed straight to the widget, past the framework's own search for the
    // component under the mouse. So the widget itself has to see that x = 100 lies outside its
    // width of 40.
    w.mouseWheelMove (mouse_at (w, { 100.0f, 10.0f }, { 100.0f, 10.0f }), up);
    EXPECT_EQ (gestures.begun - begun, 3) << "a wheel outside the widget changes nothing";
}

TEST_F (StepSizes, TheLimitShowsTheMaximumAndTheNextDragStartsFromIt)
{
    param->set_choice_index (0); // "16"
    SequencerStepSizeWidget w (editor.get(), param);
    w.setSize (40, 30);
    EXPECT_EQ (w.shown_text(), "16");

    w.set_max_value (8);
    EXPECT_EQ (w.shown_text(), "8");
    EXPECT_EQ (param->get_choice_text(), "16") << "showing changes nothing";

    const int begun = gestures.begun;
    // A press and drag without any distance is enough to write the limit into the parameter:
    // \"16\" becomes \"8\" though the mouse did not move.
    drag (w, 5.0f, 0.0f);
    EXPECT_EQ (gestures.begun - begun, 1) << "the limit is part of the drag's gesture";
    EXPECT_EQ (param->get_choice_text(), "8") << "the press and drag start from the limit";

    param->set_choice_index (0);
    w.set_max_value (4);
    EXPECT_EQ (w.shown_text(), "4");
    // The stored value is still \"16\" at the press. The limit first brings it to \"4\" (index
    // 12), then 20 px down adds one choice, giving index 13, \"3\". Counting from the stored value
    // would give \"15\".
    drag (w, 5.0f, 20.0f);
    EXPECT_EQ (param->get_choice_text(), "3") << "first set to 4, then one choice on";

    param->set_choice_index (1); // "15"
    // A wheel event without movement separates the limit from the step: the change from \"15\" to
    // \"4\" can come from the limit alone, which is still 4 from above.
    const juce::MouseWheelDetails none { 0.0f, 0.0f, false, false, false };
    w.mouseWheelMove (mouse_at (w, { 10.0f, 10.0f }, { 10.0f, 10.0f }), none);
    EXPECT_EQ (param->get_choice_text(), "4") << "a wheel step applies the limit too";

    param->set_choice_index (14); // "2"
    drag (w, 5.0f, 0.0f);
    EXPECT_EQ (param->get_choice_text(), "2") << "below the limit nothing moves";
}

// ---- step sizes over plain values --------------------------------------------------------------------

TEST (StepSizeTexts, PlainValuesShowRoundedNumbersAndChoicesTheirText)
{
    test::fill_test_colours();
    test::SilentProcessor processor;
    PluginUi editor (processor);

    struct Case
    {
        float plain;
        bool clamp;
        int max;
        const char* shown;
    };
    // Halves round away from zero: 3.5 shows 4 and -2.5 shows -3. The limit works from above only,
    // so -3 stays as it is under a maximum of 8. The max of a case is used only when clamp is set.
    const Case cases[] = {
        { 3.5f, false, 16, "4" }, { -2.0f, false, 16, "-2" }, { -2.5f, false, 16, "-3" },
        { 0.4f, false, 16, "0" }, { 12.0f, true, 8, "8" },    { -3.0f, true, 8, "-3" },
    };
    for (const auto& c : cases)
    {
        auto value = std::make_shared<PlainValue> (juce::NormalisableRange<float> (-20.0f, 20.0f));
        value->set_plain (c.plain);
        SequencerStepSizeWidget w (&editor, plain_param (value));
        if (c.clamp)
            w.set_max_value (c.max);
        EXPECT_EQ (w.shown_text(), juce::String (c.shown)) << c.plain;
    }

    auto value = std::make_shared<PlainValue> (juce::NormalisableRange<float> (0.0f, 2.0f, 1.0f));
    // The range 0 to 2 in steps of 1 matches the three choices, so the plain value 2 selects the
    // last text.
    value->set_plain (2.0f);
    SequencerStepSizeWidget w (&editor, plain_param (value, { "1/4", "OFF", "32 STEPS" }));
    w.set_max_value (8);
    EXPECT_EQ (w.shown_text(), "32 STEPS") << "a text with more than digits is never limited";
    EXPECT_EQ (w.shown_number(), 32);
    // The same widget is asked again after the value changed behind it, so the number has to come
    // from the parameter at the time of the call and not from a copy made earlier.
    value->set_plain (1.0f);
    EXPECT_EQ (w.shown_number(), 0) << "a text that is no number counts as 0";
}

TEST (StepSizeTexts, WithoutAParameterTheWidgetDrawsNothingAndIgnoresTheMouse)
{
    test::fill_test_colours();
    test::SilentProcessor processor;
    PluginUi editor (processor);
    SequencerStepSizeWidget w (&editor, nullptr);
    w.setSize (40, 30);
    // A frame is asked for on purpose: without one, an empty picture would not show that a missing
    // parameter suppresses the frame as well as the text.
    w.border_thick = 0.05f;
    w.border_style = "rect";

    const auto image = paint_of (w);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);

    const juce::Point<float> at (5.0f, 5.0f);
    w.mouseDown (mouse_at (w, at, at));
    EXPECT_FALSE (w.dragging);
    // Nothing is checked after this call; the test passes if the wheel is handled without touching
    // the null parameter.
    w.mouseWheelMove (mouse_at (w, at, at), { 0.0f, 1.0f, false, false, false });
}

TEST (StepSizeFrames, CircleAndRectangleFramesSitInTheCentredSquare)
{
    test::fill_test_colours();
    // The frame's colour gets a pure green of its own, so that counting this one shade in a probe
    // area tells whether the frame was drawn there.
    const juce::String text ("shade0 = 0xff00ff00\n");
    juce::MemoryInputStream colours (text.toRawUTF8(), text.getNumBytesAsUTF8(), true);
    ColourRegistry::parse_colours (colours);
    test::SilentProcessor processor;
    PluginUi editor (processor);

    auto value = std::make_shared<PlainValue> (juce::NormalisableRange<float> (0.0f, 20.0f));
    // Each call builds a new widget, so no style or thickness carries over from one check to the
    // next. The thickness is a multiple of the text height, which is itself a fraction of the
    // widget's height of 40: 0.1 gives 4 px, and a thickness of 2 then takes 8 px off each side.
    auto frame_pixels = [&] (const char* style, float thick, float text_height, juce::Rectangle<int> probe) {
        SequencerStepSizeWidget w (&editor, plain_param (value));
        w.setSize (80, 40);
        w.text_height = text_height;
        w.border_thick = thick;
        w.border_style = style;
        return test::count_shade (paint_of (w), juce::Colour (0xff00ff00), probe);
    };
    // H = 4: q = 40 - 2 x 2 x 4 = 24, the square (28, 8, 24, 24) outlined 2 px wide.
    EXPECT_GT (frame_pixels ("rect", 2.0f, 0.1f, { 30, 8, 20, 1 }), 15) << "the square's top edge";
    EXPECT_EQ (frame_pixels ("rect", 2.0f, 0.1f, { 0, 0, 26, 40 }), 0);
    // The outline covers x from 28 to 30 and y from 8 to 10, so the probe starts one pixel further
    // in, at 31 and 11, and ends one pixel before the opposite edges.
    EXPECT_EQ (frame_pixels ("rect", 2.0f, 0.1f, { 31, 11, 18, 18 }), 0) << "inside the frame";
    // H = 20: q = 40 - 2 x 0.1 x 20 = 36, the circle in (22, 2, 36, 36), 2 px wide.
    EXPECT_GT (frame_pixels ("circle", 0.1f, 0.5f, { 36, 0, 8, 5 }), 5) << "the circle's top";
    EXPECT_EQ (frame_pixels ("circle", 0.1f, 0.5f, { 22, 2, 4, 4 }), 0) << "a circle leaves the square's corner empty";
    EXPECT_EQ (frame_pixels ("none", 2.0f, 0.1f, { 0, 0, 80, 40 }), 0);
    // An unknown style draws no frame at all instead of falling back to one of the known shapes.
    EXPECT_EQ (frame_pixels ("oval", 2.0f, 0.1f, { 0, 0, 80, 40 }), 0);
    EXPECT_EQ (frame_pixels ("rect", 0.0f, 0.1f, { 0, 0, 80, 40 }), 0) << "no thickness, no frame";
    // With H = 4 the side would be 40 - 2 x 6 x 4 = -8, so there is no square left to outline.
    EXPECT_EQ (frame_pixels ("rect", 6.0f, 0.1f, { 0, 0, 80, 40 }), 0) << "a frame thicker than the square is left out";
}

// ---- step-modifier pieces ----------------------------------------------------------------------------

TEST (StepModifierPieces, GrabRectangles)
{
    struct Case
    {
        const char* style;
        juce::Rectangle<float> cell;
        float centre_y, thickness;
        juce::Rectangle<float> grab;
    };
    // The grab's height is 0.33 of the cell's width, 33 for 100, and the cell's own height (10 or
    // 999) has no effect. The thickness comes off the width: 33 - 4 = 29, centred at x = 50 - 14.5
    // = 35.5, with the top at 50 - 14.5 as well. Only the exact, lower-case \"rectangle\" spans
    // the cell, 100 - 4 = 96 wide from x = 2; other spellings and styles get the default shape.
    const Case cases[] = {
        { "default", { 0.0f, 0.0f, 100.0f, 10.0f }, 50.0f, 4.0f, { 35.5f, 35.5f, 29.0f, 33.0f } },
        { "rectangle", { 0.0f, 0.0f, 100.0f, 10.0f }, 50.0f, 4.0f, { 2.0f, 35.5f, 96.0f, 33.0f } },
        { "Rectangle", { 0.0f, 0.0f, 100.0f, 10.0f }, 50.0f, 4.0f, { 35.5f, 35.5f, 29.0f, 33.0f } },
        { "pie_segment", { 0.0f, 0.0f, 100.0f, 10.0f }, 50.0f, 4.0f, { 35.5f, 35.5f, 29.0f, 33.0f } },
        { "default", { 10.0f, 70.0f, 30.0f, 999.0f }, 100.0f, 0.0f, { 20.05f, 95.05f, 9.9f, 9.9f } },
    };
    for (const auto& c : cases)
    {
        StepModifierGrab grab;
        grab.style = c.style;
        const auto r = grab.grab_rect (c.cell, c.centre_y, c.thickness);
        EXPECT_FLOAT_EQ (r.getX(), c.grab.getX()) << c.style;
        EXPECT_FLOAT_EQ (r.getY(), c.grab.getY()) << c.style;
        EXPECT_FLOAT_EQ (r.getWidth(), c.grab.getWidth()) << c.style;
        EXPECT_FLOAT_EQ (r.getHeight(), c.grab.getHeight()) << c.style;
    }
}

TEST (StepModifierPieces, DefaultValueTexts)
{
    struct Case
    {
        float value;
        const char* text;
    };
    // The texts hold six significant digits without trailing zeros, and change to an exponent from
    // a million upwards and for very small values, as printf's %g does.
    const Case cases[] = {
        { 0.5f, "0.5" },         { 12.0f, "12" },
        { 0.1f, "0.1" },         { 1.0f / 3.0f, "0.333333" },
        { -0.25f, "-0.25" },     { 1234567.0f, "1.23457e+06" },
        { 100000.0f, "100000" }, { 1000000.0f, "1e+06" },
        { 0.00001f, "1e-05" },   { 0.0f, "0" },
    };
    StepModifierGrab grab;
    for (const auto& c : cases)
        EXPECT_EQ (grab.value_to_text (c.value), juce::String (c.text)) << c.text;
}

TEST (StepModifierPieces, TheGrabDrawsTheValueOnlyWhenAsked)
{
    StepModifierGrab grab;
    grab.style = "rectangle";
    grab.grab_value_corner_size = 0.0f;
    grab.value_to_text = [] (float v) { return "+" + juce::String ((int) v) + " ST"; };

    // Each call paints on a new, transparent image, so the second picture holds nothing of the
    // first.
    auto draw = [&] {
        juce::Image image (juce::Image::ARGB, 100, 100, true);
        juce::Graphics g (image);
        grab.paint_grab (g, { 0.0f, 0.0f, 100.0f, 100.0f }, 50.0f, 2.0f, 7.0f, juce::Colour (0xff0000ff),
                         juce::Colour (0xffff0000), juce::Colour (0xffffffff));
        return image;
    };
    EXPECT_EQ (test::count_shade (draw(), juce::Colour (0xff0000ff)), 0) << "show_value_on_grab is off by default";

    grab.show_value_on_grab = 1.0f;
    const auto image = draw();
    // With a cell 100 wide and a thickness of 2 the grab is expected at x = 1, y = 50 - 15.5 =
    // 34.5, 98 wide and 33 high. The probe lies well inside it, and the count stays far below its
    // 1800 pixels to leave room for the text on top.
    EXPECT_GT (test::count_shade (image, juce::Colour (0xff0000ff), { 5, 40, 90, 20 }), 500) << "the fill";
    EXPECT_GT (test::count_shade (image, juce::Colour (0xffffffff), { 5, 36, 90, 30 }), 10) << "the text";
    // The rows above 30 end before the grab's top edge at 34.5, so fill found here would mean that
    // the grab is misplaced.
    EXPECT_EQ (test::count_shade (image, juce::Colour (0xff0000ff), { 0, 0, 100, 30 }), 0);
}

TEST (SequencerPage, IdsResolveInTheSequencerKitAlone)
{
    test::fill_test_colours();
    LogCapture log;
    TempFolder user;
    ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    TheProcessor processor;
    PluginUi editor (processor);
    editor.kit->add_component ("only_in_main", new test::Box (&editor), true);

    // The kit is declared before the page that is given its address, so it outlives the page.
    UiKit sequencer_kit ("sequencer_widget");
    sequencer_kit.add_component ("sequencer_step_size_pitch", new test::Box (&editor), true);

    auto model = get_the_model (editor);
    ASSERT_NE (model, nullptr);
    SequencerUix page (editor, *model, &sequencer_kit);
    EXPECT_EQ (&page.get_kit(), &sequencer_kit);
    EXPECT_EQ (page.find ("only_in_main"), nullptr);
    EXPECT_NE (page.find ("sequencer_step_size_pitch"), nullptr);
    // The typed lookup also gives null for an id the kit does not have, so callers have to check
    // its result.
    EXPECT_EQ (page.get_typed<test::Box> ("only_in_main"), nullptr);

    TheUixBase main_page (editor);
    EXPECT_NE (main_page.find ("only_in_main"), nullptr) << "the base page looks in the main kit";
}

} // namespace
} // namespace tessaron
