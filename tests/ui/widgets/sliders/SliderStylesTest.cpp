/*
 * Checks the slider styles at two levels: the geometry functions against numbers worked out by
 * hand, and the finished pixels of styles painted into images. The pixel tests probe places chosen
 * from that geometry, so a change to an angle, inset or thickness there moves the probes as well.
 * In paint(), v is the slider's value and m the modulated one; many probes give the two different
 * values to tell which part follows which. The last tests run through the style list to check that
 * clones draw alike, that odd parameter values stay harmless to the renderer and that the shipped
 * colours and pictures suffice.
 */
#include "ui/widgets/sliders/SliderStyleTestSupport.h"
#include "support/BuildPaths.h"
#include "ui/UiTestSupport.h"

#include "ui/widgets/sliders/SliderStyles.h"
#include "ui/widgets/sliders/SliderWidget.h"

#include <gtest/gtest.h>

#include "support/StateTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

using namespace tessaron;
using namespace tessaron::slider_geometry;
using juce::Colour;

namespace
{

using namespace tessaron::slider_style_test;

// The colours are set anew for each test, since they are shared and the gallery test replaces them
// with the shipped table.
class SliderStyles : public ::testing::Test
{
protected:
    SliderStyles() { set_style_colours(); }
};

} // namespace

// ---- geometry ---------------------------------------------------------------------------------

TEST (SliderStyleGeometry, KnobAnglesAndArcs)
{
    // A sweep of 0.8 reaches 0.8 pi to either side of twelve o'clock, which is 2 pi here: from 1.2
    // pi to 2.8 pi. Counting through 2 pi keeps the angles rising with the value.
    EXPECT_NEAR (pointer_angle (0.8f, 0.0f), 1.2f * kpi, 1e-5f);
    EXPECT_NEAR (pointer_angle (0.8f, 1.0f), 2.8f * kpi, 1e-5f);

    struct Case
    {
        float m;
        bool centred;
        float from, to;
    };
    // Centred arcs start at 0 and run (2m - 1) x 0.8 pi, so m = 0.25 gives -0.4 pi, to the left.
    // The others start at 1.2 pi and add m x 1.6 pi, so m = 0.5 ends at 2 pi. In both forms an arc
    // without length has equal ends.
    for (auto c :
         { Case { 0.5f, true, 0.0f, 0.0f }, Case { 0.25f, true, 0.0f, -0.4f * kpi }, Case { 1.0f, true, 0.0f, 0.8f * kpi },
           Case { 0.5f, false, 1.2f * kpi, 2.0f * kpi }, Case { 0.0f, false, 1.2f * kpi, 1.2f * kpi } })
    {
        const auto arc = value_arc (0.8f, c.m, c.centred);
        EXPECT_NEAR (arc.from, c.from, 1e-5f) << c.m << " " << c.centred;
        EXPECT_NEAR (arc.to, c.to, 1e-5f) << c.m << " " << c.centred;
    }
}

TEST (SliderStyleGeometry, OrbBackgroundBandIsCentredOnTheValueBand)
{
    const juce::Rectangle<float> square (0.0f, 0.0f, 100.0f, 100.0f);

    // A negative background thickness means the value band's own: the area is unchanged and the
    // inner edge is at 1 - 0.1 = 0.9 of the radius.
    const auto same = orb_background (square, 0.1f, -1.0f);
    EXPECT_EQ (same.area, square);
    EXPECT_FLOAT_EQ (same.inner, 0.9f);

    // The value band runs from radius 50 in to 50 x 0.845 = 42.25, so its middle is at 46.125. A
    // thinner background has to shrink its outer edge as well to stay centred on that line;
    // keeping the outer edge at 50 would leave it off centre.
    const auto thin = orb_background (square, 0.155f, 0.07f);
    const float outer = thin.area.getWidth() / 2.0f, inner = outer * thin.inner;
    EXPECT_EQ (thin.area.getCentre(), square.getCentre());
    EXPECT_LT (outer - inner, 50.0f * 0.155f) << "thinner than the value band";
    EXPECT_NEAR ((outer + inner) / 2.0f, (50.0f + 50.0f * (1.0f - 0.155f)) / 2.0f, 1e-3f) << "centred on it";
}

TEST (SliderStyleGeometry, FlatBarRectangles)
{
    const juce::Rectangle<float> h (10.0f, 0.0f, 100.0f, 20.0f), v (0.0f, 0.0f, 20.0f, 60.0f);
    struct Case
    {
        juce::Rectangle<float> area;
        bool vertical, centred;
        float t;
        juce::Rectangle<float> bar;
    };
    // The horizontal area runs from x = 10 to 110, so its middle is 60 and a centred bar grows
    // from there to either side. Vertical bars grow upwards while y grows downwards: at t = 0.5
    // the uncentred bar fills y from 30 to 60. A t below 0 counts as 0.
    for (const auto& c : { Case { h, false, true, 0.5f, { 60.0f, 0.0f, 0.0f, 20.0f } },
                           Case { h, false, true, 0.0f, { 10.0f, 0.0f, 50.0f, 20.0f } },
                           Case { h, false, true, 1.0f, { 60.0f, 0.0f, 50.0f, 20.0f } },
                           Case { h, false, false, 0.25f, { 10.0f, 0.0f, 25.0f, 20.0f } },
                           Case { v, true, true, 0.0f, { 0.0f, 30.0f, 20.0f, 30.0f } },
                           Case { v, true, true, 1.0f, { 0.0f, 0.0f, 20.0f, 30.0f } },
                           Case { v, true, false, 0.5f, { 0.0f, 30.0f, 20.0f, 30.0f } },
                           Case { h, false, false, -0.5f, { 10.0f, 0.0f, 0.0f, 20.0f } } })
        EXPECT_EQ (bar_value (c.area, c.t, c.vertical, c.centred), c.bar) << c.t << " v" << c.vertical << " c" << c.centred;

    // The grab moves within the area and does not stick out by half its size at the ends; top and
    // right stand for 1, bottom and left for 0.
    EXPECT_FLOAT_EQ (bar_grab (h, 1.0f, false, 0.03f).getRight(), h.getRight()) << "flush with the right edge";
    EXPECT_FLOAT_EQ (bar_grab (v, 0.0f, true, 0.1f).getBottom(), v.getBottom());
}

