#pragma once

#include <cmath>

namespace tessaron
{

/** Decibels to gain with the library's power, 10^(db / 20): exact at 0 dB; -100 dB and below is
    silence. For gains set from controls, not per sample. */
inline float db_to_gain (float db) noexcept
{
    return db > -100.0f ? std::pow (10.0f, db * 0.05f) : 0.0f;
}

} // namespace tessaron
