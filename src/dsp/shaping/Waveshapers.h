#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessaron
{

// Rational approximation of tanh, exactly +-1 beyond +-3.647.
inline float fast_tanh (float x) noexcept
{
    if (x > 3.647f)
        return 1.0f;
    if (x < -3.647f)
        return -1.0f;
    const float x2 = x * x;
    return x * (945.0f + x2 * (105.0f + x2)) / (945.0f + x2 * (420.0f + 15.0f * x2));
}

#if defined(__SSE2__)
// fast_tanh in four lanes: the rational form for every lane, then the limits chosen by mask (a
// NaN passes as NaN); without FMA each lane does the scalar arithmetic, so the same values.
inline __m128 fast_tanh_lanes (__m128 x) noexcept
{
    const __m128 x2 = _mm_mul_ps (x, x);
    const __m128 num = _mm_mul_ps (x, _mm_add_ps (_mm_set1_ps (945.0f), _mm_mul_ps (x2, _mm_add_ps (_mm_set1_ps (105.0f), x2))));
    const __m128 den = _mm_add_ps (_mm_set1_ps (945.0f),
                                   _mm_mul_ps (x2, _mm_add_ps (_mm_set1_ps (420.0f), _mm_mul_ps (_mm_set1_ps (15.0f), x2))));
    const __m128 y = _mm_div_ps (num, den);
    const __m128 above = _mm_cmpgt_ps (x, _mm_set1_ps (3.647f)), below = _mm_cmplt_ps (x, _mm_set1_ps (-3.647f));
    const __m128 limited = _mm_or_ps (_mm_and_ps (above, _mm_set1_ps (1.0f)), _mm_andnot_ps (above, y));
    return _mm_or_ps (_mm_and_ps (below, _mm_set1_ps (-1.0f)), _mm_andnot_ps (below, limited));
}
#endif

// fast_tanh over a block, in place, four lanes at a time where the machine has them: the same
// values as fast_tanh one at a time.
inline void fast_tanh_in_place (float* x, int n) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps (x + i, fast_tanh_lanes (_mm_loadu_ps (x + i)));
#endif
    for (; i < n; ++i)
        x[i] = fast_tanh (x[i]);
}

// x = fast_tanh (gain x) / divisor over a block, in place, in vector lanes where the machine has
// them: each lane the three steps of the scalar form, so the same values as one at a time.
inline void fast_tanh_scaled_in_place (float* x, int n, float gain, float divisor) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    const __m128 g = _mm_set1_ps (gain), d = _mm_set1_ps (divisor);
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps (x + i, _mm_div_ps (fast_tanh_lanes (_mm_mul_ps (g, _mm_loadu_ps (x + i))), d));
#endif
    for (; i < n; ++i)
        x[i] = fast_tanh (gain * x[i]) / divisor;
}

inline float soft_clip_parabolic (float x) noexcept
{
    if (x >= 2.0f / 3.0f)
        return 1.0f;
    if (x <= -2.0f / 3.0f)
        return -1.0f;
    const float s = x > 0.0f ? 1.0f : -1.0f;
    const float t = 1.5f * x - s;
    return s * (1.0f - t * t);
}

} // namespace tessaron