TEST (SliderStyleGeometry, RoundPill)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, 100.0f, 20.0f);
    // With a knob twice as thick as the track, a height of 20 gives a knob of 20 and a track of
    // 10. The track is inset by half a knob, 10 at each end, so the knob touches the area's edges
    // at 0 and 1.
    const auto p = round_pill (area, 2.0f, false, 0.1f, 0.0f, 0.0f, false);
    EXPECT_EQ (p.track, juce::Rectangle<float> (10.0f, 5.0f, 80.0f, 10.0f));
    EXPECT_EQ (p.bar, juce::Rectangle<float> (10.0f, 5.0f, 10.0f, 10.0f)) << "m=0: one circle at the left end";
    EXPECT_FLOAT_EQ (p.knob.getX(), 0.0f);
    EXPECT_EQ (round_pill (area, 2.0f, false, 0.1f, 1.0f, 1.0f, false).bar, p.inside) << "m=1 fills the track";
    EXPECT_FLOAT_EQ (round_pill (area, 2.0f, false, 0.1f, 1.0f, 1.0f, false).knob.getRight(), 100.0f);

    // The bar is never narrower than one circle of the track's height. In the middle that is 45 to
    // 55, and at m = 0 it reaches from the track's left end at 10 to the far side of that circle
    // at 55.
    const auto mid = round_pill (area, 2.0f, false, 0.1f, 0.5f, 0.5f, true);
    EXPECT_EQ (mid.bar, juce::Rectangle<float> (45.0f, 5.0f, 10.0f, 10.0f)) << "bipolar m=0.5: the middle circle";
    const auto low = round_pill (area, 2.0f, false, 0.1f, 0.0f, 0.0f, true);
    EXPECT_FLOAT_EQ (low.bar.getX(), 10.0f);
    EXPECT_FLOAT_EQ (low.bar.getRight(), 55.0f);

    // The border is 0.1 of the track's height of 10, so the inside shrinks by 1 on each side.
    const auto bordered = round_pill (area, 2.0f, true, 0.1f, 0.0f, 0.0f, false);
    EXPECT_EQ (bordered.inside, juce::Rectangle<float> (11.0f, 6.0f, 78.0f, 8.0f));
}

TEST (SliderStyleGeometry, DisabledColours)
{
    // Each colour channel is multiplied and cut off, not rounded: 0x40 is 64, and 64 x 0.714 =
    // 45.7 becomes 45, or 0x2d. The alpha stays as it was.
    EXPECT_EQ (darker_by (Colour (0x80ff8040u), 0.71428573f), Colour (0x80b65b2du));
    EXPECT_EQ (greyed (Colour (0xffff0000u)).getSaturation(), 0.0f);
    // Works on the distance to white: 255 - 255 x 0.714 = 72.9, cut off to 72, or 0x48.
    EXPECT_EQ (lighter_by (Colour (0xff000000u), 0.71428573f), Colour (0xff484848u));
}

TEST (SliderStyleGeometry, PowerCurve)
{
    // The number of points follows the size of the area but is bounded, so a huge area cannot make
    // an endless path.
    EXPECT_EQ (power_curve ({ 0, 0, 60, 60 }, 0.5f, 2.0f).size(), 20);
    EXPECT_EQ (power_curve ({ 0, 0, 200, 200 }, 0.5f, 2.0f).size(), 40);
    EXPECT_LE (power_curve ({ 0, 0, 1000000, 10 }, 0.5f, 2.0f).size(), 4000);

    // The curve runs from the bottom left corner to the top right one. At t = 0.5 the exponent is
    // 10 to the power 0, which is 1, hence the straight line.
    const auto straight = power_curve ({ 10, 20, 100, 100 }, 0.5f, 10.0f);
    EXPECT_EQ (straight.getFirst(), juce::Point<float> (10.0f, 120.0f));
    EXPECT_EQ (straight.getLast(), juce::Point<float> (110.0f, 20.0f));
    EXPECT_NEAR (straight[10].y, 120.0f - (straight[10].x - 10.0f), 1e-3f) << "t = 0.5: the diagonal";

    // There are 20 points here, so index 10 lies at 10 / 19 of the width. At t = 1 the exponent is
    // 10 to the power -0.5, about 0.316, which lifts the curve to 0.816 of the height there, or y
    // = 18.4.
    const auto fast = power_curve ({ 0, 0, 100, 100 }, 1.0f, 10.0f);
    EXPECT_NEAR (fast[10].y, 100.0f * (1.0f - std::pow (10.0f / 19.0f, std::pow (10.0f, -0.5f))), 1e-3f);
    // A negative base raised to 0.5 is not a number, and one such point would spoil the whole
    // path.
    for (float bad : { 0.0f, -1.0f })
        for (const auto& p : power_curve ({ 0, 0, 100, 100 }, 0.0f, bad))
            EXPECT_TRUE (std::isfinite (p.y)) << bad;
}

