#include "ui/framework/kit/LegibleTypeface.h"

namespace tessaron::vosk
{

LegibleTypeface::LegibleTypeface (juce::Typeface::Ptr inner_face)
    : juce::Typeface (inner_face->getName(), inner_face->getStyle()),
      inner (std::move (inner_face))
{
}

float LegibleTypeface::added_weight (float device_height)
{
    // Up to 0.6 px at 6 px and below, nothing from full_weight_height: a 5 px caption's strokes
    // (about half a pixel) grow to about one.
    return juce::jlimit (0.0f, 0.6f, 0.15f * (full_weight_height - device_height));
}

float LegibleTypeface::getAscent() const
{
    return inner->getAscent();
}
float LegibleTypeface::getDescent() const
{
    return inner->getDescent();
}
float LegibleTypeface::getHeightToPointsFactor() const
{
    return inner->getHeightToPointsFactor();
}
float LegibleTypeface::getStringWidth (const juce::String& text)
{
    return inner->getStringWidth (text);
}

void LegibleTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& x_offsets)
{
    inner->getGlyphPositions (text, glyphs, x_offsets);
}

bool LegibleTypeface::getOutlineForGlyph (int glyph, juce::Path& path)
{
    return inner->getOutlineForGlyph (glyph, path);
}
bool LegibleTypeface::isHinted() const
{
    return inner->isHinted();
}

juce::EdgeTable* LegibleTypeface::getEdgeTableForGlyph (int glyph, const juce::AffineTransform& transform, float font_height)
{
    // The outline is in units of the font's height; the transform takes it to the device.
    const float device_height = std::hypot (transform.mat01, transform.mat11);
    const float weight = added_weight (device_height);
    if (! (weight > 0.0f))
        return inner->getEdgeTableForGlyph (glyph, transform, font_height);

    juce::Path path;
    if (! inner->getOutlineForGlyph (glyph, path) || path.isEmpty())
        return nullptr;
    applyVerticalHintingTransform (font_height, path);

    // The heavier stroke is the outline's union with copies of it moved half the weight left,
    // right, up and down: copies of one outline wind alike, so filled by the non-zero rule they
    // add up to their union, counters included.
    const float d = 0.5f * weight / device_height;
    const juce::Path original (path);
    path.setUsingNonZeroWinding (true);
    for (const auto& [dx, dy] : { std::pair { d, 0.0f }, { -d, 0.0f }, { 0.0f, d }, { 0.0f, -d } })
        path.addPath (original, juce::AffineTransform::translation (dx, dy));
    return new juce::EdgeTable (path.getBoundsTransformed (transform).getSmallestIntegerContainer().expanded (1, 0), path,
                                transform);
}

} // namespace tessaron::vosk
