#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tessaron
{

/** What a picture file may be before anything is decoded. */
struct PictureLimits
{
    static constexpr int max_side = 16384;
    static constexpr juce::int64 max_pixels = (juce::int64) 1 << 25;
    static constexpr juce::int64 max_file_bytes = (juce::int64) 256 << 20;
};

/** The one way a picture file is read. The file's size and the picture's header are checked
    against the limits before any pixel is decoded, and decoding never goes through the framework's
    readers (its PNG reader crashes on damaged files). An invalid image when the file is refused;
    `reason` then says why ("the file is empty", "the file is too large", "the file cannot be
    read", "not a picture that can be read, or one far too large", "the picture is W x H pixels,
    ...", "the picture cannot be decoded"). */
juce::Image read_picture_file (const juce::File& file, juce::String& reason);

} // namespace tessaron
