// Four channels side by side ("frames": sample s of channel c at frames[4 s + c]) for the vector
// kernels, per instruction set: include after <hwy/highway.h> in a file built with foreach_target.

#if defined(TESSARON_DSP_FRAME_LANES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef TESSARON_DSP_FRAME_LANES_INL_H_
#undef TESSARON_DSP_FRAME_LANES_INL_H_
#else
#define TESSARON_DSP_FRAME_LANES_INL_H_
#endif

#include <hwy/highway.h>

#if HWY_TARGET == HWY_AVX2
#include <immintrin.h>
#endif

HWY_BEFORE_NAMESPACE();
namespace tessaron::HWY_NAMESPACE
{

// n samples of four channels (in[c][s]) into frames, and back. (Templates so that only the width's
// own branch is compiled.)
template <class DD = hwy::HWY_NAMESPACE::CappedTag<float, 4>, class Channel>
HWY_INLINE void to_frames (Channel const (&in)[4], float* frames, int n) noexcept
{
    namespace hn = hwy::HWY_NAMESPACE;
    const DD d;
    int i = 0;
    if constexpr (hn::MaxLanes (DD()) == 4)
        for (; i + 4 <= n; i += 4)
            hn::StoreInterleaved4 (hn::LoadU (d, in[0] + i), hn::LoadU (d, in[1] + i), hn::LoadU (d, in[2] + i),
                                   hn::LoadU (d, in[3] + i), d, frames + 4 * i);
    for (; i < n; ++i)
        for (int c = 0; c < 4; ++c)
            frames[4 * i + c] = in[c][i];
}

template <class DD = hwy::HWY_NAMESPACE::CappedTag<float, 4>>
HWY_INLINE void from_frames (const float* frames, float* const (&out)[4], int n) noexcept
{
    namespace hn = hwy::HWY_NAMESPACE;
    const DD d;
    int i = 0;
    if constexpr (hn::MaxLanes (DD()) == 4)
        for (; i + 4 <= n; i += 4)
        {
            hn::Vec<DD> c0, c1, c2, c3;
            hn::LoadInterleaved4 (d, frames + 4 * i, c0, c1, c2, c3);
            hn::StoreU (c0, d, out[0] + i);
            hn::StoreU (c1, d, out[1] + i);
            hn::StoreU (c2, d, out[2] + i);
            hn::StoreU (c3, d, out[3] + i);
        }
    for (; i < n; ++i)
        for (int c = 0; c < 4; ++c)
            out[c][i] = frames[4 * i + c];
}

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

// A four-lane recursion `step` (four channels' inputs of one sample to their outputs) over a block
// in place, eight samples of the four channels at a time: the rows turned, the eight samples'
// steps in order, turned back. Returns how many samples from the first it did (a multiple of eight).
template <typename Step>
HWY_INLINE int run_four_lanes_wide (float* const (&io)[4], int n, Step&& step)
{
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
    return i;
}
#endif

} // namespace tessaron::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif
