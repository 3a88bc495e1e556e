// The disc-figure and line-pattern slider styles: their geometry as numbers, and pixel probes
// where only the pixels tell.

#include "ui/widgets/sliders/SliderStyleTestSupport.h"

#include <gtest/gtest.h>

using namespace tessaron;
using namespace tessaron::slider_style_test;

namespace
{

constexpr float pi = juce::MathConstants<float>::pi;

// With side 100 and centre (50, 50), an expected coordinate reads directly as a percentage of the
// side.
const juce::Rectangle<float> square100 (0.0f, 0.0f, 100.0f, 100.0f);

class FigureStyles : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture object for each test, so the style colours are set again
    // before each pixel test body runs. The geometry tests above and below use plain TEST because
    // they compare numbers and paint nothing.
    FigureStyles() { set_style_colours(); }
};

} // namespace

// ---- line patterns ---------------------------------------------------------------------------------

TEST (LinePatternGeometry, TurnCosine)
{
    // The curve is an approximation whose ends stop at 0.9975 instead of 1, so these lines pin
    // that value and not a true cosine.
    EXPECT_NEAR (turn_cos (0.0f), -0.9975f, 1e-6f);
    EXPECT_NEAR (turn_cos (1.0f), -0.9975f, 1e-6f);
    EXPECT_NEAR (turn_cos (0.5f), 0.9975f, 1e-6f);
    // s is the squared distance from the half turn: (0.25 - 0.5)^2 = 0.0625. At t = 0 it is 0.25,
    // and the polynomial below then gives 0.9975 - 4.8634 + 3.7419 - 0.8734 = -0.9975, as asserted
    // above.
    const float s = 0.0625f;
    EXPECT_NEAR (turn_cos (0.25f), 0.9975f - 19.45375f * s + 59.87f * s * s - 55.9f * s * s * s, 1e-5f);
    EXPECT_NEAR (turn_cos (0.25f), 0.0f, 0.01f);
    // 1.9 and -0.4 lie outside one turn, so they check that the function repeats and is even. The
    // 0.01 tolerance leaves room for the error of the polynomial.
    for (float t : { 0.1f, 0.3f, 0.7f, 1.9f, -0.4f })
        EXPECT_NEAR (turn_cos (t), -std::cos (2.0f * pi * std::abs (t)), 0.01f) << t;
}

TEST (LinePatternGeometry, PointAndLineCounts)
{
    juce::Array<juce::Point<float>> points;

    struct SpiralCase
    {
        float m, n_points;
        int count;
    };
    // The counts fit 30 + m * (n_points - 30), plus one for the starting point: m = 0.5 with 100
    // gives 30 + 35 + 1 = 66. With n_points = 30 the value makes no difference.
    for (auto c : { SpiralCase { 0.0f, 100.0f, 31 }, SpiralCase { 1.0f, 100.0f, 101 }, SpiralCase { 0.5f, 100.0f, 66 },
                    SpiralCase { 0.0f, 30.0f, 31 }, SpiralCase { 1.0f, 30.0f, 31 } })
    {
        // The same array is passed on each round, so the size only matches if the function drops
        // the points of the previous case.
        spiral_points (square100, c.m, 8.0f, c.n_points, points);
        EXPECT_EQ (points.size(), c.count) << c.m << " " << c.n_points;
    }
    spiral_points (square100, 1.0f, 8.0f, 100.0f, points);
    EXPECT_NEAR (points.getLast().getDistanceFrom (square100.getCentre()), 50.0f, 0.5f) << "reaches the rim at full length";
    // Index 50 is halfway along the 101 points, and its distance of about half the rim's shows
    // that the radius grows evenly with the index.
    EXPECT_LT (points[50].getDistanceFrom (square100.getCentre()), 26.0f);

    struct RoseCase
    {
        float n_points;
        int count;
    };
    // Points run from index 0 up to and including n_points, with the fraction cut off: 2.5 gives
    // 0, 1 and 2, so three points. Zero still gives one point, and -1 gives none.
    for (auto c : { RoseCase { -1.0f, 0 }, RoseCase { 2.5f, 3 }, RoseCase { 100.0f, 101 }, RoseCase { 0.0f, 1 } })
    {
        rose_points (square100, 0.5f, c.n_points, 10.0f, 1.0f, 2.0f, points);
        EXPECT_EQ (points.size(), c.count) << c.n_points;
    }
    // The radius is taken before the angle's step: the first point lies at r(0.2) and angle 0.2 + dphi.
    rose_points (square100, 0.0f, 100.0f, 10.0f, 1.0f, 2.0f, points);
    // 46 is 0.92 of the half side. turn_cos (0.2) is about -0.309, so r is about 14.2.
    const float r = -turn_cos (0.2f) * 46.0f;
    EXPECT_NEAR (points[0].x, 50.0f + turn_cos (0.3f) * r, 1e-3f);
    // The sine comes from the same function, a quarter turn back: 0.3 - 0.25 = 0.05. The point
    // ends up near (54.4, 63.5).
    EXPECT_NEAR (points[0].y, 50.0f - turn_cos (0.05f) * r, 1e-3f);

    const auto moire = moire_lines (square100, 0.5f, 8.7f, 0.04f);
    EXPECT_EQ (moire.straight, 8);
    // With 8 straight lines, a difference of 12 means first_turned is -4, so the turned lines
    // start at a negative index.
    EXPECT_EQ (moire.straight - moire.first_turned, 12);
    // The spacing divides by the unrounded 8.7, although only 8 lines are counted. It therefore
    // changes smoothly while the count jumps.
    EXPECT_FLOAT_EQ (moire.spacing, 92.0f / 8.7f);
    EXPECT_FLOAT_EQ (moire.angle, 0.0f) << "at m = 0.5 the turned lines lie on the straight ones";
    EXPECT_FLOAT_EQ (moire_lines (square100, 1.0f, 8.0f, 0.04f).angle, 2.57f);
    EXPECT_FLOAT_EQ (moire_lines (square100, 0.0f, 8.0f, 0.001f).thickness, 0.02f);
    EXPECT_FLOAT_EQ (moire_lines (square100, 1.0f, 8.0f, 0.04f).thickness, 1.0f) << "at most one pixel";
}

