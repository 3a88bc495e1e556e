/*
 * Draws the built-in sliders: the geometry helpers turn fractions into angles, rectangles and
 * colours, the style structs paint with them, and the last function puts the makers into the
 * factory table. A style keeps its area in bounds, so set_bounds has to run before a paint. In
 * paint, v is the set value, which moves the pointer or knob where there is one, and m the
 * modulated value, which mostly sizes the arc or bar. Layout parameters are registered by the
 * address of a field, so numbers are limited where they are used and not where they are stored.
 */
#include "ui/widgets/sliders/SliderStyles.h"
#include "params/ParamIds.h"

#include "ui/framework/kit/FramePainter.h"
#include "params/PluginParam.h"
#include "ui/framework/layout/Layoutable.h"
#include "ui/widgets/sliders/SliderStyleDrawing.h"
#include "ui/widgets/sliders/SliderWidget.h"

#include <cmath>

namespace tessaron
{

namespace slider_geometry
{
// Limits a layout number before it enters the geometry. A value that is not finite becomes lo and
// not the nearer end: plus infinity with the limits 0 and 10 gives 0, so the shape vanishes
// instead of growing huge.
float sane (float value, float lo, float hi)
{
    // This test has to come first: comparisons with NaN are false, so jlimit would hand NaN back
    // unchanged.
    if (! std::isfinite (value))
        return lo;
    return juce::jlimit (lo, hi, value);
}

// The dial's span as two angles placed evenly about 2 * sweep_pi. A frac of 0.8 runs from 1.2 to
// 2.8 times sweep_pi; a frac of 0 gives an empty span.
Arc sweep (float frac)
{
    frac = sane (frac, -4.0f, 4.0f);
    return { (2.0f - frac) * sweep_pi, (2.0f + frac) * sweep_pi };
}

// Interpolates along the same sweep that the arcs use, so pointer and arc end meet when v equals
// m. With frac 0.8, v = 0.25 lands at 1.6 times sweep_pi. v is not limited here; values outside
// 0..1 leave the span.
float pointer_angle (float frac, float v)
{
    const auto s = sweep (frac);
    return s.from + (s.to - s.from) * v;
}

// The arc that shows m, either from the start of the sweep or, when centred, from angle 0 at
// twelve o'clock.
Arc value_arc (float frac, float m, bool centred)
{
    // With frac 0.8, m = 0.75 ends at 0.4 times sweep_pi and m = 0.25 at -0.4, so "to" may be
    // smaller than "from". The middle value gives an empty arc. The end is 2 * sweep_pi below the
    // pointer's angle for the same value (2.4 against 0.4).
    if (centred)
        return { 0.0f, (m - 0.5f) * 2.0f * sane (frac, -4.0f, 4.0f) * sweep_pi };

    const auto s = sweep (frac);
    return { s.from, s.from + (s.to - s.from) * m };
}

juce::Rectangle<float> centred_square (juce::Rectangle<float> area)
{
    const float side = juce::jmin (area.getWidth(), area.getHeight());
    return juce::Rectangle<float> (side, side).withCentre (area.getCentre());
}

// The track behind the value arc. Inner radii are fractions of the outer one; a negative
// orb_back_thick means as thick as the arc, which then keeps the full square.
Band orb_background (juce::Rectangle<float> square, float orb_thick, float orb_back_thick)
{
    const float inner = 1.0f - orb_thick;
    Band band { square, orb_back_thick < 0.0f ? inner : 1.0f - orb_back_thick };

    // A track of another thickness is moved so that its middle line lies under that of the arc.
    // For a square of side 100, orb_thick 0.1 and orb_back_thick 0.05, b is 0.975 and the inner
    // fraction about 0.949: the track covers the radii 46.25 to 48.75, and the arc covers 45 to
    // 50.
    if (band.inner != inner)
    {
        const float b = 1.0f - (orb_thick - orb_back_thick) / 2.0f;
        band.area = square.withSizeKeepingCentre (square.getWidth() * b, square.getHeight() * b);
        band.inner = (1.0f - (orb_thick + orb_back_thick) / 2.0f) / b;
        // Keeps a thin track at least one unit wide: 2 / diameter is one unit as a fraction of the
        // radius. A thickness of exactly 0 skips this and stays without width.
        if (orb_back_thick > 0.0f)
            band.inner = juce::jmin (band.inner, 1.0f - 2.0f / (square.getWidth() * b));
    }
    return band;
}

// The filled part of a bar. Centred bars grow from the middle to either side: at a width of 100, t
// = 0.25 covers 25 to 50 and t = 0.75 covers 50 to 75.
juce::Rectangle<float> bar_value (juce::Rectangle<float> r, float t, bool vertical, bool centred)
{
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    juce::Rectangle<float> bar;

    if (! vertical)
    {
        if (! centred)
            bar = { x, y, t * w, h };
        else if (t <= 0.5f)
            bar = { x + t * w, y, (0.5f - t) * w, h };
        else
            bar = { x + w / 2.0f, y, (t - 0.5f) * w, h };
    }
    else
    {
        // y grows downwards, so the vertical forms use 1 - t to make the bar rise from the bottom.
        // When centred, values above one half fill upwards from the middle and smaller ones
        // downwards.
        if (! centred)
            bar = { x, y + (1.0f - t) * h, w, t * h };
        else if (t <= 0.5f)
            bar = { x, y + h / 2.0f, w, (0.5f - t) * h };
        else
            bar = { x, y + (1.0f - t) * h, w, (t - 0.5f) * h };
    }

    // A t below 0 would give a negative width or height; it becomes an empty bar. A t above 1 is
    // not cut back, so callers keep to the range.
    return bar.withWidth (juce::jmax (0.0f, bar.getWidth())).withHeight (juce::jmax (0.0f, bar.getHeight()));
}

// The grab's length is a share of the bar, and it travels over what is left, so it stays inside at
// both ends. With a width of 100 and grab_size 0.1 it is 10 wide and moves from 0 to 90. Vertical
// bars have v = 1 at the top.
juce::Rectangle<float> bar_grab (juce::Rectangle<float> r, float v, bool vertical, float grab_size)
{
    if (vertical)
    {
        const float gh = grab_size * r.getHeight();
        return { r.getX(), r.getY() + (1.0f - v) * (r.getHeight() - gh), r.getWidth(), gh };
    }
    const float gw = grab_size * r.getWidth();
    return { r.getX() + v * (r.getWidth() - gw), r.getY(), gw, r.getHeight() };
}

// Lays out a round knob as high as the area over a thinner track. For an area of 100 by 20 and
// grab_size 2, the track is 10 high, 80 wide and inset by 10 on the left and right; the knob is 20
// wide and its left edge travels from 0 to 80.
Pill round_pill (juce::Rectangle<float> r, float grab_size, bool with_border, float border_thick, float v, float m, bool centred)
{
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    // grab_size divides here, so it says how many times higher the knob is than the track. Values
    // below 1, or not finite, count as 1 and make both equally high.
    const float t = h / juce::jmax (1.0f, sane (grab_size, 1.0f, 1.0e6f));
    const float e = h - t;

    Pill p;
    p.track = { x + e, y + e / 2.0f, juce::jmax (0.0f, w - 2.0f * e), t };
    p.inside = p.track;
    if (with_border)
    {
        // The border is a share of the track's height: 10 high at 0.1 gives 1 on each side. From
        // one half upwards nothing remains inside, hence the limits at 0.
        const float b = t * border_thick;
        p.inside = { p.track.getX() + b, p.track.getY() + b, juce::jmax (0.0f, p.track.getWidth() - 2.0f * b),
                     juce::jmax (0.0f, t - 2.0f * b) };
    }

    const auto& in = p.inside;
    // The bar is at least one round cap long, and span is the way its moving end can go. For an
    // inside 80 wide and 10 high starting at 10, span is 70: m = 0 gives 10 to 20 and m = 1 gives
    // 10 to 90. Centred bars keep a cap at 45 to 55, also at m = 0.5, and grow from there to one
    // side.
    const float span = in.getWidth() - in.getHeight();
    float a, b;
    if (! centred)
        a = in.getX(), b = in.getX() + in.getHeight() + span * m;
    else if (m > 0.5f)
        a = in.getX() + span / 2.0f, b = in.getX() + in.getHeight() + span * m;
    else
        a = in.getX() + span * m, b = in.getX() + span / 2.0f + in.getHeight();

    p.bar = { juce::jmin (a, b), in.getY(), juce::jmax (0.0f, std::abs (b - a)), in.getHeight() };
    p.knob = { x + (w - h) * v, y, h, h };
    return p;
}

// Samples u to the power e from the bottom left corner to the top right one. The exponent is
// curvature to the power 0.5 - t, so t = 0.5 is a straight line; with curvature 4, t = 0 gives the
// exponent 2 and t = 1 gives 0.5. A curvature of 0 or less counts as 1 and stays straight for
// every t.
juce::Array<juce::Point<float>> power_curve (juce::Rectangle<int> area, float t, float curvature)
{
    juce::Array<juce::Point<float>> points;
    // One point for each five units of width: 200 wide gives 40 points, 50 wide the minimum of 20.
    // The minimum also keeps n - 1 above zero for the division below and makes sure the caller has
    // a first point.
    const int n = juce::jlimit (20, 4000, area.getWidth() / 5);
    const float base = curvature > 0.0f ? sane (curvature, 1.0e-6f, 1.0e6f) : 1.0f;
    const float e = std::pow (base, 0.5f - sane (t, -1.0f, 2.0f));
    for (int i = 0; i < n; ++i)
    {
        const float u = (float) i / (float) (n - 1);
        points.add ({ (float) area.getX() + (float) area.getWidth() * u,
                      (float) area.getY() + (1.0f - std::pow (u, e)) * (float) area.getHeight() });
    }
    return points;
}

// The text for a parameter's plain value: a choice's name if there are choices, else a whole
// number.
juce::String tuning_text (float plain, float show_sign, const juce::StringArray& choices)
{
    if (! std::isfinite (plain))
        plain = 0.0f;
    // The value is an index into the choices, cut to a whole number and held inside the list, so
    // 2.7 picks entry 2 and a value past the end picks the last one.
    if (! choices.isEmpty())
        return choices[juce::jlimit (0, choices.size() - 1, (int) plain)];

    // The limits keep the rounded number inside a 32-bit long, which some platforms have.
    const long n = std::lround (juce::jlimit (-1.0e9f, 1.0e9f, plain));
    juce::String prefix;
    // The sign comes from the rounded number, so 0.4 reads "+-0" and 3.2 reads "+3". Negative
    // numbers get no prefix, as the number's own text brings the minus. A show_sign of 0 already
    // turns the prefix on.
    if (show_sign >= 0.0f)
        prefix = n == 0 ? "+-" : n > 0 ? "+" : "";
    return prefix + juce::String ((juce::int64) n);
}

// The square frame around the text, inset on each side by border_thick times the font height. An
// area of 60 by 20 with text_height 1 and border_thick 0.1 has a font height of 20 and a frame of
// side 16. For "circle" the line width follows the font height as well, here 2; otherwise it is
// border_thick as it stands.
Frame tuning_frame (juce::Rectangle<float> r, float text_height, float border_thick, const juce::String& style)
{
    const float font_h = juce::jmax (r.getHeight(), 2.0f) * text_height;
    const float q = juce::jmin (r.getWidth(), r.getHeight()) - 2.0f * border_thick * font_h;
    Frame f;
    f.square = juce::Rectangle<float> (juce::jmax (0.0f, q), juce::jmax (0.0f, q)).withCentre (r.getCentre());
    f.line = style == "circle" ? border_thick * font_h : border_thick;
    return f;
}

// Scales the three colour channels and keeps alpha. The result is cut, not rounded (255 times five
// sevenths gives 182), and factor has to stay within 0..1 to fit the byte.
juce::Colour darker_by (juce::Colour c, float factor)
{
    return juce::Colour ((juce::uint8) (int) (c.getRed() * factor), (juce::uint8) (int) (c.getGreen() * factor),
                         (juce::uint8) (int) (c.getBlue() * factor), c.getAlpha());
}

// Takes out the saturation but keeps the HSV brightness, which is the strongest channel: a pure
// red becomes white. Callers darken the result afterwards to make it look disabled.
juce::Colour greyed (juce::Colour c)
{
    return juce::Colour::fromHSV (c.getHue(), 0.0f, c.getBrightness(), c.getFloatAlpha()).withAlpha (c.getAlpha());
}

// The counterpart of darker_by: it shrinks each channel's distance to 255. Black with five
// sevenths becomes 72 in each channel; a factor of 1 changes nothing and 0 gives white.
juce::Colour lighter_by (juce::Colour c, float factor)
{
    auto up = [factor] (juce::uint8 v) { return (juce::uint8) (int) (255.0f - (255.0f - (float) v) * factor); };
    return juce::Colour (up (c.getRed()), up (c.getGreen()), up (c.getBlue()), c.getAlpha());
}
} // namespace slider_geometry

namespace
{
using namespace slider_geometry;

using namespace style_drawing;

// ---- shaded knobs ---------------------------------------------------------------------------

struct Qx4SliderStyle : ISliderStyle
{
    void prepare (SliderWidget& slider) override { prepare_rotary (slider); }
    void set_bounds (SliderWidget&, const juce::Rectangle<float>& area) override { set_bounds_plain (area); }
    juce::String name() override { return "qx4"; }
    ISliderStyle* clone() override { return new Qx4SliderStyle (*this); }

