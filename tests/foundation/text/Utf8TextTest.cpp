/*
 * Runs a table of byte sequences through a UTF-8 validity check and a conversion to text.
 * Well-formed input must come through unchanged, and malformed input must turn into text that is
 * itself valid UTF-8.
 */
#include "foundation/text/Utf8Text.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaron
{
namespace
{

TEST (Utf8Text, MalformedBytesBecomeReplacementCharacters)
{
    // U+FFFD in UTF-8. The table expects one per rejected byte, so a cut sequence of three bytes
    // gives three.
    const std::string r = "\xef\xbf\xbd";

    struct Case
    {
        const char* what;
        // A std::string and not a pointer, because the NUL case needs its length of 3 to be kept.
        std::string bytes;
        std::string text;
        bool well_formed;
    };

    // Some literals are split because a hex escape takes in any hex digits that follow: "\x80b"
    // would be read as one escape.
    const Case cases[] = {
        { "ASCII", "VL a=1", "VL a=1", true },
        { "two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb9", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb9", true },
        { "the largest code point", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf", true },
        { "a stray continuation byte",
          "a\x80"
          "b",
          "a" + r + "b", false },
        { "a lead byte at the end", "ab\xe2", "ab" + r, false },
        { "a cut four-byte sequence at the end", "ab\xf0\x9f\x8e", "ab" + r + r + r, false },
        { "a lead byte before ASCII",
          "\xc3"
          "a",
          r + "a", false },
        { "an overlong slash", "\xc0\xaf", r + r, false },
        { "an overlong three-byte form", "\xe0\x80\xaf", r + r + r, false },
        { "a surrogate", "\xed\xa0\x80", r + r + r, false },
        { "past U+10FFFF", "\xf4\x90\x80\x80", r + r + r + r, false },
        { "bytes that are never UTF-8", "\xfe\xff", r + r, false },
        { "a NUL byte", std::string ("a\0b", 3), "a" + r + "b", false },
        { "nothing", "", "", true },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (is_well_formed_utf8 (c.bytes.data(), c.bytes.size()), c.well_formed) << c.what;

        const auto text = utf8_text_from_bytes (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (std::string (text.toRawUTF8()), c.text) << c.what;
        // The extra byte leaves room for the terminating zero.
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), (int) c.text.size() + 1)) << c.what;
    }
}

} // namespace
} // namespace tessaron
