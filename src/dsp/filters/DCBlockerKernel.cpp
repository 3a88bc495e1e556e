// Four DC blockers side by side, compiled once per vector instruction set (Highway's
// foreach_target) and dispatched at run time; only the AVX2 build runs it.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/filters/DCBlockerKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "dsp/filters/DCBlockerKernel.h"

#if HWY_TARGET == HWY_AVX2
#include <immintrin.h>
#endif

HWY_BEFORE_NAMESPACE();
namespace tessaron::HWY_NAMESPACE
{

#if HWY_TARGET == HWY_AVX2
// The four rows (channels) of eight samples turned within each half: sample t of each channel in
// the low half of out[t], sample t + 4 in the high half. Its own inverse.
HWY_INLINE void turn_halves (const __m256 (&in)[4], __m256 (&out)[4])
{
    const __m256 t0 = _mm256_unpacklo_ps (in[0], in[1]), t1 = _mm256_unpackhi_ps (in[0], in[1]);
    const __m256 t2 = _mm256_unpacklo_ps (in[2], in[3]), t3 = _mm256_unpackhi_ps (in[2], in[3]);
    out[0] = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (1, 0, 1, 0));
    out[1] = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (3, 2, 3, 2));
    out[2] = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (1, 0, 1, 0));
    out[3] = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (3, 2, 3, 2));
}
#endif

int DcBlockFourWide (float (&state)[3][4], float* const (&io)[4], int n)
{
#if HWY_TARGET == HWY_AVX2
    const __m128 R = _mm_loadu_ps (state[0]);
    __m128 x1 = _mm_loadu_ps (state[1]), y1 = _mm_loadu_ps (state[2]);
    const auto step = [&] (__m128 x) {
        const __m128 y = _mm_add_ps (_mm_sub_ps (x, x1), _mm_mul_ps (R, y1));
        x1 = x;
        y1 = y;
        return y;
    };
    // The channels in locals: the stores cannot then be taken to move them.
    float* const a = io[0];
    float* const b = io[1];
    float* const c = io[2];
    float* const d = io[3];
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const __m256 rows[4] = { _mm256_loadu_ps (a + i), _mm256_loadu_ps (b + i), _mm256_loadu_ps (c + i),
                                 _mm256_loadu_ps (d + i) };
        __m256 samples[4];
        turn_halves (rows, samples);
        __m128 y[8];
        for (int t = 0; t < 4; ++t)
            y[t] = step (_mm256_castps256_ps128 (samples[t]));
        for (int t = 0; t < 4; ++t)
            y[t + 4] = step (_mm256_extractf128_ps (samples[t], 1));
        const __m256 outs[4] = { _mm256_set_m128 (y[4], y[0]), _mm256_set_m128 (y[5], y[1]), _mm256_set_m128 (y[6], y[2]),
                                 _mm256_set_m128 (y[7], y[3]) };
        __m256 back[4];
        turn_halves (outs, back);
        _mm256_storeu_ps (a + i, back[0]);
        _mm256_storeu_ps (b + i, back[1]);
        _mm256_storeu_ps (c + i, back[2]);
        _mm256_storeu_ps (d + i, back[3]);
    }
    _mm_storeu_ps (state[1], x1);
    _mm_storeu_ps (state[2], y1);
    return i;
#else
    (void) state, (void) io, (void) n;
    return 0;
#endif
}

} // namespace tessaron::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "dsp/core/VectorDispatch.h"

namespace tessaron
{
namespace
{
// Chosen when the library loads, never on the audio thread.
const auto four_wide = TESSARON_VECTOR_CHOICE (DcBlockFourWide);
} // namespace

int dc_block_four_wide (float (&state)[3][4], float* const (&io)[4], int n) noexcept
{
    return four_wide (state, io, n);
}
} // namespace tessaron
#endif