    // Hands out pointers to this object's own fields. A clone has fields of its own, so it needs
    // its own registration before parameters can reach it. For colours it is the name that is
    // registered, and the colour itself is asked for while painting.
    void register_params (Layoutable& t) override
    {
        t.add_float_param ("has_orb", &has_orb);
        t.add_float_param ("orb_frac", &orb_frac);
        t.add_float_param ("orb_thick", &orb_thick);
        t.add_float_param ("orb_back_thick", &orb_back_thick);
        t.add_string_param ("orb_clr", &orb_clr.name);
        t.add_string_param ("orb_clr_sel", &orb_clr_sel.name);
        t.add_string_param ("orb_diff_clr", &orb_diff_clr.name);
        t.add_string_param ("orb_ring_clr", &orb_ring_clr.name);
        t.add_float_param ("grab_width", &grab_width);
        t.add_float_param ("grab_height", &grab_height);
        t.add_float_param ("grab_shift", &grab_shift);
        t.add_float_param ("grab_corner_size", &grab_corner_size);
        t.add_float_param ("knob_size", &knob_size);
        t.add_float_param ("ring_size", &ring_size);
        t.add_float_param ("light_size", &light_size);
        t.add_float_param ("shadow_size", &shadow_size);
        t.add_float_param ("shadow_shift", &shadow_shift);
        t.add_string_param ("top_left_clr", &top_left_clr.name);
        t.add_string_param ("bot_right_clr", &bot_right_clr.name);
        t.add_string_param ("shadow_clr", &shadow_clr.name);
        t.add_string_param ("light_clr", &light_clr.name);
        t.add_string_param ("ring_clr", &ring_clr.name);
    }

