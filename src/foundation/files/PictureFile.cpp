/*
 * Turns a picture file into an RGB image through checks that run from cheap to costly: length on
 * disk, header, then pixels. The header check and the decoder work on the same block in memory, so
 * the dimensions judged are those of the bytes that get decoded. On success the reason keeps
 * whatever text the caller passed in.
 */
#include "foundation/files/PictureFile.h"

#include <stb_image.h>

namespace tessaron
{

namespace
{
juce::Image decode (const juce::MemoryBlock& data)
{
    int width = 0, height = 0, components = 0;
    // The final 3 asks for three channels whatever the file holds, so a picture with transparency
    // comes out opaque.
    auto* pixels = stbi_load_from_memory (static_cast<const stbi_uc*> (data.getData()), (int) data.getSize(), &width, &height,
                                          &components, 3);
    if (pixels == nullptr)
        return {};

    // Left uncleared, since the loops below write every pixel.
    juce::Image image (juce::Image::RGB, width, height, false);
    {
        juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                // Rows are packed without padding: at width 100, pixel (2, 1) starts at byte 3 *
                // (1 * 100 + 2) = 306.
                const auto* p = pixels + 3 * ((size_t) y * (size_t) width + (size_t) x);
                out.setPixelColour (x, y, juce::Colour (p[0], p[1], p[2]));
            }
    }
    stbi_image_free (pixels);
    return image;
}
} // namespace

juce::Image read_picture_file (const juce::File& file, juce::String& reason)
{
    const auto size = file.getSize();
    // The upper limit, 268435456 bytes, also keeps the length within the int that the decoder
    // takes.
    if (size <= 0 || size > PictureLimits::max_file_bytes)
    {
        reason = size <= 0 ? "the file is empty" : "the file is too large";
        return {};
    }

    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
    {
        reason = "the file cannot be read";
        return {};
    }

    // The header's size is checked before decoding: a picture that claims to be huge would
    // otherwise be allocated in full.
    int width = 0, height = 0, components = 0;
    if (stbi_info_from_memory (static_cast<const stbi_uc*> (data.getData()), (int) data.getSize(), &width, &height, &components)
        == 0)
    {
        reason = "not a picture that can be read, or one far too large";
        return {};
    }
    // The side limit alone would admit 16384 x 16384; the pixel limit of 33554432 stops at, for
    // instance, 8192 x 4096. The product is widened first so that it can't overflow an int.
    if (width < 1 || height < 1 || width > PictureLimits::max_side || height > PictureLimits::max_side
        || (juce::int64) width * height > PictureLimits::max_pixels)
    {
        reason = "the picture is " + juce::String (width) + " x " + juce::String (height)
               + " pixels, the largest side allowed is " + juce::String (PictureLimits::max_side);
        return {};
    }

    auto image = decode (data);
    if (! image.isValid())
        reason = "the picture cannot be decoded";
    return image;
}

} // namespace tessaron
