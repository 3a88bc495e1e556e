// The disc-figure and line-pattern slider styles: small emblems drawn in a disc in place of a
// knob ("smooth", "moon", "pan", "spread", "tilt", "irispos", "clr_dot", "gain", "rose", "star",
// "spiral", "moire_lines").

#include "ui/widgets/sliders/SliderStyles.h"
#include "params/ParamIds.h"

#include "ui/framework/layout/Layoutable.h"
#include "ui/widgets/sliders/SliderStyleDrawing.h"
#include "ui/widgets/sliders/SliderWidget.h"

#include <cmath>

namespace tessaron
{

namespace slider_geometry
{
namespace
{
// Closer to pi than the header's sweep_pi, so 4 x pi x 0.5 below gives the same float as 2 x pi
// and the iris sector closes exactly.
constexpr float exact_pi = juce::MathConstants<float>::pi;

/** x / y of the lens formulas, kept finite: the divisor gets 0.0001 and never goes below it. */
float lens_factor (float r, float e)
{
    // For r = 1 and e = 0.5 this is sqrt (1 / 0.7501), about 1.15. For r = e = 0.5 only the 0.0001
    // is left in the divisor and the factor peaks at sqrt (0.25 / 0.0001) = 50. A negative e can
    // make r x r smaller than e x e, and the floor then keeps the root real.
    return std::sqrt ((r * r) / juce::jmax (r * r - e * e + 0.0001f, 0.0001f));
}
} // namespace

float turn_cos (float t)
{
    // The cosine is even, so the sign of t can be dropped. The bounds also keep an infinite t from
    // turning the fraction below into NaN.
    const float a = std::abs (sane (t, -1.0e6f, 1.0e6f));
    // f runs from -0.5 to 0.5 within one turn and the polynomial uses only its square, which makes
    // the two halves of the turn mirror each other.
    const float f = a - std::trunc (a) - 0.5f;
    const float s = f * f;
    // t = 0 gives s = 0.25 and the result -0.9975, t = 0.5 gives s = 0 and +0.9975, and t = 0.25
    // gives about 0.002. The amplitude stays just short of 1. Callers pass t - 0.25 to get about
    // -sin (2 pi t) from the same polynomial.
    return ((59.87f - 55.9f * s) * s - 19.45375f) * s + 0.9975f;
}

void rose_points (juce::Rectangle<float> sq, float m, float n_points, float max_phi, float min_fact, float max_fact,
                  juce::Array<juce::Point<float>>& out)
{
    // Empties the array but keeps its storage, so a style that passes the same array at each paint
    // need not allocate again.
    out.clearQuick();
    // The lower bound is -1 and not 0 so that a negative count is still recognisable and yields no
    // points. A count of 0 passes and yields one.
    const float n = sane (n_points, -1.0f, (float) max_figure_points);
    if (n < 0.0f)
        return;

    const float lo = sane (min_fact, -1000.0f, 1000.0f), hi = sane (max_fact, -1000.0f, 1000.0f);
    // m slides the petal factor between the two limits. With 1 and 2, m = 0.5 gives 1.5 radius
    // cycles for each turn of the angle.
    const float k = lo + (hi - lo) * m;
    float phi = 0.2f;
    // The step divides the whole sweep by the count, so more points refine the same curve: 10
    // turns over 100 points is 0.1 turn each. A count below 1 is taken as 1 here, which avoids a
    // division by zero.
    const float dphi = sane (max_phi, -1000.0f, 1000.0f) / juce::jmax (n, 1.0f);
    const auto c = sq.getCentre();
    const float w = sq.getWidth();

    // Comparing as float lets a fractional count work: 2.5 gives i = 0, 1 and 2, three points.
    for (int i = 0; (float) i <= n; ++i)
    {
        // The radius uses phi before the step and the position uses it after. With the step of 0.1
        // the first point takes its radius from 0.2 x k turns but lies at 0.3 turns, so moving the
        // increment would change the figure. A negative radius puts the point on the opposite side
        // of the centre.
        const float r = -turn_cos (k * phi) * 0.46f * w;
        phi += dphi;
        out.add ({ c.x + turn_cos (phi) * r, c.y - turn_cos (phi - 0.25f) * r });
    }
}

void spiral_points (juce::Rectangle<float> sq, float m, float n_circles, float n_points, juce::Array<juce::Point<float>>& out)
{
    out.clearQuick();
    const float n = sane (n_points, 1.0f, (float) max_figure_points);
    const float dt = sane (n_circles, -1000.0f, 1000.0f) / n;
    // The loop below includes i = count, hence one point more than this number. With n = 100 and m
    // = 0.5 it is 35 + 30 = 65, so 66 points. The cap bounds the work when a large n meets an m
    // above 1.
    const int count = juce::jmin ((int) ((n - 30.0f) * sane (m, -1.0f, 2.0f)) + 30, max_figure_points);
    const auto c = sq.getCentre();
    const float half = sq.getWidth() / 2.0f;

    // Starting at m turns the whole spiral by one full turn as m goes from 0 to 1, while it also
    // grows longer.
    float t = m;
    for (int i = 0; i <= count; ++i)
    {
        t += dt;
        // The radius grows with i / n and not i / count, so the windings keep their spacing as m
        // changes. With n = 100 the last point lies at 0.3 of the half side for m = 0 and on its
        // edge for m = 1.
        const float r = ((float) i / n) * half;
        out.add ({ c.x + turn_cos (t) * r, c.y - turn_cos (t - 0.25f) * r });
    }
}

std::array<juce::Point<float>, 9> star_points (juce::Rectangle<float> sq, float m, float inner0, float inner1)
{
    const float R = sq.getWidth() / 2.0f;
    // One signed offset serves all four inner points. With the default arguments it is -0.707 R at
    // m = 0, which makes a regular octagon, 0 at m = 0.5, where the inner points meet in the
    // centre and leave four spokes, and +0.707 R at m = 1, where each has crossed to the far side.
    const float o = (inner0 + (inner1 - inner0) * m) * R;
    const auto c = sq.getCentre();
    const float cx = c.x, cy = c.y;
    // Outer and inner points alternate, and the ninth repeats the first because path_through does
    // not close the path.
    return { { { cx - R, cy },
               { cx + o, cy + o },
               { cx, cy - R },
               { cx - o, cy + o },
               { cx + R, cy },
               { cx - o, cy - o },
               { cx, cy + R },
               { cx + o, cy - o },
               { cx - R, cy } } };
}

Moire moire_lines (juce::Rectangle<float> sq, float m, float n_lines, float line_thick)
{
    Moire moire;
    const float n = sane (n_lines, 1.0f, 1000.0f);
    const float d = 0.92f * sq.getWidth();
    moire.square = juce::Rectangle<float> (d, d).withCentre (sq.getCentre());
    // The count is truncated but the spacing uses the unrounded n, so 8.5 lines give 8 lines
    // spaced at d / 8.5.
    moire.straight = (int) n;
    moire.spacing = d / n;
    // At m = 0.5 the angle is 0 and the two sets of lines run parallel. At the ends it is -2.57
    // and +2.57 radians.
    moire.angle = (m - 0.5f) * 5.14f;
    // A side of 100 and a line_thick of 0.04 give 0.8 pixels at m = 0, and the cap of 1 pixel is
    // reached from m = 0.05 on. An m of -0.2 or less gives 0, for which the style draws no turned
    // lines.
    moire.thickness = juce::jmax (0.0f, juce::jmin (1.0f, sq.getWidth() * sane (line_thick, 0.0f, 10.0f) * (m + 0.2f)));
    return moire;
}

Stops smooth_stops (float m, float thick)
{
    const float th = sane (thick, 0.0f, 1.0f);
    const float a = 0.5f - th / 2.0f;
    // With thick = 0.1 the stops lie at 0.45 and 0.55 for m = 0, at 0.225 and 0.775 for m = 0.5,
    // and at 0 and 1 for m = 1. The limits hold each stop on its own side of the value colour at
    // 0.5, so the order of the gradient cannot flip.
    return { juce::jlimit (0.0f, 0.5f, a * (1.0f - m)), juce::jlimit (0.5f, 1.0f, 0.5f + th / 2.0f + a * m) };
}

juce::Rectangle<float> moon_lens (juce::Rectangle<float> sq, float m, float excursion)
{
    const float e = sane (excursion, -10.0f, 10.0f);
    // The distance of m from its nearer end: 0 at m = 0 and 1, 0.5 in the middle.
    const float q = m <= 0.5f ? m : 1.0f - m;
    const float r = e + q;
    const float k = lens_factor (r, e);
    const float t = m <= 0.5f ? -e : -q;
    const float w = sq.getWidth(), h = sq.getHeight();
    // At the ends the lens factor makes the ellipse many times taller than the disc, so its sides
    // look almost straight inside it. With excursion 0.5 and m = 0 the height is 0.6 x 50 = 30
    // times the square's.
    const float height = (1.0f - std::abs (0.5f - m) * 0.8f) * h * k;
    // With excursion 0.5 the lens spans the left half of the square at m = 0, its full width at m
    // = 0.5 and the right half at m = 1. A negative width becomes 0, which the style treats as
    // nothing to draw.
    return { sq.getX() + w / 2.0f + w * t, sq.getCentreY() - height / 2.0f, juce::jmax (0.0f, w * r), height };
}

std::array<Circle, 2> pan_circles (juce::Rectangle<float> sq, float m, float radius, float dist)
{
    // p is -1 at the left, 0 in the centre and 1 at the right. Only the circle on the side being
    // left shrinks: at m = 0.75 the left one has half its diameter and the right one is full, and
    // at m = 1 the left one has diameter 0.
    const float p = 2.0f * m - 1.0f;
    const float R = sq.getWidth() * sane (radius, -10.0f, 10.0f);
    const float shift = R * sane (dist, -10.0f, 10.0f) / 2.0f;
    const auto c = sq.getCentre();
    return { { { { c.x - shift, c.y }, juce::jmin (1.0f - p, 1.0f) * R },
               { { c.x + shift, c.y }, juce::jmin (1.0f + p, 1.0f) * R } } };
}

std::array<Circle, 2> spread_circles (juce::Rectangle<float> sq, float m, float radius)
{
    const float rad = sane (radius, -10.0f, 10.0f);
    const float d = rad * sq.getWidth();
    // The circles coincide at m = 0 and part as m grows. For a side of 100 and a radius of 0.7 the
    // diameter is 70 and the shift at m = 1 is 0.3 x 35 = 10.5, which puts the outer edges 45.5
    // from the centre, still inside the square.
    const float s = (1.0f - rad) * (d / 2.0f) * m;
    const auto c = sq.getCentre();
    return { { { { c.x - s, c.y }, d }, { { c.x + s, c.y }, d } } };
}

float tilt_angle (float u)
{
    return (1.0f - (0.8f * u + 0.1f)) * exact_pi;
}

Arc iris_sector (float m)
{
    // The sector is eaten away clockwise from twelve o'clock, then grows back the same way: m =
    // 0.25 leaves the left half and m = 0.75 shows the right half. m = 0.5 takes the second branch
    // and gives equal angles.
    if (m < 0.5f)
        return { 4.0f * exact_pi * m, 2.0f * exact_pi };
    return { 0.0f, 4.0f * exact_pi * (m - 0.5f) };
}

float iris_needle_angle (float v)
{
    // Two turns over the range, twice the usual rate, so that for v = m the needle lies on the
    // moving edge of iris_sector: both are at six o'clock for 0.25 and for 0.75.
    return 4.0f * exact_pi * v;
}

Dot colour_dot (juce::Rectangle<float> sq, float v, float m, float ring_thick, float min_r)
{
    // The ring's line thickness is taken off the side first. For a side of 100, a ring_thick of
    // 0.04 and a min_r of 0.15, the diameters run from 14.4 at 0 to 96 at 1.
    const float d = (1.0f - sane (ring_thick, -10.0f, 10.0f)) * sq.getWidth();
    const float r0 = sane (min_r, -10.0f, 10.0f);
    Dot dot;
    dot.ring = (r0 + (1.0f - r0) * v) * d;
    dot.dot = (r0 + (1.0f - r0) * m) * d;
    // Equality counts as hidden, so without modulation, where v and m are the same, the ring is
    // black.
    dot.black_ring = dot.ring <= dot.dot;
    return dot;
}

std::array<juce::Point<float>, 3> gain_wedge (juce::Rectangle<float> area, float u)
{
    const float H = 0.8f * area.getHeight(), W = 0.95f * area.getWidth();
    const float y0 = area.getY() + (area.getHeight() - H) / 2.0f, yb = y0 + H;
    const float hw = W / 2.0f, cx = area.getCentreX();
    // The lower limit keeps a sliver visible at zero, and a value that is not finite is drawn as
    // that sliver.
    const float k = juce::jlimit (0.03f, 1.0f, std::isfinite (u) ? u : 0.0f);
    // Width and height shrink together, so the slanted sides keep their slope. On a 100 x 100 area
    // at the origin u = 0.5 gives the apex (50, 90) and the corners (26.25, 50) and (73.75, 50).
    return { { { cx, yb }, { cx - hw * k, y0 + (1.0f - k) * H }, { cx + hw * k, y0 + (1.0f - k) * H } } };
}
} // namespace slider_geometry

namespace
{
using namespace slider_geometry;
using namespace style_drawing;

const juce::PathStrokeType::JointStyle mitered = juce::PathStrokeType::mitered;
const juce::PathStrokeType::EndCapStyle butt = juce::PathStrokeType::butt;

void stroke (juce::Graphics& g, const juce::Path& path, float thickness)
{
    // An infinite thickness would pass the test against zero, hence the separate check.
    if (std::isfinite (thickness) && thickness > 0.0f && ! path.isEmpty())
        g.strokePath (path, juce::PathStrokeType (thickness, mitered, butt));
}

/** Lines through points: the first starts the path. */
void path_through (juce::Path& path, const juce::Point<float>* points, int count)
{
    path.clear();
    bool started = false;
    for (int i = 0; i < count; ++i)
    {
        // A point that is not finite is left out and its neighbours are joined directly. The flag,
        // and not i == 0, decides which point opens the path, so the first one may be missing too.
        if (! finite (points[i]))
            continue;
        if (! started)
            path.startNewSubPath (points[i]);
        else
            path.lineTo (points[i]);
        started = true;
    }
}

/** The seven disc styles: the centred square at 95 % and a background disc. */
template <class Derived>
struct DiscStyle : StyleBase<Derived>
{
    void set_bounds (SliderWidget&, const juce::Rectangle<float>& area) override { this->set_bounds_centred_square (area); }
    // Without modulation the value stands for both v and m, so a derived style needs only paint.
    void paint_value (juce::Graphics& g, float v, SliderWidget& s) override { this->paint (g, v, v, s); }

