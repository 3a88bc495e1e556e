/*
 * Turns raw bytes into a juce::String after checking that they are well-formed UTF-8. Both the
 * check and the repair step through the input with the same sequence test, so they agree on what
 * counts as valid. Valid input is converted directly, and anything else is first copied with its
 * bad bytes replaced.
 */
#include "foundation/text/Utf8Text.h"

#include <string>

namespace tessaron
{

namespace
{
/** The length of the well-formed sequence that starts at bytes[0], or 0 when there is none
        (NUL counts as none). */
size_t well_formed_length (const unsigned char* bytes, size_t available)
{
    const auto lead = bytes[0];

    if (lead >= 0x01 && lead <= 0x7f)
        return 1;

    size_t length = 0;
    unsigned char low = 0x80, high = 0xbf; // the range of the second byte

    // The leads c0 and c1 are left out, since they could only begin overlong forms of ASCII.
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead == 0xe0)
    {
        length = 3;
        // A lower second byte would be an overlong form of a shorter sequence; the same goes for
        // f0 below.
        low = 0xa0;
    }
    else if (lead == 0xed)
    {
        length = 3;
        // Higher second bytes would encode the surrogates from U+D800 on.
        high = 0x9f;
    }
    else if (lead >= 0xe1 && lead <= 0xef)
        length = 3;
    else if (lead == 0xf0)
    {
        length = 4;
        low = 0x90;
    }
    else if (lead == 0xf4)
    {
        length = 4;
        // Higher second bytes would pass U+10FFFF, the last code point.
        high = 0x8f;
    }
    else if (lead >= 0xf1 && lead <= 0xf3)
        length = 4;
    else
        return 0;

    // The length test comes first, so that a sequence cut off at the end is not read past the
    // buffer.
    if (available < length || bytes[1] < low || bytes[1] > high)
        return 0;

    for (size_t i = 2; i < length; ++i)
        if ((bytes[i] & 0xc0) != 0x80)
            return 0;

    return length;
}
} // namespace

bool is_well_formed_utf8 (const char* bytes, size_t size)
{
    const auto* p = reinterpret_cast<const unsigned char*> (bytes);

    for (size_t i = 0; i < size;)
    {
        const auto length = well_formed_length (p + i, size - i);

        if (length == 0)
            return false;

        i += length;
    }

    return true;
}

juce::String utf8_text_from_bytes (const char* bytes, size_t size)
{
    if (bytes == nullptr || size == 0)
        return {};

    if (is_well_formed_utf8 (bytes, size))
        return juce::String::fromUTF8 (bytes, (int) size);

    static const char replacement[] = "\xef\xbf\xbd";
    const auto* p = reinterpret_cast<const unsigned char*> (bytes);
    std::string repaired;
    repaired.reserve (size + size / 2);

    for (size_t i = 0; i < size;)
    {
        if (const auto length = well_formed_length (p + i, size - i); length > 0)
        {
            repaired.append (bytes + i, length);
            i += length;
        }
        else
        {
            repaired.append (replacement, 3);
            // Moves on by one byte, not by the length the lead announced, so a valid character
            // right after a broken one survives. A trailing e2 82 gives two replacements.
            ++i;
        }
    }

    return juce::String::fromUTF8 (repaired.data(), (int) repaired.size());
}

} // namespace tessaron
