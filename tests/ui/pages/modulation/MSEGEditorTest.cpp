/*
 * Tests the curve editor MSEGDisplay by calling its mouse handlers directly and rendering it to
 * images, with no real input device involved. The fixture's tree holds the stored curve: gestures
 * write to it through the undo manager, and the display, like the LFO, follows it. Tests therefore
 * compare three views of one curve: the tree read by points(), the display's own points, and what
 * the LFO plays. Set the size, the dot size and the grid counts before any pixel position is
 * worked out, because the mapping and the snapping depend on them.
 */
#include "ui/pages/modulation/LfoPageFixture.h"
#include "ui/widgets/WidgetTestKeys.h"

#include "modulation/sources/LFOPhasor.h"
#include "modulation/curves/MSEGEdit.h"

#include <atomic>
#include <functional>
#include <thread>

namespace tessaron
{
namespace
{

/** A curve editor of 404 x 200 pixels with a margin of 4: the curve area is 400 x 196 from (2, 2),
    so that value x lies at pixel 2 + 400 x and value y at 198 - 196 y. */
struct MSEGEditor : test::LfoPageFixture
{
    // The null last argument leaves this display without an LFO to follow. The tests of the
    // play-position dots build a second display on the same tree and pass an LFO there.
    MSEGEditor()
    {
        tree = uni_tree (1);
        display = std::make_unique<MSEGDisplay> (*editor, tree, &undo(), nullptr);
        // The margin is dot_size times the height, 0.02 x 200 = 4 px. Changing either number
        // shifts the pixel positions that the tests below state as plain numbers.
        display->dot_size = 0.02f;
        display->setSize (404, 200);
    }

    // The display was given the fixture's editor and undo manager, so it must be gone before the
    // base class destructor takes those down.
    ~MSEGEditor() override { display.reset(); }

    enum Kind { down, drag, up, double_click };

    /** A mouse event at curve position (x, y), lifted by a share of the editor's height. */
    struct Gesture
    {
        // The handler that perform() calls with this event. A click is not made up from a down and
        // an up: a double click has to be listed as its own gesture, with clicks set to 2 where
        // the handlers should see it.
        Kind kind;
        float x, y;
        juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier;
        // Counted in heights of the whole component, not of the curve area, and free to lead
        // outside it: 0.5 is 100 px up, -2 is 400 px down.
        float lift = 0.0f;
        int clicks = 1;
    };

    // Plays the gestures in order on the display. The press position starts afresh with each call,
    // so a sequence that drags needs its down in the same call.
    void perform (const std::vector<Gesture>& gestures)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        juce::Point<float> pressed;

        for (const auto& g : gestures)
        {
            auto at = display->to_pixel (g.x, g.y);
            // Pixel y grows downwards, so a positive lift is subtracted.
            at.y -= g.lift * (float) display->getHeight();
            // JUCE hands the press position to the drag and up events too; it stays that of the
            // last down until the next one.
            if (g.kind == down)
                pressed = at;

            const juce::MouseEvent e (source, at, g.mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, display.get(), display.get(),
                                      juce::Time::getCurrentTime(), pressed, juce::Time::getCurrentTime(), g.clicks, false);
            switch (g.kind)
            {
                case down: display->mouseDown (e); break;
                case drag: display->mouseDrag (e); break;
                case up: display->mouseUp (e); break;
                case double_click: display->mouseDoubleClick (e); break;
            }
        }
    }

    // Puts a starting curve into the tree without an undo step and empties the history, so that
    // whatever can be undone afterwards comes from the gestures under test.
    void set_points (const MSEGPoints& p)
    {
        tree.setProperty (ids::MSEG, to_var (p), nullptr);
        undo().clearUndoHistory();
    }

    // Reads the stored curve, not the display's copy. Comparing the two shows whether the display
    // has followed the tree.
    MSEGPoints points() const { return from_var (tree[ids::MSEG]); }

    juce::ValueTree tree;
    std::unique_ptr<MSEGDisplay> display;
};

const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
// A shift press still carries the left button; shift alone would not be a press.
const auto shift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

// Compares two curves point by point, curvature included; a different number of points is a
// mismatch however close the shapes are. The tolerance is for points that went through pixels and
// back, where an exact comparison may fail on rounding.
bool near (const MSEGPoints& a, const MSEGPoints& b, float tolerance = 1e-3f)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::abs (a[i].x - b[i].x) > tolerance || std::abs (a[i].y - b[i].y) > tolerance
            || std::abs (a[i].curvature - b[i].curvature) > tolerance)
            return false;
    return true;
}