TEST (LinePatternGeometry, StarCrossesAtTheMiddle)
{
    const auto mid = star_points (square100, 0.5f);
    // The odd points are the inner corners between the side middles. At m = 0.5 all four meet in
    // the centre.
    for (int i : { 1, 3, 5, 7 })
        EXPECT_LT (mid[(size_t) i].getDistanceFrom ({ 50.0f, 50.0f }), 1e-3f) << i;
    EXPECT_EQ (mid[0], juce::Point<float> (0.0f, 50.0f));
    EXPECT_EQ (mid[2], juce::Point<float> (50.0f, 0.0f));
    // The ninth point repeats the first and closes the outline.
    EXPECT_EQ (mid[8], mid[0]);
    const auto low = star_points (square100, 0.0f);
    // At m = 0 the corner lies on the diagonal, 50 from the centre: 50 - 35.35 = 14.65 in both
    // directions.
    EXPECT_NEAR (low[1].x, 50.0f - 0.707f * 50.0f, 1e-3f);
    EXPECT_NEAR (low[1].y, 50.0f - 0.707f * 50.0f, 1e-3f);
}

TEST (LinePatternGeometry, UntrustedCountsAreBounded)
{
    juce::Array<juce::Point<float>> points;
    // Converting an infinite or too large float to int is undefined in C++, so the limit has to
    // apply before the conversion. The one extra point allowed below is the starting point, index
    // 0.
    for (float n : { 1.0e9f, std::numeric_limits<float>::infinity() })
    {
        rose_points (square100, 0.5f, n, 10.0f, 1.0f, 2.0f, points);
        EXPECT_LE (points.size(), max_figure_points + 1) << n;
        spiral_points (square100, 1.0f, 8.0f, n, points);
        EXPECT_LE (points.size(), max_figure_points + 1) << n;
        EXPECT_LE (moire_lines (square100, 0.5f, n, 0.04f).straight, 1000) << n;
    }
    // A count also serves as a divisor, as in the moire spacing, so zero or a tiny value could
    // produce infinity or NaN coordinates.
    for (float n : { 0.0f, 1.0e-9f, -1.0f })
    {
        spiral_points (square100, 0.5f, 8.0f, n, points);
        for (const auto& p : points)
            ASSERT_TRUE (std::isfinite (p.x) && std::isfinite (p.y)) << n;
        rose_points (square100, 0.5f, n, 10.0f, 1.0f, 2.0f, points);
        for (const auto& p : points)
            ASSERT_TRUE (std::isfinite (p.x) && std::isfinite (p.y)) << n;
        EXPECT_TRUE (std::isfinite (moire_lines (square100, 0.5f, n, 0.04f).spacing)) << n;
    }
}

// ---- disc figures ------------------------------------------------------------------------------------

