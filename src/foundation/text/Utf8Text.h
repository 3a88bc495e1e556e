#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace tessaron
{

/** The text that bytes from outside hold, made safe for the framework's strings: every byte that
    is not part of a well-formed UTF-8 sequence (an overlong form, a surrogate, a code point past
    U+10FFFF, a cut sequence, a stray continuation byte), and every NUL byte, becomes U+FFFD.
    The framework's string walkers step over a malformed sequence's announced length without
    looking, past the end of the text, so no malformed text may reach them. */
juce::String utf8_text_from_bytes (const char* bytes, size_t size);

/** True when the bytes are well-formed UTF-8 without NUL bytes. */
bool is_well_formed_utf8 (const char* bytes, size_t size);

} // namespace tessaron
