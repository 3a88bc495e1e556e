#pragma once

#include <cstdint>
#include <cstring>

namespace tessaron
{

/** log2 of a positive, finite float without a library call: the exponent from the bits and
    the mantissa m in [1, 2) by the odd series of atanh in t = (m - 1) / (m + 1) to t^9
    (|t| < 1/3; absolute error below 3e-6 with the rounding of the sum). Zero, negative and non-finite inputs give -128. */
inline float fast_log2 (float x) noexcept
{
    if (! (x > 0.0f) || ! (x < 3.0e38f))
        return -128.0f;

    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    const int e = (int) ((bits >> 23) & 0xff);

    if (e == 0) // subnormal: far below any level this serves
        return -128.0f;

    bits = (bits & 0x007fffffu) | 0x3f800000u;
    float m;
    std::memcpy (&m, &bits, sizeof m);
    const float t = (m - 1.0f) / (m + 1.0f);
    const float t2 = t * t;
    const float series = t * (1.0f + t2 * (1.0f / 3.0f + t2 * (0.2f + t2 * (1.0f / 7.0f + t2 * (1.0f / 9.0f)))));
    return (float) (e - 127) + 2.88539008f * series;
}

/** 2^y without a library call: the whole part into the exponent bits, the fraction by the
    series of e^(f ln 2) to the 8th power (relative error below 2e-7). y is limited to
    -126 .. 127. */
inline float fast_exp2 (float y) noexcept
{
    if (! (y > -126.0f))
        y = -126.0f;
    if (y > 127.0f)
        y = 127.0f;

    int whole = (int) y;
    if ((float) whole > y)
        --whole;

    const float f = (y - (float) whole) * 0.693147181f;
    const float p =
        1.0f
        + f
              * (1.0f
                 + f
                       * (0.5f
                          + f
                                * (1.0f / 6.0f
                                   + f
                                         * (1.0f / 24.0f
                                            + f
                                                  * (1.0f / 120.0f
                                                     + f * (1.0f / 720.0f + f * (1.0f / 5040.0f + f * (1.0f / 40320.0f))))))));
    const std::uint32_t bits = (std::uint32_t) (whole + 127) << 23;
    float scale;
    std::memcpy (&scale, &bits, sizeof scale);
    return p * scale;
}

/** Decibels to gain, 10^(db / 20), as 2^(db log2(10) / 20): relative error below 1e-6 for
    db within -100 .. +100 (most of it the rounding of the scaled argument); 0 dB gives exactly 1. */
inline float fast_db_to_gain (float db) noexcept
{
    return fast_exp2 (db * 0.166096404744f);
}

/** Gain to decibels, 20 log10(g), as 20 log10(2) log2(g): absolute error below 2e-5 dB for a
    positive, finite, normal g; anything else gives -770.6 dB, far below every floor it meets. */
inline float fast_gain_to_db (float g) noexcept
{
    return 6.02059991328f * fast_log2 (g);
}

} // namespace tessaron
