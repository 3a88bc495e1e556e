/*
 * Loads an image once by resource name and rescales it to the sizes asked for, holding the latest
 * result. Each rescale starts from the loaded source and not from the previous result, so quality
 * losses don't add up over repeated size changes. A flag picks between a single pass through stb's
 * resizer and a chain of JUCE rescales that at most doubles or roughly halves a side per step.
 */
#include "ui/framework/kit/ResizableImage.h"

#include "ui/framework/kit/ResourceImage.h"

#include <stb_image_resize.h>

#include <cstring>
#include <vector>

namespace tessaron
{

ResizableImage::ResizableImage (const juce::String& resource_name)
    : source (load_binary_image (resource_name)),
      scaled (source),
      high_quality (true)
{
}

void ResizableImage::get_scaled (int width, int height)
{
    if (! source.isValid() || width < 1 || height < 1)
        return;

    // Until the first rescale the result is the source itself, so asking for the source's own size
    // does no work. A failed rescale leaves a null image here, which fails this test and is tried
    // again on the next call.
    if (scaled.isValid() && scaled.getWidth() == width && scaled.getHeight() == height)
        return;

    scaled = high_quality ? high_quality_rescale (source, width, height) : stepwise_rescale (source, width, height);
}

juce::Array<juce::Point<int>> ResizableImage::stepwise_sizes (juce::Point<int> from, juce::Point<int> to)
{
    // Both comparisons are strict, so a step never lands on the target: 100 to 350 gives 200, and
    // 100 to 20 gives 50 then 25. The last stretch is left to the final size.
    const auto next_side = [] (int current, int target) {
        if (2 * current < target)
            return 2 * current;
        if (target < current / 2)
            return current / 2;
        return current;
    };

    juce::Array<juce::Point<int>> sizes;
    auto current = from;

    for (;;)
    {
        // The sides step independently: one that is near enough to its target stays put while the
        // other goes on, and the loop ends when neither moves.
        const juce::Point<int> next { next_side (current.x, to.x), next_side (current.y, to.y) };

        if (next == current)
            break;

        sizes.add (next);
        current = next;
    }

    sizes.add (to);
    return sizes;
}

juce::Image ResizableImage::stepwise_rescale (const juce::Image& source, int width, int height)
{
    // The returned image shares its pixels with the source here; no copy is made.
    if (source.getWidth() == width && source.getHeight() == height)
        return source;

    auto current = source;

    for (auto size : stepwise_sizes ({ source.getWidth(), source.getHeight() }, { width, height }))
        current = current.rescaled (size.x, size.y, juce::Graphics::highResamplingQuality);

    return current;
}

juce::Image ResizableImage::high_quality_rescale (const juce::Image& source, int width, int height)
{
    int channels = 0;

    switch (source.getFormat())
    {
        case juce::Image::ARGB: channels = 4; break;
        case juce::Image::RGB: channels = 3; break;
        case juce::Image::SingleChannel: channels = 1; break;
        case juce::Image::UnknownFormat:
        default: return {};
    }

    if (! source.isValid() || width < 1 || height < 1)
        return {};

    const auto source_width = source.getWidth();
    const auto source_height = source.getHeight();
    // Widened before multiplying, so that large images don't overflow int.
    const auto in_row = (size_t) source_width * (size_t) channels;
    const auto out_row = (size_t) width * (size_t) channels;
    std::vector<unsigned char> packed_in (in_row * (size_t) source_height);
    std::vector<unsigned char> packed_out (out_row * (size_t) height);

    // Packed rows, whatever the source's own row and pixel strides (a sub-image keeps its
    // parent's row stride).
    {
        const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < source_height; ++y)
        {
            auto* row = packed_in.data() + (size_t) y * in_row;

            if (in.pixelStride == channels)
                std::memcpy (row, in.getLinePointer (y), in_row);
            else
                for (int x = 0; x < source_width; ++x)
                    std::memcpy (row + (size_t) x * (size_t) channels, in.getPixelPointer (x, y), (size_t) channels);
        }
    }

    // Every channel alike: ARGB pixels are premultiplied, so no channel needs the alpha's help.
    if (stbir_resize_uint8 (packed_in.data(), source_width, source_height, 0, packed_out.data(), width, height, 0, channels) == 0)
        return {};

    // Same format as the source, so the resized bytes go back in the channel order they were read
    // in.
    juce::Image result (source.getFormat(), width, height, true, juce::NativeImageType());
    {
        juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < height; ++y)
        {
            const auto* row = packed_out.data() + (size_t) y * out_row;

            if (out.pixelStride == channels)
                std::memcpy (out.getLinePointer (y), row, out_row);
            else
                for (int x = 0; x < width; ++x)
                    std::memcpy (out.getPixelPointer (x, y), row + (size_t) x * (size_t) channels, (size_t) channels);
        }
    }

    return result;
}

} // namespace tessaron