TEST (DiscFigureGeometry, ShapesFollowTheValue)
{
    const auto full = smooth_stops (1.0f, 0.1f);
    EXPECT_FLOAT_EQ (full.low, 0.0f);
    EXPECT_FLOAT_EQ (full.high, 1.0f);
    const auto thin = smooth_stops (0.0f, 0.1f);
    EXPECT_FLOAT_EQ (thin.high - thin.low, 0.1f) << "arms as wide as thick at m = 0";

    const auto lens = moon_lens (square100, 0.5f, 0.5f);
    EXPECT_NEAR (lens.getX(), 0.0f, 1e-3f);
    EXPECT_NEAR (lens.getWidth(), 100.0f, 1e-3f);
    // 115.47 is 100 / sqrt (1 - 0.5^2). The ellipse is as wide as the disc but taller, so at m =
    // 0.5 it covers the disc completely.
    EXPECT_NEAR (lens.getHeight(), 115.47f, 0.05f);
    EXPECT_NEAR (lens.getCentreY(), 50.0f, 1e-3f);
    EXPECT_NEAR (moon_lens (square100, 0.0f, 0.5f).getRight(), 50.0f, 1e-3f) << "m = 0 lights the left half";
    EXPECT_NEAR (moon_lens (square100, 1.0f, 0.5f).getX(), 50.0f, 1e-3f) << "m = 1 the right half";

    const auto pan = pan_circles (square100, 1.0f, 0.7f, 0.7f);
    EXPECT_FLOAT_EQ (pan[0].diameter, 0.0f);
    EXPECT_FLOAT_EQ (pan[1].diameter, 70.0f);
    // The offset comes from the full diameter of 70 and not from the circle's own, which is 0
    // here. A shrinking circle therefore keeps its centre at 25.5.
    EXPECT_FLOAT_EQ (pan[0].centre.x, 50.0f - 70.0f * 0.35f);
    const auto mid = pan_circles (square100, 0.5f, 0.7f, 0.7f);
    EXPECT_FLOAT_EQ (mid[0].diameter, 70.0f);
    EXPECT_FLOAT_EQ (mid[1].diameter, 70.0f);

    const auto still = spread_circles (square100, 1.0f, 1.0f);
    EXPECT_EQ (still[0].centre, still[1].centre) << "radius 1 never moves apart";
    const auto apart = spread_circles (square100, 1.0f, 0.7f);
    // The distance is (1 - radius) times the diameter: 0.3 * 70 = 21 at m = 1. That factor is also
    // why radius 1 leaves the centres together.
    EXPECT_FLOAT_EQ (apart[1].centre.x - apart[0].centre.x, 0.3f * 70.0f);
    EXPECT_EQ (spread_circles (square100, 0.0f, 0.7f)[0].centre, square100.getCentre());

    // The three values lie on one line, pi * (0.9 - 0.8 * m), so the angle falls as the value
    // rises and never reaches a flat 0 or pi.
    EXPECT_FLOAT_EQ (tilt_angle (0.0f), 0.9f * pi);
    EXPECT_FLOAT_EQ (tilt_angle (0.5f), 0.5f * pi);
    EXPECT_NEAR (tilt_angle (1.0f), 0.1f * pi, 1e-6f);

    const auto none = iris_sector (0.5f);
    EXPECT_FLOAT_EQ (none.to - none.from, 0.0f);
    EXPECT_FLOAT_EQ (iris_sector (0.0f).to - iris_sector (0.0f).from, 2.0f * pi);
    EXPECT_FLOAT_EQ (iris_sector (1.0f).to - iris_sector (1.0f).from, 2.0f * pi);
    EXPECT_FLOAT_EQ (iris_sector (0.25f).from, pi);
    EXPECT_FLOAT_EQ (iris_needle_angle (0.25f), pi) << "six o'clock";

    const auto same = colour_dot (square100, 0.4f, 0.4f, 0.04f, 0.15f);
    EXPECT_TRUE (same.black_ring);
    EXPECT_FLOAT_EQ (same.ring, same.dot);
    const auto ring = colour_dot (square100, 1.0f, 0.0f, 0.04f, 0.15f);
    EXPECT_FALSE (ring.black_ring);
    // The first value sizes the ring and the second the dot. The full size is 100 * (1 - 0.04) =
    // 96, and a value of 0 still leaves 0.15 of it, a dot of 14.4.
    EXPECT_FLOAT_EQ (ring.ring, 96.0f);
    EXPECT_FLOAT_EQ (ring.dot, 0.15f * 96.0f);

    const juce::Rectangle<float> area (0.0f, 0.0f, 100.0f, 50.0f);
    const auto low = gain_wedge (area, 0.0f);
    EXPECT_EQ (low[0], juce::Point<float> (50.0f, 45.0f)) << "apex at the bottom centre";
    EXPECT_NEAR (low[2].x - low[1].x, 0.03f * 95.0f, 1e-4f) << "the minimum wedge, not nothing";
    // The wedge grows from the apex, so its upper edge sits at 1 - 0.03 = 0.97 of the 40 high
    // range, at y = 43.8. At m = 1 the edge reaches the top at y = 5.
    EXPECT_FLOAT_EQ (low[1].y, 5.0f + 0.97f * 40.0f);
    const auto high = gain_wedge (area, 1.0f);
    EXPECT_FLOAT_EQ (high[1].y, 5.0f);
    EXPECT_FLOAT_EQ (high[2].x - high[1].x, 95.0f);
}

