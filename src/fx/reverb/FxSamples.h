#pragma once

#include <cmath>

namespace tessaron
{

/** Zeroes every sample that is not finite, so one bad input cannot poison an engine's memories
    (feedback lines, filter states) for good. */
inline void zero_non_finite (float* samples, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        if (! std::isfinite (samples[i]))
            samples[i] = 0.0f;
}

/** The highest cutoff a second-order filter of the engines may take at a rate: just below half
    of it, where the coefficients stay stable. */
inline float max_stable_cutoff (double rate) noexcept
{
    return (float) (rate * 0.45);
}

} // namespace tessaron