    void fill_disc (juce::Graphics& g, NamedColour& colour)
    {
        // The colour is set even when no disc is filled, so each style selects its own colour or
        // gradient after this call.
        g.setColour (colour.colour());
        if (! this->bounds.isEmpty() && finite (this->bounds))
            g.fillEllipse (this->bounds);
    }

    /** The inner disc: 0.92 of the side about the centre. */
    juce::Rectangle<float> inner_disc() const
    {
        const float d = 0.92f * this->bounds.getWidth();
        return juce::Rectangle<float> (d, d).withCentre (this->bounds.getCentre());
    }
};

struct SmoothStyle : DiscStyle<SmoothStyle>
{
    juce::String name() override { return "smooth"; }
    void register_params (Layoutable& t) override
    {
        // The layout gets the addresses of the members, so the style must not move while those are
        // in use. Colours are registered through their name, and paint asks for the colour itself
        // each time.
        t.add_float_param ("thick", &thick);
        t.add_string_param ("back", &back.name);
    }

    void paint (juce::Graphics& g, float, float m, SliderWidget& s) override
    {
        fill_disc (g, back);
        const auto disc = inner_disc();
        if (disc.isEmpty())
            return;
        const auto stops = smooth_stops (m, thick);
        const auto clear = juce::Colour (0x00000000u);
        const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
        // One pass for each diagonal. Each gradient leaves a band across its own diagonal, and the
        // two bands together form the cross. The ends are the corners of the full square although
        // only the inner disc is filled.
        for (auto [from, to] : { std::pair { juce::Point<float> (x, y + h), juce::Point<float> (x + w, y) },
                                 std::pair { juce::Point<float> (x, y), juce::Point<float> (x + w, y + h) } })
        {
            juce::ColourGradient grad (clear, from, clear, to, false);
            grad.addColour (stops.low, clear);
            grad.addColour (0.5, s.bar_clr.colour());
            grad.addColour (stops.high, clear);
            g.setGradientFill (grad);
            g.fillEllipse (disc);
        }
    }

