#pragma once

// Every text a component tree draws, as the software renderer draws it: a renderer that paints
// like JUCE's own and notes each glyph with its font, its ink on the device, the clip it was
// drawn under and the colour and opacity it was drawn in. Consecutive glyphs of one line under
// one clip make a run: what a user reads as one caption.

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace tessaron::test
{

/** The relative luminance of an opaque colour, as the web's contrast formula defines it. */
inline double relative_luminance (juce::Colour c)
{
    auto channel = [] (juce::uint8 v)
    {
        const auto s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
}

/** The contrast ratio of two opaque colours (1 to 21). */
inline double contrast_ratio (juce::Colour a, juce::Colour b)
{
    const auto la = relative_luminance (a), lb = relative_luminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

struct DrawnRun
{
    juce::String text;
    juce::Rectangle<float> ink;   // device pixels
    juce::Rectangle<int> clip;    // device pixels, the clip the glyphs were drawn under
    juce::Colour colour;          // the fill, its own alpha included
    float layer_opacity = 1.0f;   // the product of the transparency layers it was drawn in
    float font_height = 0.0f;     // device pixels
    float narrowest_scale = 1.0f; // the font's horizontal scale: below 1 the text was squeezed
    bool ellipsis = false;        // the text was cut short with "…"

    juce::String describe() const
    {
        return "\"" + text + "\" ink " + ink.toNearestInt().toString() + " clip " + clip.toString();
    }
};

class TextRecordingRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit TextRecordingRenderer (const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer (image) {}

    void beginTransparencyLayer (float opacity) override
    {
        // The layer's pixels start at its clip's corner; glyphs drawn in it are noted on the device.
        const auto corner = stack->clip != nullptr ? stack->clip->getClipBounds().getPosition() : juce::Point<int>();
        layers.push_back ({ corner, opacity });
        juce::LowLevelGraphicsSoftwareRenderer::beginTransparencyLayer (opacity);
    }

    void endTransparencyLayer() override
    {
        juce::LowLevelGraphicsSoftwareRenderer::endTransparencyLayer();
        if (! layers.empty())
            layers.pop_back();
    }

    void drawGlyph (int glyph, const juce::AffineTransform& t) override
    {
        note (glyph, t);
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyph, t);
    }

    /** The runs in the order drawn. */
    std::vector<DrawnRun> runs() const
    {
        std::vector<DrawnRun> out;
        const Glyph* previous = nullptr;
        for (const auto& g : glyphs)
        {
            const bool continues = previous != nullptr && previous->clip == g.clip && previous->colour == g.colour
                                   && std::abs (previous->font_height - g.font_height) < 0.01f
                                   && std::abs (previous->baseline - g.baseline) < 0.5f && g.x >= previous->x - 0.5f;
            if (! continues)
            {
                DrawnRun run;
                run.clip = g.clip;
                run.colour = g.colour;
                run.layer_opacity = g.layer_opacity;
                run.font_height = g.font_height;
                out.push_back (run);
            }
            auto& run = out.back();
            run.text << g.character;
            if (! g.ink.isEmpty())
                run.ink = run.ink.isEmpty() ? g.ink : run.ink.getUnion (g.ink);
            run.narrowest_scale = std::min (run.narrowest_scale, g.horizontal_scale);
            run.ellipsis = run.ellipsis || g.character == juce::String::charToString (0x2026);
            previous = &g;
        }
        // JUCE shortens a fitted text with three full stops where the font has no "…".
        for (auto& run : out)
            run.ellipsis = run.ellipsis || (run.text.length() > 3 && run.text.endsWith ("..."));
        // Glyphs drawn fully transparent (the framework's alert draws such a run) show nothing.
        out.erase (std::remove_if (out.begin(), out.end(), [] (const DrawnRun& r)
                                   { return r.ink.isEmpty() || r.colour.getAlpha() == 0 || r.layer_opacity <= 0.0f; }),
                   out.end());
        return out;
    }

private:
    struct Layer
    {
        juce::Point<int> corner;
        float opacity;
    };

    struct Glyph
    {
        juce::String character;
        juce::Rectangle<float> ink;
        juce::Rectangle<int> clip;
        juce::Colour colour;
        float layer_opacity, font_height, horizontal_scale, baseline, x;
    };

    juce::Point<int> layer_offset() const
    {
        juce::Point<int> offset;
        for (const auto& l : layers)
            offset += l.corner;
        return offset;
    }

    /** The character a glyph of the typeface stands for, from the printable ASCII and "…". */
    juce::String character_of (const juce::Font& font, int glyph)
    {
        auto* typeface = font.getTypefacePtr().get();
        auto& table = characters[typeface];
        if (table.empty())
        {
            juce::String all;
            for (juce::juce_wchar c = 32; c < 127; ++c)
                all += juce::String::charToString (c);
            all += juce::String::charToString (0x2026);
            for (int i = 0; i < all.length(); ++i)
            {
                juce::Array<int> numbers;
                juce::Array<float> offsets;
                font.getGlyphPositions (all.substring (i, i + 1), numbers, offsets);
                if (numbers.size() == 1 && table.find (numbers[0]) == table.end())
                    table[numbers[0]] = all.substring (i, i + 1);
            }
        }
        const auto found = table.find (glyph);
        return found != table.end() ? found->second : juce::String ("?");
    }

    void note (int glyph, const juce::AffineTransform& t)
    {
        const auto& font = stack->font;
        const float h = font.getHeight();
        const auto to_device = stack->transform.getTransformWith (juce::AffineTransform::scale (h * font.getHorizontalScale(), h).followedBy (t));
        const auto offset = layer_offset().toFloat();

        juce::Path outline;
        font.getTypefacePtr()->getOutlineForGlyph (glyph, outline);
        auto ink = outline.isEmpty() ? juce::Rectangle<float>() : outline.getBoundsTransformed (to_device).translated (offset.x, offset.y);

        const auto origin = stack->transform.getTransformWith (t);
        float opacity = 1.0f;
        for (const auto& l : layers)
            opacity *= l.opacity;

        Glyph g;
        g.character = character_of (font, glyph);
        g.ink = ink;
        g.clip = stack->clip != nullptr ? stack->clip->getClipBounds() + layer_offset() : juce::Rectangle<int>();
        g.colour = stack->fillType.isColour() ? stack->fillType.colour.withMultipliedAlpha (stack->fillType.getOpacity()) : juce::Colours::transparentBlack;
        g.layer_opacity = opacity;
        g.font_height = h * std::sqrt (std::abs (origin.getDeterminant()));
        g.horizontal_scale = font.getHorizontalScale();
        g.baseline = origin.getTranslationY() + offset.y;
        g.x = origin.getTranslationX() + offset.x;
        glyphs.push_back (g);
    }

    std::vector<Layer> layers;
    std::vector<Glyph> glyphs;
    std::map<juce::Typeface*, std::map<int, juce::String>> characters;
};

} // namespace tessaron::test
