#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace tessaron
{

/** One second-order section in transposed direct form II, stepped one sample at a time with the
    framework filter's arithmetic, but without its lock: coefficients are plain fields the owner
    writes on its own thread. Outputs of magnitude 1e-8 or less leave as 0, while the memories
    take the true output: fed the zeroed one, a low cut far below the rate (its poles close to 1)
    turns that error into a tone that never decays, and in a feedback loop it rings for good. */
struct IirStep
{
    void set (const juce::IIRCoefficients& c) noexcept
    {
        b0 = c.coefficients[0];
        b1 = c.coefficients[1];
        b2 = c.coefficients[2];
        a1 = c.coefficients[3];
        a2 = c.coefficients[4];
    }

    float process (float x) noexcept
    {
        const float y = b0 * x + s1;

        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y < -1.0e-8f || y > 1.0e-8f ? y : 0.0f;
    }

    /** c samples of x in place while the coefficients move in equal steps from their present
        values to those of k, reaching them at the last sample: a change of the response that
        glides instead of stepping, which would click. */
    void process_gliding (float* x, int c, const juce::IIRCoefficients& k) noexcept
    {
        if (c <= 0)
            return;

        const float inv = 1.0f / (float) c;
        const float d0 = (k.coefficients[0] - b0) * inv, d1 = (k.coefficients[1] - b1) * inv, d2 = (k.coefficients[2] - b2) * inv,
                    e1 = (k.coefficients[3] - a1) * inv, e2 = (k.coefficients[4] - a2) * inv;

        for (int i = 0; i < c - 1; ++i)
        {
            b0 += d0, b1 += d1, b2 += d2, a1 += e1, a2 += e2;
            x[i] = process (x[i]);
        }

        set (k);
        x[c - 1] = process (x[c - 1]);
    }

    void reset() noexcept { s1 = s2 = 0.0f; }

    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;
};

/** A filter cutoff kept inside what the rate can hold: at least 1 Hz and below half the rate;
    a cutoff that is not a number becomes the fallback (clamped the same way). */
inline double clamp_cutoff (double hz, double sample_rate, double fallback) noexcept
{
    const double top = sample_rate > 2.0 ? 0.49 * sample_rate : 1.0;
    return std::clamp (std::isnan (hz) ? fallback : hz, 1.0, top);
}

} // namespace tessaron