TEST (SliderStyleGeometry, TuningTextAndFrame)
{
    struct Case
    {
        float plain, sign;
        const char* text;
    };
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. A positive sign argument puts a
    // plus before positive numbers and "+-" before 0; otherwise a minus is the one sign shown.
    for (auto c : { Case { 0.0f, 1.0f, "+-0" }, Case { 2.4f, 1.0f, "+2" }, Case { 2.5f, 1.0f, "+3" }, Case { -3.0f, 1.0f, "-3" },
                    Case { 0.0f, -1.0f, "0" }, Case { 2.5f, -1.0f, "3" }, Case { -2.5f, 0.0f, "-3" } })
        EXPECT_EQ (tuning_text (c.plain, c.sign, {}), c.text) << c.plain << " " << c.sign;
    // When names are given, the value picks one of them and the number is not shown.
    EXPECT_EQ (tuning_text (1.7f, 1.0f, { "Off", "On" }), "On");

    const juce::Rectangle<float> area (0.0f, 0.0f, 40.0f, 30.0f);
    // The square is 0.8 of the shorter side, 24 of 30, and shares the area's centre. The line of a
    // "rect" is the given thickness as it stands, while a "circle" multiplies it by the font
    // height: 0.1 x 30 = 3.
    const auto rect = tuning_frame (area, 1.0f, 0.1f, "rect");
    EXPECT_FLOAT_EQ (rect.square.getWidth(), 24.0f);
    EXPECT_EQ (rect.square.getCentre(), area.getCentre());
    EXPECT_FLOAT_EQ (rect.line, 0.1f);
    EXPECT_FLOAT_EQ (tuning_frame (area, 1.0f, 0.1f, "circle").line, 3.0f);
    EXPECT_FLOAT_EQ (tuning_frame ({ 0.0f, 0.0f, 10.0f, 1.0f }, 1.0f, 0.1f, "circle").line, 0.2f) << "font height floor of 2";
}

// ---- pixels -----------------------------------------------------------------------------------