    // The steps go from back to front and each covers part of the one before: ring, knob, grab,
    // orb. They are virtual, so a derived look replaces single steps and keeps this order. Grab
    // and orb share the sweep of orb_frac, and that field therefore steers the pointer even when
    // has_orb is off.
    void paint (juce::Graphics& g, float v, float m, SliderWidget& slider) override
    {
        const auto square = centred_square (bounds);
        const float kd = square.getWidth() * sane (knob_size, 0.0f, 10.0f);
        draw_ring (g, square, kd);
        draw_knob (g, square, kd);
        const auto s = sweep (orb_frac);
        draw_grab (g, v, slider, square, s.from, s.to);
        if (has_orb > 0.5f)
            draw_orb (g, v, m, slider, square, s.from, s.to);
    }

    // Giving v twice means that the two values do not differ, so arc_colour does not switch to
    // orb_diff_clr.
    void paint_value (juce::Graphics& g, float v, SliderWidget& slider) override { paint (g, v, v, slider); }

    // A full disc, of which the knob drawn later leaves the rim visible. With the defaults in a
    // square of side 100, the knob face is 90 wide, the light disc 99 and this ring 108, so it
    // reaches slightly past the square.
    virtual void draw_ring (juce::Graphics& g, const juce::Rectangle<float>& square, float kd)
    {
        g.setColour (ring_clr.colour());
        fill_circle (g, square.getCentre(), kd * sane (ring_size, 0.0f, 10.0f));
    }

    // Runs along the diagonal between two points that lie evenly about the centre (0.282 + 0.718 =
    // 1). Reversed swaps the colours but not the points, which turns the direction of the lighting
    // round.
    juce::ColourGradient face_gradient (const juce::Rectangle<float>& sq, bool reversed)
    {
        const juce::Point<float> a (sq.getX() + 0.282f * sq.getWidth(), sq.getY() + 0.282f * sq.getHeight());
        const juce::Point<float> b (sq.getX() + 0.718f * sq.getWidth(), sq.getY() + 0.718f * sq.getHeight());
        auto first = top_left_clr.colour(), second = bot_right_clr.colour();
        if (reversed)
            std::swap (first, second);
        return juce::ColourGradient (first, a, second, b, false);
    }

    // Stacks three layers: a shifted soft shadow, a slightly larger disc with a light veil, and
    // the face. The face covers the middle of the light disc, so light_size has to be above 1 for
    // a lit rim to show.
    virtual void draw_knob (juce::Graphics& g, const juce::Rectangle<float>& sq, float kd)
    {
        const auto c = sq.getCentre();
        const float f = kd * sane (shadow_size, 0.0f, 10.0f);
        const float shift = sane (shadow_shift, -10.0f, 10.0f);
        const juce::Point<float> sc (c.x + sq.getWidth() * shift, c.y + sq.getHeight() * shift);
        if (f > 0.0f)
        {
            // The offset of f / 2.828 on both axes is a distance of f / 2, the shadow's radius.
            // The colour therefore reaches zero alpha at the disc's edge, and no hard border
            // shows.
            g.setGradientFill (juce::ColourGradient (shadow_clr.colour(), sc, shadow_clr.colour().withAlpha ((juce::uint8) 0),
                                                     sc + juce::Point<float> (f / 2.828f, f / 2.828f), true));
            fill_circle (g, sc, f);
        }

        const float d = kd * sane (light_size, 0.0f, 10.0f);
        g.setGradientFill (face_gradient (sq, false));
        fill_circle (g, c, d);
        const juce::Point<float> a (sq.getX() + 0.282f * sq.getWidth(), sq.getY() + 0.282f * sq.getHeight());
        const juce::Point<float> b (sq.getX() + 0.718f * sq.getWidth(), sq.getY() + 0.718f * sq.getHeight());
        // The veil fades from light_clr at the top left to nothing at the bottom right, over the
        // face colours just filled in. It brightens one side of the rim and leaves the other as it
        // was.
        g.setGradientFill (juce::ColourGradient (light_clr.colour(), a, juce::Colour (0x00ffffffu), b, false));
        fill_circle (g, c, d);
        g.setGradientFill (face_gradient (sq, false));
        fill_circle (g, c, kd);
    }

    // Builds the grab upright above the centre and then turns it. Width, height and corner are
    // multiples of side * grab_size, but grab_shift is a share of the side alone. With side 100,
    // grab_size 0.5 and the defaults, the grab is 7.5 wide and reaches from 30 down to 10 above
    // the centre.
    virtual void draw_grab (juce::Graphics& g, float v, SliderWidget& slider, const juce::Rectangle<float>& sq, float start,
                            float end)
    {
        const float angle = start + (end - start) * v;
        const auto c = sq.getCentre();
        const float u = sq.getHeight() * sane (slider.grab_size, 0.0f, 100.0f);
        const float gw = u * sane (grab_width, 0.0f, 100.0f), gh = u * sane (grab_height, 0.0f, 100.0f);
        const juce::Rectangle<float> grab (c.x - gw / 2.0f, c.y - sq.getHeight() * sane (grab_shift, -100.0f, 100.0f), gw, gh);
        if (grab.isEmpty() || ! std::isfinite (angle))
            return;
        // Undoes the rotation at the end of the method; without it, the orb drawn next would turn
        // with the pointer.
        juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (juce::AffineTransform::rotation (angle, c.x, c.y));
        g.setColour (slider.grab_clr.colour());
        g.fillRoundedRectangle (grab, u * sane (grab_corner_size, 0.0f, 100.0f));
    }

    // The later test wins: the colour for a modulated value beats the one for a selected slider,
    // which beats orb_clr. A colour that is not set is passed over, so the earlier choice stays.
    juce::Colour arc_colour (float v, float m, SliderWidget& slider, bool with_diff)
    {
        auto colour = orb_clr.colour();
        if (slider.selected && is_set (orb_clr_sel))
            colour = orb_clr_sel.colour();
        if (with_diff && v != m && is_set (orb_diff_clr))
            colour = orb_diff_clr.colour();
        return colour;
    }