// Writes a curve as (x, y, curvature) triples for the failure messages.
juce::String describe (const MSEGPoints& points)
{
    juce::String text;
    for (const auto& p : points)
        text << "(" << p.x << ", " << p.y << ", " << p.curvature << ") ";
    return text;
}

//==============================================================================
// Editing by mouse gestures

TEST_F (MSEGEditor, MouseGesturesEditTheCurveAsOneNamedUndoStepEach)
{
    const auto ramp = make_default_shape();
    const MSEGPoints four { { 0, 0, 0 }, { 0.4f, 0.3f, 0 }, { 0.7f, 0.6f, 0 }, { 1, 1, 0 } };
    const MSEGPoints three { { 0, 0, 0 }, { 0.5f, 0.5f, 0 }, { 1, 1, 0 } };

    using Check = std::function<void (const MSEGPoints& result)>;
    struct Case
    {
        const char* name;
        MSEGPoints start;
        // Grid counts per axis; -1 stands for no grid.
        int hsnap, vsnap;
        std::vector<Gesture> gestures;
        // The expected name of the undo step. Null skips the undo checks in the loop, for cases
        // that end on the starting curve or look at the history themselves.
        const char* step;
        // Runs on the edited curve before the loop undoes it. An ASSERT in it leaves only the
        // check, so the loop still goes on with the case.
        Check check;
    };

    // The snapping cases come in pairs around the reach of a grid line. Measured in grid steps,
    // 0.26 x 4 = 1.04 and 0.32 x 16 = 5.12 lie close enough to be pulled to 1/4 and 5/16, while
    // 0.31 x 4 = 1.24 and 0.33 x 16 = 5.28 stay where they are. In the curvature cases half a
    // height gives 3, so two heights would give 12 at that rate and meet the limit of 4. Their
    // release is back at the press position and must not undo the bend.
    const std::vector<Case> cases = {
        { "a right press with hsnap 8 paints the cell flat", ramp, 8, 4, { { down, 0.3f, 0.5f, right }, { up, 0.3f, 0.5f, right } },
          "Set MSEG-bars", [&] (const MSEGPoints& r) {
              // The expected x takes the same way through pixels as the press did, so both sides
              // carry the same rounding and can be compared exactly.
              EXPECT_EQ (r, paint_step (ramp, display->x_to_value (display->to_pixel (0.3f, 0).x), 0.5f, 8)) << describe (r);
              // 0.3 x 8 = 2.4 falls into cell 2, which spans 0.25 to 0.375. The values 0.26 and
              // 0.37 probe it just inside both edges.
              EXPECT_EQ (value_at (r, 0.26f, false), 0.5f);
              EXPECT_EQ (value_at (r, 0.37f, false), 0.5f);
              EXPECT_NEAR (value_at (r, 0.8f, false), 0.8f, 1e-5f) << "the rest of the curve stays";
          } },
        { "a shift press paints too", ramp, 8, 4, { { down, 0.3f, 0.5f, shift }, { up, 0.3f, 0.5f, shift } }, "Set MSEG-bars",
          [&] (const MSEGPoints& r) { EXPECT_EQ (value_at (r, 0.3f, false), 0.5f) << describe (r); } },
        { "with hsnap -1 a right press adds a point", ramp, -1, 4, { { down, 0.3f, 0.5f, right }, { up, 0.3f, 0.5f, right } },
          "Add MSEG-point", [&] (const MSEGPoints& r) {
              ASSERT_EQ (r.size(), 3u) << describe (r);
              EXPECT_NEAR (r[1].x, 0.3f, 1e-4f);
              EXPECT_EQ (r[1].y, 0.5f);
          } },
        { "vsnap 4 pulls 0.26 to 0.25", ramp, -1, 4, { { down, 0.5f, 0.26f }, { up, 0.5f, 0.26f } }, "Add MSEG-point",
          [&] (const MSEGPoints& r) { ASSERT_EQ (r.size(), 3u); EXPECT_EQ (r[1].y, 0.25f); } },
        { "vsnap 4 leaves 0.31", ramp, -1, 4, { { down, 0.5f, 0.31f }, { up, 0.5f, 0.31f } }, "Add MSEG-point",
          [&] (const MSEGPoints& r) { ASSERT_EQ (r.size(), 3u); EXPECT_NEAR (r[1].y, 0.31f, 1e-4f); } },
        { "hsnap 16 leaves x 0.33", three, 16, -1, { { down, 0.5f, 0.5f }, { drag, 0.33f, 0.5f }, { up, 0.33f, 0.5f } },
          "Drag MSEG-point in MSEG", [&] (const MSEGPoints& r) { ASSERT_EQ (r.size(), 3u); EXPECT_NEAR (r[1].x, 0.33f, 1e-4f); } },
        { "hsnap 16 pulls 0.32 to 5/16", three, 16, -1, { { down, 0.5f, 0.5f }, { drag, 0.32f, 0.5f }, { up, 0.32f, 0.5f } },
          "Drag MSEG-point in MSEG", [&] (const MSEGPoints& r) { ASSERT_EQ (r.size(), 3u); EXPECT_EQ (r[1].x, 0.3125f); } },
        // Pushed onto its neighbour at the neighbour's level the point merges into it; dragged
        // back it is there again.
        { "a point dragged over its neighbour and back restores it", four, -1, 10,
          { { down, 0.4f, 0.3f }, { drag, 0.9f, 0.6f }, { drag, 0.4f, 0.3f }, { up, 0.4f, 0.3f } }, nullptr,
          [&] (const MSEGPoints& r) { EXPECT_TRUE (near (r, four)) << describe (r); } },
        { "the first point never leaves x 0", ramp, 8, -1, { { down, 0, 0 }, { drag, 0.5f, 0.3f }, { up, 0.5f, 0.3f } },
          "Drag MSEG-point in MSEG", [&] (const MSEGPoints& r) {
              ASSERT_EQ (r.size(), 2u);
              // Only the level follows the drag: the curve has to begin at x 0, so the 0.5 is
              // dropped while y takes the 0.3.
              EXPECT_EQ (r[0].x, 0.0f);
              EXPECT_NEAR (r[0].y, 0.3f, 1e-4f);
          } },
        { "half a height up on a rising segment bends it by -3", ramp, -1, -1,
          { { down, 0.5f, 0.5f }, { drag, 0.5f, 0.5f, {}, 0.5f }, { up, 0.5f, 0.5f, {}, 0.5f } }, "Move MSEG-curvature point",
          [&] (const MSEGPoints& r) { ASSERT_EQ (r.size(), 2u); EXPECT_FLOAT_EQ (r[0].curvature, -3.0f); } },
        { "the curvature stops at -4", ramp, -1, -1, { { down, 0.5f, 0.5f }, { drag, 0.5f, 0.5f, {}, 2.0f }, { up, 0.5f, 0.5f } },
          "Move MSEG-curvature point", [&] (const MSEGPoints& r) { EXPECT_EQ (r[0].curvature, -4.0f); } },
        { "and at 4", ramp, -1, -1, { { down, 0.5f, 0.5f }, { drag, 0.5f, 0.5f, {}, -2.0f }, { up, 0.5f, 0.5f } },
          "Move MSEG-curvature point", [&] (const MSEGPoints& r) { EXPECT_EQ (r[0].curvature, 4.0f); } },
        { "a double click on the first of two points flattens the curve", ramp, -1, -1,
          { { down, 0, 0 }, { up, 0, 0 }, { down, 0, 0, juce::ModifierKeys::leftButtonModifier, 0, 2 },
            { double_click, 0, 0, juce::ModifierKeys::leftButtonModifier, 0, 2 }, { up, 0, 0 } },
          "Remove MSEG-point", [&] (const MSEGPoints& r) { EXPECT_EQ (r, (MSEGPoints { { 0, 1, 0 }, { 1, 1, 0 } })) << describe (r); } },
        { "a double click on empty space adds a point and removes it", ramp, -1, -1,
          { { down, 0.3f, 0.8f }, { up, 0.3f, 0.8f }, { down, 0.3f, 0.8f, juce::ModifierKeys::leftButtonModifier, 0, 2 },
            { double_click, 0.3f, 0.8f, juce::ModifierKeys::leftButtonModifier, 0, 2 }, { up, 0.3f, 0.8f } },
          nullptr, [&] (const MSEGPoints& r) {
              // The first press adds a point and the double click takes it away again, which
              // leaves the ramp but two steps in the history.
              EXPECT_EQ (r, ramp) << describe (r);
              EXPECT_EQ (undo().getUndoDescription(), "Remove MSEG-point");
              // Undoing the removal alone must bring the added point back, giving three points.
              // The redo then returns the tree to the result the check was called with.
              ASSERT_TRUE (undo().undo());
              EXPECT_EQ (points().size(), 3u) << "the added point came first";
              ASSERT_TRUE (undo().redo());
          } },
        { "painting several cells is one step", ramp, 8, 4,
          { { down, 0.1f, 0.75f, right }, { drag, 0.3f, 0.75f, right }, { drag, 0.6f, 0.75f, right }, { up, 0.6f, 0.75f, right } },
          "Set MSEG-bars", [&] (const MSEGPoints& r) {
              // With eight cells the three positions lie in cells 0, 2 and 4 (0.8, 2.4 and 4.8
              // rounded down), so each was painted by a different event of one gesture.
              for (const float x : { 0.1f, 0.3f, 0.6f })
                  EXPECT_EQ (value_at (r, x, false), 0.75f) << x << " " << describe (r);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // One display serves all cases, so curve, history and both grid counts are set anew each
        // time and nothing carries over from the case before.
        set_points (c.start);
        display->set_hsnap (c.hsnap);
        display->set_vsnap (c.vsnap);
        // Taken after set_points() and before the gestures: this is the value a single undo has to
        // bring back.
        const auto before = tree[ids::MSEG];

        perform (c.gestures);
        // A copy, so the check keeps the edited curve even when it undoes and redoes in the tree.
        const auto result = points();
        c.check (result);
        EXPECT_TRUE (display->points == points()) << "the editor shows the tree";

        if (c.step == nullptr)
            continue;

        EXPECT_EQ (undo().getUndoDescription(), c.step);
        ASSERT_TRUE (undo().undo());
        // Either the stored value is the same again or it reads back as the same points; a
        // different stored form of the same curve is accepted.
        EXPECT_TRUE (tree[ids::MSEG].equalsWithSameType (before) || points() == c.start) << "one undo step restores the curve";
        // The undo changes the tree behind the display's back, so this shows that the display
        // follows it there as well as in its own edits.
        EXPECT_EQ (display->points, c.start);
    }
}

TEST_F (MSEGEditor, AGridCountFromOutsideBeyondTheFinestGridCountsAsNone)
{
    set_points (make_default_shape());
    tree.setProperty (ids::SNAP, 1000000000, nullptr);
    auto& page = lfo_page (1);
    // The count is kept as it was stored. Only its use is limited: no grid path is built for it,
    // which would otherwise mean a line for each of a billion steps.
    EXPECT_EQ (page.mseg->hsnap, 1000000000);
    EXPECT_TRUE (page.mseg->grid_path.isEmpty());

    // Every gesture ends at once and edits as without a grid.
    display->set_hsnap (1000000000);
    // Both axes get the huge count, since the gesture below uses x and y.
    display->set_vsnap (1000000000);
    EXPECT_TRUE (display->grid_path.isEmpty());
    // A right press paints a cell when there is a horizontal grid and adds a point when there is
    // none. Three points therefore show that the count was taken as no grid, and the drag only
    // moves the new point.
    perform ({ { down, 0.3f, 0.8f, right }, { drag, 0.35f, 0.7f, right }, { up, 0.35f, 0.7f, right } });
    EXPECT_EQ (points().size(), 3u) << "a press without a grid adds a point";

    display->set_hsnap (64);
    display->set_vsnap (64);
    EXPECT_FALSE (display->grid_path.isEmpty()) << "the finest grid is drawn";
}

TEST_F (MSEGEditor, WithoutAnUndoManagerTheEditorOnlyShows)
{
    // The null undo manager is what makes this display read-only. It shares the tree with the
    // fixture's display, so an edit by the viewer would show up in points().
    MSEGDisplay viewer (*editor, tree, nullptr, nullptr);
    viewer.setSize (404, 200);
    set_points (make_default_shape());

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto at = viewer.to_pixel (0.3f, 0.8f);
    const juce::MouseEvent e (source, at, juce::ModifierKeys::leftButtonModifier, 0, 0, 0, 0, 0, &viewer, &viewer,
                              juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false);
    // perform() only addresses the fixture's display, so the handlers are called here by hand, all
    // four with the same event.
    viewer.mouseDown (e);
    viewer.mouseDrag (e);
    viewer.mouseDoubleClick (e);
    viewer.mouseUp (e);
    EXPECT_EQ (points(), make_default_shape());

    set_points (make_sine_shape());
    EXPECT_EQ (viewer.points, make_sine_shape()) << "it still follows the tree";
}

TEST_F (MSEGEditor, AStoredCurveTheEditorCannotUseShowsTheDefaultPoints)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Builds one point in the stored form, with x and y as its second and third entries.
    const auto point = [] (double x, double y) { return juce::var (juce::Array<juce::var> { 2473187.314, x, y, 0.0 }); };
    juce::Array<juce::var> million { 8593248.33, 1000000 };
    // Room for the two leading entries and the million points, so the array does not grow step by
    // step while it is filled.
    million.ensureStorageAllocated (1000002);
    // The x values rise evenly from 0 to exactly 1 and y stays at 0.5, so order and range are in
    // order and only the number of points is left as a reason to refuse the curve.
    for (int i = 0; i < 1000000; ++i)
        million.add (point (i / 999999.0, 0.5));

    // In the array cases the second entry matches the number of points that follow, so the curves
    // are refused for their points and not for a wrong count.
    const std::vector<std::pair<const char*, juce::var>> cases = {
        { "nan", juce::Array<juce::var> { 8593248.33, 2, point (0, nan), point (1, 1) } },
        { "unsorted", juce::Array<juce::var> { 8593248.33, 3, point (0, 0), point (0.8, 1), point (0.2, 1) } },
        { "beyond one", juce::Array<juce::var> { 8593248.33, 2, point (0, 0), point (1.5, 1) } },
        { "three at one x", juce::Array<juce::var> { 8593248.33, 5, point (0, 0), point (0.5, 0), point (0.5, 1),
                                                     point (0.5, 0.3), point (1, 1) } },
        { "text", juce::var ("MSEG") },
        { "a million points", million },
    };

    for (const auto& [name, stored] : cases)
    {
        // A usable curve goes in first. Without it the default points could simply be left over
        // from an earlier case, and the check would pass without the stored value having been
        // looked at.
        tree.setProperty (ids::MSEG, to_var (make_sine_shape()), nullptr);
        tree.setProperty (ids::MSEG, stored, nullptr);
        EXPECT_EQ (display->points, make_default_shape()) << name;
        if (auto lfo = lfo_of (1))
        {
            // The LFO reads the same property and must fall back to the same curve, or the editor
            // would show something other than what is heard.
            EXPECT_EQ (lfo->mseg.load()->get_points(), make_default_shape()) << name << ": the LFO plays the ramp";
        }

        // Every gesture works on the points it shows.
        perform ({ { down, 0.99f, 0.99f }, { drag, 0.2f, 0.2f }, { up, 0.2f, 0.2f }, { double_click, 0.5f, 0.5f } });
    }
}

//==============================================================================
// Drawing

TEST_F (MSEGEditor, GridLinesCarryTheWeightsOfTheirCountsDivisors)
{
    // One weight per line, both edges included, so a count of 12 has 13 entries. Here multiples of
    // 2 weigh 1 and multiples of 4 weigh 2; with 16 the multiples of 2, 4 and 8 weigh 1, 2 and 3.
    const std::vector<int> twelve { 2, 0, 1, 0, 2, 0, 1, 0, 2, 0, 1, 0, 2 };
    EXPECT_EQ (MSEGDisplay::line_weights (12), twelve);
    EXPECT_EQ (MSEGDisplay::line_weights (16), (std::vector<int> { 3, 0, 1, 0, 2, 0, 1, 0, 3, 0, 1, 0, 2, 0, 1, 0, 3 }));
    // 7 has no divisor besides 1 and itself, so none of its eight lines stands out.
    EXPECT_EQ (MSEGDisplay::line_weights (7), std::vector<int> (8, 0));
    EXPECT_EQ (MSEGDisplay::line_weights (30)[15], 2);
    EXPECT_EQ (MSEGDisplay::line_weights (30)[10], 1);
    EXPECT_EQ (MSEGDisplay::line_weights (30)[3], 0);
    EXPECT_EQ (MSEGDisplay::line_weights (25)[5], 1);

    // Measured: with 2 px per weight step, lines of weight 0, 1, 2 are 2, 4 and 6 px high. The
    // column looked at lies left of the curve's rise, above it: only grid lines are drawn there.
    display->dot_size = 4.0f / 244.0f;
    display->snap_thick = 2.0f;
    // With a margin of 4 the curve area is 240 px high, so the twelve steps are 20 px each and the
    // lines lie at 2, 22, 42 and so on to 242. Whole pixels keep the measured heights free of
    // half-covered rows.
    display->setSize (404, 244);
    display->set_hsnap (-1);
    display->set_vsnap (12);
    set_points ({ { 0, 0, 0 }, { 1, 0, 0 } });
    const auto image = display->createComponentSnapshot (display->getLocalBounds());
    test::keep_artefact (image, "mseg_grid_vsnap12");

    // Heights of the opaque runs met going down one pixel column, in order from the top.
    std::vector<int> heights;
    int run = 0;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        const bool on = image.getPixelAt (200, y).getAlpha() > 128;
        if (on)
            ++run;
        // A run ends at the first clear pixel or at the last row; the second condition catches a
        // line that touches the bottom edge and has no clear pixel after it.
        if ((! on || y == image.getHeight() - 1) && run > 0)
        {
            heights.push_back (run);
            run = 0;
        }
    }
    // Line 0 is cut by the top edge and the flat curve at the bottom merges with line 12: the
    // lines between are measured.
    ASSERT_GE (heights.size(), 12u);
    // Run j can be compared with weight j although lines are met from the top, because the weights
    // of 12 read the same in both directions.
    for (size_t j = 1; j < 12; ++j)
        EXPECT_EQ (heights[j], 2 * (twelve[j] + 1)) << "line " << j;
}