TEST_F (SliderStyles, TheThirtyNamesInTheFactoryOrderWithTheirParameters)
{
    const juce::StringArray factory_order { "bar",     "dial",        "elegant_dial", "full_dial", "tavik",        "octopus",
                                            "clr_dot", "moire_lines", "spiral",       "star",      "spread",       "rose",
                                            "irispos", "tilt",        "pan",          "gain",      "moon",         "smooth",
                                            "tuning",  "qx4",         "qx4_luxury",   "curve",     "curve_attack", "curve_decay",
                                            "unison",  "planet",      "blur",         "contrast",  "round",        "pie" };
    // The first thirty places are compared one by one, so a style registered later may follow them
    // but not come between them.
    const auto names = slider_style_names();
    for (int i = 0; i < factory_order.size(); ++i)
        EXPECT_EQ (names[i], factory_order[i]) << i;

    for (const auto& name : factory_order)
    {
        // make_slider_style() and clone() both give the caller a new object to own.
        std::unique_ptr<ISliderStyle> made (make_slider_style (name));
        ASSERT_NE (made, nullptr) << name;
        EXPECT_EQ (made->name(), name);
        std::unique_ptr<ISliderStyle> copy (made->clone());
        EXPECT_EQ (copy->name(), name);
        // The lookup takes the name exactly, with no folding of case and no trimming, and answers
        // an unknown name with null.
        EXPECT_EQ (make_slider_style (name.toUpperCase()), nullptr) << name;
        EXPECT_EQ (make_slider_style (name + " "), nullptr) << name;
    }

    // The names each style adds to its holder, and defaults (floats as numbers, texts and colours as names).
    struct Case
    {
        const char* style;
        // The names have to be complete, since the test compares them as a set; floats and texts
        // are a choice of defaults worth pinning down.
        juce::StringArray names;
        std::vector<std::pair<const char*, float>> floats;
        std::vector<std::pair<const char*, const char*>> texts;
    };
    const std::vector<Case> cases {
        { "rose",
          { "n_points", "line_thick", "max_phi", "min_fact", "max_fact", "back" },
          { { "n_points", 100.0f }, { "max_phi", 10.0f }, { "max_fact", 2.0f } },
          { { "back", "invisible" } } },
        { "spiral", { "n_circles", "n_points", "line_thick", "back" }, { { "n_circles", 8.0f }, { "line_thick", 0.02f } }, {} },
        { "moire_lines", { "n_lines", "line_thick", "back" }, { { "n_lines", 8.0f }, { "line_thick", 0.04f } }, {} },
        { "star", { "line_thick", "back" }, { { "line_thick", 0.02f } }, {} },
        { "moon",
          { "moon_back", "excursion", "darken" },
          { { "excursion", 0.5f }, { "darken", 0.7f } },
          { { "moon_back", "shade3" } } },
        { "smooth", { "thick", "back" }, { { "thick", 0.1f } }, {} },
        { "pan",
          { "line_thick", "radius", "dist", "back" },
          { { "line_thick", 0.05f }, { "radius", 0.7f }, { "dist", 0.7f } },
          {} },
        { "spread", { "line_thick", "radius", "back" }, { { "radius", 0.7f } }, {} },
        { "tilt", { "line_thick", "back" }, { { "line_thick", 0.05f } }, {} },
        { "irispos", { "line_thick", "radius", "back" }, { { "line_thick", 0.01f }, { "radius", 0.2f } }, {} },
        { "clr_dot",
          { "ring_thick", "min_r", "alpha0", "alpha1", "back" },
          { { "ring_thick", 0.04f }, { "min_r", 0.15f }, { "alpha1", 1.0f } },
          {} },
        { "gain",
          { "line_thick", "db0", "top_clr", "bot_clr", "back" },
          { { "db0", 0.7f } },
          { { "top_clr", "red" }, { "bot_clr", "green" } } },
        { "planet",
          { "shadow_clr", "planet_clr", "excursion", "darken", "image" },
          { { "excursion", 0.5f } },
          { { "shadow_clr", "shade3" }, { "planet_clr", "shade8" }, { "image", "" } } },
        { "unison",
          { "grad_left_clr", "grad_right_clr" },
          {},
          { { "grad_left_clr", "<not_set>" }, { "grad_right_clr", "<not_set>" } } },
        { "octopus", { "image", "thick" }, { { "thick", 0.02f } }, { { "image", "" } } },
        { "tavik",
          { "R_a0",   "R_a1",   "R_b0",        "R_b1",         "TX_a0",   "TX_a1",      "TX_b0",   "TX_b1",
            "TY_a0",  "TY_a1",  "TY_b0",       "TY_b1",        "SX_a0",   "SX_a1",      "SX_b0",   "SX_b1",
            "SY_a0",  "SY_a1",  "SY_b0",       "SY_b1",        "AL_a0",   "AL_a1",      "AL_b0",   "AL_b1",
            "file_a", "file_b", "non_bar_clr", "img_back_clr", "orb_clr", "orb_area_w", "orb_size" },
          { { "AL_b1", 0.0f }, { "orb_area_w", 0.2f }, { "orb_size", 3.0f } },
          { { "non_bar_clr", "shade4" }, { "img_back_clr", "shade4" }, { "orb_clr", "slider_selected" }, { "file_a", "" } } },
    };

    for (const auto& c : cases)
    {
        // A bare holder instead of a slider: a slider brings parameters of its own, which could
        // hide a name the style fails to add. It is built anew for each case, so nothing is left
        // from the style before.
        struct Holder : juce::Component, Layoutable
        {
            Holder()
                : Layoutable (nullptr, this, {})
            {
            }
        } target;
        auto names_of = [&target] {
            juce::StringArray all;
            for (auto it = target.float_params.begin(); it != target.float_params.end(); ++it)
                all.add (it.getKey());
            for (auto it = target.string_params.begin(); it != target.string_params.end(); ++it)
                all.add (it.getKey());
            return all;
        };
        // What the holder has before the style registers is subtracted below, so a parameter it
        // comes with does not count as the style's.
        const auto before = names_of();
        std::unique_ptr<ISliderStyle> style (make_slider_style (c.style));
        style->register_params (target);
        juce::StringArray added;
        for (const auto& n : names_of())
            if (! before.contains (n))
                added.add (n);
        // The maps are walked in no useful order, so both lists are sorted before they are
        // compared.
        added.sort (false);
        auto expected = c.names;
        expected.sort (false);
        EXPECT_EQ (added, expected) << c.style;
        for (const auto& [name, value] : c.floats)
            EXPECT_FLOAT_EQ (*target.float_params[name], value) << c.style << " " << name;
        for (const auto& [name, value] : c.texts)
            EXPECT_EQ (*target.string_params[name], value) << c.style << " " << name;
    }
}

TEST_F (SliderStyles, ShadedKnobArcFollowsTheModulatedValue)
{
    for (const char* name : { "qx4", "blur", "contrast" })
    {
        StyledSlider s (name);
        s.slider.grab_size = 0.5f;
        // v = 0 and m = 0.5 pull the two parts apart: the pointer stays at 1.2 pi while the arc
        // ends at 2 pi. The probes at 1.9 pi and 2.1 pi lie just on either side of that end.
        const auto image = s.render (0.0f, 0.5f);
        test::keep_artefact (image, juce::String ("style_") + name + "_m05");
        const float r = 50.0f * 0.95f;
        EXPECT_TRUE (near (at_angle (image, 1.9f * kpi, r), named ("red"))) << name << ": arc up to twelve o'clock";
        EXPECT_TRUE (near (at_angle (image, 2.1f * kpi, r), named ("shade5"))) << name << ": background ring beyond";
        EXPECT_TRUE (near (at_angle (image, 1.2f * kpi, 20.0f), named ("bar_slider_grab"))) << name << ": pointer at 1.2 pi";

        // With pan_like on, the arc starts at twelve o'clock: m = 0.25 draws it from 0 to -0.4 pi,
        // so -0.2 pi is on it and 0.2 pi on the background.
        s.slider.pan_like = 1.0f;
        const auto bipolar = s.render (1.0f, 0.25f);
        EXPECT_TRUE (near (at_angle (bipolar, -0.2f * kpi, r), named ("red"))) << name;
        EXPECT_TRUE (near (at_angle (bipolar, 0.2f * kpi, r), named ("shade5"))) << name;
        EXPECT_TRUE (near (at_angle (bipolar, 2.8f * kpi, 20.0f), named ("bar_slider_grab"))) << name << ": pointer at 2.8 pi";

        // has_orb at 0 takes away the arc and its background ring together. A wider tolerance
        // makes a negative probe stricter, since the pixel has to be more than 20 off in some
        // channel.
        s.set_float ("has_orb", 0.0f);
        const auto bare = s.render (0.0f, 0.5f);
        EXPECT_FALSE (near (at_angle (bare, 1.9f * kpi, r), named ("red"), 20)) << name;
        EXPECT_FALSE (near (at_angle (bare, 2.1f * kpi, r), named ("shade5"), 20)) << name;
    }
}

