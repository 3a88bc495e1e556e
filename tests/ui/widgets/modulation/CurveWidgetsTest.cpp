/*
 * Exercises two curve widgets. The editor turns presses, drags and double clicks into changes of
 * one value tree property, grouped into undo transactions, and the tests read the result back
 * through the widget's own reader. The map polls a parameter from its timer and draws a line whose
 * bend follows the value. Repaint requests are counted by an object installed as the component's
 * cached image, and tests that wait for them must pump the message loop. Drawing is checked by
 * painting into an image and reading pixels.
 */
#include "ui/UiTestSupport.h"
#include "ui/widgets/WidgetMouse.h"
#include "params/FloatValue.h"
#include "params/PluginParam.h"
#include "state/VoskUndoManager.h"
#include "support/MessageLoop.h"
#include "ui/widgets/modulation/CurveMapWidget.h"
#include "ui/widgets/modulation/LinearCurveWidget.h"

#include <gtest/gtest.h>

#include <utility>

#include <atomic>
#include <cmath>
#include <limits>

namespace tessaron
{
namespace
{

const juce::Identifier curve_id { "UNI_KBD_CURVE" };

// The stored form is one flat array: the tag, the point count, then x and y of each point. Two
// points make 2 + 2 x 2 = 6 items.
juce::var curve_var (std::initializer_list<std::pair<float, float>> points)
{
    juce::Array<juce::var> items;
    items.add ("LINEAR_CURVE_ID");
    items.add ((int) points.size());
    for (auto [x, y] : points)
    {
        items.add ((double) x);
        items.add ((double) y);
    }
    return items;
}

// Stores the values just as given, so a test can write a count that contradicts the numbers after
// it, or text in place of numbers.
juce::var list_of (std::initializer_list<juce::var> values)
{
    juce::Array<juce::var> items;
    for (const auto& v : values)
        items.add (v);
    return items;
}

/** The curve editor counts its paints. */
struct CountedCurveWidget : LinearCurveWidget
{
    using LinearCurveWidget::LinearCurveWidget;
    void paint (juce::Graphics& g) override
    {
        ++paints;
        LinearCurveWidget::paint (g);
    }
    std::atomic<int> paints { 0 };
};

/** A curve editor of 220 x 120 on the desktop over a source tree with the undo manager: dots of
    6 px, a drawing area of 214 x 114. */
struct CurveEditorFixture : test::EditorFixture
{
    // The names are kept in order, so comparing the whole list shows both which transactions a
    // gesture opened and how many.
    CurveEditorFixture()
    {
        undo._on_new_transaction.connect (&listener, [this] (juce::String name) { transactions.add (name); });
    }

    // Goes through the widget's reader, so a missing or malformed property comes back as the
    // default curve from (0, 0) to (1, 1).
    LinearCurveData curve() const { return widget.read_curve(); }

    /** The mouse position of a curve point's dot centre. */
    static juce::Point<float> at (float x, float y) { return { 214.0f * x + 3.0f, 114.0f * (1.0f - y) + 3.0f }; }
    /** The mouse position that maps to a curve position (the dot's top-left corner). */
    static juce::Point<float> to (float x, float y) { return { 214.0f * x, 114.0f * (1.0f - y) }; }

