#include "foundation/text/KeyboardLayout.h"

#include <algorithm>

namespace tessaron
{

namespace
{
// For each pitch class: the white keys to its left and, for a black key, how far into the
// white key below it reaches (a fraction of its own width).
struct PitchClassKey
{
    float white_index;
    float overlap;
    bool black;
};

constexpr PitchClassKey pitch_classes[12] = {
    { 0.0f, 0.0f, false }, { 1.0f, 0.6f, true },  { 1.0f, 0.0f, false }, { 2.0f, 0.4f, true },
    { 2.0f, 0.0f, false }, { 3.0f, 0.0f, false }, { 4.0f, 0.7f, true },  { 4.0f, 0.0f, false },
    { 5.0f, 0.5f, true },  { 5.0f, 0.0f, false }, { 6.0f, 0.3f, true },  { 6.0f, 0.0f, false },
};
} // namespace

KeySpan key_span (int note, float white_key_width, float black_key_factor) noexcept
{
    // Floor division, so that pitch classes stay 0..11 below note 0 as well.
    const int octave = note >= 0 ? note / 12 : -((11 - note) / 12);
    const auto& key = pitch_classes[note - octave * 12];
    const float offset = key.white_index - key.overlap * black_key_factor;
    const float left = (7.0f * (float) octave + offset) * white_key_width;
    const float width = key.black ? white_key_width * black_key_factor : white_key_width;
    return { left, std::max (left + width, left) };
}

} // namespace tessaron