TEST_F (SliderStyles, DiffColourShowsOnlyWhileModulated)
{
    StyledSlider s ("qx4");
    s.slider.set_named_string ("orb_diff_clr", "diff");
    // m is 0.5 in the three renders, so the arc ends at 2 pi and the probe at 1.9 pi stays on it;
    // what changes is whether v differs from m. paint_value() has no second value and so shows the
    // plain colour.
    const float r = 50.0f * 0.95f;
    EXPECT_TRUE (near (at_angle (s.render (0.3f, 0.5f), 1.9f * kpi, r), named ("diff")));
    EXPECT_TRUE (near (at_angle (s.render (0.5f, 0.5f), 1.9f * kpi, r), named ("red")));
    EXPECT_TRUE (near (at_angle (s.render_value (0.5f), 1.9f * kpi, r), named ("red")));
}

TEST_F (SliderStyles, LuxuryKnobDrawsItsArcInsideTheGlow)
{
    StyledSlider s ("qx4_luxury");
    const auto image = s.render (0.0f, 1.0f);
    test::keep_artefact (image, "style_qx4_luxury_m1");
    // The glow takes room, so the knob shrinks to 1 - 0.55 = 0.45 of its radius and the arc is at
    // 50 x 0.45 x 0.95 = 21.4. At m = 1 the arc passes twelve o'clock, where the probe is; the
    // wide tolerance accepts a red that is not quite pure.
    const float g = 1.0f - 1.1f / 2.0f, r = 50.0f * g * 0.95f;
    EXPECT_TRUE (near (at_angle (image, 2.0f * kpi, r), named ("red"), 40))
        << at_angle (image, 2.0f * kpi, r).toString() << " r=" << r;
}

TEST_F (SliderStyles, DialsAndDisabledLook)
{
    StyledSlider s ("dial");
    s.slider.grab_size = 0.6f;
    // Near the rim, at 48.5 of 50, to fall within the ring; the pointer is probed further in, at
    // 40.
    const float r = 50.0f * 0.97f;
    auto image = s.render (0.0f, 0.5f);
    EXPECT_TRUE (near (at_angle (image, 1.9f * kpi, r), named ("bar_slider_val")));
    EXPECT_TRUE (near (at_angle (image, 2.1f * kpi, r), named ("bar_slider_back")));
    EXPECT_TRUE (near (at_angle (image, 1.2f * kpi, 40.0f), named ("bar_slider_grab")));

    s.slider.setEnabled (false);
    image = s.render (0.0f, 0.5f);
    test::keep_artefact (image, "style_dial_disabled");
    // Disabled, the background is darkened to 0.714 of its brightness, while the value colour
    // loses its saturation first and is then darkened by the same factor.
    EXPECT_TRUE (near (at_angle (image, 2.1f * kpi, r), darker_by (named ("bar_slider_back"), 0.71428573f)));
    EXPECT_TRUE (near (at_angle (image, 1.9f * kpi, r), darker_by (greyed (named ("bar_slider_val")), 0.71428573f)));
    EXPECT_TRUE (near (at_angle (image, 1.2f * kpi, 40.0f), named ("bar_slider_grab"))) << "the pointer keeps its colour";

    StyledSlider full ("full_dial");
    full.slider.grab_size = 0.6f;
    // The probe at pi is six o'clock, in the gap the other dials leave between 0.8 pi and 1.2 pi,
    // so finding colour there proves the ring closed. v = 0.5 points the pointer to twelve
    // o'clock.
    const auto ring = full.render (0.5f, 0.0f);
    EXPECT_TRUE (near (at_angle (ring, 1.0f * kpi, r), named ("bar_slider_val"))) << "a closed ring, modulation ignored";
    EXPECT_TRUE (near (at_angle (ring, 2.0f * kpi, 40.0f), named ("bar_slider_val"))) << "pointer in the value colour";
}

