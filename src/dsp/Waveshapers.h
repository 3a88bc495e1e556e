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

// fast_tanh over a block, in place, four lanes at a time where the machine has them: the rational
// form for every lane, then the limits chosen by mask (a NaN passes as NaN), the same values as
// fast_tanh one at a time.
inline void fast_tanh_in_place (float* x, int n) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    const __m128 c945 = _mm_set1_ps (945.0f), c105 = _mm_set1_ps (105.0f), c420 = _mm_set1_ps (420.0f),
                 c15 = _mm_set1_ps (15.0f), limit = _mm_set1_ps (3.647f), minusLimit = _mm_set1_ps (-3.647f),
                 one = _mm_set1_ps (1.0f), minusOne = _mm_set1_ps (-1.0f);
    for (; i + 4 <= n; i += 4)
    {
        const __m128 v = _mm_loadu_ps (x + i);
        const __m128 v2 = _mm_mul_ps (v, v);
        const __m128 num = _mm_mul_ps (v, _mm_add_ps (c945, _mm_mul_ps (v2, _mm_add_ps (c105, v2))));
        const __m128 den = _mm_add_ps (c945, _mm_mul_ps (v2, _mm_add_ps (c420, _mm_mul_ps (c15, v2))));
        __m128 r = _mm_div_ps (num, den);
        const __m128 above = _mm_cmpgt_ps (v, limit), below = _mm_cmplt_ps (v, minusLimit);
        r = _mm_or_ps (_mm_and_ps (above, one), _mm_andnot_ps (above, r));
        r = _mm_or_ps (_mm_and_ps (below, minusOne), _mm_andnot_ps (below, r));
        _mm_storeu_ps (x + i, r);
    }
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
    const __m128 c945 = _mm_set1_ps (945.0f), c105 = _mm_set1_ps (105.0f), c420 = _mm_set1_ps (420.0f),
                 c15 = _mm_set1_ps (15.0f), limit = _mm_set1_ps (3.647f), minusLimit = _mm_set1_ps (-3.647f),
                 one = _mm_set1_ps (1.0f), minusOne = _mm_set1_ps (-1.0f), g = _mm_set1_ps (gain),
                 d = _mm_set1_ps (divisor);
    for (; i + 4 <= n; i += 4)
    {
        const __m128 v = _mm_mul_ps (g, _mm_loadu_ps (x + i));
        const __m128 v2 = _mm_mul_ps (v, v);
        const __m128 num = _mm_mul_ps (v, _mm_add_ps (c945, _mm_mul_ps (v2, _mm_add_ps (c105, v2))));
        const __m128 den = _mm_add_ps (c945, _mm_mul_ps (v2, _mm_add_ps (c420, _mm_mul_ps (c15, v2))));
        __m128 r = _mm_div_ps (num, den);
        const __m128 above = _mm_cmpgt_ps (v, limit), below = _mm_cmplt_ps (v, minusLimit);
        r = _mm_or_ps (_mm_and_ps (above, one), _mm_andnot_ps (above, r));
        r = _mm_or_ps (_mm_and_ps (below, minusOne), _mm_andnot_ps (below, r));
        _mm_storeu_ps (x + i, _mm_div_ps (r, d));
    }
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
