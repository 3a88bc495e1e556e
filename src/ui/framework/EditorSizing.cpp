/*
 * Computes editor sizes from the monitor's usable area, a scale and an aspect ratio. A reference
 * height is derived from the monitor first, then multiplied by a clamped scale, and the width
 * follows from the height. The functions keep no state, and results are cut down to whole pixels.
 */
#include "ui/framework/EditorSizing.h"

#include <algorithm>
#include <cmath>

namespace tessaron::editor_sizing
{

int reference_height (int usable_height, float content_scale)
{
    const float scale = content_scale > 0.0f ? content_scale : 1.0f;
    const float height = (float) usable_height / scale;
    // A usable height of 1080 at content scale 1 gives 864, capped to 800; at content scale 2 it
    // gives 540 and so 432.
    const int reference = std::min ((int) (height * 0.8f), max_reference_height);

    return reference > 0 ? reference : max_reference_height;
}

float clamp_scale (float scale, int max_scale_multiple)
{
    // The multiple must be at least 1, which allows 0.25 to 4; at 0 the upper limit would fall
    // below the lower one.
    return juce::jlimit (min_scale, 4.0f * (float) max_scale_multiple, scale);
}

juce::Point<int> scaled_size (int reference, float scale, float aspect_ratio)
{
    const float product = (float) reference * scale;
    const int h = (int) product;
    // The width comes from the height already cut to a whole number: 750 at scale 0.25 and aspect
    // 1.35 gives 187 high and 252 wide, not 253.
    return { (int) ((float) h * aspect_ratio), h };
}

juce::Point<int> stored_size (int stored_height, float aspect_ratio)
{
    return { (int) ((float) stored_height * aspect_ratio), stored_height };
}

juce::Point<int> fitted_size (juce::Rectangle<int> area, int reference, float factor, float aspect_ratio, int max_scale_multiple)
{
    const float u = clamp_scale (factor, max_scale_multiple);
    float h = (float) reference * u;
    float w = h * aspect_ratio;

    const float a = w > (float) area.getWidth() ? (float) area.getWidth() / w : 1.0f;
    const float b = h > (float) area.getHeight() ? (float) area.getHeight() / h : 1.0f;
    // One factor for both sides keeps the aspect ratio, and it never exceeds 1, so nothing is
    // enlarged. With reference 800, factor 1 and aspect 1.35, 1080 x 800 in an area of 540 x 900
    // is halved to 540 x 400.
    const float fit = std::min (a, b);

    return { (int) (w * fit), (int) (h * fit) };
}

juce::Point<int> opening_size (juce::Rectangle<int> area, int reference, float setting, float aspect_ratio,
                               int max_scale_multiple)
{
    // Zero, negative, infinite and NaN settings all count as 1; a NaN would otherwise pass through
    // the clamp.
    const float scale = std::isfinite (setting) && setting > 0.0f ? setting : 1.0f;

    // An unknown monitor leaves nothing to fit to.
    if (area.isEmpty())
        return scaled_size (reference, clamp_scale (scale, max_scale_multiple), aspect_ratio);

    return fitted_size (area, reference, scale, aspect_ratio, max_scale_multiple);
}

juce::Point<int> max_size (juce::Rectangle<int> area, int max_scale_multiple)
{
    // An area of 1920 x 1080 with multiple 2 gives 3840 x 2136; the 24 is taken off once, after
    // multiplying.
    return { max_scale_multiple * area.getWidth(), max_scale_multiple * area.getHeight() - 24 };
}

} // namespace tessaron::editor_sizing
