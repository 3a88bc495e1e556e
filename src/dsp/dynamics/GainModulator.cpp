#include "dsp/dynamics/GainModulator.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{

void GainModulator::set (float periodExponent, float riseAmount, float tailAmount, float mixAmount) noexcept
{
    period_exponent = periodExponent;
    rise = riseAmount;
    tail = tailAmount;
    mix.set_target (mixAmount);
}

namespace
{
// Above half the sample rate the window only aliases; a rate past it (a note frequency after a
// wide bend) or one that is not a number would only make the phase wrap costlier.
float increment_for (float hz, double sample_rate) noexcept
{
    if (! (sample_rate > 0.0) || ! (hz > 0.0f))
        return 0.0f;
    return (float) std::min ((double) hz / sample_rate, 0.5);
}
} // namespace

void GainModulator::set_rate (float hz) noexcept
{
    rate = hz;
    increment = increment_for (rate, sample_rate);
}

void GainModulator::prepare (double newRate)
{
    sample_rate = newRate;
    mix.prepare (newRate);
    mix.set_jump();
    increment = increment_for (rate, newRate);
}

void GainModulator::reset() noexcept
{
    mix.set_jump();
    phase = 0.0f;
}

void GainModulator::process (float* channel, int n) noexcept
{
    constexpr float kPi = 3.14159265358979f;
    // A rise or tail of 1 would make a slope infinite (and 0/0 at the window's edge).
    constexpr float kMinSpan = 1.0e-6f;

    const float p = std::exp2 (period_exponent);
    const float k = period_exponent > 0.0f ? 1.0f : 1.0f / p;
    const float f = rise * tail * p;
    const float riseSpan = std::max ((1.0f - rise) * (1.0f - tail), kMinSpan);
    const float fallSpan = std::max (1.0f - tail, kMinSpan);

    for (int i = 0; i < n; ++i)
    {
        // Wrapped in constant time, whatever the period and the increment.
        phase += increment;
        if (phase >= p)
            phase -= p * std::floor (phase / p);
        if (! (phase >= 0.0f && phase < p))
            phase = 0.0f;

        const float q = std::clamp (std::min ((phase - f) / riseSpan, (p - phase) / fallSpan), 0.0f, 1.0f);
        const float window = 0.5f + 0.5f * std::cos (kPi * q - kPi);
        const float m = mix.next();
        channel[i] = (1.0f - m) * channel[i] + m * (window * channel[i] * k);
    }
}

} // namespace tessaron
