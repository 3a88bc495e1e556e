#pragma once

namespace tessaron
{

/** The horizontal extent of one key of the on-screen keyboard: white keys of equal width, black
    keys narrower and set between their white neighbours. */
struct KeySpan
{
    float left = 0.0f;
    float right = 0.0f;

    float centre() const noexcept { return (left + right) * 0.5f; }
};

/** The key of a MIDI note: left edge (7 x octave + pitch-class offset) x white width, width the
    white width (times black_factor for black keys). Octave and pitch class follow the note
    number, so notes below 0 lie left of 0. */
KeySpan key_span (int note, float white_key_width, float black_key_factor) noexcept;

/** The keyboard the modulation sources and the keyboard editor share: 71 white keys over 0..1. */
inline constexpr float keyboard_white_key_width = 1.0f / 71.0f;
inline constexpr float keyboard_black_key_factor = 0.6f;

} // namespace tessaron
