#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tessaron
{

/** A bitmap loaded from the embedded resources by name. */
struct ResourceImage
{
    juce::Image image;
    /** The name of the resource that `image` holds. */
    juce::String name;

    /** Loads the named resource unless it is the one held already. A name that no resource has
        is logged ("Can't access binary image '<name>'") and leaves both members as they were;
        bytes that cannot be decoded give a null image, also logged. A picture already in use
        elsewhere is shared, not decoded again. */
    void set_name (const juce::String& new_name);
};

/** The named resource as a bitmap; null (and logged) when it is missing or cannot be decoded. */
juce::Image load_binary_image (const juce::String& name);

/** The named resource as a drawable (SVG, or a bitmap in any format the images read); empty (and
    logged) when it is missing or cannot be parsed. */
std::shared_ptr<juce::Drawable> load_binary_svg (const juce::String& name);

/** The decoders behind the two loaders, for bytes from anywhere. `name` only goes into the log
    line written when the bytes cannot be read. Bitmaps are decoded in place, and refused before
    any pixel is decoded when the header claims a picture beyond the picture limits. */
juce::Image decode_binary_image (const void* data, size_t size, const juce::String& name);
std::shared_ptr<juce::Drawable> parse_binary_drawable (const void* data, size_t size, const juce::String& name);

} // namespace tessaron