    float thick = 0.1f;
    NamedColour back { "invisible" };
};

struct MoonStyle : DiscStyle<MoonStyle>
{
    juce::String name() override { return "moon"; }
    void register_params (Layoutable& t) override
    {
        t.add_string_param ("moon_back", &moon_back.name);
        t.add_float_param ("excursion", &excursion);
        t.add_float_param ("darken", &darken);
    }

    void paint (juce::Graphics& g, float, float m, SliderWidget& s) override
    {
        fill_disc (g, moon_back);
        const auto lens = moon_lens (bounds, m, excursion);
        if (bounds.isEmpty() || lens.isEmpty() || ! finite (lens))
            return;

        const auto base = value_colour (s);
        // A darken above 1 brightens the left side instead, up to full lightness.
        const float light = juce::jlimit (0.0f, 1.0f, base.getLightness() * sane (darken, 0.0f, 1.0e3f));
        // Only a fully transparent value colour stays transparent. With any other alpha the dark
        // end is opaque, while the bright end keeps the alpha of the value colour.
        const auto dark = juce::Colour::fromHSL (base.getHue(), base.getSaturation(), light, 1.0f)
                              .withAlpha ((juce::uint8) (base.getAlpha() == 0 ? 0 : 255));
        g.setGradientFill (juce::ColourGradient (dark, bounds.getTopLeft(), base, bounds.getTopRight(), false));
        juce::Path clip;
        clip.addEllipse (lens);
        // The lit shape is the overlap of lens and disc: the lens clips and the disc is filled.
        // The clip is not undone here, so whatever has to show outside the lens must be drawn
        // before it.
        g.reduceClipRegion (clip);
        g.fillEllipse (bounds);
    }