TEST_F (MSEGEditor, BipolarFillsFromTheMiddleWithTheZeroLineUnipolarFromTheBottom)
{
    // Both grids are off, as a grid line through a probed pixel would give it alpha of its own.
    display->set_hsnap (-1);
    display->set_vsnap (-1);
    set_points (make_default_shape());

    // Opacity at a curve position, rounded to the nearest pixel. The probes keep well away from
    // the ramp, so the rounding cannot carry them across it.
    const auto alpha = [this] (const juce::Image& image, float x, float y) {
        const auto p = display->to_pixel (x, y);
        return image.getPixelAt (juce::roundToInt (p.x), juce::roundToInt (p.y)).getAlpha();
    };

    display->set_bipolar (false);
    const auto unipolar = display->createComponentSnapshot (display->getLocalBounds());
    display->set_bipolar (true);
    const auto bipolar = display->createComponentSnapshot (display->getLocalBounds());
    test::keep_artefact (unipolar, "mseg_unipolar");
    test::keep_artefact (bipolar, "mseg_bipolar");

    EXPECT_GT (alpha (unipolar, 0.9f, 0.2f), 0) << "unipolar: under the curve down to the bottom";
    EXPECT_EQ (alpha (bipolar, 0.9f, 0.2f), 0) << "bipolar: nothing below the middle where the curve is above it";
    EXPECT_GT (alpha (bipolar, 0.9f, 0.7f), 0) << "bipolar: between the middle and the curve";
    EXPECT_GT (alpha (bipolar, 0.1f, 0.4f), 0) << "bipolar: between the curve below and the middle";
    EXPECT_EQ (alpha (unipolar, 0.1f, 0.7f), 0) << "above the curve nothing";

    // The zero line crosses where nothing else is drawn in the unipolar picture.
    EXPECT_EQ (unipolar.getPixelAt (40, 100).getAlpha(), 0);
    // Pixel (40, 100) is x 0.095 and y 0.5 on the curve, far above the ramp at that x, so the fill
    // does not reach it and only the line at the middle can.
    EXPECT_GT (bipolar.getPixelAt (40, 100).getAlpha(), 0);
}

