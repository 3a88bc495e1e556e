/*
 * Drives an envelope editor widget with made-up mouse events and off-screen painting, and checks
 * the parameter values, host gestures, undo transactions and pixels that result. The fixture
 * builds a whole processor, editor and widget for each test; tests set parameter values directly,
 * ask the widget where its handles are, then drag from there. Value changes reach the undo history
 * once the state tree has been refreshed, so tests that look at undo must flush the state first.
 * Pixel checks rest on a few opaque colours registered before the widget is built.
 */
#include "ui/UiTestSupport.h"
#include "model/TheModel.h"
#include "params/ParamRegistry.h"
#include "params/PluginParam.h"
#include "plugin/TheProcessor.h"
#include "state/VoskUndoManager.h"
#include "support/MessageLoop.h"
#include "support/StateTestSupport.h"
#include "support/TempFolder.h"
#include "ui/widgets/modulation/AnalogADSRWidget.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace tessaron
{
namespace
{

// These four must match the hex values in the text parsed below, because pixels are compared with
// them exactly. They are opaque and distinct, so a fully covered pixel tells which element painted
// it.
constexpr auto line_argb = 0xffc0c0c0u;
constexpr auto dot_argb = 0xff00ff00u;
constexpr auto gap_argb = 0xff0000ffu;
constexpr auto area_argb = 0xffff8000u;

void fill_envelope_colours()
{
    test::fill_test_colours();
    const juce::String text ("env_line = 0xffc0c0c0\nenv_dot = 0xff00ff00\npanel_back_clr = 0xff0000ff\nenv_area = 0xffff8000\n");
    juce::MemoryInputStream colours (text.toRawUTF8(), text.getNumBytesAsUTF8(), true);
    ColourRegistry::parse_colours (colours);
}

/** Counts the host's change gestures per parameter id. */
struct GestureLog : juce::AudioProcessorListener
{
    // The log holds a reference and registers itself, so it must be destroyed before the
    // processor. Tests create it as a local, which ends before the fixture's members do.
    explicit GestureLog (juce::AudioProcessor& p)
        : processor (p)
    {
        processor.addListener (this);
    }
    ~GestureLog() override { processor.removeListener (this); }

    juce::String id_of (int index)
    {
        // The callbacks deliver an index, but tests compare ids such as "z00_main_adsr_A". A
        // parameter without an id is logged under its index as text, so it still shows up as an
        // unexpected entry.
        auto* with_id = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]);
        return with_id != nullptr ? with_id->paramID : juce::String (index);
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { begun.add (id_of (i)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { ended.add (id_of (i)); }

    juce::AudioProcessor& processor;
    juce::StringArray begun, ended;
};

juce::MouseEvent event_at (juce::Component& c, juce::Point<float> position, juce::Point<float> down)
{
    // One timestamp serves as both event time and press time, the click count is 1 and the moved
    // flag stays false even for drags. Code under test therefore sees movement only through the
    // difference between position and down, both relative to the component.
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             &c,
             &c,
             now,
             down,
             now,
             1,
             false };
}

/** The main envelope editor of a whole instance, 400 x 200, with the layout's attributes. */
struct EnvelopeFixture : ::testing::Test
{
    EnvelopeFixture()
    {
        fill_envelope_colours();
        processor = std::make_unique<TheProcessor>();
        editor = std::make_unique<PluginUi> (*processor);
        model = processor->get_model();
        undo = model->undo_manager;
        // The name doubles as the prefix of the parameter ids: param() appends suffixes such as
        // "_A" to the same string.
        widget = std::make_unique<AnalogADSRWidget2> (editor.get(), model->param_registry, "z00_main_adsr");
        // Sizes are fractions of a height, not pixels. With the 200 px height set below, thick
        // gives a 5 px line and area_thick a 1 px line; the plot's left edge is expected at 200 *
        // (0.025 + 0.05) = 15.
        widget->thick = 0.025f;
        widget->area_thick = 0.005f;
        widget->dot_size = 0.05f;
        widget->gap_fact = 2.0f;
        widget->skew = 0.5f;
        widget->line_clr.name = "env_line";
        widget->dot_clr.name = "env_dot";
        widget->setBounds (0, 0, 400, 200);
        transactions.clear();
        undo->_on_new_transaction.connect (&listener, [this] (juce::String name) { transactions.add (name); });
    }

    ~EnvelopeFixture() override
    {
        // The widget was given a raw pointer to the editor, and the editor a reference to the
        // processor, so they go in that order. Resetting here also means that a transaction signal
        // raised during teardown still finds the listener and the list, which are destroyed later
        // as members.
        widget.reset();
        editor.reset();
    }

    std::shared_ptr<PluginParam> param (const char* suffix)
    {
        return model->param_registry->get_param (juce::String ("z00_main_adsr") + suffix);
    }
    float v01 (const char* suffix) { return param (suffix)->get_value01(); }
    void set01 (const char* suffix, float v) { param (suffix)->value->set_value01_now (v); }

    void set_times (float a, float d, float r, float s)
    {
        set01 ("_A", a);
        set01 ("_D", d);
        set01 ("_R", r);
        set01 ("_S", s);
    }

    /** The parameter state copies values into its tree on a timer; the copy is the undo step. */
    void flush_state()
    {
        // Called for its side effect; the returned tree is dropped. If the model is of another
        // type nothing is flushed, and the undo checks that depend on it would fail.
        if (auto* whole = dynamic_cast<TheModel*> (model.get()))
            whole->get_state_tree();
    }

    // Handles are numbered 1 for attack, 2 for decay and 3 for release. The position is computed
    // from the current values, so fetch it again after changing parameters or bounds.
    juce::Point<float> handle (int h) { return widget->get_handle_bounds (widget->plot_area(), h).getCentre(); }

    void drag (juce::Point<float> from, juce::Point<float> to)
    {
        // The press position is passed to all three events, as the distance dragged is measured
        // from it.
        widget->mouseDown (event_at (*widget, from, from));
        widget->mouseDrag (event_at (*widget, to, from));
        widget->mouseUp (event_at (*widget, to, from));
    }

    juce::Image paint()
    {
        // The image starts cleared to transparent, so alpha 0 in a later check means that nothing
        // was painted there.
        juce::Image image (juce::Image::ARGB, widget->getWidth(), widget->getHeight(), true);
        juce::Graphics g (image);
        widget->paintEntireComponent (g, false);
        return image;
    }

    // Members are initialised in this order and destroyed in reverse. The folder and the
    // environment variable thus exist before the constructor body creates the processor, and
    // outlive it.
    test::TempFolder user;
    test::ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    std::unique_ptr<TheProcessor> processor;
    std::unique_ptr<PluginUi> editor;
    std::shared_ptr<Model> model;
    VoskUndoManager* undo = nullptr;
    std::unique_ptr<AnalogADSRWidget2> widget;
    Receiver listener;
    juce::StringArray transactions;
};

TEST_F (EnvelopeFixture, HandlesSitAtThirtySixtyAndSeventyPercentWithAllTimesAtMaximum)
{
    ASSERT_TRUE (widget->complete());
    set_times (1.0f, 1.0f, 1.0f, 0.25f);
    const auto area = widget->plot_area();
    EXPECT_FLOAT_EQ (area.getX(), 200.0f * (0.025f + 0.05f));

    // At maximum, attack and decay each take 0.3 of the plot width, giving 0.3 and 0.6. Release is
    // laid out back from the right edge, so its handle sits at 1 - 0.3 = 0.7.
    EXPECT_NEAR (handle (1).x, area.getX() + 0.3f * area.getWidth(), 1.0e-3f);
    EXPECT_NEAR (handle (2).x, area.getX() + 0.6f * area.getWidth(), 1.0e-3f);
    EXPECT_NEAR (handle (3).x, area.getX() + 0.7f * area.getWidth(), 1.0e-3f);
    EXPECT_NEAR (handle (1).y, area.getY(), 1.0e-3f);
    // Height runs downwards from the top: a sustain of 0.25 lies at 1 - 0.25 = 0.75 of the plot
    // height.
    EXPECT_NEAR (handle (2).y, area.getY() + 0.75f * area.getHeight(), 1.0e-3f);
    EXPECT_NEAR (handle (3).y, handle (2).y, 1.0e-3f);
    EXPECT_FLOAT_EQ (widget->get_handle_bounds (area, 1).getWidth(), area.getHeight() * 0.05f);

    set_times (0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_NEAR (handle (1).x, area.getX(), 1.0e-3f) << "no times: every handle at the left";
    EXPECT_NEAR (handle (3).x, area.getRight(), 1.0e-3f) << "the release always ends at the right edge";
}

TEST_F (EnvelopeFixture, EachDragModeIsOneNamedTransactionWithBalancedGestures)
{
    struct Case
    {
        const char* name;
        const char* undo_name;
        // A function rather than a point, because the handle positions are read when the case
        // runs, not when the table is built.
        std::function<juce::Point<float>()> press;
        juce::Point<float> delta;
        const char* changed; // the parameter the horizontal or vertical movement drives
        // The release cases use -1: the segment ends at the right edge, so moving its handle right
        // shortens it.
        int direction;       // its sign of change
        // A sustain handle opens gestures for its time and for the level, even when the drag is
        // purely horizontal.
        juce::StringArray gestures;
    };

    // Middle values leave room to move in both directions, so no case is stopped by a limit.
    set_times (0.5f, 0.5f, 0.5f, 0.5f);
    set01 ("_ratio_a", 0.5f);
    set01 ("_ratio_dr", 0.5f);

    const Case cases[] = {
        { "attack handle to the right",
          "Change ADSR attack",
          [&] { return handle (1); },
          { 30, 0 },
          "_A",
          1,
          { "z00_main_adsr_A" } },
        { "decay handle to the right",
          "Change ADSR decay and sustain level",
          [&] { return handle (2); },
          { 30, 0 },
          "_D",
          1,
          { "z00_main_adsr_D", "z00_main_adsr_S" } },
        { "release handle to the right",
          "Change ADSR release and sustain level",
          [&] { return handle (3); },
          { 30, 0 },
          "_R",
          -1,
          { "z00_main_adsr_R", "z00_main_adsr_S" } },
        { "down from left of the attack",
          "Change ADSR slew of attack",
          [&] { return juce::Point<float> (handle (1).x - 30, 100); },
          { 0, 30 },
          "_ratio_a",
          1,
          { "z00_main_adsr_ratio_a" } },
        { "down from between attack and decay",
          "Change ADSR slew of decay and release",
          [&] { return juce::Point<float> ((handle (1).x + handle (2).x) / 2, 60); },
          { 0, 30 },
          "_ratio_dr",
          -1,
          { "z00_main_adsr_ratio_dr" } },
        { "down from right of the release",
          "Change ADSR slew of decay and release",
          [&] { return juce::Point<float> (handle (3).x + 30, 60); },
          { 0, 30 },
          "_ratio_dr",
          -1,
          { "z00_main_adsr_ratio_dr" } },
        { "up on the sustain plateau",
          "Change ADSR sustain level",
          [&] { return juce::Point<float> ((handle (2).x + handle (3).x) / 2, 20); },
          { 0, -30 },
          "_S",
          1,
          { "z00_main_adsr_S" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Pending values must enter the tree before the history is cleared. Otherwise the setup,
        // or the values restored by the previous case, would be copied later and become part of
        // this drag's undo step.
        flush_state();
        undo->clearUndoHistory();
        transactions.clear();
        GestureLog gestures (*processor);

        const float before = v01 (c.changed);
        const auto from = c.press();
        drag (from, from + c.delta);
        const float after = v01 (c.changed);

        // Comparing the whole list also catches a second transaction opened during the same drag.
        EXPECT_EQ (transactions, juce::StringArray (c.undo_name));
        EXPECT_EQ (widget->drag_mode, 0);
        EXPECT_EQ (undo->transaction_open, 0);
        // Multiplying by the direction lets one comparison serve both signs: a release falling
        // from 0.5 to 0.4 gives -0.1 * -1 = 0.1. The threshold rejects a change too small to be a
        // real response.
        EXPECT_GT ((after - before) * (float) c.direction, 0.01f) << before << " -> " << after;

        auto begun = gestures.begun, ended = gestures.ended;
        // Sorted because the order in which two gestures open or close is not part of the
        // requirement; duplicates would still show.
        begun.sort (false);
        ended.sort (false);
        auto wanted = c.gestures;
        wanted.sort (false);
        EXPECT_EQ (begun, wanted);
        EXPECT_EQ (ended, wanted);

        // The parameter state copies the values into its tree: that copy is the undo step.
        flush_state();
        EXPECT_EQ (undo->getUndoDescription(), c.undo_name);
        undo->undo();
        EXPECT_NEAR (v01 (c.changed), before, 1.0e-6f);
        EXPECT_FALSE (undo->canUndo()) << "one step";
    }
}

TEST_F (EnvelopeFixture, DraggingASustainHandleBeyondThePlotClampsTheLevel)
{
    set_times (0.5f, 0.5f, 0.5f, 0.5f);
    const auto from = handle (2);
    widget->mouseDown (event_at (*widget, from, from));
    widget->mouseDrag (event_at (*widget, from + juce::Point<float> (20, -500), from));
    EXPECT_EQ (v01 ("_S"), 1.0f);
    // The offset counts from the press, not from the previous drag event, so the total is 40 px to
    // the right rather than 60. It also shows that a level held at its maximum can come back down.
    widget->mouseDrag (event_at (*widget, from + juce::Point<float> (40, 500), from));
    EXPECT_EQ (v01 ("_S"), 0.0f);
    // Only the level is limited by the vertical overshoot. For a plot 370 px wide, the decay would
    // be 0.5 + 40 / 296, about 0.635.
    EXPECT_NEAR (v01 ("_D"), 0.5f + 40.0f / (0.8f * widget->plot_area().getWidth()), 1.0e-4f) << "the time follows";
    widget->mouseUp (event_at (*widget, from, from));
}

TEST_F (EnvelopeFixture, WhereTheDecayAndReleaseHandlesOverlapAPressPicksDecay)
{
    widget->setBounds (0, 0, 200, 200);
    set_times (1.0f, 1.0f, 1.0f, 0.5f);
    // The hit box side is taken as three dots: 3 * 200 * 0.05 = 30 px. With all times at maximum
    // the handles are a tenth of the plot width apart, under 20 px in a 200 px widget, so the
    // midpoint lies in both boxes.
    const float f = 3.0f * 200.0f * widget->dot_size;
    ASSERT_LT (handle (3).x - handle (2).x, f) << "the two hit boxes overlap";

    const auto between = (handle (2) + handle (3)) / 2.0f;
    widget->mouseDown (event_at (*widget, between, between));
    EXPECT_EQ (widget->drag_mode, 2);
    widget->mouseUp (event_at (*widget, between, between));
    EXPECT_EQ (transactions, juce::StringArray ("Change ADSR decay and sustain level"));
}

TEST_F (EnvelopeFixture, AutomationFromAnotherThreadRedrawsWithinOneTick)
{
    int refreshes = 0;
    widget->_on_curve_changed.connect (&listener, [&] { ++refreshes; });
    editor->set_constructed();

    set01 ("_S", 0.2f);
    EXPECT_GE (refreshes, 1) << "a change on the message thread redraws at once";
    const int at_once = refreshes;
    editor->on_ui_timer();
    EXPECT_EQ (refreshes, at_once) << "and the tick does not deliver it again";

    // Joining before the check orders the write ahead of it and makes reading the plain counter
    // sound. The count must be unchanged until the timer function is called on the test's own
    // thread.
    std::thread host ([p = param ("_S")] { p->value->set_value01 (0.8f); });
    host.join();
    EXPECT_EQ (refreshes, at_once) << "nothing runs on the host's thread";
    editor->on_ui_timer();
    EXPECT_EQ (refreshes, at_once + 1) << "the next tick redraws";
    editor->on_ui_timer();
    EXPECT_EQ (refreshes, at_once + 1);
    // Confirms that the redraw used the new value: 0.8 puts the handle at 1 - 0.8 = 0.2 of the
    // height.
    EXPECT_NEAR (handle (2).y, widget->plot_area().getY() + 0.2f * widget->plot_area().getHeight(), 1.0e-3f);
}

TEST_F (EnvelopeFixture, AWidgetDestroyedMidDragEndsItsGesturesAndTransaction)
{
    set_times (0.5f, 0.5f, 0.5f, 0.5f);
    GestureLog gestures (*processor);
    const auto from = handle (3);
    widget->mouseDown (event_at (*widget, from, from));
    widget->mouseDrag (event_at (*widget, from + juce::Point<float> (10, 10), from));
    EXPECT_EQ (gestures.begun.size(), 2);
    EXPECT_EQ (undo->transaction_open, 1);

    // No mouseUp was sent, so the widget's destructor has to close both gestures, release and
    // sustain, and the transaction. The log and the undo manager outlive the widget and can record
    // it.
    widget.reset();
    EXPECT_EQ (gestures.ended.size(), 2);
    EXPECT_EQ (undo->transaction_open, 0);
    // Unbounded movement is a setting of the shared mouse source, so leaving it on would carry
    // over past this widget.
    EXPECT_FALSE (juce::Desktop::getInstance().getMainMouseSource().isUnboundedMouseMovementEnabled());
}

TEST_F (EnvelopeFixture, AMissingParameterLeavesTheEditorEmptyAndInert)
{
    test::LogCapture log;
    AnalogADSRWidget2 broken (editor.get(), model->param_registry, "z77_no_adsr");
    // A second widget with the same bad name checks that the message is logged once per name
    // rather than once per widget.
    AnalogADSRWidget2 again (editor.get(), model->param_registry, "z77_no_adsr");
    EXPECT_FALSE (broken.complete());
    EXPECT_EQ (log.count_containing ("AnalogADSRWidget 'z77_no_adsr'"), 1) << "logged once";

    broken.setBounds (0, 0, 300, 100);
    broken.mouseDown (event_at (broken, { 50, 50 }, { 50, 50 }));
    broken.mouseDrag (event_at (broken, { 80, 80 }, { 50, 50 }));
    broken.mouseUp (event_at (broken, { 80, 80 }, { 50, 50 }));
    EXPECT_EQ (broken.drag_mode, 0);
    EXPECT_TRUE (transactions.isEmpty());

    juce::Image image (juce::Image::ARGB, 300, 100, true);
    juce::Graphics g (image);
    broken.paintEntireComponent (g, false);
    // Samples every third pixel in both directions, enough to notice a line, handle or fill.
    for (int y = 0; y < 100; y += 3)
        for (int x = 0; x < 300; x += 3)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
}

/** The columns of the handle's ring on its row: the outermost dot-coloured pixels within the
    handle's side of its centre, averaged. */
float ring_centre_column (const juce::Image& image, juce::Point<float> centre, float side)
{
    const int y = juce::roundToInt (centre.y);
    int first = -1, last = -1;
    for (int x = juce::jmax (0, (int) (centre.x - side)); x <= juce::jmin (image.getWidth() - 1, (int) (centre.x + side)); ++x)
    {
        // An exact match skips edge pixels blended with the background. The middle of the handle
        // has the gap colour, so the outermost matches are averaged: columns 95 and 105 give 100.
        if (image.getPixelAt (x, y).getARGB() == dot_argb)
        {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    // -1 means no ring pixel was found on the row; it lies far from a real handle column, so the
    // caller's comparison fails.
    return first < 0 ? -1.0f : (float) (first + last) / 2.0f;
}

TEST_F (EnvelopeFixture, PaintedHandlesSitAtTheirColumnsAndTheGradientNeedsAnAreaColour)
{
    const std::vector<std::array<float, 4>> sets { { 1.0f, 1.0f, 1.0f, 0.25f }, { 0.2f, 0.4f, 0.3f, 0.7f } };
    int n = 0;

    for (const auto& set : sets)
    {
        SCOPED_TRACE (n);
        set_times (set[0], set[1], set[2], set[3]);
        // The same values are painted twice, without and with an area colour, so differences
        // between the images come from that one attribute.
        widget->area_clr.name = NamedColour::not_set;
        const auto plain = paint();
        widget->area_clr.name = "env_area";
        const auto filled = paint();
        test::keep_artefact (filled, "envelope_editor_" + juce::String (++n));

        const float side = widget->get_handle_bounds (widget->plot_area(), 1).getWidth();
        for (int h = 1; h <= 3; ++h)
        {
            const auto c = handle (h);
            EXPECT_NEAR (ring_centre_column (filled, c, side), c.x, 1.5f) << "handle " << h;
            EXPECT_EQ (filled.getPixelAt (juce::roundToInt (c.x), juce::roundToInt (c.y)).getARGB(), gap_argb) << "handle " << h;
        }

        // Under the sustain plateau, halfway down to the bottom: the gradient, only with the colour.
        const auto plateau = juce::Point<float> ((handle (2).x + handle (3).x) / 2.0f,
                                                 (handle (2).y + widget->plot_area().getBottom()) / 2.0f);
        const auto area = widget->plot_area();
        const auto inside = filled.getPixelAt ((int) plateau.x, (int) plateau.y);
        // The 0.5 takes the pixel's centre. In the first set the plateau is at 0.75 of the height
        // and the sample halfway below it at 0.875, so the expected alpha is about 255 * 0.125 =
        // 32; in the second set it is about 89.
        const float fade = 1.0f - ((float) (int) plateau.y + 0.5f - area.getY()) / area.getHeight();
        EXPECT_NEAR (inside.getAlpha(), 255.0f * fade, 6.0f) << "fading from the top of the plot to its bottom";
        const auto wanted = juce::Colour (area_argb);
        // The colour tolerance is wide because the image stores premultiplied colour: at alpha 32,
        // one stored step is worth about 8 of 255 when converted back.
        EXPECT_NEAR (inside.getRed(), wanted.getRed(), 12);
        EXPECT_NEAR (inside.getGreen(), wanted.getGreen(), 12);
        EXPECT_NEAR (inside.getBlue(), wanted.getBlue(), 12);
        EXPECT_EQ (plain.getPixelAt ((int) plateau.x, (int) plateau.y).getAlpha(), 0);

        // The line: thickness H x area_thick with the area colour, H x thick without.
        const int x = (int) plateau.x, y = juce::roundToInt (handle (2).y);
        auto thickness = [&] (const juce::Image& img) {
            int count = 0;
            // Counts fully line-coloured rows in a 25-row window around the plateau, so the 5 px
            // line fits with room to spare.
            for (int dy = -12; dy <= 12; ++dy)
                count += img.getPixelAt (x, y + dy).getARGB() == line_argb ? 1 : 0;
            return count;
        };
        EXPECT_NEAR (thickness (plain), 200 * 0.025f, 1.0f);
        // A 1 px line may fall across two rows and be blended in both, so zero exact matches are
        // accepted as well as one.
        EXPECT_LE (thickness (filled), 1);
    }
}

TEST_F (EnvelopeFixture, NumericAttributesAtZeroMinusOneAndHugeNeitherCrashNorHang)
{
    set_times (0.5f, 0.5f, 0.5f, 0.5f);
    widget->area_clr.name = "env_area";

    for (const char* name : { "dot_size", "thick", "gap_fact", "area_thick", "skew", "skew_off" })
        for (float value : { 0.0f, -1.0f, 1.0e9f, -3.01f, std::numeric_limits<float>::quiet_NaN() })
        {
            SCOPED_TRACE (juce::String (name) + " = " + juce::String (value));
            // Writes through the widget's own attribute table, as a pointer to the live field. The
            // saved value is put back after each round so that one odd attribute is tested at a
            // time.
            auto* field = widget->float_params[name];
            const float saved = *field;
            *field = value;
            paint();
            drag ({ 100, 100 }, { 150, 150 });
            drag ({ 5, 5 }, { 15, 15 });
            // Whatever part a press hits with these sizes, or if it hits none, the release must
            // leave no transaction open.
            EXPECT_EQ (undo->transaction_open, 0);
            *field = saved;
        }

    // The extremes of the values themselves: at 0 the attack and decay segments have no width, and
    // at 1 they are at their widest.
    for (float v : { 0.0f, 1.0f })
    {
        set_times (v, v, v, v);
        paint();
    }
}

} // namespace
} // namespace tessaron
