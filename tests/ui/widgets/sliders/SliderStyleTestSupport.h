/*
 * Gives the slider-style tests a bare slider whose style can be painted straight into an image,
 * and the means to judge the result. set_style_colours() has to run first, because the styles and
 * named() both read the shared colour registry. A StyledSlider then paints its style through
 * render() or render_value() into a fresh image, from which at_angle() picks pixels for near() to
 * compare. FiniteCheckingContext takes the place of the plain renderer where the numbers handed to
 * it matter more than the pixels.
 */
#pragma once

#include "ui/UiTestSupport.h"

#include "ui/widgets/sliders/SliderStyles.h"
#include "ui/widgets/sliders/SliderWidget.h"

#include <gtest/gtest.h>

/** What the slider-style tests share: probe colours, a slider with one style, pixel probes. */
namespace tessaron::slider_style_test
{

using juce::Colour;
using namespace tessaron::slider_geometry;

// The geometry's own constant under a short name, so the angles in the tests are built from the
// same value as the styles'.
inline constexpr float kpi = sweep_pi;

/** Colours a probe can tell apart; the slider widget's own colours included. */
inline void set_style_colours()
{
    // The registry outlives a test, so names and the contrast setting of an earlier one are
    // dropped before the new table is read.
    ColourRegistry::clear();
    ColourRegistry::set_high_contrast (false);
    // Any two of the opaque colours differ by at least 16 in some channel, well beyond the default
    // tolerance of near(). "red" is kept off pure 0xffff0000, which the gallery test takes as the
    // sign of an undefined name.
    const juce::String text ("invisible = 0x00000000\n"
                             "shade0 = 0xff000000\nshade3 = 0xff303030\nshade5 = 0xff5050a0\nshade6 = 0xff606060\n"
                             "shade7 = 0xff707070\nshade9 = 0xff909090\n"
                             "red = 0xffc80028\ndiff = 0xff00e0e0\n"
                             "bar_slider_grab = 0xff20c020\nbar_slider_back = 0xff7070e0\nbar_slider_val = 0xffe0a030\n"
                             "slider_selected = 0xff30e0e0\nslider_selected_text = 0xffffffff\n"
                             "shade4 = 0xff404080\nshade8 = 0xffd0d0d0\ngreen = 0xff00c000\niris_pos_ring_clr = 0xffe040e0\n");
    // The stream reads the string's bytes in place, without a copy, so text has to outlive it.
    juce::MemoryInputStream in (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
    ColourRegistry::parse_colours (in);
}

/** A slider alone with one built-in style, its parameters registered on the slider itself. */
struct StyledSlider
{
    // The order matters: the parameters exist once register_params() has run, and the layout comes
    // last so that it finds the style, its parameters and the size in place.
    explicit StyledSlider (const juce::String& style_name, int w = 100, int h = 100)
    {
        slider.set_style (make_slider_style (style_name));
        slider.style->prepare (slider);
        slider.style->register_params (slider);
        slider.setSize (w, h);
        slider.resized();
    }

    // Calls the style directly and not through the widget's paint. The image starts transparent,
    // so a pixel with alpha 0 is one the style left alone.
    juce::Image render (float v, float m)
    {
        juce::Image image (juce::Image::ARGB, slider.getWidth(), slider.getHeight(), true);
        juce::Graphics g (image);
        slider.style->paint (g, v, m, slider);
        return image;
    }

    // As render(), but through paint_value(), which gets a single value and so has no modulated
    // value to set against it.
    juce::Image render_value (float v)
    {
        juce::Image image (juce::Image::ARGB, slider.getWidth(), slider.getHeight(), true);
        juce::Graphics g (image);
        slider.style->paint_value (g, v, slider);
        return image;
    }

    // Writes through the registered pointer, so the style must have registered the name; test
    // contains() first where it may not have.
    void set_float (const juce::String& name, float value) { *slider.float_params[name] = value; }

    SliderWidget slider { nullptr, nullptr };
};

inline Colour named (const char* n)
{
    return ColourRegistry::colour (n);
}

/** The pixel at the given angle (0 at twelve o'clock, clockwise) and radius about the centre. */
inline Colour at_angle (const juce::Image& image, float angle, float radius)
{
    // In a 100 x 100 image, angle 0 and radius 40 give (50, 10). A full turn more lands on the
    // same pixel, so 2.1 pi reads like 0.1 pi.
    const auto c = juce::Point<float> (image.getWidth() / 2.0f, image.getHeight() / 2.0f).getPointOnCircumference (radius, angle);
    return image.getPixelAt (juce::roundToInt (c.x), juce::roundToInt (c.y));
}

// Each channel, alpha included, may be off by the tolerance itself. The channels are bytes that
// widen to int before the subtraction, so a negative difference is kept for std::abs.
inline bool near (Colour a, Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

/** The software renderer, counting every coordinate, transform, path or gradient handed to it
    that is not finite. */
struct FiniteCheckingContext : juce::LowLevelGraphicsSoftwareRenderer
{
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    // The other overloads come down to this one: points, rectangles and transforms by their
    // numbers, a path by its bounds.
    static bool ok (float x) { return std::isfinite (x); }
    static bool ok (juce::Point<float> p) { return ok (p.x) && ok (p.y); }
    static bool ok (const juce::Rectangle<float>& r)
    {
        return ok (r.getX()) && ok (r.getY()) && ok (r.getWidth()) && ok (r.getHeight());
    }
    static bool ok (const juce::AffineTransform& t)
    {
        return ok (t.mat00) && ok (t.mat01) && ok (t.mat02) && ok (t.mat10) && ok (t.mat11) && ok (t.mat12);
    }
    static bool ok (const juce::Path& p) { return ok (p.getBounds()); }

    // Notes the kind of call and lets the drawing go on, so one paint can report several.
    void check (bool fine, const char* what)
    {
        if (! fine)
            bad.add (what);
    }

    // Like the other overrides, it forwards the call unchanged after the check, so the picture is
    // the one the plain renderer would make.
    void addTransform (const juce::AffineTransform& t) override
    {
        check (ok (t), "transform");
        LowLevelGraphicsSoftwareRenderer::addTransform (t);
    }
    void clipToPath (const juce::Path& p, const juce::AffineTransform& t) override
    {
        check (ok (p) && ok (t), "clip path");
        LowLevelGraphicsSoftwareRenderer::clipToPath (p, t);
    }
    void setFill (const juce::FillType& f) override
    {
        // Fills with a plain colour or an image carry no gradient; the transform is checked for
        // them as well.
        if (f.gradient != nullptr)
            check (ok (f.gradient->point1) && ok (f.gradient->point2), "gradient");
        check (ok (f.transform), "fill transform");
        LowLevelGraphicsSoftwareRenderer::setFill (f);
    }
    void setOpacity (float o) override
    {
        check (ok (o), "opacity");
        LowLevelGraphicsSoftwareRenderer::setOpacity (o);
    }
    void fillRect (const juce::Rectangle<float>& r) override
    {
        check (ok (r), "rectangle");
        LowLevelGraphicsSoftwareRenderer::fillRect (r);
    }
    // Integers are always finite, so there is nothing to check. It is overridden too because the
    // float version would otherwise hide it in this class.
    void fillRect (const juce::Rectangle<int>& r, bool replace) override
    {
        LowLevelGraphicsSoftwareRenderer::fillRect (r, replace);
    }
    void fillRectList (const juce::RectangleList<float>& list) override
    {
        for (const auto& r : list)
            check (ok (r), "rectangle list");
        LowLevelGraphicsSoftwareRenderer::fillRectList (list);
    }
    void fillPath (const juce::Path& p, const juce::AffineTransform& t) override
    {
        check (ok (p) && ok (t), "path");
        LowLevelGraphicsSoftwareRenderer::fillPath (p, t);
    }
    void drawImage (const juce::Image& i, const juce::AffineTransform& t) override
    {
        check (ok (t), "image transform");
        LowLevelGraphicsSoftwareRenderer::drawImage (i, t);
    }
    void drawLine (const juce::Line<float>& l) override
    {
        check (ok (l.getStart()) && ok (l.getEnd()), "line");
        LowLevelGraphicsSoftwareRenderer::drawLine (l);
    }
    void drawGlyph (int glyph, const juce::AffineTransform& t) override
    {
        check (ok (t), "glyph");
        LowLevelGraphicsSoftwareRenderer::drawGlyph (glyph, t);
    }

    // One entry per failed check, in drawing order and with repeats; empty after a paint means the
    // checks passed.
    juce::StringArray bad;
};

} // namespace tessaron::slider_style_test
