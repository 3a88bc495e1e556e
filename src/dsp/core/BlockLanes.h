#pragma once

#include "dsp/shaping/Waveshapers.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessaron
{

// Small block kernels, four samples to a vector where the machine has them. Each lane does the
// arithmetic of the plain loop after it in the same order (no FMA), so the results are the same
// bit for bit; the plain loop also takes the tail of a count that is not a multiple of four.

// x = v over the block
inline void fill_block (float* x, int n, float v) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    const __m128 vv = _mm_set1_ps (v);
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps (x + i, vv);
#endif
    for (; i < n; ++i)
        x[i] = v;
}

// y = fast_tanh (gain x) * k + d x
inline void contrast_curve (const float* x, float* y, int n, float gain, float k, float d) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    const __m128 g = _mm_set1_ps (gain), kk = _mm_set1_ps (k), dd = _mm_set1_ps (d);
    for (; i + 4 <= n; i += 4)
    {
        const __m128 v = _mm_loadu_ps (x + i);
        const __m128 t = fast_tanh_lanes (_mm_mul_ps (g, v));
        _mm_storeu_ps (y + i, _mm_add_ps (_mm_mul_ps (t, kk), _mm_mul_ps (dd, v)));
    }
#endif
    for (; i < n; ++i)
        y[i] = fast_tanh (gain * x[i]) * k + d * x[i];
}

// y = fast_tanh (8 s) * (y + 1) * 0.5, in place
inline void sine_gate (const float* s, float* y, int n) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    const __m128 eight = _mm_set1_ps (8.0f), one = _mm_set1_ps (1.0f), half = _mm_set1_ps (0.5f);
    for (; i + 4 <= n; i += 4)
    {
        const __m128 t = fast_tanh_lanes (_mm_mul_ps (eight, _mm_loadu_ps (s + i)));
        _mm_storeu_ps (y + i, _mm_mul_ps (_mm_mul_ps (t, _mm_add_ps (_mm_loadu_ps (y + i), one)), half));
    }
#endif
    for (; i < n; ++i)
        y[i] = fast_tanh (8.0f * s[i]) * (y[i] + 1.0f) * 0.5f;
}

// y *= s
inline void multiply_in_place (float* y, const float* s, int n) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps (y + i, _mm_mul_ps (_mm_loadu_ps (y + i), _mm_loadu_ps (s + i)));
#endif
    for (; i < n; ++i)
        y[i] *= s[i];
}

// y = fade s + (1 - fade) y
inline void crossfade_toward (float* y, const float* s, int n, float fade) noexcept
{
    const float rest = 1.0f - fade;
    int i = 0;
#if defined(__SSE2__)
    const __m128 f = _mm_set1_ps (fade), r = _mm_set1_ps (rest);
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps (y + i, _mm_add_ps (_mm_mul_ps (f, _mm_loadu_ps (s + i)), _mm_mul_ps (r, _mm_loadu_ps (y + i))));
#endif
    for (; i < n; ++i)
        y[i] = fade * s[i] + rest * y[i];
}

// l += left y, r += right y
inline void add_panned (const float* y, float* l, float* r, int n, float left, float right) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    const __m128 a = _mm_set1_ps (left), b = _mm_set1_ps (right);
    for (; i + 4 <= n; i += 4)
    {
        const __m128 v = _mm_loadu_ps (y + i);
        _mm_storeu_ps (l + i, _mm_add_ps (_mm_loadu_ps (l + i), _mm_mul_ps (a, v)));
        _mm_storeu_ps (r + i, _mm_add_ps (_mm_loadu_ps (r + i), _mm_mul_ps (b, v)));
    }
#endif
    for (; i < n; ++i)
    {
        l[i] += left * y[i];
        r[i] += right * y[i];
    }
}

} // namespace tessaron
