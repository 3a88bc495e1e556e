#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tessaron::vosk
{

/** A face drawn as another one is, with its strokes made heavier where it is drawn only a few
    device pixels high. Smoothed strokes thinner than a pixel never fill one, so type that small
    shows a fraction of its colour: at the editor's smallest sizes captions are 3 to 5 pixels
    high. Below `full_weight_height` the outline is grown on each side, by more the smaller the
    type, so that the core of each stroke covers its pixels; the metrics, the advances and the
    outline a caller asks for are the inner face's, so text lays out exactly as before. */
class LegibleTypeface : public juce::Typeface
{
public:
    explicit LegibleTypeface (juce::Typeface::Ptr inner);

    /** Device heights from which type is drawn as its face draws it. */
    static constexpr float full_weight_height = 10.0f;

    /** How much wider a stroke is drawn, in device pixels, at that device height (0 from
        `full_weight_height` up). */
    static float added_weight (float device_height);

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& x_offsets) override;
    bool getOutlineForGlyph (int glyph, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyph, const juce::AffineTransform& transform, float font_height) override;
    bool isHinted() const override;

private:
    juce::Typeface::Ptr inner;
};

} // namespace tessaron::vosk
