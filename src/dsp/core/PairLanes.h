#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessaron
{

#if defined(__SSE2__)
// Runs a two-channel recursion over a block in place, the left channel's state in lane 0 of every
// vector and the right's in lane 1 (lanes 2 and 3 carry zeros in and their results are dropped).
// `step` takes the pair of inputs and gives the pair of outputs, one sample at a time in order; the
// samples reach it four at a time through whole-vector loads and stores.
template <typename Step>
[[gnu::always_inline]] inline void run_pair_lanes (float* l, float* r, int n, Step&& step) noexcept
{
    const __m128 zero = _mm_setzero_ps();
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 left = _mm_loadu_ps (l + i), right = _mm_loadu_ps (r + i);
        const __m128 first = _mm_unpacklo_ps (left, right);  // l0 r0 l1 r1
        const __m128 second = _mm_unpackhi_ps (left, right); // l2 r2 l3 r3
        const __m128 y0 = step (_mm_movelh_ps (first, zero));
        const __m128 y1 = step (_mm_movehl_ps (zero, first));
        const __m128 y2 = step (_mm_movelh_ps (second, zero));
        const __m128 y3 = step (_mm_movehl_ps (zero, second));
        const __m128 a = _mm_movelh_ps (y0, y1), b = _mm_movelh_ps (y2, y3); // l r l r
        _mm_storeu_ps (l + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)));
        _mm_storeu_ps (r + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
    }
    for (; i < n; ++i)
    {
        const __m128 y = step (_mm_setr_ps (l[i], r[i], 0.0f, 0.0f));
        l[i] = _mm_cvtss_f32 (y);
        r[i] = _mm_cvtss_f32 (_mm_shuffle_ps (y, y, _MM_SHUFFLE (1, 1, 1, 1)));
    }
}

// Runs a four-channel recursion over a block in place, channel c's state in lane c of every
// vector. `step` takes the four inputs of one sample and gives the four outputs, one sample at a
// time in order; the samples reach it four at a time, turned so that each vector holds one.
template <typename Step>
[[gnu::always_inline]] inline void run_four_lanes (float* const (&io)[4], int n, Step&& step) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        __m128 a = _mm_loadu_ps (io[0] + i), b = _mm_loadu_ps (io[1] + i), c = _mm_loadu_ps (io[2] + i),
               d = _mm_loadu_ps (io[3] + i);
        _MM_TRANSPOSE4_PS (a, b, c, d);
        a = step (a);
        b = step (b);
        c = step (c);
        d = step (d);
        _MM_TRANSPOSE4_PS (a, b, c, d);
        _mm_storeu_ps (io[0] + i, a);
        _mm_storeu_ps (io[1] + i, b);
        _mm_storeu_ps (io[2] + i, c);
        _mm_storeu_ps (io[3] + i, d);
    }
    alignas (16) float out[4];
    for (; i < n; ++i)
    {
        _mm_store_ps (out, step (_mm_setr_ps (io[0][i], io[1][i], io[2][i], io[3][i])));
        for (int k = 0; k < 4; ++k)
            io[k][i] = out[k];
    }
}

// Two floats in lanes 0 and 1, zeros above.
inline __m128 pair_lanes (float left, float right) noexcept
{
    return _mm_setr_ps (left, right, 0.0f, 0.0f);
}

// Lanes 0 and 1 of v.
inline void split_pair_lanes (__m128 v, float& left, float& right) noexcept
{
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, v);
    left = lanes[0];
    right = lanes[1];
}
#endif

} // namespace tessaron
