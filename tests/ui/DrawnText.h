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
    auto channel = [] (juce::uint8 v) {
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

/** One glyph as the renderer was asked to draw it, enough to draw it again alone. */
struct GlyphDraw
{
    int number = 0;
    juce::Font font;
    juce::AffineTransform placement;      // the glyph's own transform, in the user space
    juce::AffineTransform user_to_device; // the renderer's transform then, inside its layer
    bool only_translated = true;          // the renderer's transform was a whole-pixel move
    juce::Point<int> layer_corner;        // where that layer's pixels start on the device
    juce::Rectangle<int> clip;            // device pixels
};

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
    std::vector<GlyphDraw> glyphs;

    juce::String describe() const { return "\"" + text + "\" ink " + ink.toNearestInt().toString() + " clip " + clip.toString(); }
};

class TextRecordingRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit TextRecordingRenderer (const juce::Image& image)
        : juce::LowLevelGraphicsSoftwareRenderer (image)
    {
    }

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
            run.glyphs.push_back (g.draw);
            run.ellipsis = run.ellipsis || g.character == juce::String::charToString (0x2026);
            previous = &g;
        }
        // JUCE shortens a fitted text with three full stops where the font has no "…".
        for (auto& run : out)
            run.ellipsis = run.ellipsis || (run.text.length() > 3 && run.text.endsWith ("..."));
        // Glyphs drawn fully transparent (the framework's alert draws such a run) show nothing.
        out.erase (std::remove_if (out.begin(), out.end(),
                                   [] (const DrawnRun&
                                           r) { return r.ink.isEmpty() || r.colour.getAlpha() == 0 || r.layer_opacity <= 0.0f; }),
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
        GlyphDraw draw;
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
        const auto to_device = stack->transform.getTransformWith (
            juce::AffineTransform::scale (h * font.getHorizontalScale(), h).followedBy (t));
        const auto offset = layer_offset().toFloat();

        juce::Path outline;
        font.getTypefacePtr()->getOutlineForGlyph (glyph, outline);
        auto ink = outline.isEmpty() ? juce::Rectangle<float>()
                                     : outline.getBoundsTransformed (to_device).translated (offset.x, offset.y);

        const auto origin = stack->transform.getTransformWith (t);
        float opacity = 1.0f;
        for (const auto& l : layers)
            opacity *= l.opacity;

        Glyph g;
        g.character = character_of (font, glyph);
        g.ink = ink;
        g.clip = stack->clip != nullptr ? stack->clip->getClipBounds() + layer_offset() : juce::Rectangle<int>();
        g.colour = stack->fillType.isColour() ? stack->fillType.colour.withMultipliedAlpha (stack->fillType.getOpacity())
                                              : juce::Colours::transparentBlack;
        g.layer_opacity = opacity;
        g.font_height = h * std::sqrt (std::abs (origin.getDeterminant()));
        g.horizontal_scale = font.getHorizontalScale();
        g.baseline = origin.getTranslationY() + offset.y;
        g.x = origin.getTranslationX() + offset.x;
        g.draw = { glyph, font, t, stack->transform.getTransform(), stack->transform.isOnlyTranslated, layer_offset(), g.clip };
        glyphs.push_back (g);
    }

    std::vector<Layer> layers;
    std::vector<Glyph> glyphs;
    std::map<juce::Typeface*, std::map<int, juce::String>> characters;
};

/** How much of each pixel of the box the run's glyphs cover (0 to 1, in the alpha of the
    image): the glyphs drawn again alone, exactly where and as the renderer drew them, under their
    clips. They are drawn in the run's colour, made opaque: the renderer thickens the edges of
    light text by the fill's brightness. */
inline juce::Image coverage_of (const DrawnRun& run, juce::Rectangle<int> box, juce::Point<float> shift = {})
{
    juce::Image mask (juce::Image::ARGB, std::max (1, box.getWidth()), std::max (1, box.getHeight()), true);
    for (const auto& g : run.glyphs)
    {
        juce::LowLevelGraphicsSoftwareRenderer r (mask);
        r.clipToRectangle (g.clip - box.getPosition());
        // The same transform as drawn, so the same path through the renderer's glyph cache.
        const auto corner = g.layer_corner - box.getPosition();
        if (! shift.isOrigin())
        {
            r.setOrigin (corner);
            r.addTransform (g.user_to_device.translated (shift));
        }
        else if (g.only_translated)
        {
            r.setOrigin (corner
                         + juce::Point<int> (juce::roundToInt (g.user_to_device.getTranslationX()),
                                             juce::roundToInt (g.user_to_device.getTranslationY())));
        }
        else
        {
            r.setOrigin (corner);
            r.addTransform (g.user_to_device);
        }
        r.setFont (g.font);
        r.setFill (run.colour.withAlpha ((juce::uint8) 255));
        r.drawGlyph (g.number, g.placement);
    }
    return mask;
}

/** The contrast of the colour a run's strokes are drawn in, against the background, read from
    the picture where the glyphs cover at least half a pixel: there the pixel is the background
    moved towards the stroke's colour by the covered part, so the difference divided by that part
    gives the colour, whatever the strokes' width. Text a few pixels high, whose strokes fill no
    pixel whole, is read so at the colour it is drawn in, fades and effects included. The median
    over those pixels; 1 where the glyphs cover no pixel by half. */
inline double stroke_contrast_at (const juce::Image& image, const DrawnRun& run, juce::Colour back, juce::Point<float> shift)
{
    const auto box = run.ink.getSmallestIntegerContainer().getIntersection (image.getBounds());
    if (box.isEmpty())
        return 1.0;
    const auto mask = coverage_of (run, box, shift);
    std::vector<double> seen;
    for (int y = 0; y < box.getHeight(); ++y)
        for (int x = 0; x < box.getWidth(); ++x)
        {
            const float covered = mask.getPixelAt (x, y).getFloatAlpha();
            if (covered < 0.5f)
                continue;
            const auto p = image.getPixelAt (box.getX() + x, box.getY() + y);
            const auto channel = [covered] (juce::uint8 pixel, juce::uint8 ground) {
                const float v = (float) ground + ((float) pixel - (float) ground) / covered;
                return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (v));
            };
            const juce::Colour stroke (channel (p.getRed(), back.getRed()), channel (p.getGreen(), back.getGreen()),
                                       channel (p.getBlue(), back.getBlue()));
            seen.push_back (contrast_ratio (stroke, back));
        }
    if (seen.empty())
        return 1.0;
    std::nth_element (seen.begin(), seen.begin() + (long) seen.size() / 2, seen.end());
    return seen[seen.size() / 2];
}

/** stroke_contrast_at the glyphs' own place; where that reads under `enough`, the best of the
    places up to a pixel away in quarter pixels: text drawn into a part's own picture (a
    greyed-out part) is drawn there at the picture's own pixels and the picture is set down at the
    nearest device pixel, up to a pixel off where the recorder saw the glyphs at a fractional
    content scale. */
inline double stroke_contrast (const juce::Image& image, const DrawnRun& run, juce::Colour back, double enough = 0.0)
{
    double best = stroke_contrast_at (image, run, back, {});
    for (float dy = -1.0f; dy <= 1.0f && best < enough; dy += 0.25f)
        for (float dx = -1.0f; dx <= 1.0f && best < enough; dx += 0.25f)
            best = std::max (best, stroke_contrast_at (image, run, back, { dx, dy }));
    return best;
}

} // namespace tessaron::test