    // Draws the whole track first and the value arc over it. The arc follows m, while the grab
    // follows v, so modulation shows as a gap between the two.
    virtual void draw_orb (juce::Graphics& g, float v, float m, SliderWidget& slider, const juce::Rectangle<float>& sq,
                           float start, float end)
    {
        juce::ignoreUnused (start, end);
        const float thick = sane (orb_thick, -10.0f, 10.0f);
        const auto band = orb_background (sq, thick, sane (orb_back_thick, -10.0f, 10.0f));
        g.setColour (orb_ring_clr.colour());
        fill_pie (g, band.area, start, end, band.inner);

        const auto arc = value_arc (orb_frac, m, slider.is_bipolar());
        g.setColour (arc_colour (v, m, slider, true));
        fill_pie (g, sq, arc.from, arc.to, 1.0f - thick);
    }

    // knob_size is a share of the square's side; ring_size, light_size and shadow_size are
    // multiples of the knob's diameter. The orb thicknesses are shares of the radius, and a
    // negative orb_back_thick takes over the value of orb_thick.
    float has_orb = 1.0f, orb_frac = 0.8f, orb_thick = 0.1f, orb_back_thick = -1.0f, knob_size = 0.9f;
    float grab_width = 0.15f, grab_height = 0.4f, grab_shift = 0.3f, grab_corner_size = 0.1f;
    float shadow_size = 1.0f, shadow_shift = 0.1f, ring_size = 1.2f, light_size = 1.1f;
    NamedColour top_left_clr { "shade6" }, bot_right_clr { "shade0" }, shadow_clr { "shade0" }, light_clr { "shade7" };
    NamedColour ring_clr { "shade0" }, orb_ring_clr { "shade5" }, orb_clr { "red" };
    NamedColour orb_clr_sel { NamedColour::not_set }, orb_diff_clr { NamedColour::not_set };
};

// Adds a second ring, an inner disc lit from the other side and a glow around the orb. Each
// override first calls the plain knob's step and then paints on top of it.
struct Qx4LuxurySliderStyle : Qx4SliderStyle
{
    juce::String name() override { return "qx4_luxury"; }
    ISliderStyle* clone() override { return new Qx4LuxurySliderStyle (*this); }

    void register_params (Layoutable& t) override
    {
        Qx4SliderStyle::register_params (t);
        t.add_float_param ("glow_thick", &glow_thick);
        t.add_float_param ("ring2_size", &ring2_size);
        t.add_string_param ("ring2_top_left", &ring2_top_left.name);
        t.add_string_param ("ring2_bot_right", &ring2_bot_right.name);
    }

    // The second ring lies over the first and shows only where it is wider than the light disc and
    // the shadow that draw_knob puts on it.
    void draw_ring (juce::Graphics& g, const juce::Rectangle<float>& sq, float kd) override
    {
        Qx4SliderStyle::draw_ring (g, sq, kd);
        g.setGradientFill (juce::ColourGradient (ring2_top_left.colour(),
                                                 { sq.getX() + 0.282f * sq.getWidth(), sq.getY() + 0.2f * sq.getHeight() },
                                                 ring2_bot_right.colour(),
                                                 { sq.getX() + 0.718f * sq.getWidth(), sq.getY() + 0.718f * sq.getHeight() },
                                                 false));
        fill_circle (g, sq.getCentre(), kd * sane (ring2_size, 0.0f, 10.0f));
    }

    void draw_knob (juce::Graphics& g, const juce::Rectangle<float>& sq, float kd) override
    {
        Qx4SliderStyle::draw_knob (g, sq, kd);
        g.setGradientFill (face_gradient (sq, true));
        fill_circle (g, sq.getCentre(), 0.8f * kd);
    }

    // Shrinks the plain orb by gf to make room for the glow, then lays dots and a soft band over
    // it. With side 100, glow_thick 0.2 and orb_thick 0.1, gf is 0.9: the arc covers the radii
    // 40.5 to 45 and the glow can fade outwards until 50.
    void draw_orb (juce::Graphics& g, float v, float m, SliderWidget& slider, const juce::Rectangle<float>& sq, float start,
                   float end) override
    {
        const float glow = sane (glow_thick, -10.0f, 10.0f);
        const float thick = sane (orb_thick, -10.0f, 10.0f);
        const float gf = 1.0f - glow / 2.0f;
        Qx4SliderStyle::draw_orb (g, v, m, slider, sq.withSizeKeepingCentre (sq.getWidth() * gf, sq.getHeight() * gf), start,
                                  end);

        const auto arc = value_arc (orb_frac, m, slider.is_bipolar());
        // The glow passes false for with_diff, so it keeps the normal or selected colour while the
        // arc beneath may show orb_diff_clr.
        const auto colour = arc_colour (v, m, slider, false);
        const float radius = sq.getWidth() / 2.0f;
        const auto c = sq.getCentre();

        if (m > 0.0f)
        {
            const float dg = radius * glow;
            const float r = 1.0f - (glow + thick) / 2.0f;
            // A pie segment ends in hard straight edges; a soft dot on each end rounds off the
            // glow. In the example above the dots are 10 wide and sit at radius 42.5, close to the
            // middle of the arc.
            for (float angle : { arc.to, arc.from })
            {
                const auto dot = c.getPointOnCircumference (radius * r, angle);
                // Without a positive glow the dot has no size, and its radial gradient would have
                // both ends on one point.
                if (dg <= 0.0f)
                    continue;
                juce::ColourGradient grad (colour, dot, juce::Colour (0x00ffffffu), dot + juce::Point<float> (0.0f, dg / 2.0f),
                                           true);
                grad.addColour (juce::jlimit (0.0, 1.0, (double) ((thick * radius / 2.0f) / dg)), colour);
                g.setGradientFill (grad);
                fill_circle (g, dot, dg);
            }
        }

        if (radius <= 0.0f)
            return;
        // A radial gradient that is clear at the centre and at the rim; the stops added below
        // colour only the part around the arc.
        juce::ColourGradient band (juce::Colour (0x00ffffffu), c, juce::Colour (0x00ffffffu),
                                   c + juce::Point<float> (radius, 0.0f), true);
        auto stop = [] (float p) { return juce::jlimit (0.0, 1.0, (double) p); };
        // The stops must rise from the inside out. With the numbers above they are 0.71, 0.81 and
        // 0.9: clear up to 0.71, full colour across the arc, then fading to the clear rim at 1.
        // The fade is 1 - gf wide on either side.
        band.addColour (stop ((1.0f - thick) * gf - (1.0f - gf)), juce::Colour (0x00ffffffu));
        band.addColour (stop ((1.0f - thick) * gf), colour);
        band.addColour (stop (gf), colour);
        g.setGradientFill (band);
        // The pie starts well inside the fade (0.45 in the example), so its inner edge falls where
        // the gradient is still clear and does not show.
        fill_pie (g, sq, arc.from, arc.to, (1.0f - thick) / 2.0f);
    }