    // The widget takes the undo manager and the tree, and the mouse takes the widget, so they are
    // declared in that order and destroyed in reverse.
    VoskUndoManager undo { 0, 1000, 10 };
    juce::ValueTree source { "UNI_KBD" };
    CountedCurveWidget widget { editor.get(), source, curve_id, &undo };
    test::WindowMouse mouse { widget, { 0, 0, 220, 120 } };
    Receiver listener;
    juce::StringArray transactions;
};

TEST_F (CurveEditorFixture, AClickAddsAPointThatTheSamePressDragsInOneStep)
{
    // With an empty history, a single undo that leaves nothing more to undo proves that the whole
    // gesture was one step.
    undo.clearUndoHistory();
    // x = 107 of 214 is 0.5, far from both end dots, so the press adds a point between them, at
    // index 1.
    mouse.down ({ 107, 20 });
    EXPECT_EQ (curve().size(), 3);
    EXPECT_EQ (widget.dragged_point, 1);
    mouse.drag ({ 120, 40 });
    mouse.drag ({ 130, 57 });
    mouse.up ({ 130, 57 });

    const auto c = curve();
    ASSERT_EQ (c.size(), 3);
    // The point ends where the button was released: x = 130 / 214, about 0.607, and y = 1 - 57 /
    // 114 = 0.5.
    EXPECT_NEAR (c.x[1], 130.0f / 214.0f, 1.0e-5f);
    EXPECT_NEAR (c.y[1], 1.0f - 57.0f / 114.0f, 1.0e-5f);
    EXPECT_EQ (transactions, juce::StringArray ("Add map-point"));
    EXPECT_EQ (undo.transaction_open, 0);
    EXPECT_EQ (widget.dragged_point, -1);

    // One step back to the default curve, and the editor asks for a repaint from the tree. Its
    // asks are counted, not its paints: the drag's own paints can land after any fixed wait on a
    // busy machine and pass for the undo's.
    auto* asked = new test::RepaintCounter (widget);
    // The component takes ownership of the counter. Setting the image to null at the end deletes
    // it, so it must not be read after that.
    widget.setCachedComponentImage (asked);
    const int repaints = asked->repaints;
    EXPECT_EQ (undo.getUndoDescription(), "Add map-point");
    undo.undo();
    EXPECT_FALSE (undo.canUndo());
    EXPECT_EQ (curve().size(), 2);
    EXPECT_TRUE (test::pump_until ([&] { return asked->repaints > repaints; }, 2000))
        << "waited for the undo to ask for a repaint";
    widget.setCachedComponentImage (nullptr);
}

TEST_F (CurveEditorFixture, TheTreeListenerRepaintsForItsOwnPropertyOnly)
{
    // The repaints the widget asks for, not its paints: on a shared display another test's window
    // uncovering this one makes the server ask for paints at any time.
    auto* counter = new test::RepaintCounter (widget);
    widget.setCachedComponentImage (counter);
    // Lets requests left over from opening the window pass before the count is taken as a
    // baseline.
    test::pump_messages (50);

    int repaints = counter->repaints;
    source.setProperty ("OTHER", 1, nullptr);
    // That nothing happens can only be shown by waiting a fixed time; the checks for a repaint
    // below stop as soon as it is asked for.
    test::pump_messages (100);
    EXPECT_EQ (counter->repaints, repaints);
    source.setProperty (curve_id, curve_var ({ { 0, 1 }, { 1, 0 } }), nullptr); // a preset load
    EXPECT_TRUE (test::pump_until ([&] { return counter->repaints > repaints; }, 2000));

    // A mirror re-targeted to another tree follows that tree.
    juce::ValueTree other ("UNI_KBD");
    // The widget and its signals each hold a tree handle, so both are set: one serves reading the
    // curve, the other hearing of its changes.
    widget.tree = other;
    widget.tree_signals.tree = other;
    // Requests caused by the switch itself must be over before the new baseline, or they would
    // pass for the property change below.
    test::pump_messages (50);
    repaints = counter->repaints;
    other.setProperty (curve_id, curve_var ({ { 0, 0.5f }, { 1, 0.5f } }), nullptr);
    EXPECT_TRUE (test::pump_until ([&] { return counter->repaints > repaints; }, 2000));
    EXPECT_EQ (curve().y[0], 0.5f);

    widget.setCachedComponentImage (nullptr);
}

TEST_F (CurveEditorFixture, DragsKeepTheirPlaceBetweenTheNeighbours)
{
    source.setProperty (curve_id, curve_var ({ { 0, 0 }, { 0.3f, 0.5f }, { 0.6f, 0.5f }, { 1, 1 } }), nullptr);

    struct Case
    {
        const char* name;
        juce::Point<float> press, release;
        int index;
        float x, y;
    };
    // The cases run on the same curve, one after the other, so the second presses where the first
    // left its point. A dragged inner point stops 0.001 short of its neighbours: between 0 and 0.6
    // it can reach 0.001 to 0.599. Releases use the corner mapping because the point takes the
    // pointer's position without regard to where on the dot it was grabbed.
    const Case cases[] = {
        { "an inner point past its right neighbour", at (0.3f, 0.5f), to (0.9f, 0.5f), 1, 0.599f, 0.5f },
        { "an inner point past its left neighbour", to (0.599f, 0.5f), { -30.0f, 114.0f * 0.8f }, 1, 0.001f, 0.2f },
        { "the first point only vertically", at (0, 0), to (0.2f, 0.7f), 0, 0.0f, 0.7f },
        { "the last point only vertically", at (1, 1), to (0.5f, 0.1f), 3, 1.0f, 0.1f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        transactions.clear();
        mouse.down (c.press);
        mouse.drag (c.release);
        mouse.up (c.release);
        const auto d = curve();
        ASSERT_EQ (d.size(), 4);
        EXPECT_NEAR (d.x[(size_t) c.index], c.x, 1.0e-5f);
        EXPECT_NEAR (d.y[(size_t) c.index], c.y, 1.0e-5f);
        EXPECT_EQ (transactions, juce::StringArray ("Drag map-point"));
    }

    // Back to the second case's start: the right neighbour was 0.6 when dragged there.
    EXPECT_NEAR (curve().x[2], 0.6f, 1.0e-6f);
}

TEST_F (CurveEditorFixture, APressAtAnEdgeGivesTheEndPointItsHeight)
{
    // A press on the left edge away from the dot moves the first point to that height instead of
    // adding one, yet it is still recorded under the name for adding.
    mouse.down ({ 0, 30 });
    EXPECT_EQ (widget.dragged_point, 0);
    mouse.drag ({ 0, 60 });
    mouse.up ({ 0, 60 });
    EXPECT_EQ (curve().size(), 2);
    EXPECT_NEAR (curve().y[0], 1.0f - 60.0f / 114.0f, 1.0e-5f);
    EXPECT_EQ (transactions, juce::StringArray ("Add map-point"));

    // 219 px lies beyond the 214 px drawing width, so the press goes to the last point, with y = 1
    // - 100 / 114, about 0.123.
    mouse.down ({ 219, 100 });
    mouse.up ({ 219, 100 });
    EXPECT_NEAR (curve().y[1], 1.0f - 100.0f / 114.0f, 1.0e-5f);
}

TEST_F (CurveEditorFixture, ADoubleClickRemovesAnInnerPointAndRecordsAnUnchangedStepForAnEnd)
{
    source.setProperty (curve_id, curve_var ({ { 0, 0 }, { 0.5f, 0.8f }, { 1, 1 } }), nullptr);

    mouse.double_click (at (0.5f, 0.8f));
    EXPECT_EQ (curve().size(), 2);
    // Looks for the name among others, since the presses that make up a double click may open
    // transactions of their own.
    EXPECT_TRUE (transactions.contains ("Remove map-point"));

    transactions.clear();
    // An end point can't be removed: the curve keeps both points and the height of 1, but the
    // transaction is still opened and closed.
    mouse.double_click (at (1, 1));
    EXPECT_EQ (curve().size(), 2);
    EXPECT_EQ (curve().y[1], 1.0f);
    EXPECT_TRUE (transactions.contains ("Remove map-point"));
    EXPECT_EQ (undo.transaction_open, 0);
}

TEST_F (CurveEditorFixture, WithoutAnUndoManagerItIsInert)
{
    // The null undo manager makes this one read-only. The source has no property yet, so its
    // absence afterwards proves that no gesture wrote to the tree.
    CountedCurveWidget mirror (editor.get(), source, curve_id, nullptr);
    test::WindowMouse other (mirror, { 0, 0, 220, 120 });
    other.down ({ 107, 20 });
    other.drag ({ 120, 40 });
    other.up ({ 120, 40 });
    other.double_click (at (0, 0));
    EXPECT_FALSE (source.hasProperty (curve_id));
    EXPECT_TRUE (transactions.isEmpty());
}

TEST_F (CurveEditorFixture, TheRightButtonEditsUnlessFiltered)
{
    // The attribute is a float used as a switch: at 0 a right press does nothing, at 1 the same
    // press adds a point as the left button would.
    widget.on_mouse_click_right_change = 0.0f;
    mouse.down ({ 107, 20 }, true);
    mouse.up ({ 107, 20 });
    EXPECT_FALSE (source.hasProperty (curve_id));
    EXPECT_TRUE (transactions.isEmpty());

    widget.on_mouse_click_right_change = 1.0f;
    mouse.down ({ 107, 20 }, true);
    mouse.up ({ 107, 20 });
    EXPECT_EQ (curve().size(), 3);
}

TEST_F (CurveEditorFixture, GarbageInThePropertyReadsAsTheDefaultCurveAndTheFirstEditWritesACleanOne)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // The count claims a thousand million points while only two follow, so a reader that relied on
    // it would run past the array or reserve memory for it.
    const auto huge_count = list_of ({ "LINEAR_CURVE_ID", 1000000000, 0.0, 0.0, 1.0, 1.0 });
    const auto nan_points = list_of ({ "LINEAR_CURVE_ID", 2, nan, 0.0, 1.0, nan });
    const auto text_points = list_of ({ "LINEAR_CURVE_ID", 2, "a", 0.0, "b", 1.0 });
    const auto wrong_tag = list_of ({ "CURVE", 2, 0.0, 0.0, 1.0, 1.0 });
    const auto falling_x = list_of ({ "LINEAR_CURVE_ID", 3, 0.0, 0.0, 0.8, 0.5, 0.4, 1.0 });
    // The x values are in order and reach 1; only the heights of -4 and 9 make this curve invalid.
    const auto out_of_range = list_of ({ "LINEAR_CURVE_ID", 2, 0.0, -4.0, 1.0, 9.0 });
    const auto no_end = list_of ({ "LINEAR_CURVE_ID", 2, 0.0, 0.0, 0.5, 1.0 });

    struct Case
    {
        const char* name;
        juce::var stored;
    };
    const Case cases[] = {
        { "a number", 42 },           { "a text", "LINEAR_CURVE_ID" },      { "a huge count", huge_count },
        { "NaN points", nan_points }, { "texts for numbers", text_points }, { "another tag", wrong_tag },
        { "x falling", falling_x },   { "y outside 0..1", out_of_range },   { "no point at x = 1", no_end },
    };

    juce::Image image (juce::Image::ARGB, 220, 120, true);

    // A valid curve is read first. Without it, a reader that returned the default for everything
    // would pass all the cases below.
    source.setProperty (curve_id, list_of ({ "LINEAR_CURVE_ID", 3, 0.0, 0.0, 0.5, 0.25, 1.0, 1.0 }), nullptr);
    ASSERT_EQ (curve().size(), 3) << "a well-formed curve reads as it is";
    EXPECT_EQ (curve().y[1], 0.25f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        source.setProperty (curve_id, c.stored, nullptr);
        const auto d = curve();
        ASSERT_EQ (d.size(), 2);
        EXPECT_EQ (d.x[0], 0.0f);
        EXPECT_EQ (d.y[0], 0.0f);
        EXPECT_EQ (d.x[1], 1.0f);
        EXPECT_EQ (d.y[1], 1.0f);

        image.clear (image.getBounds());
        juce::Graphics g (image);
        // Painted while the malformed value is still stored, so drawing has to cope with it and
        // not only the reader.
        widget.paintEntireComponent (g, false);

        // The click adds to the default curve, not to the stored garbage: three points, hence 2 +
        // 3 x 2 = 8 items.
        mouse.click ({ 107, 20 });
        const auto written = source.getProperty (curve_id);
        ASSERT_TRUE (written.isArray());
        EXPECT_EQ (written.getArray()->size(), 8) << "three clean points";
        EXPECT_EQ (curve().size(), 3);
    }
}

TEST_F (CurveEditorFixture, ItDrawsDotsJoinedByLinesAndTheCrossOnRequest)
{
    test::fill_test_colours();
    // Lines and dots are expected in the first colour, pure green, and the cross in the second,
    // pure blue, so a pixel's colour tells which part drew it.
    const juce::String text ("shade6 = 0xff00ff00\nshade3 = 0xff0000ff\n");
    juce::MemoryInputStream colours (text.toRawUTF8(), text.getNumBytesAsUTF8(), true);
    ColourRegistry::parse_colours (colours);
    // The widget was built before these colours were parsed, so its colours are looked up again.
    for (auto* c : { &widget.line_clr, &widget.dot_clr, &widget.cross_clr })
        c->resolve();

    source.setProperty (curve_id, curve_var ({ { 0, 0 }, { 0.25f, 0.75f }, { 1, 0.5f } }), nullptr);
    widget.show_cross = true;
    juce::Image image (juce::Image::ARGB, 220, 120, true);
    {
        // The graphics context ends with this block, so that all drawing has reached the image
        // before pixels are read.
        juce::Graphics g (image);
        widget.paintEntireComponent (g, false);
    }
    test::keep_artefact (image, "curve_editor");

    const auto dot = at (0.25f, 0.75f);
    // The dot's centre is at 214 x 0.25 + 3 = 56.5 and 114 x 0.25 + 3 = 31.5, which gives pixel
    // (56, 31).
    EXPECT_EQ (image.getPixelAt ((int) dot.x, (int) dot.y).getARGB(), 0xff00ff00u);
    const auto mid = (at (0.25f, 0.75f) + at (1, 0.5f)) / 2.0f;
    const auto on_segment = image.getPixelAt ((int) mid.x, (int) mid.y);
    EXPECT_GT (on_segment.getAlpha(), 100) << "the segment, 1.2 px thick";
    // A thin slanted line covers pixels only in part. Alpha is checked loosely above and then set
    // to 255, so that only the colour is compared.
    EXPECT_EQ (on_segment.withAlpha ((juce::uint8) 255).getARGB(), 0xff00ff00u);
    // The cross: 1 px lines on the half-width column and half-height row (across two pixels).
    auto cross_pixel = [&] (juce::Colour c) {
        // A 1 px line centred on x = 110 covers half of columns 109 and 110, so about half alpha
        // is enough and either column may pass.
        return c.getAlpha() >= 100 && c.getRed() == 0 && c.getGreen() == 0 && c.getBlue() == 255;
    };
    EXPECT_TRUE (cross_pixel (image.getPixelAt (110, 5)) || cross_pixel (image.getPixelAt (109, 5))) << "the vertical";
    EXPECT_TRUE (cross_pixel (image.getPixelAt (5, 60)) || cross_pixel (image.getPixelAt (5, 59))) << "the horizontal";
    // The cross is centred on the whole widget, 220 / 2 = 110, and not on the drawing area, whose
    // middle is 214 / 2 = 107.
    EXPECT_EQ (image.getPixelAt (107, 5).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (200, 100).getAlpha(), 0);

    // The mirror without a tree draws only its cross.
    LinearCurveWidget mirror (editor.get(), juce::ValueTree(), curve_id, nullptr);
    mirror.setBounds (0, 0, 220, 120);
    juce::Image empty (juce::Image::ARGB, 220, 120, true);
    {
        juce::Graphics g (empty);
        mirror.paintEntireComponent (g, false);
    }
    // This widget was not told to show its cross, so nothing at all is expected. Every second
    // pixel is enough: a cross would cover column 110 and row 60, both even.
    for (int y = 0; y < 120; y += 2)
        for (int x = 0; x < 220; x += 2)
            ASSERT_EQ (empty.getPixelAt (x, y).getAlpha(), 0);
}

TEST_F (CurveEditorFixture, ADotSizeThatIsNoDiameterLeavesTheWholeWidgetToTheLines)
{
    // Without dots the curve spans all 220 x 120: the segment from (0.25, 0.75) to (1, 0.5) runs
    // from (55, 30) to (220, 60) and passes (137, 45).
    test::fill_test_colours();
    const juce::String text ("shade6 = 0xff00ff00\n");
    juce::MemoryInputStream colours (text.toRawUTF8(), text.getNumBytesAsUTF8(), true);
    ColourRegistry::parse_colours (colours);
    widget.line_clr.resolve();
    source.setProperty (curve_id, curve_var ({ { 0, 0 }, { 0.25f, 0.75f }, { 1, 0.5f } }), nullptr);
    widget.thick = 0.02f;

    // The values are negative, wider than the widget, infinite or not a number. Comparisons with
    // NaN are false, so a check has to be phrased to reject it too.
    for (float value :
         { -1.0f, -1.0e12f, 1.0e5f, 1.0e12f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
    {
        SCOPED_TRACE (value);
        // The field is set directly with no call to the widget afterwards, so the drawing size has
        // to follow from its current value.
        widget.dot_size = value;
        EXPECT_EQ (widget.drawing_size(), juce::Point<float> (220.0f, 120.0f));

        juce::Image image (juce::Image::ARGB, 220, 120, true);
        {
            juce::Graphics g (image);
            widget.paintEntireComponent (g, false);
        }
        const auto on_segment = image.getPixelAt (137, 45);
        EXPECT_GT (on_segment.getAlpha(), 100);
        EXPECT_EQ (on_segment.withAlpha ((juce::uint8) 255).getARGB(), 0xff00ff00u);
    }
}

TEST_F (CurveEditorFixture, AWidgetDestroyedMidDragEndsItsTransaction)
{
    auto doomed = std::make_unique<LinearCurveWidget> (editor.get(), source, curve_id, &undo);
    {
        test::WindowMouse other (*doomed, { 0, 0, 220, 120 });
        other.down ({ 107, 20 });
        other.drag ({ 110, 30 });
        EXPECT_EQ (undo.transaction_open, 1);
        // The button is still down and no release will reach the widget, so its destructor has to
        // close the transaction. Left open, it would stay so in the undo manager, which outlives
        // the widget.
        doomed.reset();
    }
    EXPECT_EQ (undo.transaction_open, 0);
}

TEST_F (CurveEditorFixture, NumericAttributesAtZeroMinusOneAndHugeNeitherCrashNorHang)
{
    juce::Image image (juce::Image::ARGB, 220, 120, true);

    // Each of the twelve combinations paints and then runs a full edit. The edits pile up in the
    // same tree, so later combinations start from curves left by earlier ones.
    for (const char* name : { "thick", "dot_size", "on_mouse_click_right_change" })
        for (float value : { 0.0f, -1.0f, 1.0e9f, std::numeric_limits<float>::quiet_NaN() })
        {
            SCOPED_TRACE (juce::String (name) + " = " + juce::String (value));
            // The map gives a pointer to the widget's own field, so writing through it takes
            // effect at once. The old value is put back so that the combinations don't mix.
            auto* field = widget.float_params[name];
            const float saved = *field;
            *field = value;
            juce::Graphics g (image);
            widget.paintEntireComponent (g, false);
            mouse.down ({ 107, 20 });
            mouse.drag ({ 150, 90 });
            mouse.up ({ 150, 90 });
            mouse.double_click ({ 150, 90 });
            // However odd the attribute, each press that opened a transaction must also have
            // closed it.
            EXPECT_EQ (undo.transaction_open, 0);
            *field = saved;
        }
}

//==============================================================================
/** A plain value for the curve map: its modulated value is the plain value of 0..1 over -1..1. */
struct CurvePlainValue : FloatValue
{
    // The range is linear, so 0 gives -1, the initial 0.5 gives 0 and 1 gives 1.
    float get_value() override { return range.convertFrom0to1 (v01.load()); }
    float get_default_value01() override { return 0.5f; }
    // Both setters store at once and gestures do nothing, so a test may just as well write to v01
    // directly.
    void set_value01 (float v) override { v01 = v; }
    void begin_gesture() override {}
    void end_gesture() override {}
    void set_value01_now (float v) override { v01 = v; }
    const juce::NormalisableRange<float>& get_range() override { return range; }

    juce::NormalisableRange<float> range { -1.0f, 1.0f };
    std::atomic<float> v01 { 0.5f };
};

// The value is shared with the parameter, so a test that keeps its own pointer can change it
// underneath the map.
std::shared_ptr<PluginParam> curve_param (std::shared_ptr<CurvePlainValue> value)
{
    ParamDef def;
    def.id = "crv_test";
    def.range = { -1.0f, 1.0f };
    return std::make_shared<PluginParam> (def, std::move (value), 1);
}

TEST (CurveMap, PointCountsAndShapes)
{
    // The results agree with one point per 5 px and a lower limit of 20: 400 / 5 = 80, while 60 /
    // 5 = 12 is raised to 20, as is a width of zero.
    EXPECT_EQ (CurveMapWidget::point_count (60), 20);
    EXPECT_EQ (CurveMapWidget::point_count (400), 80);
    EXPECT_EQ (CurveMapWidget::point_count (0), 20);

    test::fill_test_colours();
    test::SilentProcessor processor;
    PluginUi editor (processor);
    auto value = std::make_shared<CurvePlainValue>();
    CurveMapWidget map (&editor, curve_param (value));
    map.setBounds (0, 0, 400, 100);

    struct Case
    {
        float curvature, shown;
        float y_at_half;
    };
    // The height at x is x to the power e, and the listed e equals the curvature to the power of
    // minus the shown value. For curvature 2 and shown 1, e = 0.5 and the height at 0.5 is about
    // 0.707. A curvature of 1 gives e = 1 for every value.
    const Case cases[] = {
        { 2.0f, 0.0f, 0.5f },             // e = 1: the diagonal
        { 2.0f, 1.0f, std::sqrt (0.5f) }, // e = 0.5: towards the top left
        { 2.0f, -1.0f, 0.25f },           // e = 2: towards the bottom right
        { 1.0f, 0.7f, 0.5f },             // curvature 1: always the diagonal
    };

    // The drawn line has exactly that many points.
    for (auto [width, points] : { std::pair { 60, 20 }, { 400, 80 } })
    {
        map.setBounds (0, 0, width, 100);
        // Nothing pumps messages in this test, so the map's timer can't overwrite the value set
        // here.
        map.shown_value = 0.3f;
        int vertices = 0;
        const auto line = map.make_line();
        // Counts the start of the path and each line's end point, so 80 points mean one start and
        // 79 lines.
        for (juce::Path::Iterator it (line); it.next();)
            vertices += (it.elementType == juce::Path::Iterator::startNewSubPath
                         || it.elementType == juce::Path::Iterator::lineTo)
                          ? 1
                          : 0;
        EXPECT_EQ (vertices, points) << width << " px";
    }
    map.setBounds (0, 0, 400, 100);

    for (const auto& c : cases)
    {
        map.curvature = c.curvature;
        map.shown_value = c.shown;
        const auto line = map.make_line();
        const auto bounds = line.getBounds();
        EXPECT_NEAR (bounds.getX(), 0.0f, 1.0e-3f);
        EXPECT_NEAR (bounds.getRight(), 400.0f, 1.0e-3f);
        // Where the line crosses the middle column.
        juce::Line<float> column ({ 200.0f, -1.0f }, { 200.0f, 101.0f });
        juce::Point<float> crossing;
        // Walks the line piece by piece and stops at the first crossing, so the point found is not
        // overwritten by later pieces.
        juce::PathFlatteningIterator it (line);
        bool found = false;
        while (it.next() && ! found)
            found = juce::Line<float> (it.x1, it.y1, it.x2, it.y2).intersects (column, crossing);
        ASSERT_TRUE (found);
        // Pixel rows count downwards, so the height is turned over: 0.25 is row 75. The tolerance
        // allows for straight pieces standing in for a curve.
        EXPECT_NEAR (1.0f - crossing.y / 100.0f, c.y_at_half, 0.01f) << c.curvature << " " << c.shown;
    }
}

TEST (CurveMap, AStillValueCausesNoRepaint)
{
    test::fill_test_colours();
    test::SilentProcessor processor;
    PluginUi editor (processor);
    auto value = std::make_shared<CurvePlainValue>();
    CurveMapWidget map (&editor, curve_param (value));
    test::WindowMouse window (map, { 0, 0, 200, 100 });
    // The repaints the map asks for, not its paints: on a shared display another test's window
    // uncovering this one makes the server ask for paints at any time.
    auto* asked = new test::RepaintCounter (map);
    map.setCachedComponentImage (asked);

    // The initial 0.5 is shown as 0. The map has to take this in first, as its first change from
    // the unset state may ask for a repaint of its own.
    EXPECT_TRUE (test::pump_until ([&] { return map.shown_value == 0.0f; }, 2000)) << "waited 2 s for the map to show the value";
    const int settled = asked->repaints;
    test::pump_messages (400);
    EXPECT_EQ (asked->repaints, settled) << "eight ticks of a still value";

    // Writing to the atomic tells nobody, so only the map's own timer can notice the change.
    value->v01 = 1.0f;
    EXPECT_TRUE (test::pump_until ([&] { return map.shown_value == 1.0f && asked->repaints > settled; }, 2000))
        << "waited 2 s for the map to ask for a repaint of the new value";
    map.setCachedComponentImage (nullptr);

    CurveMapWidget unbound (&editor, nullptr);
    unbound.setBounds (0, 0, 100, 50);
    juce::Image image (juce::Image::ARGB, 100, 50, true);
    juce::Graphics g (image);
    // Without a parameter the tick has nothing to read, so the shown value stays at -1000, far
    // outside -1 to 1, and painting leaves the image empty. The tick is called by hand because no
    // messages are pumped here.
    unbound.timerCallback();
    unbound.paintEntireComponent (g, false);
    EXPECT_EQ (image.getPixelAt (50, 25).getAlpha(), 0);
    EXPECT_EQ (unbound.shown_value, -1000.0f);
}

TEST (CurveMap, NumericAttributesAtZeroMinusOneAndHugeNeitherCrashNorHang)
{
    test::fill_test_colours();
    test::SilentProcessor processor;
    PluginUi editor (processor);
    auto value = std::make_shared<CurvePlainValue>();
    CurveMapWidget map (&editor, curve_param (value));
    map.setBounds (0, 0, 300, 100);
    juce::Image image (juce::Image::ARGB, 300, 100, true);

    // All 32 combinations are painted, including -1000, the state before a first value. By the
    // exponents used above, curvature 0 with shown 1 would mean 0 to the power -1, which is
    // infinite, so the line must cope with coordinates that aren't finite.
    for (const char* name : { "thick", "curvature" })
        for (float v : { 0.0f, -1.0f, 1.0e9f, std::numeric_limits<float>::quiet_NaN() })
            for (float shown : { -1000.0f, -1.0f, 0.0f, 1.0f })
            {
                auto* field = map.float_params[name];
                const float saved = *field;
                *field = v;
                map.shown_value = shown;
                juce::Graphics g (image);
                map.paintEntireComponent (g, false);
                *field = saved;
            }
}

} // namespace
} // namespace tessaron
