// The window's radial background drawn from its kept picture against the framework's own fill of
// the same gradient, pixel for pixel, at the content scales a host gives.

#include "ui/framework/kit/RadialBackground.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>

namespace tessaron
{
namespace
{

const juce::Colour window_top (0xff22272cu), window_back (0xff000000u);

/** An image of the area's physical pixels drawn by the painter through a context that scales
    by the content scale, as a window's paint is; clipped to part of it where given. */
juce::Image draw_background (float scale, int width, int height, juce::Rectangle<int> clip,
                             const std::function<void (juce::Graphics&)>& painter)
{
    juce::Image image (juce::Image::ARGB, (int) std::ceil ((float) width * scale), (int) std::ceil ((float) height * scale),
                       true);
    // A ground the background must cover wherever it draws.
    image.clear (image.getBounds(), juce::Colour (0xff30c060u));
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    if (! clip.isEmpty())
        g.reduceClipRegion (clip);
    painter (g);
    return image;
}

/** Pixels that differ, and the first of them. */
std::pair<int, juce::String> pixels_apart (const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    juce::String first;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
            {
                if (count++ == 0)
                    first = juce::String (x) + "," + juce::String (y) + ": " + a.getPixelAt (x, y).toDisplayString (true)
                          + " against " + b.getPixelAt (x, y).toDisplayString (true);
            }
    return { count, first };
}

struct BackgroundCase
{
    float scale;
    int width, height;
    juce::Rectangle<int> clip; // empty: the whole area
};

// The shipped editor's first size and two steps of the grip, whole and in part (a repaint of a
// few widgets), at the scales hosts use; the picture is kept between the paints of a size.
TEST (RadialBackground, PaintsEveryPixelAsTheFrameworksOwnGradientFill)
{
    const BackgroundCase cases[] = {
        { 1.0f, 1080, 800, {} }, { 1.0f, 1100, 815, { 37, 410, 300, 200 } },
        { 2.0f, 1080, 800, {} }, { 2.0f, 1161, 860, { 700, 5, 460, 855 } },
        { 1.5f, 1180, 874, {} }, { 1.25f, 1101, 815, {} },
        { 3.0f, 400, 300, {} },
    };

    RadialBackground background;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.scale) + "x " + juce::String (c.width) + "x" + juce::String (c.height) + " clip "
                      + c.clip.toString());
        const auto framework = draw_background (c.scale, c.width, c.height, c.clip, [&] (juce::Graphics& g) {
            RadialBackground::fill_directly (g, c.width, c.height, window_top, window_back);
        });
        for (int paint = 0; paint < 2; ++paint)
        {
            const auto kept = draw_background (c.scale, c.width, c.height, c.clip, [&] (juce::Graphics& g) {
                background.paint (g, c.width, c.height, window_top, window_back);
            });
            const auto [count, first] = pixels_apart (framework, kept);
            EXPECT_EQ (count, 0) << "pixels apart in paint " << paint << ", the first at " << first;
        }
    }
}

// A picture made ahead for a size (a step of the corner grip) is painted at that size; a paint at
// any other size, scale or colour paints its own, as the framework fills it; a picture made ahead
// and never painted does not stand in for a later one.
TEST (RadialBackground, APictureMadeAheadIsPaintedOnlyAtWhatItWasMadeFor)
{
    struct AheadCase
    {
        const char* name;
        float scale;
        int width, height;
        juce::Colour top;
    };
    const float made_scale = 2.0f;
    const int made_width = 301, made_height = 223;
    const AheadCase cases[] = {
        { "the same", made_scale, made_width, made_height, window_top },
        { "one pixel wider", made_scale, made_width + 1, made_height, window_top },
        { "one pixel taller", made_scale, made_width, made_height + 1, window_top },
        { "another scale", 1.0f, made_width, made_height, window_top },
        { "another top colour", made_scale, made_width, made_height, juce::Colour (0xff30363cu) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RadialBackground background;
        background.prepare (made_width, made_height, made_scale, window_top, window_back);
        const auto framework = draw_background (c.scale, c.width, c.height, {}, [&] (juce::Graphics& g) {
            RadialBackground::fill_directly (g, c.width, c.height, c.top, window_back);
        });
        const auto painted = draw_background (c.scale, c.width, c.height, {}, [&] (juce::Graphics& g) {
            background.paint (g, c.width, c.height, c.top, window_back);
        });
        const auto [count, first] = pixels_apart (framework, painted);
        EXPECT_EQ (count, 0) << "pixels apart, the first at " << first;
    }

    // Made ahead twice without a paint between: the paint at the first size finds its own picture.
    RadialBackground background;
    background.prepare (made_width + 40, made_height + 30, made_scale, window_top, window_back);
    background.prepare (made_width, made_height, made_scale, window_top, window_back);
    const auto framework = draw_background (made_scale, made_width + 40, made_height + 30, {}, [&] (juce::Graphics& g) {
        RadialBackground::fill_directly (g, made_width + 40, made_height + 30, window_top, window_back);
    });
    const auto painted = draw_background (made_scale, made_width + 40, made_height + 30, {}, [&] (juce::Graphics& g) {
        background.paint (g, made_width + 40, made_height + 30, window_top, window_back);
    });
    const auto [count, first] = pixels_apart (framework, painted);
    EXPECT_EQ (count, 0) << "after a newer picture was made ahead, the first apart at " << first;
}

// A colour that is not opaque lets what lies under it show: the framework blends it, and the
// background follows the framework there.
TEST (RadialBackground, AColourThatIsNotOpaqueIsBlendedOverWhatLiesUnder)
{
    const juce::Colour see_through = window_top.withAlpha (0.5f);
    RadialBackground background;
    const auto framework = draw_background (2.0f, 300, 200, {}, [&] (juce::Graphics& g) {
        RadialBackground::fill_directly (g, 300, 200, see_through, window_back);
    });
    const auto kept = draw_background (2.0f, 300, 200, {},
                                       [&] (juce::Graphics& g) { background.paint (g, 300, 200, see_through, window_back); });
    const auto [count, first] = pixels_apart (framework, kept);
    EXPECT_EQ (count, 0) << "the first apart at " << first;
    EXPECT_NE (framework.getPixelAt (300, 2), window_top) << "the ground shows through";
}

} // namespace
} // namespace tessaron