    float excursion = 0.5f, darken = 0.7f;
    NamedColour moon_back { "shade3" };
};

struct PanStyle : DiscStyle<PanStyle>
{
    juce::String name() override { return "pan"; }
    void register_params (Layoutable& t) override
    {
        t.add_float_param ("line_thick", &line_thick);
        t.add_float_param ("radius", &radius);
        t.add_float_param ("dist", &dist);
        t.add_string_param ("back", &back.name);
    }

    void paint (juce::Graphics& g, float, float m, SliderWidget& s) override
    {
        fill_disc (g, back);
        g.setColour (s.bar_clr.colour());
        // A fraction of the side, so the line scales with the widget: 0.05 on a side of 100 is 5
        // pixels.
        const float line = bounds.getWidth() * sane (line_thick, 0.0f, 10.0f);
        for (const auto& circle : pan_circles (bounds, m, radius, dist))
            draw_circle (g, circle.centre, circle.diameter, line);
    }

    float line_thick = 0.05f, radius = 0.7f, dist = 0.7f;
    NamedColour back { "invisible" };
};

struct SpreadStyle : DiscStyle<SpreadStyle>
{
    juce::String name() override { return "spread"; }
    void register_params (Layoutable& t) override
    {
        t.add_float_param ("line_thick", &line_thick);
        t.add_float_param ("radius", &radius);
        t.add_string_param ("back", &back.name);
    }

