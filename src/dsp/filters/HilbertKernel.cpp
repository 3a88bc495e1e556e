// The pipelined Hilbert network in one eight-lane register, compiled once per vector instruction
// set (Highway's foreach_target) and dispatched at run time; only the AVX2 build runs it.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/filters/HilbertKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "dsp/filters/HilbertKernel.h"
#include "dsp/filters/HilbertTransformer.h"

#if HWY_TARGET == HWY_AVX2
#include <immintrin.h>
#endif

HWY_BEFORE_NAMESPACE();
namespace tessaron::HWY_NAMESPACE
{

#if HWY_TARGET == HWY_AVX2
namespace
{
// The chunk's steps; without Outputs only the pipeline moves on (no pair is kept or unpacked).
template <bool Outputs>
void run_wide (float (&state)[4][8], const float* x, float* out_a, float* out_b, int n)
{
    using C = HilbertTransformer;
    const __m256 c = _mm256_setr_ps (C::c1[0], C::c2[0], C::c1[1], C::c2[1], C::c1[2], C::c2[2], C::c1[3], C::c2[3]);
    __m256 x1 = _mm256_loadu_ps (state[0]), x2 = _mm256_loadu_ps (state[1]);
    __m256 y1 = _mm256_loadu_ps (state[2]), y2 = _mm256_loadu_ps (state[3]);

    // Step t: section 0 takes x[t], sections 1 and 3 the outputs sections 0 and 2 gave in step
    // t - 1, section 2 the output section 1 gave in step t - 2; section 3's pair (of sample t - 4)
    // goes to pairs[t].
    // in: lanes 0, 1 from x; 2, 3 from last's section 0; 4, 5 from old's section 1; 6, 7 from
    // last's section 2 (last: the outputs of one step ago, old: of two).
    auto input = [] (__m256 xv, __m256 last, __m256 old) {
        return _mm256_shuffle_ps (_mm256_permute2f128_ps (xv, old, 0x20), last, _MM_SHUFFLE (1, 0, 3, 2));
    };
    alignas (16) float pairs[2 * (64 + 5)];
    auto keep_pair = [] (__m256 y, float* pair) {
        if constexpr (Outputs)
            _mm_storeh_pi (reinterpret_cast<__m64*> (pair), _mm256_extractf128_ps (y, 1));
        else
            (void) y, (void) pair;
    };

    // The steps beyond a multiple of six first, one at a time; then six at a time, each value in
    // a register of its own (inputs of three steps, outputs of two are alive at once).
    int t = 0;
    for (; t < n % 6; ++t)
    {
        const __m256 in = input (_mm256_broadcast_ss (x + t), y1, y2);
        const __m256 y = _mm256_sub_ps (_mm256_mul_ps (c, _mm256_add_ps (in, y2)), x2);
        x2 = x1, x1 = in, y2 = y1, y1 = y;
        keep_pair (y, pairs + 2 * t);
    }

    // i0..i2: the inputs of the steps t - 3 (free), t - 2 and t - 1; o0, o1: the outputs of the
    // steps t - 2 and t - 1.
    __m256 i0 = _mm256_setzero_ps(), i1 = x2, i2 = x1, o0 = y2, o1 = y1;
    auto fixed_step = [&] (__m256 xv, float* pair, __m256& in, __m256 inOld, __m256& y, __m256 yLast) {
        const __m256 a = input (xv, yLast, y);
        y = _mm256_sub_ps (_mm256_mul_ps (c, _mm256_add_ps (a, y)), inOld);
        in = a;
        keep_pair (y, pair);
    };
    for (; t < n; t += 6)
    {
        fixed_step (_mm256_broadcast_ss (x + t), pairs + 2 * t, i0, i1, o0, o1);
        fixed_step (_mm256_broadcast_ss (x + t + 1), pairs + 2 * (t + 1), i1, i2, o1, o0);
        fixed_step (_mm256_broadcast_ss (x + t + 2), pairs + 2 * (t + 2), i2, i0, o0, o1);
        fixed_step (_mm256_broadcast_ss (x + t + 3), pairs + 2 * (t + 3), i0, i1, o1, o0);
        fixed_step (_mm256_broadcast_ss (x + t + 4), pairs + 2 * (t + 4), i1, i2, o0, o1);
        fixed_step (_mm256_broadcast_ss (x + t + 5), pairs + 2 * (t + 5), i2, i0, o1, o0);
    }
    _mm256_storeu_ps (state[0], i2), _mm256_storeu_ps (state[1], i1);
    _mm256_storeu_ps (state[2], o1), _mm256_storeu_ps (state[3], o0);
    if constexpr (! Outputs)
    {
        (void) out_a, (void) out_b;
        return;
    }

    // Four more steps, not kept, bring the block's last samples out of section 3; what the first
    // sections take in them reaches no output of this block.
    const __m256 none = _mm256_setzero_ps();
    fixed_step (none, pairs + 2 * n, i0, i1, o0, o1);
    fixed_step (none, pairs + 2 * (n + 1), i1, i2, o1, o0);
    fixed_step (none, pairs + 2 * (n + 2), i2, i0, o0, o1);
    fixed_step (none, pairs + 2 * (n + 3), i0, i1, o1, o0);

    // Sample i's pair: chain 1 of sample i - 1 (step i + 3), chain 2 of sample i (step i + 4).
    hilbert_unpack_pairs<3> (pairs, out_a, out_b, n);
}
} // namespace
#endif

bool HilbertPipelineWide (float (&state)[4][8], const float* x, float* out_a, float* out_b, int n)
{
#if HWY_TARGET == HWY_AVX2
    if (out_a != nullptr)
        run_wide<true> (state, x, out_a, out_b, n);
    else
        run_wide<false> (state, x, nullptr, nullptr, n);
    return true;
#else
    (void) state, (void) x, (void) out_a, (void) out_b, (void) n;
    return false;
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
const auto pipeline_wide = TESSARON_VECTOR_CHOICE (HilbertPipelineWide);
} // namespace

bool hilbert_pipeline_wide (float (&state)[4][8], const float* x, float* out_a, float* out_b, int n) noexcept
{
    return pipeline_wide (state, x, out_a, out_b, n);
}
} // namespace tessaron
#endif
