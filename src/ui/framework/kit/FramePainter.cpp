/*
 * Paints the frame of a layout component from the options held in its Layoutable. paint_frame
 * works in the component's own coordinates, from 0, 0 to its width and height, and compares
 * frame_type with one kind after another; a type that matches none draws no frame. The "block"
 * kind is handed to paint_block and the "inner" kind to paint_frame_lines. Later calls paint over
 * earlier ones, so the order of fills and outlines decides what stays visible.
 */
#include "ui/framework/kit/FramePainter.h"

#include "ui/framework/layout/Layoutable.h"

namespace tessaron
{

namespace
{
// Takes t off each side but never more than is left, so the size cannot go below zero: at width 10
// and t 7 the left side loses 7, the right side the remaining 3, and the width becomes 0.
juce::Rectangle<float> trimmed (juce::Rectangle<float> bounds, float t)
{
    const float left = juce::jmin (bounds.getWidth(), t);
    const float right = juce::jmin (bounds.getWidth() - left, t);
    const float top = juce::jmin (bounds.getHeight(), t);
    const float bottom = juce::jmin (bounds.getHeight() - top, t);

    return { bounds.getX() + left, bounds.getY() + top, bounds.getWidth() - left - right, bounds.getHeight() - top - bottom };
}

// Clamps before scaling, because a value outside 0 to 1 would not fit a byte; 0.2 becomes 51.
juce::uint8 alpha_byte (float alpha)
{
    if (alpha <= 0.0f)
        return 0;

    if (alpha >= 1.0f)
        return 255;

    return static_cast<juce::uint8> (juce::roundToInt (alpha * 255.0f));
}

void paint_block (Layoutable& l, juce::Graphics& g, juce::Rectangle<float> bounds)
{
    const float w = bounds.getWidth();
    const float h = bounds.getHeight();
    const float corner = 0.05f * h * l.round_corners;

    g.setColour (l.frame_back_clr.colour());
    g.fillRoundedRectangle (bounds, corner);

    auto header = l.frame_clr.colour().withAlpha (alpha_byte (l.header_alpha));

    // The disabled colour replaces the header colour outright, so header_alpha has no effect under
    // a greyed-out ancestor.
    if (l.find_greyed_out_ancestor())
        header = l.disabled_frame_clr.colour();

    if (l.with_header > 0.5f)
    {
        // header_h is a share of the height measured from the bottom: 0.2 of 100 pixels puts the
        // band at y 80, 20 pixels high.
        const float y0 = (1.0f - l.header_h) * h;
        const float hh = juce::jmax (0.0f, h - y0);

        juce::Path band;
        band.addRoundedRectangle (0.0f, y0, w, hh, corner);
        // Squares the band's two upper corners by covering its upper half, so only the lower ones
        // stay round. The non-zero rule keeps the overlap filled, where the even-odd rule would
        // leave it empty.
        band.addRectangle (0.0f, y0, w, juce::jmax (0.0f, hh - 0.5f * hh));
        band.setUsingNonZeroWinding (true);

        g.setColour (header);
        g.fillPath (band);
    }

    g.setColour (l.frame_clr.colour());
    g.drawRoundedRectangle (bounds, corner, l.frame_thick);
}
} // namespace

void paint_frame (Layoutable& l, juce::Graphics& g, juce::Component& component)
{
    const float w = static_cast<float> (component.getWidth());
    const float h = static_cast<float> (component.getHeight());
    const juce::Rectangle<float> bounds (0.0f, 0.0f, w, h);

    if (FLAG_OUTER_RECT)
    {
        g.setColour (juce::Colour (0xff008000));
        g.drawRect (bounds, 1.0f);
    }

    if (FLAG_INNER_RECT)
    {
        g.setColour (juce::Colour (0xffffff00));
        g.drawRect (bounds, 1.0f);
    }

    const auto& type = l.frame_type;

    if (type.endsWith ("oval"))
    {
        const float corner = 0.5f * h * l.round_corners;
        g.setColour (l.frame_clr.colour());
        g.fillRoundedRectangle (bounds, corner);

        // The strip is wider than the corner radius, so it hides the rounding at this end.
        if (l.sharp_left > 0.0f)
            g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, 1.2f * corner, h));

        if (l.sharp_right > 0.0f)
            g.fillRect (juce::Rectangle<float> (w - 1.2f * corner, 0.0f, 1.2f * corner, h));

        g.setColour (l.frame_clr2.colour());

        // A stroke is centred on its path, so the trimmed rectangle keeps the ring inside the
        // oval.
        if (type == "foval")
            g.drawRoundedRectangle (trimmed (bounds, l.frame_thick), corner, l.frame_thick);
    }

    if (type == "inner")
        paint_frame_lines (g, bounds, l.frame_clr.colour(), juce::Colour (0xff000000));

    if (type == "flat")
    {
        g.setColour (l.frame_clr.colour());
        g.drawRect (bounds, l.frame_thick);
    }

    if (type == "round")
    {
        g.setColour (l.frame_clr.colour());
        g.drawRoundedRectangle (bounds, 0.05f * h, 1.0f);
    }

    if (type == "fill")
    {
        g.setColour (l.frame_clr.colour());
        g.fillRect (bounds);
    }

    if (type == "fill_with_border")
    {
        const float t = l.frame_thick;
        g.setColour (l.frame_back_clr.colour());
        g.fillRect (bounds);
        g.setColour (l.frame_clr.colour());

        if (l.frame_lines.contains ("T"))
            g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, w, t));

        if (l.frame_lines.contains ("B"))
            g.fillRect (juce::Rectangle<float> (0.0f, h - t, w, t));

        if (l.frame_lines.contains ("L"))
            g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, t, h));

        if (l.frame_lines.contains ("R"))
            g.fillRect (juce::Rectangle<float> (w - t, 0.0f, t, h));
    }

    if (type == "block")
        paint_block (l, g, bounds);
}

void paint_frame_lines (juce::Graphics& g, juce::Rectangle<float> rect, juce::Colour light, juce::Colour dark)
{
    const float x = rect.getX();
    const float y = rect.getY();
    const float right = rect.getRight();
    const float bottom = rect.getBottom();

    // The dark lines must come first: the light ones are thinner and cover only part of the dark
    // bottom edge.
    g.setColour (dark);
    g.drawLine (x, bottom - 1.0f, right, bottom - 1.0f, 2.0f);
    g.drawLine (x, bottom - 1.0f, x, y, 2.0f);
    g.drawLine (x, y, right, y, 2.0f);

    g.setColour (light);
    g.drawLine (x, bottom, right, bottom, 1.0f);
    g.drawLine (right, bottom, right, y, 1.0f);
}

} // namespace tessaron