    void paint (juce::Graphics& g, float, float m, SliderWidget& s) override
    {
        fill_disc (g, back);
        g.setColour (s.bar_clr.colour());
        const float line = bounds.getWidth() * sane (line_thick, 0.0f, 10.0f);
        for (const auto& circle : spread_circles (bounds, m, radius))
            draw_circle (g, circle.centre, circle.diameter, line);
    }

    float line_thick = 0.02f, radius = 0.7f;
    NamedColour back { "invisible" };
};

struct TiltStyle : DiscStyle<TiltStyle>
{
    juce::String name() override { return "tilt"; }
    void register_params (Layoutable& t) override
    {
        t.add_float_param ("line_thick", &line_thick);
        t.add_string_param ("back", &back.name);
    }

    void paint (juce::Graphics& g, float v, float m, SliderWidget& s) override
    {
        fill_disc (g, back);
        const auto c = bounds.getCentre();
        const float r = 0.46f * bounds.getWidth();
        // Written as a negated comparison so that a NaN radius is rejected as well.
        if (! (r > 0.0f) || ! finite (c))
            return;

        half.clear();
        half.startNewSubPath (c.x, c.y - r);
        // Angles run clockwise from twelve o'clock, so this is the right half of the disc before
        // any turn. At a value of 0.5 the quarter turn from tilt_angle makes it the lower half.
        half.addCentredArc (c.x, c.y, r, r, 0.0f, 0.0f, juce::MathConstants<float>::pi);
        const float mt = tilt_angle (m), vt = tilt_angle (v);
        if (std::isfinite (mt))
        {
            g.setColour (s.bar_clr.colour());
            g.fillPath (half, juce::AffineTransform::rotation (mt, c.x, c.y));
        }
        // The fill above needs no closing line, but the outline does, or its straight side would
        // be missing. The filled half shows m, and the outline drawn over it shows v.
        half.closeSubPath();
        if (std::isfinite (vt))
        {
            // Limits the rotation to the outline.
            juce::Graphics::ScopedSaveState saved (g);
            g.addTransform (juce::AffineTransform::rotation (vt, c.x, c.y));
            g.setColour (s.grab_clr.colour());
            stroke (g, half, bounds.getWidth() * sane (line_thick, 0.0f, 10.0f));
        }
    }