TEST_F (SliderStyles, CentredBarAndDisabledPaintValue)
{
    StyledSlider s ("bar", 100, 20);
    s.slider.pan_like = 1.0f;
    s.slider.grab_size = 0.0f;
    // At the middle a centred bar has no width, so the value colour must not turn up anywhere
    // along the row.
    auto mid = s.render (0.5f, 0.5f);
    for (int x = 0; x < 100; x += 5)
        EXPECT_FALSE (near (mid.getPixelAt (x, 10), named ("bar_slider_val"))) << x;
    // The bar now runs from the left end to the middle: x = 25 is on it and x = 75 on the
    // background.
    auto low = s.render (0.5f, 0.0f);
    EXPECT_TRUE (near (low.getPixelAt (25, 10), named ("bar_slider_val")));
    EXPECT_TRUE (near (low.getPixelAt (75, 10), named ("bar_slider_back")));

    s.slider.setEnabled (false);
    // The same disabled slider through both paths: paint_value() dims more strongly than paint(),
    // down to a third. x = 75 is background in both, as the bar lies left of the middle.
    const auto painted = s.render (0.0f, 0.0f).getPixelAt (75, 10);
    const auto valued = s.render_value (0.0f).getPixelAt (75, 10);
    EXPECT_LT (valued.getBrightness(), painted.getBrightness());
    EXPECT_TRUE (near (valued, darker_by (named ("bar_slider_back"), 1.0f / 3.0f)));

    // Nothing sets the direction by hand; it follows from the slider being higher than wide.
    StyledSlider tall ("bar", 20, 60);
    EXPECT_TRUE (tall.slider.style->vertical);
}

TEST_F (SliderStyles, PieRoundAndElegantDial)
{
    StyledSlider pie ("pie");
    pie.slider.grab_size = 0.8f;
    // The filled sector runs from 1.2 pi to 2 pi, which takes in nine o'clock at (30, 50) but not
    // three o'clock at (70, 50). At m = 1 it goes on to 2.8 pi and passes both.
    const auto half = pie.render (0.0f, 0.5f);
    test::keep_artefact (half, "style_pie_m05");
    EXPECT_TRUE (near (half.getPixelAt (30, 50), named ("bar_slider_val")));
    EXPECT_FALSE (near (half.getPixelAt (70, 50), named ("bar_slider_val"), 20));
    EXPECT_TRUE (near (pie.render (0.0f, 1.0f).getPixelAt (70, 50), named ("bar_slider_val")));

    StyledSlider round ("round", 100, 20);
    round.slider.grab_size = 2.0f;
    // With the pill geometry above, the track runs from 10 to 90 and the bar at m = 0.5 ends near
    // 55, so x = 40 is filled and x = 70 is not. The knob follows v and is centred at 90.
    const auto pill = round.render (1.0f, 0.5f);
    EXPECT_TRUE (near (pill.getPixelAt (40, 10), named ("bar_slider_val")));
    EXPECT_TRUE (near (pill.getPixelAt (70, 10), named ("bar_slider_back")));
    EXPECT_TRUE (near (pill.getPixelAt (90, 10), named ("bar_slider_grab"))) << "knob at the right end";

    StyledSlider dial ("elegant_dial");
    dial.slider.grab_size = 0.1f;
    dial.slider.pan_like = 1.0f;
    // The dial takes 0.95 of the square and the ring is probed at 0.95 of that radius, so r =
    // 45.1.
    const float d = 100.0f * 0.95f, r = d / 2.0f * 0.95f;
    auto lit = dial.render (0.5f, 1.0f);
    // Centred and at m = 1 the arc covers the right side, from 0 to 0.8 pi: three o'clock is lit
    // and nine o'clock is background.
    EXPECT_TRUE (near (at_angle (lit, 0.5f * kpi, r), named ("bar_slider_val")));
    EXPECT_TRUE (near (at_angle (lit, 1.5f * kpi, r), named ("bar_slider_back")));
    dial.slider.setEnabled (false);
    lit = dial.render (0.5f, 1.0f);
    test::keep_artefact (lit, "style_elegant_dial_disabled");
    EXPECT_TRUE (near (at_angle (lit, 1.5f * kpi, r), darker_by (named ("bar_slider_back"), 0.71428573f)));
    EXPECT_TRUE (near (at_angle (lit, 0.5f * kpi, r), darker_by (greyed (named ("bar_slider_val")), 0.71428573f)));
}

TEST_F (SliderStyles, CloneDrawsIdentically)
{
    for (const auto& name : slider_style_names())
    {
        StyledSlider s (name);
        if (s.slider.style == nullptr)
            continue;
        // Moves the parameters off their defaults, 0 to 0.05 and 1 to 0.95 for example, so a clone
        // that fell back to defaults would draw differently.
        for (auto it = s.slider.float_params.begin(); it != s.slider.float_params.end(); ++it)
            *it.getValue() = *it.getValue() * 0.9f + 0.05f;
        // Every colour name of the style changed; the pictures loaded and drawn once before the copy.
        SliderWidget plain (nullptr, nullptr);
        // The untouched slider tells the style's names from the widget's own. The names listed
        // here do not hold colours and are left out.
        for (auto it = s.slider.string_params.begin(); it != s.slider.string_params.end(); ++it)
            if (! plain.string_params.contains (it.getKey())
                && ! juce::StringArray { "image", "file_a", "file_b", "border_style" }.contains (it.getKey()))
                *it.getValue() = "diff";
        s.slider.set_named_string ("top_left_clr", "shade9");
        s.slider.set_named_string ("image", name == "planet" ? "circle_png" : "gear_png");
        s.slider.set_named_string ("file_a", "dice_flat_png");
        s.slider.style->load_resources();
        s.slider.resized(); // as the copy is laid out below
        s.render (0.3f, 0.6f);

        // The test hands over just the grab size and the dimensions, which belong to the widget.
        // Parameters, colours and pictures have to come with the clone.
        SliderWidget copy (nullptr, std::shared_ptr<ISliderStyle> (s.slider.style->clone()));
        copy.grab_size = s.slider.grab_size;
        copy.setSize (100, 100);
        juce::Image a (juce::Image::ARGB, 100, 100, true), b (juce::Image::ARGB, 100, 100, true);
        {
            // Both contexts end with this block, so the drawing is finished before the pixels are
            // read.
            juce::Graphics ga (a), gb (b);
            s.slider.style->paint (ga, 0.3f, 0.6f, s.slider);
            copy.style->paint (gb, 0.3f, 0.6f, copy);
        }
        int differing = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                differing += a.getPixelAt (x, y) != b.getPixelAt (x, y);
        EXPECT_EQ (differing, 0) << name;
    }
}

