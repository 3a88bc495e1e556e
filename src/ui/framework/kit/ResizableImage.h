#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tessaron
{

/** A bitmap with a copy rescaled to the size last asked for, for widgets that draw images. */
struct ResizableImage
{
    /** The image as loaded. */
    juce::Image source;
    /** The copy at the size last asked for; at first the same image as `source`. */
    juce::Image scaled;
    /** True rescales in one filtered pass (stb_image_resize), false in steps of at most a factor
        of two with the framework's resampler. */
    bool high_quality = false;

    ResizableImage() = default;
    /** The named embedded resource, rescaled in one filtered pass. */
    explicit ResizableImage (const juce::String& resource_name);

    /** Brings `scaled` to width x height, unless it already is that size (or there is no source,
        or the size is empty); callers then draw `scaled`. */
    void get_scaled (int width, int height);

    /** The source at width x height: the source itself when it already is that size; otherwise
        through the sizes of `stepwise_sizes`. */
    static juce::Image stepwise_rescale (const juce::Image& source, int width, int height);

    /** The sizes the stepwise rescale goes through from `from` to `to`: each step doubles or halves
        a side while the target is more than a factor of two away, the last is `to` itself. */
    static juce::Array<juce::Point<int>> stepwise_sizes (juce::Point<int> from, juce::Point<int> to);

    /** The source at width x height in one filtered pass, in the source's pixel format; null for a
        format other than ARGB, RGB and single-channel, or when the resize fails. */
    static juce::Image high_quality_rescale (const juce::Image& source, int width, int height);
};

} // namespace tessaron