TEST_F (MSEGEditor, ValuesMapToPixelsInsideAMarginOfHalfAPoint)
{
    // 0.02 of the height of 200.
    EXPECT_FLOAT_EQ (display->margin(), 4.0f);
    EXPECT_EQ (display->to_pixel (0, 0), juce::Point<float> (2, 198));
    EXPECT_EQ (display->to_pixel (1, 1), juce::Point<float> (402, 2));
    EXPECT_EQ (display->to_pixel (0.5f, 0.5f), juce::Point<float> (202, 100));

    display->set_vsnap (-1);
    EXPECT_EQ (display->x_to_value (2), 0.0f);
    EXPECT_EQ (display->x_to_value (402), 1.0f);
    EXPECT_EQ (display->x_to_value (-30), 0.0f) << "clamped";
    EXPECT_EQ (display->x_to_value (500), 1.0f);
    EXPECT_EQ (display->y_to_value (198), 0.0f);
    EXPECT_EQ (display->y_to_value (2), 1.0f);
    EXPECT_EQ (display->y_to_value (-10), 1.0f);

    // The end points are drawn whole: their dots lie inside the component.
    display->set_hsnap (-1);
    set_points (make_default_shape());
    const auto image = display->createComponentSnapshot (display->getLocalBounds());
    // The first point's centre is at (2, 198). This pixel lies left of the curve area, which
    // starts at x 2, so only a dot reaching into the margin can paint it.
    EXPECT_GT (image.getPixelAt (1, 197).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (402, 2).getAlpha(), 0);
}