TEST_F (SliderStyles, UntrustedFloatsDrawWithoutCrashHangOrNonFiniteCoordinate)
{
    double slowest_ms = 0.0;
    // The values stand for the ways a number can go wrong: nothing to divide by, the wrong sign,
    // far too large, almost zero and not a number at all. One value goes to all the parameters at
    // once.
    for (const auto& name : slider_style_names())
        for (float value : { 0.0f, -1.0f, 1.0e9f, 1.0e-9f, std::numeric_limits<float>::quiet_NaN() })
        {
            StyledSlider s (name, 60, 40);
            if (s.slider.style == nullptr)
                continue;
            for (auto it = s.slider.float_params.begin(); it != s.slider.float_params.end(); ++it)
                *it.getValue() = value;
            s.slider.grab_size = value;
            // The layout is worked out from the parameters too, so it has to run again after they
            // change.
            s.slider.resized();

            const auto start = juce::Time::getMillisecondCounterHiRes();
            juce::Image image (juce::Image::ARGB, 60, 40, true);
            // Records bad coordinates as they arrive. The pixels would not reveal them, since a
            // shape at a NaN position may simply not appear.
            FiniteCheckingContext context (image);
            {
                juce::Graphics g (context);
                s.slider.style->paint (g, 0.5f, 0.7f, s.slider);
                s.slider.style->paint_value (g, 0.2f, s.slider);
            }
            EXPECT_TRUE (context.bad.isEmpty()) << name << " at " << value << ": " << context.bad.joinIntoString (", ");
            // A value that made a style loop for good would end the case at the test's time limit.
            slowest_ms = std::max (slowest_ms, juce::Time::getMillisecondCounterHiRes() - start);
        }
    // Printed for information and not compared with a limit, because the time depends on the
    // machine.
    std::printf ("[ figures  ] the slowest paint of an untrusted value took %.1f ms\n", slowest_ms);
}