    float line_thick = 0.05f;
    NamedColour back { "invisible" };
    juce::Path half;
};

struct IrisPosStyle : DiscStyle<IrisPosStyle>
{
    juce::String name() override { return "irispos"; }
    void register_params (Layoutable& t) override
    {
        t.add_float_param ("line_thick", &line_thick);
        t.add_float_param ("radius", &radius);
        t.add_string_param ("back", &back.name);
    }

    void paint (juce::Graphics& g, float v, float m, SliderWidget&) override
    {
        fill_disc (g, back);
        const auto disc = inner_disc();
        if (disc.isEmpty() || ! finite (disc))
            return;
        const auto c = disc.getCentre();
        const float w = bounds.getWidth(), th = sane (line_thick, 0.0f, 10.0f);
        const auto ring = ring_clr.colour();

        g.setColour (ring);
        if (th > 0.0f)
            g.drawEllipse (disc, w * th);

        // The sector uses the ring's colour at half its alpha: 255 becomes 128.
        g.setColour (ring.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (ring.getAlpha() * 0.5f))));
        const auto sector = iris_sector (m);
        if (sector.to != sector.from)
            fill_pie (g, disc, sector.from, sector.to, 0.0f);

        g.setColour (juce::Colour (0xff000000u));
        // The black hub covers the middle of the sector and must come before the needle, which
        // runs across it to the centre.
        fill_circle (g, c, w * sane (radius, 0.0f, 10.0f));

        const float angle = iris_needle_angle (v);
        if (! std::isfinite (angle) || ! (th > 0.0f))
            return;
        juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (juce::AffineTransform::rotation (angle, c.x, c.y));
        g.setColour (ring);
        // The needle is drawn pointing to twelve o'clock and turned by the transform. It is 2.5
        // times as thick as the ring: 2.5 pixels against 1 for a side of 100 and a line_thick of
        // 0.01.
        g.drawLine (c.x, disc.getY(), c.x, c.y, w * th * 2.5f);
    }

    float line_thick = 0.01f, radius = 0.2f;
    NamedColour back { "invisible" };
    NamedColour ring_clr { "iris_pos_ring_clr" };
};

struct ColourDotStyle : DiscStyle<ColourDotStyle>
{
    juce::String name() override { return "clr_dot"; }
    void register_params (Layoutable& t) override
    {
        t.add_float_param ("ring_thick", &ring_thick);
        t.add_float_param ("min_r", &min_r);
        t.add_float_param ("alpha0", &alpha0);
        t.add_float_param ("alpha1", &alpha1);
        t.add_string_param ("back", &back.name);
    }

    void paint (juce::Graphics& g, float v, float m, SliderWidget& s) override
    {
        fill_disc (g, back);
        const auto c = bounds.getCentre();
        const auto dot = colour_dot (bounds, v, m, ring_thick, min_r);
        const auto value = s.bar_clr.colour();
        // The factor blends from alpha0 to alpha1 with m and scales the value colour's own alpha.
        // With 0 and 1, m = 0.25 turns an alpha of 200 into 50. Factors outside 0 to 1 are caught
        // by the limit on the next line.
        const float a = (1.0f - m) * sane (alpha0, -1.0e3f, 1.0e3f) + m * sane (alpha1, -1.0e3f, 1.0e3f);
        const auto dot_colour = value.withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt (value.getAlpha() * a)));
        g.setColour (dot_colour);
        fill_circle (g, c, dot.dot);
        // The ring goes on top of the dot. Black is used at full opacity, whatever alpha the dot
        // has.
        g.setColour (dot.black_ring ? juce::Colour (0xff000000u) : dot_colour);
        draw_circle (g, c, dot.ring, bounds.getWidth() * sane (ring_thick, 0.0f, 10.0f));
    }

    float ring_thick = 0.04f, min_r = 0.15f, alpha0 = 1.0f, alpha1 = 1.0f;
    NamedColour back { "invisible" };
};

struct GainStyle : StyleBase<GainStyle>
{
    juce::String name() override { return "gain"; }
    // The area is not made square here, unlike in the disc styles, so the wedge can be wide or
    // tall.
    void set_bounds (SliderWidget&, const juce::Rectangle<float>& area) override { set_bounds_scaled (area); }
    void paint_value (juce::Graphics& g, float v, SliderWidget& s) override { paint (g, v, v, s); }
    void register_params (Layoutable& t) override
    {
        t.add_float_param ("line_thick", &line_thick);
        t.add_float_param ("db0", &db0);
        t.add_string_param ("top_clr", &top_clr.name);
        t.add_string_param ("bot_clr", &bot_clr.name);
        t.add_string_param ("back", &back.name);
    }