//==============================================================================
// Play-position dots

TEST_F (MSEGEditor, DotsShowWhereTheLfoPlaysOnItsPublishedCurve)
{
    auto lfo = lfo_of (1);
    ASSERT_NE (lfo, nullptr);
    // Unlike the fixture's display this one is given the LFO, whose play position its dots follow.
    MSEGDisplay shown (*editor, tree, &undo(), lfo);
    shown.dot_size = 0.02f;
    shown.setSize (404, 200);
    set_points (make_default_shape());
    lfo->set_sample_rate (48000.0);

    // At 0 the LFO runs once for all voices and one global dot shows it; at 1 each voice runs by
    // itself and has its own dot.
    param ("cfo1_POLY")->set_value01 (0.0f);
    // 300 blocks of 32 samples are 0.2 s at 48 kHz.
    for (int b = 0; b < 300; ++b)
        lfo->process_global (32);
    shown.update_dots();

    auto& global = *shown.dots[MSEGDisplay::global_dot];
    ASSERT_TRUE (global.isVisible());
    const float p = lfo->get_play_position (-1);
    ASSERT_GT (p, 0.0f);
    // On the default ramp the value equals the position, so the dot belongs at (p, p).
    const auto centre = shown.to_pixel (p, p);
    EXPECT_NEAR ((float) global.getBounds().getCentreX(), centre.x, 1.5f);
    EXPECT_NEAR ((float) global.getBounds().getCentreY(), centre.y, 1.5f);
    for (int v = 0; v < 24; ++v)
        EXPECT_FALSE (shown.dots[(size_t) v]->isVisible()) << v;

    // A new curve: the dot reads the source's published table, not the editor's points.
    tree.setProperty (ids::MSEG, to_var (make_flat_shape()), nullptr);
    shown.update_dots();
    // The LFO has not run since p was read, so the dot keeps its x and only its height changes, to
    // the flat curve's 0.5.
    EXPECT_NEAR ((float) global.getBounds().getCentreY(), shown.to_pixel (p, 0.5f).y, 1.5f);

    // Per voice: the voices' dots while they run, no global dot.
    param ("cfo1_POLY")->set_value01 (1.0f);
    lfo->start_voice (3);
    lfo->start_voice (7);
    lfo->process_global (32);
    // 600 blocks of 32 samples give each of the two voices 0.4 s.
    for (int b = 0; b < 600; ++b)
        for (int v : { 3, 7 })
            lfo->process_voice (v, 32);
    shown.update_dots();
    EXPECT_FALSE (global.isVisible());
    EXPECT_TRUE (shown.dots[3]->isVisible());
    EXPECT_GT ((float) shown.dots[3]->getBounds().getCentreX(), shown.to_pixel (0, 0).x + 2.0f) << "voice 3 has run";
    EXPECT_TRUE (shown.dots[7]->isVisible());
    EXPECT_FALSE (shown.dots[4]->isVisible());

    // A killed voice loses its dot at the next update_dots(), not at the kill itself.
    lfo->kill_voice (7);
    shown.update_dots();
    EXPECT_FALSE (shown.dots[7]->isVisible());
    param ("cfo1_POLY")->set_value01 (0.0f);
}

