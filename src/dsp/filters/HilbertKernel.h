#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessaron
{

// PipelinedHilbert's steps over one chunk (n at most 64) with all eight sections in one eight-lane
// register, where the machine has one: `state` holds the inputs of one and two steps ago, then the
// outputs of one and two steps ago, eight floats each (chain 1 in the even lanes, section s in
// lanes 2s and 2s + 1). Section 2 takes what section 1 gave two steps before (the others one), so
// that the move between the register's halves lies off the recursion's path; every lane computes
// what the plain form computes, in its order. With out_a null (out_b too) no pair is written: the
// pipeline alone moves on, as it would with them. Returns false, touching nothing, without such a
// register.
bool hilbert_pipeline_wide (float (&state)[4][8], const float* x, float* out_a, float* out_b, int n) noexcept;

#if defined(__SSE2__)
// The pipelines' outputs from the pairs their last section gave, one pair (chain 1, chain 2) per
// step: sample i takes chain 1 of step i + Lag (the sample before it) and chain 2 of step
// i + Lag + 1. Reads the pairs of steps Lag to n + Lag.
template <int Lag>
inline void hilbert_unpack_pairs (const float* pairs, float* out_a, float* out_b, int n) noexcept
{
    const float* a = pairs + 2 * Lag;
    const float* b = pairs + 2 * (Lag + 1);
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 a0 = _mm_loadu_ps (a + 2 * i), a1 = _mm_loadu_ps (a + 2 * (i + 2));
        const __m128 b0 = _mm_loadu_ps (b + 2 * i), b1 = _mm_loadu_ps (b + 2 * (i + 2));
        _mm_storeu_ps (out_a + i, _mm_shuffle_ps (a0, a1, _MM_SHUFFLE (2, 0, 2, 0)));
        _mm_storeu_ps (out_b + i, _mm_shuffle_ps (b0, b1, _MM_SHUFFLE (3, 1, 3, 1)));
    }
    for (; i < n; ++i)
    {
        out_a[i] = a[2 * i];
        out_b[i] = b[2 * i + 1];
    }
}
#endif

} // namespace tessaron