TEST_F (SliderStyles, GalleryOfEveryStyleWithTheShippedColoursAndPictures)
{
    // Stands before the colours and styles are used, so that the counts at the end take in
    // whatever is logged while they draw.
    test::LogCapture log;
    // The probe colours of the fixture are dropped, as a name missing from the shipped table could
    // otherwise be found among them.
    ColourRegistry::clear();
    juce::FileInputStream shipped (tessaron::test::ui_resource_dir().getChildFile ("Colours.cpp"));
    ASSERT_TRUE (shipped.openedOk());
    ColourRegistry::parse_colours (shipped);
    // The table's own pure reds, changed, so that only a missing name paints 0xFFFF0000.
    for (const char* red : { "alarm_red", "not_set_clr" })
    {
        // The later definition of a name replaces the earlier one, so these lines are parsed after
        // the shipped file.
        const juce::String line = juce::String (red) + " = 0xFF800000\n";
        juce::MemoryInputStream in (line.toRawUTF8(), line.getNumBytesAsUTF8(), false);
        ColourRegistry::parse_colours (in);
    }

    // Which of the value (v) and the modulated value (m) each style shows at 0, 0.5 and 1 ("irispos"
    // turns its needle twice, so its v looks the same at all three; "tuning" shows a bound parameter).
    const std::map<juce::String, const char*> shows {
        { "bar", "vm" },        { "dial", "vm" },    { "elegant_dial", "vm" }, { "full_dial", "v" },   { "tavik", "v" },
        { "octopus", "v" },     { "clr_dot", "vm" }, { "moire_lines", "m" },   { "spiral", "m" },      { "star", "m" },
        { "spread", "m" },      { "rose", "m" },     { "irispos", "m" },       { "tilt", "vm" },       { "pan", "m" },
        { "gain", "vm" },       { "moon", "m" },     { "smooth", "m" },        { "tuning", "" },       { "qx4", "vm" },
        { "qx4_luxury", "vm" }, { "curve", "vm" },   { "curve_attack", "m" },  { "curve_decay", "m" }, { "unison", "m" },
        { "planet", "m" },      { "blur", "vm" },    { "contrast", "vm" },     { "round", "vm" },      { "pie", "vm" }
    };

    auto names = slider_style_names();
    names.removeRange (30, names.size()); // the built-in styles come first; tests add their own after them
    const int cell = 48;
    const float values[] = { 0.0f, 0.5f, 1.0f };
    // Four variants of nine pairs of v and m make 36 columns; a style has one row.
    juce::Image gallery (juce::Image::ARGB, cell * 36, cell * names.size(), true);
    juce::Graphics g (gallery);
    g.fillAll (Colour (0xff202020u));

    for (int row = 0; row < names.size(); ++row)
    {
        const auto& name = names[row];
        // A style added to the first thirty without an entry in the table stops the test here,
        // before shows.at() would throw.
        ASSERT_TRUE (shows.count (name) == 1) << name;
        // Half the height makes these cells wider than high, so the bar lies flat.
        const bool flat = name == "bar" || name == "round" || name == "unison";
        StyledSlider s (name, cell, flat ? cell / 2 : cell);
        s.slider.grab_size = name == "round" ? 1.5f : 0.5f;
        // Pictures the resources carry for buttons stand in for the styles' own.
        s.slider.set_named_string ("image", name == "planet" ? "circle_png" : "gear_png");
        s.slider.set_named_string ("file_a", "dice_flat_png");
        // set_float() writes through the registered pointer, so the names are looked up first; a
        // style without them is left as it is.
        for (const char* scale : { "SX_a0", "SX_a1", "SY_a0", "SY_a1" })
            if (s.slider.float_params.contains (scale))
                s.set_float (scale, 3.0f);
        // Opacity and turn differ between the ends, so the picture itself changes with the value
        // and not just the cover over it.
        if (s.slider.float_params.contains ("AL_a0"))
        {
            s.set_float ("AL_a0", 0.4f);
            s.set_float ("AL_a1", 1.0f);
            s.set_float ("R_a1", 90.0f);
        }
        s.slider.style->load_resources();

        int column = 0;
        for (int variant = 0; variant < 4; ++variant)
        {
            // Bit 0 of the variant switches pan_like on and bit 1 disables the slider, so variant
            // 3 is a disabled, centred one.
            s.slider.pan_like = (variant & 1) ? 1.0f : 0.0f;
            s.slider.setEnabled ((variant & 2) == 0);
            std::map<std::pair<float, float>, juce::Image> cells;
            for (float v : values)
                for (float m : values)
                {
                    const auto image = s.render (v, m);
                    // Stores a handle to the same pixels, not a copy of them; they are kept for
                    // the comparisons after the loop.
                    cells[{ v, m }] = image;
                    g.drawImageAt (image, column * cell, row * cell);
                    ++column;
                    // An undefined colour name paints pure red, so one such pixel in any state
                    // gives it away.
                    for (int y = 0; y < image.getHeight(); ++y)
                        for (int x = 0; x < image.getWidth(); ++x)
                            ASSERT_NE (image.getPixelAt (x, y).getARGB(), 0xffff0000u)
                                << name << " v=" << v << " m=" << m << " variant " << variant;
                }

            // Stops at the first differing pixel. The two images come from the same slider and so
            // have the same size.
            auto differ = [] (const juce::Image& a, const juce::Image& b) {
                for (int y = 0; y < a.getHeight(); ++y)
                    for (int x = 0; x < a.getWidth(); ++x)
                        if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                            return true;
                return false;
            };
            // Changing a value the style shows changes the cell, at one of the other value's settings.
            auto shows_change = [&] (bool of_v) {
                // The step is from 0 to 0.5, as 0 and 1 could look alike in a symmetric style. One
                // setting of the other value is enough, because a part can be covered or of no
                // length at another.
                for (float other : values)
                    if (of_v ? differ (cells[{ 0.0f, other }], cells[{ 0.5f, other }])
                             : differ (cells[{ other, 0.0f }], cells[{ other, 0.5f }]))
                        return true;
                return false;
            };
            const juce::String shown (shows.at (name));
            // Checked in both directions: a style that starts to show a value the table does not
            // list fails as well as one that stops showing a listed one.
            EXPECT_EQ (shows_change (true), shown.contains ("v")) << name << " v, variant " << variant;
            EXPECT_EQ (shows_change (false), shown.contains ("m")) << name << " m, variant " << variant;
        }
    }
    test::keep_artefact (gallery, "slider_style_gallery");
    // Undefined names are looked for in the log too, since a colour can be asked for and then end
    // up under something else.
    EXPECT_EQ (log.count_containing ("not defined in the colours file"), 0)
        << log.lines_containing ("not defined").joinIntoString ("\n");
    EXPECT_EQ (log.count_containing ("Can't access binary image"), 0);
}

TEST_F (SliderStyles, CurveKnobStrokesItsCurveInTheGrabOrSelectedColour)
{
    StyledSlider s ("curve");
    s.slider.grab_size = 0.5f;
    s.set_float ("thick", 0.1f);
    // At 0.5 the curve is the straight line from the bottom left to the top right, so it passes
    // (50, 50), while (35, 35) lies well above it. A pointer at 0.5 would stand at twelve o'clock,
    // where the third probe finds none.
    auto image = s.render (0.5f, 0.5f);
    test::keep_artefact (image, "style_curve_t05");
    EXPECT_TRUE (near (image.getPixelAt (50, 50), named ("bar_slider_grab"))) << "the diagonal through the centre";
    EXPECT_FALSE (near (image.getPixelAt (35, 35), named ("bar_slider_grab"), 20));
    EXPECT_FALSE (near (at_angle (image, 2.0f * kpi, 25.0f), named ("bar_slider_grab"), 20)) << "no pointer";

    // Selection changes the colour of the stroke and not its place, so the same pixel is probed
    // again.
    s.slider.selected = true;
    EXPECT_TRUE (near (s.render (0.5f, 0.5f).getPixelAt (50, 50), named ("slider_selected")));
}