TEST_F (MSEGEditor, AnAudioLoopRunsTheLfoWhileTheDotsReadItsCurveAndTheCurveIsEdited)
{
    auto lfo = lfo_of (2);
    ASSERT_NE (lfo, nullptr);
    // The tree, the LFO and the POLY parameter must all belong to LFO 2; otherwise the edits below
    // would not reach the curve that the thread is playing.
    tree = uni_tree (2);
    MSEGDisplay shown (*editor, tree, &undo(), lfo);
    shown.setSize (404, 200);
    lfo->set_sample_rate (48000.0);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    // The thread holds references to stop and blocks, so it has to be joined before this function
    // returns. Each way out after this point goes through stop_audio().
    std::thread audio ([&stop, &blocks, lfo] {
        int voice = 0;
        while (! stop.load())
        {
            lfo->process_global (32);
            for (int v = 0; v < 4; ++v)
            {
                lfo->process_voice (v, 32);
                lfo->get_voice_value (v);
            }
            lfo->get_value();
            // Every 50th block, from the first one on, starts a voice and kills the one two places
            // away: 0 starts while 2 stops, then 1 and 3. A started voice thus runs for 100 blocks
            // before its turn to stop comes.
            if (blocks.fetch_add (1) % 50 == 0)
            {
                lfo->start_voice (voice);
                lfo->kill_voice ((voice + 2) % 4);
                voice = (voice + 1) % 4;
            }
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
    });

    // The edits overlap the audio thread's blocks: a busy machine may start the thread late, so
    // they begin once it runs and go on until it has run at least 50 blocks beside them.
    const auto stop_audio = [&] {
        stop = true;
        audio.join();
    };
    if (! test::pump_until ([&] { return blocks.load() > 0; }, 10000))
    {
        // FAIL returns from the test, and destroying a thread that was not joined would end the
        // whole program.
        stop_audio();
        FAIL() << "waited " << 10 * test::wait_scale << " s for the audio thread's first block";
    }
    const int blocks_before = blocks.load();
    // A limit on the whole loop, so that a stalled audio thread makes the test fail instead of
    // hang.
    const auto bound = juce::Time::getMillisecondCounter() + (juce::uint32) (60000 * test::wait_scale);

    const MSEGPoints shapes[] = { make_sine_shape(), make_square_shape(), make_flat_shape(), make_triangle_shape() };
    juce::Rectangle<int> first_bounds;
    int moved = 0;
    // Runs for at least 200 ticks and goes on until 50 blocks have passed beside the edits,
    // whichever takes longer.
    for (int tick = 0; tick < 200 || blocks.load() - blocks_before < 50; ++tick)
    {
        if (juce::Time::getMillisecondCounter() > bound)
        {
            ADD_FAILURE() << "the audio thread ran " << blocks.load() - blocks_before << " blocks in " << 60 * test::wait_scale
                          << " s of edits, not 50";
            break;
        }
        // A new curve every tenth tick, going round the four shapes, published while the thread
        // may be reading the one before.
        if (tick % 10 == 0)
            tree.setProperty (ids::MSEG, to_var (shapes[(tick / 10) % 4]), nullptr);
        // Switches to per-voice running at ticks 25, 125 and so on, and back to global at 75, 175
        // and so on.
        if (tick % 50 == 25)
            param ("cfo2_POLY")->set_value01 (tick % 100 == 25 ? 1.0f : 0.0f);
        shown.update_dots();
        const auto bounds = shown.dots[MSEGDisplay::global_dot]->getBounds();
        moved += bounds != first_bounds ? 1 : 0;
        // Overwritten on each tick, so moved counts the changes of the dot's bounds from one tick
        // to the next.
        first_bounds = bounds;
        std::this_thread::sleep_for (std::chrono::microseconds (500));
    }

    // Joined before the parameter is put back and before the display goes out of scope.
    stop_audio();
    param ("cfo2_POLY")->set_value01 (0.0f);
    EXPECT_GT (moved, 0);
}

// Runs on a display of its own (the suite's name begins with its group's).
struct IdleCurveMSEGEditor : MSEGEditor
{
};

TEST_F (IdleCurveMSEGEditor, InAnIdleEditorNothingIsPaintedAgainAndMovingDotsRebuildNoCurve)
{
    SKIP_WITHOUT_OWN_DISPLAY();

    auto& page = lfo_page (1);
    test::TestWindow window (720, 320);
    window.addAndMakeVisible (*switchers.back());
    switchers.back()->setBounds (10, 10, 700, 300);
    test::pump_messages (500);
    ASSERT_TRUE (page.mseg->isShowing());

    // Counted as the repaints the curve asks for: the X server may still expose the new window
    // after its first paints on a busy machine, which paints the curve without its asking.
    // Its first ticks after showing may still ask, late on a busy machine: counted from when it has
    // asked for none for 300 ms.
    auto* asked = new test::RepaintCounter (*page.mseg);
    // The component takes ownership of the counter. The pointer asked is good only until the
    // cached image is replaced at the end of the test, so the count must be read before that.
    page.mseg->setCachedComponentImage (asked);
    ASSERT_TRUE (test::pump_until_still ([&] { return (long long) asked->repaints; }, 300))
        << "waited for the shown editor to stop asking for repaints for 300 ms";
    // Drops the requests made while the window was settling; from here on any request counts
    // against the idle editor.
    asked->repaints = 0;
    test::pump_messages (2000);
    EXPECT_EQ (asked->repaints, 0) << "an idle editor asks for no paint";

    // With the LFO running the dots move; the curve keeps its prepared paths.
    auto lfo = lfo_of (1);
    ASSERT_NE (lfo, nullptr);
    lfo->set_sample_rate (48000.0);
    // A copy of the path, compared by content further down after the dots have moved.
    const auto curve = page.mseg->curve_path;
    const auto start = page.mseg->dots[MSEGDisplay::global_dot]->getBounds();
    // 2000 blocks of 32 samples, about 1.3 s at 48 kHz, run at once on this thread. The dot only
    // catches up when messages are pumped below.
    for (int b = 0; b < 2000; ++b)
        lfo->process_global (32);
    // The dots follow on the curve's own timer, which a busy machine may run late.
    EXPECT_TRUE (test::pump_until ([&] { return page.mseg->dots[MSEGDisplay::global_dot]->getBounds() != start; }))
        << "waited for the running LFO's dot to move from " << start.toString();
    EXPECT_TRUE (page.mseg->curve_path == curve);
    // Deletes the counter and gives the curve back its normal painting.
    page.mseg->setCachedComponentImage (nullptr);
    // The window only shows the switcher, which the fixture owns, so it is taken out before the
    // window is destroyed.
    window.removeChildComponent (switchers.back().get());
}

} // namespace
} // namespace tessaron
