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
    turns that error into a tone that never decays, and in a feedback loop it rings for good.
    In floats a low cut of 10 Hz at 384 kHz does not hold at all: its poles' distance from 1
    (about 3e-8) is below the floats' step there, they round onto 1, and the section holds the
    DC it was last given for good. PreciseIirStep keeps coefficients and memories in doubles. */
template <typename Sample>
struct IirStepOf
{
    void set (const juce::IIRCoefficients& c) noexcept
    {
        b0 = (Sample) c.coefficients[0];
        b1 = (Sample) c.coefficients[1];
        b2 = (Sample) c.coefficients[2];
        a1 = (Sample) c.coefficients[3];
        a2 = (Sample) c.coefficients[4];
    }

    /** Takes the coefficients in doubles, as the design worked them out (the framework's
        coefficients are floats, too coarse for a PreciseIirStep's low cut). */
    void set (double c0, double c1, double c2, double c3, double c4) noexcept
    {
        b0 = (Sample) c0, b1 = (Sample) c1, b2 = (Sample) c2, a1 = (Sample) c3, a2 = (Sample) c4;
    }

    float process (float input) noexcept
    {
        const Sample x = input;
        const Sample y = b0 * x + s1;

        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y < (Sample) -1.0e-8f || y > (Sample) 1.0e-8f ? (float) y : 0.0f;
    }

    /** c samples of x in place while the coefficients move in equal steps from their present
        values to those of k, reaching them at the last sample: a change of the response that
        glides instead of stepping, which would click. */
    void process_gliding (float* x, int c, const juce::IIRCoefficients& k) noexcept
    {
        if (c <= 0)
            return;

        const Sample inv = (Sample) 1 / (Sample) c;
        const Sample d0 = ((Sample) k.coefficients[0] - b0) * inv, d1 = ((Sample) k.coefficients[1] - b1) * inv,
                     d2 = ((Sample) k.coefficients[2] - b2) * inv, e1 = ((Sample) k.coefficients[3] - a1) * inv,
                     e2 = ((Sample) k.coefficients[4] - a2) * inv;

        for (int i = 0; i < c - 1; ++i)
        {
            b0 += d0, b1 += d1, b2 += d2, a1 += e1, a2 += e2;
            x[i] = process (x[i]);
        }

        set (k);
        x[c - 1] = process (x[c - 1]);
    }

    void reset() noexcept { s1 = s2 = (Sample) 0; }

    Sample b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    Sample s1 = 0, s2 = 0;
};

using IirStep = IirStepOf<float>;
using PreciseIirStep = IirStepOf<double>;

/** The framework's second-order high-pass design (its IIRCoefficients::makeHighPass, Q of
    1/sqrt 2), worked out and handed over in doubles. */
inline void set_high_pass (PreciseIirStep& step, double sample_rate, double hz) noexcept
{
    const double n = std::tan (juce::MathConstants<double>::pi * hz / sample_rate);
    const double n2 = n * n;
    const double c1 = 1.0 / (1.0 + std::sqrt (2.0) * n + n2);
    step.set (c1, -2.0 * c1, c1, c1 * 2.0 * (n2 - 1.0), c1 * (1.0 - std::sqrt (2.0) * n + n2));
}

/** A filter cutoff kept inside what the rate can hold: at least 1 Hz and below half the rate;
    a cutoff that is not a number becomes the fallback (clamped the same way). */
inline double clamp_cutoff (double hz, double sample_rate, double fallback) noexcept
{
    const double top = sample_rate > 2.0 ? 0.49 * sample_rate : 1.0;
    return std::clamp (std::isnan (hz) ? fallback : hz, 1.0, top);
}

} // namespace tessaron