// ---- pixels ------------------------------------------------------------------------------------------

TEST_F (FigureStyles, MoonAtTheMiddleIsFullyLit)
{
    StyledSlider s ("moon");
    const auto lit = s.render (0.5f, 0.5f);
    test::keep_artefact (lit, "style_moon_m05");
    const auto back = named ("shade3");
    for (int x = 10; x <= 90; x += 10)
        EXPECT_FALSE (near (lit.getPixelAt (x, 50), back, 6)) << x;
    EXPECT_TRUE (near (lit.getPixelAt (93, 50), named ("bar_slider_val"), 12)) << "the gradient ends in the value colour";

    const auto left = s.render (0.0f, 0.0f);
    EXPECT_FALSE (near (left.getPixelAt (25, 50), back, 6)) << "m = 0 lights the left half";
    EXPECT_TRUE (near (left.getPixelAt (75, 50), back));
}

TEST_F (FigureStyles, ColourDotRingTurnsBlackOnTheDot)
{
    StyledSlider s ("clr_dot");
    // The drawn square is 95 wide, so the ring's radius is 45.6 * 0.66, about 30.1.
    const float ring_r = 0.5f * 0.96f * 95.0f * (0.15f + 0.85f * 0.6f);
    const auto same = s.render (0.6f, 0.6f);
    test::keep_artefact (same, "style_clr_dot_same");
    EXPECT_TRUE (near (at_angle (same, 0.5f * pi, ring_r), Colour (0xff000000u), 10));
    EXPECT_TRUE (near (at_angle (same, 0.5f * pi, ring_r - 6.0f), named ("bar_slider_val")));

    const auto apart = s.render (0.6f, 0.2f);
    EXPECT_TRUE (near (at_angle (apart, 0.5f * pi, ring_r), named ("bar_slider_val"), 10)) << "the ring in the dot's colour";
    // The dot for 0.2 has a radius of 45.6 * 0.32, about 14.6. The probe at about 24.1 lies
    // between it and the ring.
    EXPECT_EQ (at_angle (apart, 0.5f * pi, ring_r - 6.0f).getAlpha(), 0) << "inside the ring, outside the dot";
}

TEST_F (FigureStyles, TiltPanAndIrisProbes)
{
    StyledSlider tilt ("tilt");
    const auto lower = tilt.render (1.0f, 0.5f);
    EXPECT_TRUE (near (lower.getPixelAt (50, 75), named ("bar_slider_val"))) << "m = 0.5: the lower half";
    EXPECT_EQ (lower.getPixelAt (50, 25).getAlpha(), 0);

    StyledSlider pan ("pan");
    const auto right = pan.render (1.0f, 1.0f);
    test::keep_artefact (right, "style_pan_m1");
    // R is 66.5, so the centres lie near x = 26.7 and 73.3 and the tops near y = 16.75. The right
    // circle starts at about x = 40, so it can't cover the left probe. The right probe sits on the
    // antialiased rim, hence its wide tolerance.
    const float R = 95.0f * 0.7f, left_cx = 50.0f - R * 0.35f, right_cx = 50.0f + R * 0.35f;
    // The tops of the two circles: only the right one is drawn.
    EXPECT_EQ (right.getPixelAt (juce::roundToInt (left_cx), juce::roundToInt (50.0f - R / 2.0f)).getAlpha(), 0)
        << "the left circle has vanished";
    EXPECT_TRUE (
        near (right.getPixelAt (juce::roundToInt (right_cx), juce::roundToInt (50.0f - R / 2.0f)), named ("bar_slider_val"), 40));

    StyledSlider iris ("irispos");
    const auto ring = named ("iris_pos_ring_clr");
    const auto whole = iris.render (0.0f, 0.0f);
    test::keep_artefact (whole, "style_irispos_m0");
    EXPECT_EQ (whole.getPixelAt (50, 50), Colour (0xff000000u)) << "the pupil";
    EXPECT_NEAR (whole.getPixelAt (80, 50).getAlpha(), 128, 2) << "the half-alpha sector covers the disc";
    EXPECT_EQ (iris.render (0.0f, 0.5f).getPixelAt (80, 50).getAlpha(), 0) << "no sector at 0.5";
    // The modulated value of 0.5 removes the sector, so the needle alone can colour the probe at
    // the bottom.
    const auto needle = iris.render (0.25f, 0.5f);
    EXPECT_TRUE (near (needle.getPixelAt (50, 80), ring, 10)) << "v = 0.25: the needle at six o'clock";
    EXPECT_EQ (needle.getPixelAt (50, 20).getAlpha(), 0);
}