    float ring2_size = 1.1f, glow_thick = 1.1f;
    NamedColour ring2_top_left { "shade6" }, ring2_bot_right { "shade0" };
};

// Keeps the luxury knob's rings and face but shows the value as a curve drawn on them. The derived
// styles replace just make_curve_path.
struct CurveSliderStyle : Qx4LuxurySliderStyle
{
    juce::String name() override { return "curve"; }
    ISliderStyle* clone() override { return new CurveSliderStyle (*this); }

    void register_params (Layoutable& t) override
    {
        Qx4LuxurySliderStyle::register_params (t);
        t.add_float_param ("thick", &thick);
        t.add_float_param ("curvature", &curvature);
        t.add_float_param ("has_animation", &has_animation);
        t.add_float_param ("border_thick", &border_thick);
        t.add_string_param ("border_style", &border_style);
        t.add_string_param ("border_clr", &border_clr.name);
    }

    // Empty on purpose of the look: the curve stands in the pointer's place.
    void draw_grab (juce::Graphics&, float, SliderWidget&, const juce::Rectangle<float>&, float, float) override {}

    // Goes past the luxury version to the plain orb, so this style has the arc without dots and
    // glow.
    void draw_orb (juce::Graphics& g, float v, float m, SliderWidget& slider, const juce::Rectangle<float>& sq, float start,
                   float end) override
    {
        Qx4SliderStyle::draw_orb (g, v, m, slider, sq, start, end);
    }

    // has_animation decides whether the curve bends with the modulated value or rests at the set
    // one; anything but 0 turns it on. The overrides further down follow m without asking it.
    virtual void make_curve_path (const juce::Rectangle<int>& area, float v, float m, juce::Path& path)
    {
        const auto points = power_curve (area, has_animation != 0.0f ? m : v, curvature);
        path.startNewSubPath (points.getFirst());
        for (int i = 1; i < points.size(); ++i)
            path.lineTo (points[i]);
    }

