#include "ui/framework/kit/ResourceImage.h"

#include "foundation/files/PictureFile.h"
#include "foundation/app/TheLog.h"
#include "foundation/text/Utf8Text.h"
#include "ui/framework/kit/Resources.h"

#include <stb_image.h>

#include <cstring>
#include <limits>

namespace tessaron
{

namespace
{
/** Bitmaps are decoded with stb_image (PNG, JPEG, GIF, BMP and others), never with the
        framework's readers: its JPEG reader carries on after a fatal decoder error and its PNG
        reader does not survive every damaged file. The header is checked before any pixel is
        decoded. */
/** A PNG file ends with its IEND chunk. Without it the file was cut, and the decoder would
        still give a picture when only the chunks after the pixels are missing. */
bool is_cut_png (const unsigned char* bytes, size_t size)
{
    static const unsigned char signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    static const unsigned char end_chunk[] = { 0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82 };

    if (size < sizeof (signature) || std::memcmp (bytes, signature, sizeof (signature)) != 0)
        return false;

    return size < sizeof (signature) + sizeof (end_chunk)
        || std::memcmp (bytes + size - sizeof (end_chunk), end_chunk, sizeof (end_chunk)) != 0;
}

juce::Image decode_pixels (const void* data, size_t size)
{
    if (data == nullptr || size == 0 || size > (size_t) std::numeric_limits<int>::max())
        return {};

    const auto* bytes = static_cast<const stbi_uc*> (data);

    if (is_cut_png (bytes, size))
        return {};
    int width = 0, height = 0, components = 0;

    if (stbi_info_from_memory (bytes, (int) size, &width, &height, &components) == 0)
        return {};

    if (width < 1 || height < 1 || width > PictureLimits::max_side || height > PictureLimits::max_side
        || (juce::int64) width * height > PictureLimits::max_pixels)
        return {};

    const bool has_alpha = components == 2 || components == 4;
    const int channels = has_alpha ? 4 : 3;
    auto* pixels = stbi_load_from_memory (bytes, (int) size, &width, &height, &components, channels);

    if (pixels == nullptr)
        return {};

    juce::Image image (has_alpha ? juce::Image::ARGB : juce::Image::RGB, width, height, false);
    {
        juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto* p = pixels + (size_t) channels * ((size_t) y * (size_t) width + (size_t) x);
                // setPixelColour premultiplies the alpha of an ARGB image.
                out.setPixelColour (x, y, juce::Colour (p[0], p[1], p[2], has_alpha ? p[3] : (juce::uint8) 255));
            }
    }

    stbi_image_free (pixels);
    return image;
}

juce::String quoted (const char* prefix, const juce::String& name)
{
    return juce::String (prefix) + "'" + name + "'";
}
} // namespace

juce::Image decode_binary_image (const void* data, size_t size, const juce::String& name)
{
    auto image = decode_pixels (data, size);

    if (! image.isValid())
        log_static_error (quoted ("Can't decode binary image ", name));

    return image;
}

std::shared_ptr<juce::Drawable> parse_binary_drawable (const void* data, size_t size, const juce::String& name)
{
    std::unique_ptr<juce::Drawable> drawable;

    // A bitmap first, as the framework's drawable reader does; then SVG text.
    if (auto image = decode_pixels (data, size); image.isValid())
    {
        auto bitmap = std::make_unique<juce::DrawableImage>();
        bitmap->setImage (image);
        drawable = std::move (bitmap);
    }
    else if (data != nullptr && size > 0 && size <= (size_t) std::numeric_limits<int>::max())
    {
        const auto text = utf8_text_from_bytes (static_cast<const char*> (data), size);

        // The framework's parser takes a text that stops inside the opening tag for a whole
        // element; any other cut it reports as unmatched tags.
        if (text.trimEnd().endsWithChar ('>'))
            if (auto svg = juce::parseXMLIfTagMatches (text, "svg"))
                drawable = juce::Drawable::createFromSVG (*svg);
    }

    if (drawable == nullptr)
        log_static_error (quoted ("Can't parse binary svg ", name));

    return std::shared_ptr<juce::Drawable> (std::move (drawable));
}

void ResourceImage::set_name (const juce::String& new_name)
{
    if (new_name == name)
        return;

    int size = 0;
    const auto* data = get_named_resource (new_name.toRawUTF8(), size);

    if (data == nullptr)
    {
        log_static_error (quoted ("Can't access binary image ", new_name));
        return;
    }

    // The embedded pictures never change and nothing draws into them: each is decoded once and
    // shared by every widget and editor that shows it, for as long as one holds it (the
    // framework's cache lets an unused one go a few seconds later).
    const auto key = (juce::int64) ("embedded picture " + new_name).hashCode64();
    image = juce::ImageCache::getFromHashCode (key);
    if (! image.isValid())
    {
        image = decode_binary_image (data, (size_t) size, new_name);
        if (image.isValid())
            juce::ImageCache::addImageToCache (image, key);
    }
    name = new_name;
}

juce::Image load_binary_image (const juce::String& name)
{
    ResourceImage holder;
    holder.set_name (name);
    return holder.image;
}

std::shared_ptr<juce::Drawable> load_binary_svg (const juce::String& name)
{
    int size = 0;
    const auto* data = get_named_resource (name.toRawUTF8(), size);

    if (data == nullptr)
    {
        log_static_error (quoted ("Can't access binary svg ", name));
        return {};
    }

    return parse_binary_drawable (data, (size_t) size, name);
}

} // namespace tessaron