TEST_F (FigureStyles, GainFillsItsWedgeFromTheBottomColourUp)
{
    StyledSlider s ("gain", 100, 100);
    s.set_float ("line_thick", 0.0f);
    const auto image = s.render (0.0f, 1.0f);
    test::keep_artefact (image, "style_gain_m1");
    // 95 % of the area; the wedge is 0.8 of that high.
    const float y0 = 2.5f + 0.1f * 95.0f, H = 0.8f * 95.0f;
    EXPECT_TRUE (near (image.getPixelAt (50, juce::roundToInt (y0 + 0.9f * H)), named ("green"))) << "the lower db0 part";
    EXPECT_TRUE (near (image.getPixelAt (50, juce::roundToInt (y0)), named ("red"), 12)) << "the top";
    EXPECT_EQ (image.getPixelAt (10, juce::roundToInt (y0 + 0.9f * H)).getAlpha(), 0) << "beside the tip: no background";
}

TEST_F (FigureStyles, SmoothCrossWidensWithTheValue)
{
    StyledSlider s ("smooth");
    const auto thin = s.render (0.0f, 0.0f);
    const auto wide = s.render (1.0f, 1.0f);
    test::keep_artefact (wide, "style_smooth_m1");
    EXPECT_TRUE (near (thin.getPixelAt (50, 50), named ("bar_slider_val"), 10)) << "the crossing";
    // The probe is straight above the centre and still almost clear, because the arms run along
    // the diagonals.
    EXPECT_LT (thin.getPixelAt (50, 15).getAlpha(), 40) << "between the arms at m = 0";
    EXPECT_GT (wide.getPixelAt (50, 15).getAlpha(), 128) << "covered at m = 1";
}

TEST_F (FigureStyles, LinePatternsChangeWithTheModulatedValueOnly)
{
    for (const char* name : { "rose", "star", "spiral", "moire_lines" })
    {
        StyledSlider s (name);
        const auto a = s.render (0.0f, 0.3f), b = s.render (1.0f, 0.3f), c = s.render (0.0f, 0.8f);
        int same = 0, changed = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
            {
                // Both counters add up differing pixels. This one compares two renders with the
                // same modulated value and must stay 0.
                same += a.getPixelAt (x, y) != b.getPixelAt (x, y);
                changed += a.getPixelAt (x, y) != c.getPixelAt (x, y);
            }
        EXPECT_EQ (same, 0) << name << ": the value is not drawn";
        EXPECT_GT (changed, 20) << name;
        test::keep_artefact (a, juce::String ("style_") + name + "_m03");
        test::keep_artefact (c, juce::String ("style_") + name + "_m08");
    }

    StyledSlider rose ("rose");
    // A count of -1 yields no points at all, as the point count test shows, so there is no line to
    // draw.
    rose.set_float ("n_points", -1.0f);
    const auto bare = rose.render (0.5f, 0.5f);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ (bare.getPixelAt (x, y).getAlpha(), 0) << "only the invisible background";
}

TEST_F (FigureStyles, TheSlidersFrameIsDrawnWithoutTheStylesClipOrTurn)
{
    for (const char* name : { "moon", "star", "moire_lines" })
    {
        // The slider is wider than high, so its corners lie away from the centred figure. A clip
        // or rotation left over from the style would cut or move the frame there.
        StyledSlider s (name, 60, 40);
        s.slider.frame_type = "flat";
        s.slider.frame_thick = 2.0f;
        s.slider.frame_clr.name = "shade9";
        juce::Image image (juce::Image::ARGB, 60, 40, true);
        {
            // The Graphics object lives in its own block so that it is gone, and its drawing
            // finished, before the pixels are read.
            juce::Graphics g (image);
            s.slider.paint (g);
        }
        for (auto corner :
             { juce::Point<int> (0, 0), juce::Point<int> (59, 0), juce::Point<int> (0, 39), juce::Point<int> (59, 39) })
            EXPECT_EQ (image.getPixelAt (corner.x, corner.y), named ("shade9")) << name << " " << corner.x << "," << corner.y;
    }
}