    // The base paint runs first and reaches this family's overrides through the virtual steps; the
    // curve then goes on top. Its square is the bounds' shorter side times grab_size, less
    // border_thick times that side at both ends: side 100, grab_size 0.6 and border_thick 0.05
    // leave 50.
    void paint (juce::Graphics& g, float v, float m, SliderWidget& slider) override
    {
        Qx4SliderStyle::paint (g, v, m, slider);
        const float side = juce::jmin (bounds.getWidth(), bounds.getHeight());
        const float c = side * sane (slider.grab_size, 0.0f, 100.0f) - 2.0f * side * sane (border_thick, -100.0f, 100.0f);
        // Written as a negation so that NaN leaves here as well.
        if (! (c > 0.0f))
            return;
        const juce::Rectangle<int> area (juce::roundToInt (bounds.getX() + (bounds.getWidth() - c) / 2.0f),
                                         juce::roundToInt (bounds.getY() + (bounds.getHeight() - c) / 2.0f), juce::roundToInt (c),
                                         juce::roundToInt (c));
        // A positive c below one half rounds to an empty area, which the test on c lets through.
        if (area.isEmpty())
            return;
        juce::Path path;
        make_curve_path (area, v, m, path);
        g.setColour (slider.selected ? slider.selected_clr.colour() : slider.grab_clr.colour());
        g.strokePath (path, juce::PathStrokeType ((float) area.getWidth() * sane (thick, 0.0f, 1.0f),
                                                  juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    float thick = 2.0f, curvature = 2.0f, has_animation = 0.0f, border_thick = 0.0f;
    juce::String border_style { "none" };
    NamedColour border_clr { NamedColour::not_set };
};

// A rising curve from the bottom left to the top right corner. The control point works out to (x +
// w * m / 2, y + h * m / 2): at m = 0 it is the top left corner and the curve bulges upwards, at m
// = 1 it is the centre and the line is straight.
struct CurveAttackSliderStyle : CurveSliderStyle
{
    juce::String name() override { return "curve_attack"; }
    ISliderStyle* clone() override { return new CurveAttackSliderStyle (*this); }
    void make_curve_path (const juce::Rectangle<int>& a, float, float m, juce::Path& path) override
    {
        const auto r = a.toFloat();
        const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
        path.startNewSubPath (x, y + h);
        path.quadraticTo (x * 0.5f * (2.0f - m) + (x + w) * 0.5f * m, y * 0.5f * (2.0f - m) + (y + h) * 0.5f * m, x + w, y);
    }
};

// A falling curve from the top left to the bottom right corner. The control point's height works
// out to y + h - h * m / 2, so m = 0 sags towards the bottom left corner and m = 1 puts the point
// in the centre, which gives a straight line.
struct CurveDecaySliderStyle : CurveSliderStyle
{
    juce::String name() override { return "curve_decay"; }
    ISliderStyle* clone() override { return new CurveDecaySliderStyle (*this); }
    void make_curve_path (const juce::Rectangle<int>& a, float, float m, juce::Path& path) override
    {
        const auto r = a.toFloat();
        const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
        path.startNewSubPath (x, y);
        // The limit keeps the control point from going left of the area: with x and w both 100, m
        // = 0.5 gives 75, which is raised to 100.
        path.quadraticTo (juce::jmax ((x + w + x) * 0.5f * m, x), (y + h) * 0.5f * (2.0f - m) + y * 0.5f * m, x + w, y + h);
    }
};

struct BlurStyle : Qx4SliderStyle
{
    juce::String name() override { return "blur"; }
    ISliderStyle* clone() override { return new BlurStyle (*this); }

    void register_params (Layoutable& t) override
    {
        Qx4SliderStyle::register_params (t);
        t.add_string_param ("centre_clr", &centre_clr.name);
        t.add_string_param ("radius_clr", &radius_clr.name);
    }

    void draw_knob (juce::Graphics& g, const juce::Rectangle<float>& sq, float kd) override
    {
        const auto c = sq.getCentre();
        // The gradient ends at distance kd from the centre, twice the radius of the face. The edge
        // of the disc is therefore only halfway from centre_clr to radius_clr.
        g.setGradientFill (
            juce::ColourGradient (centre_clr.colour(), c, radius_clr.colour(), c + juce::Point<float> (0.0f, kd), true));
        fill_circle (g, c, kd);
    }

    NamedColour centre_clr { "shade9" }, radius_clr { "shade3" };
};

// Replaces the shaded face with two flat halves that stay in place whatever the value is; only the
// grab turns.
struct ContrastStyle : Qx4SliderStyle
{
    juce::String name() override { return "contrast"; }
    ISliderStyle* clone() override { return new ContrastStyle (*this); }

    void register_params (Layoutable& t) override
    {
        Qx4SliderStyle::register_params (t);
        t.add_string_param ("left_clr", &left_clr.name);
        t.add_string_param ("right_clr", &right_clr.name);
    }

    void draw_knob (juce::Graphics& g, const juce::Rectangle<float>& sq, float kd) override
    {
        const auto face = juce::Rectangle<float> (kd, kd).withCentre (sq.getCentre());
        g.setColour (left_clr.colour());
        // Angles run clockwise from twelve o'clock, so pi to two pi is the left half and 0 to pi
        // the right one.
        fill_pie (g, face, juce::MathConstants<float>::pi, juce::MathConstants<float>::twoPi, 0.0f);
        g.setColour (right_clr.colour());
        fill_pie (g, face, 0.0f, juce::MathConstants<float>::pi, 0.0f);
    }

    NamedColour left_clr { "shade9" }, right_clr { "shade0" };
};

// ---- flat dials and bars --------------------------------------------------------------------

struct FlatColours
{
    juce::Colour back, value, grab;
};

// Picks the colours once for a whole paint. A disabled slider, or one with a disabled parent,
// ignores the selection: its back is darkened, while value and grab also lose their saturation.
// The caller sets how dark back and value become; the grab's factor is fixed.
FlatColours flat_colours (SliderWidget& s, bool value_follows_selection, float back_factor, float value_factor)
{
    FlatColours c { s.slider_back_clr.colour(), s.bar_clr.colour(), s.grab_clr.colour() };
    if (enabled_with_parents (s))
    {
        if (value_follows_selection && s.selected)
            c.value = s.selected_clr.colour();
        return c;
    }
    c.back = darker_by (c.back, back_factor);
    c.value = darker_by (greyed (c.value), value_factor);
    c.grab = darker_by (greyed (c.grab), five_sevenths);
    return c;
}

void fill_dial_pointer (juce::Graphics& g, juce::Point<float> centre, float side, float thick, float grab_size, float angle)
{
    const juce::Rectangle<float> r (-side * thick / 4.0f, -side / 2.0f, side * thick / 2.0f, side / 2.0f * grab_size);
    if (! std::isfinite (angle) || r.isEmpty() || ! r.isFinite())
        return;
    juce::Path p;
    p.addRectangle (r);
    g.fillPath (p, juce::AffineTransform::rotation (angle).translated (centre));
}

struct DialSliderStyle : StyleBase<DialSliderStyle>
{
    void set_bounds (SliderWidget&, const juce::Rectangle<float>& area) override { set_bounds_plain (area); }
    juce::String name() override { return "dial"; }
    void register_params (Layoutable& t) override
    {
        t.add_float_param ("dial_frac", &dial_frac);
        t.add_float_param ("thick", &thick);
        t.add_float_param ("thick_back", &thick_back);
    }
    void paint_value (juce::Graphics& g, float v, SliderWidget& s) override { paint (g, v, v, s); }

    void paint (juce::Graphics& g, float v, float m, SliderWidget& s) override
    {
        const auto colours = flat_colours (s, true, five_sevenths, five_sevenths);
        const auto square = centred_square (bounds);
        const float side = square.getWidth();
        const float th = sane (thick, -10.0f, 10.0f), tb = sane (thick_back, -10.0f, 10.0f);
        const auto sw = sweep (dial_frac);

        g.setColour (colours.back);
        // A thick_back of 0 or less falls back to the thickness of the value arc, and the arc then
        // covers the track's full width.
        fill_pie (g, square, sw.from, sw.to, 1.0f - (tb > 0.0f ? tb : th));

        const auto arc = value_arc (dial_frac, m, s.is_bipolar());
        auto arc_square = square;
        if (tb > 0.0f)
        {
            // Shrinks the arc to lie near the middle of a thicker track. With side 100, thick 0.1
            // and thick_back 0.2 the track covers the radii 40 to 50, q is 95 and the arc covers
            // 42.75 to 47.5.
            const float q = (1.0f - (tb - th) / 2.0f) * side;
            arc_square = square.withSizeKeepingCentre (q, q);
        }
        g.setColour (colours.value);
        fill_pie (g, arc_square, arc.from, arc.to, 1.0f - th);

        g.setColour (s.grab_clr.colour());
        // Takes the arc's width and not the full square's, so the pointer starts at the outer edge
        // of the value arc.
        fill_dial_pointer (g, square.getCentre(), arc_square.getWidth(), th, sane (s.grab_size, -100.0f, 100.0f),
                           pointer_angle (dial_frac, v));
    }

    float dial_frac = 0.8f, thick = 0.1f, thick_back = -1.0f;
};

// A closed ring in the value colour on which just the pointer tells the value. Modulation is not
// drawn, and selection does not change the colour.
struct FullDialStyle : StyleBase<FullDialStyle>
{
    void set_bounds (SliderWidget&, const juce::Rectangle<float>& area) override { set_bounds_plain (area); }
    juce::String name() override { return "full_dial"; }
    void register_params (Layoutable& t) override
    {
        t.add_float_param ("dial_frac", &dial_frac);
        t.add_float_param ("thick", &thick);
    }
    void paint_value (juce::Graphics& g, float v, SliderWidget& s) override { paint (g, v, v, s); }

    void paint (juce::Graphics& g, float v, float, SliderWidget& s) override
    {
        const auto colours = flat_colours (s, false, five_sevenths, five_sevenths);
        const auto square = centred_square (bounds);
        const float th = sane (thick, -10.0f, 10.0f);
        g.setColour (colours.value);
        fill_pie (g, square, 0.0f, juce::MathConstants<float>::twoPi, 1.0f - th);
        fill_dial_pointer (g, square.getCentre(), square.getWidth(), th, sane (s.grab_size, -100.0f, 100.0f),
                           pointer_angle (dial_frac, v));
    }

    float dial_frac = 0.8f, thick = 0.1f;
};

struct FlatBarSliderStyle : StyleBase<FlatBarSliderStyle>
{
    juce::String name() override { return "bar"; }

    // Also sets the drag mode again each time the area is set, so a mode chosen elsewhere does not
    // outlast a new layout.
    void set_bounds (SliderWidget& s, const juce::Rectangle<float>& area) override
    {
        bounds = area;
        vertical = area.getWidth() < area.getHeight();
        s.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    }

    // The part that both paints share: back, bar and optional frame. The frame comes last so that
    // the bar does not cover its lines.
    void draw (juce::Graphics& g, const FlatColours& colours, float t, SliderWidget& s)
    {
        g.setColour (colours.back);
        g.fillRect (bounds);
        g.setColour (colours.value);
        g.fillRect (bar_value (bounds, t, vertical, s.is_bipolar()));
        if (s.with_frame > 0.5f)
            paint_frame_lines (g, bounds, juce::Colour (0xff535353u), juce::Colour (0xff000000u));
    }

    // The bar is as long as m and the grab sits at v, so a modulated slider shows both values at
    // once.
    void paint (juce::Graphics& g, float v, float m, SliderWidget& s) override
    {
        const auto colours = flat_colours (s, true, five_sevenths, five_sevenths);
        draw (g, colours, m, s);
        g.setColour (colours.grab);
        g.fillRect (bar_grab (bounds, v, vertical, sane (s.grab_size, -100.0f, 100.0f)));
    }

    // Leaves out the grab, and darkens a disabled bar more than paint does.
    void paint_value (juce::Graphics& g, float v, SliderWidget& s) override
    {
        draw (g, flat_colours (s, true, 1.0f / 3.0f, 0.25f), v, s);
    }
};

// ---- pie, pill bar and elegant dial -----------------------------------------------------------

struct PieStyle : StyleBase<PieStyle>
{
    void set_bounds (SliderWidget&, const juce::Rectangle<float>& area) override { set_bounds_plain (area); }
    juce::String name() override { return "pie"; }
    void paint_value (juce::Graphics& g, float v, SliderWidget& s) override { paint (g, v, v, s); }

    // grab_size scales the whole pie here. Both the segment and the line start at six o'clock and
    // go clockwise: a value of 0.25 fills the quarter up to nine o'clock, and the line ends there
    // too.
    void paint (juce::Graphics& g, float v, float m, SliderWidget& s) override
    {
        const float d = juce::jmin (bounds.getWidth(), bounds.getHeight()) * sane (s.grab_size, 0.0f, 100.0f);
        const auto sq = juce::Rectangle<float> (d, d).withCentre (bounds.getCentre());
        const auto c = sq.getCentre();
        constexpr float pi = juce::MathConstants<float>::pi;
        g.setColour (value_colour (s));
        if (m > 0.0f)
            fill_pie (g, sq, pi, pi + 2.0f * pi * m, 0.0f);
        g.setColour (s.grab_clr.colour());
        // The rotation stays on the graphics context after this line, so the segment has to be
        // drawn before it.
        g.addTransform (juce::AffineTransform::rotation (2.0f * pi * v, c.x, c.y));
        g.drawLine (c.x, c.y, c.x, sq.getY() + d, 1.0f);
    }
};

struct RoundStyle : StyleBase<RoundStyle>
{
    void set_bounds (SliderWidget&, const juce::Rectangle<float>& area) override { set_bounds_plain (area); }
    juce::String name() override { return "round"; }
    void paint_value (juce::Graphics& g, float v, SliderWidget& s) override { paint (g, v, v, s); }
    void register_params (Layoutable& t) override
    {
        t.add_float_param ("with_orbiter_end_highlighted", &with_orbiter_end_highlighted);
        t.add_float_param ("with_border", &with_border);
        t.add_float_param ("border_thick", &border_thick);
        t.add_string_param ("border_clr", &border_clr.name);
    }

    // Paints back to front: the border as a full pill, the inside over it, then the bar, its
    // highlighted cap and the knob. The border is just what the smaller shapes leave uncovered.
    void paint (juce::Graphics& g, float v, float m, SliderWidget& s) override
    {
        const bool bordered = with_border >= 0.5f;
        const float bt = sane (border_thick, -10.0f, 10.0f);
        const bool centred = s.is_bipolar();
        const auto p = round_pill (bounds, s.grab_size, bordered, bt, v, m, centred);
        const float t = p.track.getHeight();

        if (bordered)
        {
            g.setColour (border_clr.colour());
            g.fillRoundedRectangle (p.track, t / 2.0f);
        }
        g.setColour (s.slider_back_clr.colour());
        g.fillRoundedRectangle (p.inside, p.inside.getHeight() / 2.0f);

        g.setColour (s.bar_clr.colour());
        g.fillRoundedRectangle (p.bar, p.bar.getHeight() / 2.0f);

        // With the same colour name for bar and back, the bar is meant to blend in, so the
        // highlight is left out too.
        if (with_orbiter_end_highlighted != 0.0f && s.bar_clr.name != s.slider_back_clr.name)
        {
            const float bh = p.bar.getHeight();
            // Finds the cap where the bar starts, not the one that moves. A centred bar below one
            // half starts at its right end, and other bars at their left. For a bar from 10 to 55
            // with height 10 this is 45, the same place as for values above one half.
            const float ex = (centred && m < 0.5f) ? p.bar.getRight() - bh : p.bar.getX();
            g.setColour (lighter_by (s.bar_clr.colour(), five_sevenths));
            g.fillRoundedRectangle ({ ex, p.bar.getY(), bh, bh }, bh / 2.0f);
        }

        const float h = bounds.getHeight();
        if (bordered)
        {
            g.setColour (border_clr.colour());
            g.fillEllipse (p.knob);
            g.setColour (s.grab_clr.colour());
            // The border is a share of the knob's own height: 20 high at 0.1 leaves a face 16
            // wide. It is therefore thicker than the track's border, which is taken from the
            // track's height.
            fill_circle (g, p.knob.getCentre(), h * (1.0f - 2.0f * bt));
        }
        else
        {
            g.setColour (s.grab_clr.colour());
            g.fillEllipse (p.knob);
        }
    }

    float with_orbiter_end_highlighted = 0.0f, with_border = 0.0f, border_thick = 0.1f;
    NamedColour border_clr { "shade0" };
};

struct ElegantDialStyle : StyleBase<ElegantDialStyle>
{
    void set_bounds (SliderWidget&, const juce::Rectangle<float>& area) override { set_bounds_plain (area); }
    juce::String name() override { return "elegant_dial"; }
    void paint_value (juce::Graphics& g, float v, SliderWidget& s) override { paint (g, v, v, s); }
    void register_params (Layoutable& t) override
    {
        t.add_float_param ("dial_frac", &dial_frac);
        t.add_float_param ("thick", &thick);
        t.add_float_param ("knob_size", &knob_size);
        t.add_float_param ("knob_alpha", &knob_alpha);
    }

    // Draws the track, a translucent disc, the value arc and, at the end, a dot on the ring for v.
    void paint (juce::Graphics& g, float v, float m, SliderWidget& s) override
    {
        const float grab = sane (s.grab_size, -100.0f, 100.0f);
        // The ring becomes smaller as the dot grows, since the dot overhangs it. Side 100 and
        // grab_size 0.2 give a diameter of 90.
        const float d = juce::jmin (bounds.getWidth(), bounds.getHeight()) * (1.0f - grab * 0.5f);
        if (! (d > 0.0f))
            return;
        const auto sq = juce::Rectangle<float> (d, d).withCentre (bounds.getCentre());
        const auto c = sq.getCentre();
        const float th = sane (thick, -10.0f, 10.0f);
        const auto sw = sweep (dial_frac);
        const bool enabled = enabled_with_parents (s);

        auto back = s.slider_back_clr.colour();
        g.setColour (enabled ? back : darker_by (back, five_sevenths));
        fill_pie (g, sq, sw.from, sw.to, 1.0f - th);

        const auto value = enabled ? value_colour (s) : darker_by (greyed (s.bar_clr.colour()), five_sevenths);
        const float ka = sane (knob_alpha, 0.0f, 1.0f);
        // Replaces the colour's own alpha instead of scaling it; a knob_alpha of 0.4 becomes 102.
        const auto disc = value.withAlpha ((juce::uint8) (ka <= 0.0f ? 0 : ka >= 1.0f ? 255 : juce::roundToInt (ka * 255.0f)));
        g.setColour (disc);
        fill_circle (g, c, d * sane (knob_size, 0.0f, 10.0f));

        const auto arc = value_arc (dial_frac, m, s.is_bipolar());
        g.setColour (value);
        fill_pie (g, sq, arc.from, arc.to, 1.0f - th);

        const float angle = pointer_angle (dial_frac, v);
        if (! std::isfinite (angle))
            return;
        // The rotation is not taken back, so the dot drawn after it has to be the last part of the
        // paint.
        g.addTransform (juce::AffineTransform::rotation (angle, c.x, c.y));
        const float pd = d * grab;
        // The ring is th * d / 2 wide, so a quarter puts the dot on its middle line: with d = 90
        // and thick 0.1 the ring is 4.5 wide and the dot's centre 2.25 below the top.
        const juce::Point<float> p (c.x, sq.getY() + th * d / 4.0f);
        g.setColour (juce::Colour (0xff000000u));
        // Three discs on one centre make a ringed dot. For pd = 14 they are 14, 10 and 4 wide, the
        // smaller ones covering the larger.
        fill_circle (g, p, pd);
        g.setColour (s.grab_clr.colour());
        fill_circle (g, p, 5.0f * pd / 7.0f);
        g.setColour (juce::Colour (0xff000000u));
        fill_circle (g, p, 2.0f * pd / 7.0f);
    }

    float dial_frac = 0.8f, thick = 0.1f, knob_size = 0.7f, knob_alpha = 0.4f;
};

// ---- value text -----------------------------------------------------------------------------

struct TuningStyle : StyleBase<TuningStyle>
{
    void set_bounds (SliderWidget&, const juce::Rectangle<float>& area) override { set_bounds_plain (area); }
    juce::String name() override { return "tuning"; }
    void paint_value (juce::Graphics& g, float v, SliderWidget& s) override { paint (g, v, v, s); }
    void register_params (Layoutable& t) override
    {
        t.add_float_param ("show_sign_gt_null", &show_sign_gt_null);
        t.add_float_param ("text_h_just", &text_h_just);
        t.add_float_param ("text_v_just", &text_v_just);
        t.add_float_param ("text_height", &text_height);
        t.add_float_param ("border_thick", &border_thick);
        t.add_string_param ("border_style", &border_style);
        t.add_string_param ("border_clr", &border_clr.name);
    }

    // Ignores both proportions and reads the parameter's plain value. paint_value therefore shows
    // the parameter as well, and a slider without one stays empty.
    void paint (juce::Graphics& g, float, float, SliderWidget& s) override
    {
        g.setColour (value_colour (s));
        if (s.param == nullptr)
            return;

        const auto text = tuning_text (s.param->value->get_value(), show_sign_gt_null, s.param->def.choices);
        const float th = sane (text_height, 0.0f, 100.0f);
        const float font_h = juce::jmax (bounds.getHeight(), 2.0f) * th;
        g.setFont (juce::Font (juce::jlimit (0.0f, 10000.0f, font_h)));

        // The justification fields are compared exactly. Horizontally, anything but -1 and 1 is
        // centred; vertically, a value other than -1, 0 and 1 adds no flag.
        int flags = text_h_just == -1.0f ? juce::Justification::left
                  : text_h_just == 1.0f  ? juce::Justification::right
                                         : juce::Justification::horizontallyCentred;
        if (text_v_just == -1.0f)
            flags |= juce::Justification::top;
        else if (text_v_just == 1.0f)
            flags |= juce::Justification::bottom;
        else if (text_v_just == 0.0f)
            flags |= juce::Justification::verticallyCentred;
        g.drawFittedText (text, bounds.toNearestInt(), juce::Justification (flags), 1, 0.0f);

        const float bt = sane (border_thick, 0.0f, 100.0f);
        // The frame needs a positive thickness and one of the two known style names; any other
        // text draws none.
        if (bt > 0.0f && border_style != "none" && (border_style == "circle" || border_style == "rect"))
        {
            const auto frame = tuning_frame (bounds, th, bt, border_style);
            g.setColour (border_clr.colour());
            if (border_style == "circle")
                g.drawEllipse (frame.square, frame.line);
            else
                g.drawRect (frame.square, frame.line);
        }
    }

    float show_sign_gt_null = 1.0f, text_h_just = 1.0f, text_v_just = 0.0f, text_height = 1.0f, border_thick = 0.0f;
    juce::String border_style { "none" };
    NamedColour border_clr { "shade0" };
};


/** The makers of the knob, dial, bar and text styles of this file. */
SliderStyleMaker knob_style_maker (const juce::String& name)
{
    if (name == "bar")
        return maker_of<FlatBarSliderStyle>();
    if (name == "dial")
        return maker_of<DialSliderStyle>();
    if (name == "elegant_dial")
        return maker_of<ElegantDialStyle>();
    if (name == "full_dial")
        return maker_of<FullDialStyle>();
    if (name == "tuning")
        return maker_of<TuningStyle>();
    if (name == "qx4")
        return maker_of<Qx4SliderStyle>();
    if (name == "qx4_luxury")
        return maker_of<Qx4LuxurySliderStyle>();
    if (name == "curve")
        return maker_of<CurveSliderStyle>();
    if (name == "curve_attack")
        return maker_of<CurveAttackSliderStyle>();
    if (name == "curve_decay")
        return maker_of<CurveDecaySliderStyle>();
    if (name == "blur")
        return maker_of<BlurStyle>();
    if (name == "contrast")
        return maker_of<ContrastStyle>();
    if (name == "round")
        return maker_of<RoundStyle>();
    if (name == "pie")
        return maker_of<PieStyle>();
    // An empty maker tells the caller to try the next family of styles. A new style of this file
    // needs a branch above and its name in the list below; the two texts have to match exactly.
    return {};
}
} // namespace

void register_builtin_slider_styles()
{
    // This guard is needed beside the one in the factory: if this function is called first, the
    // first register_slider_style calls it again, and the nested call has to return at once.
    static bool done = false;
    if (done)
        return;
    done = true;

    // The factory's order.
    for (const char* name :
         { "bar",         "dial",         "elegant_dial", "full_dial",       "tavik",         "octopus", "clr_dot",
           "moire_lines", "spiral",       "star",         "spread",          param_ids::rose, "irispos", "tilt",
           "pan",         "gain",         "moon",         "smooth",          "tuning",        "qx4",     "qx4_luxury",
           "curve",       "curve_attack", "curve_decay",  param_ids::unison, "planet",        "blur",    "contrast",
           "round",       "pie" })
    {
        // The three families are asked in turn and the first one that knows the name supplies the
        // maker.
        auto make = knob_style_maker (name);
        if (! make)
            make = figure_slider_style_maker (name);
        if (! make)
            make = image_slider_style_maker (name);
        // Each name in the list must belong to a family. The check works in debug builds, so a
        // name added without a maker is noticed there.
        jassert (make);
        register_slider_style (name, std::move (make));
    }
}

} // namespace tessaron