    void paint (juce::Graphics& g, float v, float m, SliderWidget& s) override
    {
        // The background colour is selected and at once replaced by the gradient: no disc.
        g.setColour (back.colour());
        if (bounds.isEmpty() || ! finite (bounds))
            return;

        const auto wedge = [this] (float u, juce::Path& p) {
            const auto pts = gain_wedge (bounds, u);
            p.clear();
            p.addTriangle (pts[0], pts[1], pts[2]);
        };

        // The gradient spans the full wedge and not the current one, so a given height keeps its
        // colour while the wedge grows.
        const auto top = gain_wedge (bounds, 1.0f);
        const float y0 = top[1].y, yb = top[0].y;
        juce::ColourGradient grad (top_clr.colour(), { 0.0f, y0 }, bot_clr.colour(), { 0.0f, yb }, false);
        // From this stop down the colour is plain bot_clr. With db0 = 0.7 the stop lies 0.3 of the
        // way down, so a wedge for m up to 0.7 shows no top_clr at all.
        grad.addColour (juce::jlimit (0.0, 1.0, 1.0 - (double) sane (db0, 0.0f, 1.0f)), bot_clr.colour());
        g.setGradientFill (grad);
        wedge (m, shape);
        g.fillPath (shape);

        g.setColour (s.bar_clr.colour());
        // The same path is refilled for v once the wedge for m has been painted, so the outline
        // marks the set value over the modulated fill.
        wedge (v, shape);
        stroke (g, shape, 0.95f * bounds.getWidth() * sane (line_thick, 0.0f, 10.0f));
    }

    float line_thick = 0.05f, db0 = 0.7f;
    NamedColour top_clr { "red" }, bot_clr { "green" }, back { "invisible" };
    juce::Path shape;
};

// ---- line patterns ----------------------------------------------------------------------------

struct RoseStyle : DiscStyle<RoseStyle>
{
    juce::String name() override { return param_ids::rose; }
    void register_params (Layoutable& t) override
    {
        t.add_float_param ("n_points", &n_points);
        t.add_float_param ("line_thick", &line_thick);
        t.add_float_param ("max_phi", &max_phi);
        t.add_float_param ("min_fact", &min_fact);
        t.add_float_param ("max_fact", &max_fact);
        t.add_string_param ("back", &back.name);
    }

    void paint (juce::Graphics& g, float, float m, SliderWidget& s) override
    {
        fill_disc (g, back);
        rose_points (bounds, m, n_points, max_phi, min_fact, max_fact, points);
        // The path is built from the array just filled, so the two calls must stay in this order.
        path_through (path, points.begin(), points.size());
        g.setColour (s.bar_clr.colour());
        stroke (g, path, bounds.getWidth() * sane (line_thick, 0.0f, 10.0f));
    }

    float n_points = 100.0f, line_thick = 0.02f, max_phi = 10.0f, min_fact = 1.0f, max_fact = 2.0f;
    NamedColour back { "invisible" };
    juce::Array<juce::Point<float>> points;
    juce::Path path;
};

struct StarStyle : DiscStyle<StarStyle>
{
    juce::String name() override { return "star"; }
    void register_params (Layoutable& t) override
    {
        t.add_float_param ("line_thick", &line_thick);
        t.add_string_param ("back", &back.name);
    }

    void paint (juce::Graphics& g, float, float m, SliderWidget& s) override
    {
        fill_disc (g, back);
        const auto pts = star_points (bounds, m, inner_offsets[0], inner_offsets[1]);
        path_through (path, pts.data(), (int) pts.size());
        const auto c = bounds.getCentre();
        const float turn = 3.14f * m;
        if (! std::isfinite (turn) || ! finite (c))
            return;
        // The transform is not undone here. The background disc is filled before it, and the path
        // and centre are in unturned coordinates.
        g.addTransform (juce::AffineTransform::rotation (turn, c.x, c.y));
        g.setColour (s.bar_clr.colour());
        stroke (g, path, bounds.getWidth() * sane (line_thick, 0.0f, 10.0f));
    }

    float line_thick = 0.02f;
    NamedColour back { "invisible" };
    /** The inner points' offsets at m = 0 and m = 1, as fractions of the radius. */
    const float inner_offsets[2] = { -0.707f, 0.707f };
    juce::Path path;
};

struct SpiralStyle : DiscStyle<SpiralStyle>
{
    juce::String name() override { return "spiral"; }
    void register_params (Layoutable& t) override
    {
        t.add_float_param ("n_circles", &n_circles);
        t.add_float_param ("n_points", &n_points);
        t.add_float_param ("line_thick", &line_thick);
        t.add_string_param ("back", &back.name);
    }

    void paint (juce::Graphics& g, float, float m, SliderWidget& s) override
    {
        fill_disc (g, back);
        const auto c = bounds.getCentre();
        if (! finite (c))
            return;
        spiral_points (bounds, m, n_circles, n_points, points);
        path.clear();
        // The path is opened here and not by path_through, so the line starts at the centre even
        // if points are skipped.
        path.startNewSubPath (c);
        for (const auto& p : points)
            if (finite (p))
                path.lineTo (p);

        const float w = bounds.getWidth(), th = sane (line_thick, 0.0f, 10.0f);
        g.setColour (s.bar_clr.colour());
        stroke (g, path, w * th);
        // The enclosing circle is smaller by one line thickness: 98 across with a 2 pixel line for
        // a side of 100.
        draw_circle (g, c, (1.0f - th) * w, w * th);
    }

    float n_circles = 8.0f, n_points = 100.0f, line_thick = 0.02f;
    NamedColour back { "invisible" };
    juce::Array<juce::Point<float>> points;
    juce::Path path;
};

struct MoireLinesStyle : DiscStyle<MoireLinesStyle>
{
    juce::String name() override { return "moire_lines"; }
    void register_params (Layoutable& t) override
    {
        t.add_float_param ("n_lines", &n_lines);
        t.add_float_param ("line_thick", &line_thick);
        t.add_string_param ("back", &back.name);
    }

    void paint (juce::Graphics& g, float, float m, SliderWidget& s) override
    {
        fill_disc (g, back);
        const auto moire = moire_lines (bounds, m, n_lines, line_thick);
        const auto& q = moire.square;
        if (q.isEmpty() || ! finite (q))
            return;

        juce::Path clip;
        clip.addEllipse (q);
        // Both sets of lines are drawn as long straight strokes, and this clip gives them their
        // round outline.
        g.reduceClipRegion (clip);
        g.setColour (s.bar_clr.colour());
        for (int i = 0; i < moire.straight; ++i)
        {
            const float x = q.getX() + (float) i * moire.spacing;
            // No thickness is given, so these lines are one pixel wide at any size. Only the
            // turned set follows line_thick.
            g.drawLine (x, q.getY(), x, q.getBottom());
        }

        // Intersects the disc clip with the square's whole-pixel box. It has to precede the
        // rotation, or the box would be turned as well.
        g.reduceClipRegion (juce::Rectangle<int> (juce::roundToInt (q.getX()), juce::roundToInt (q.getY()),
                                                  juce::roundToInt (q.getWidth()), juce::roundToInt (q.getHeight())));
        if (! std::isfinite (moire.angle) || ! (moire.thickness > 0.0f))
            return;
        juce::Graphics::ScopedSaveState saved (g);
        const auto c = q.getCentre();
        g.addTransform (juce::AffineTransform::rotation (moire.angle, c.x, c.y));
        for (int i = moire.first_turned; i < moire.straight; ++i)
        {
            const float x = q.getX() + (float) i * moire.spacing;
            // The lines run 20 units past the square at both ends, and the clip trims them.
            g.drawLine (x, q.getY() - 20.0f, x, q.getBottom() + 20.0f, moire.thickness);
        }
    }

    float n_lines = 8.0f, line_thick = 0.04f;
    NamedColour back { "invisible" };
};

} // namespace

// The strings repeat what each style's name() returns, so a rename has to be made in both places,
// and a new style can be made by name only once it is listed here. The comparison is
// case-sensitive.
SliderStyleMaker figure_slider_style_maker (const juce::String& name)
{
    if (name == "clr_dot")
        return maker_of<ColourDotStyle>();
    if (name == "moire_lines")
        return maker_of<MoireLinesStyle>();
    if (name == "spiral")
        return maker_of<SpiralStyle>();
    if (name == "star")
        return maker_of<StarStyle>();
    if (name == "spread")
        return maker_of<SpreadStyle>();
    if (name == param_ids::rose)
        return maker_of<RoseStyle>();
    if (name == "irispos")
        return maker_of<IrisPosStyle>();
    if (name == "tilt")
        return maker_of<TiltStyle>();
    if (name == "pan")
        return maker_of<PanStyle>();
    if (name == "gain")
        return maker_of<GainStyle>();
    if (name == "moon")
        return maker_of<MoonStyle>();
    if (name == "smooth")
        return maker_of<SmoothStyle>();
    return {};
}

} // namespace tessaron
