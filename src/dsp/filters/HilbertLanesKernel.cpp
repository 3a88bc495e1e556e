// Eight pipelined Hilbert networks side by side, one in each lane, compiled once per vector
// instruction set (Highway's foreach_target) and dispatched at run time; only the AVX2 build runs
// them, as only it keeps the pipelines in the layout read here.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/filters/HilbertLanesKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "dsp/core/TransposeEight-inl.h"

#include "dsp/filters/HilbertLanesKernel.h"
#include "dsp/filters/HilbertTransformer.h"

#include <algorithm>

#if HWY_TARGET == HWY_AVX2
#include <immintrin.h>
#endif

HWY_BEFORE_NAMESPACE();
namespace tessaron::HWY_NAMESPACE
{

#if HWY_TARGET == HWY_AVX2
namespace
{
// One chain's four sections over rows `first` to first + n - 1 of the streams, each section's
// outputs of the two samples before in registers (the streams hold them before `first`): y3
// receives section 3's outputs (without AllOut only of the last `kept` rows, as the others), y0..y2
// the other sections' outputs of at least the last `kept` rows (the rows before are not written).
// Section 0 steps on xs; coefficients at c[0], c[2], c[4], c[6].
template <bool AllOut>
HWY_INLINE void run_chain (const float (*xs)[8], float (*y0)[8], float (*y1)[8], float (*y2)[8], float (*y3)[8], const float* c,
                           int first, int n, int kept)
{
    const __m256 c0 = _mm256_set1_ps (c[0]), c1 = _mm256_set1_ps (c[2]), c2 = _mm256_set1_ps (c[4]), c3 = _mm256_set1_ps (c[6]);
    // o: the outputs of two samples before, then (once stepped) of this one; e: of one before.
    __m256 o0 = _mm256_load_ps (y0[first - 2]), o1 = _mm256_load_ps (y1[first - 2]), o2 = _mm256_load_ps (y2[first - 2]),
           o3 = _mm256_load_ps (y3[first - 2]);
    __m256 e0 = _mm256_load_ps (y0[first - 1]), e1 = _mm256_load_ps (y1[first - 1]), e2 = _mm256_load_ps (y2[first - 1]),
           e3 = _mm256_load_ps (y3[first - 1]);
    // A section's input of two samples before is the section before's output then. The steps go
    // inline, where `keep` is a constant.
    const auto step = [&](int row, __m256& b0, __m256& b1, __m256& b2, __m256& b3, bool keep) __attribute__ ((always_inline))
    {
        const __m256 n0 = _mm256_sub_ps (_mm256_mul_ps (c0, _mm256_add_ps (_mm256_load_ps (xs[row]), b0)),
                                         _mm256_load_ps (xs[row - 2]));
        const __m256 n1 = _mm256_sub_ps (_mm256_mul_ps (c1, _mm256_add_ps (n0, b1)), b0);
        const __m256 n2 = _mm256_sub_ps (_mm256_mul_ps (c2, _mm256_add_ps (n1, b2)), b1);
        const __m256 n3 = _mm256_sub_ps (_mm256_mul_ps (c3, _mm256_add_ps (n2, b3)), b2);
        b0 = n0, b1 = n1, b2 = n2, b3 = n3;
        if (AllOut || keep)
            _mm256_store_ps (y3[row], n3);
        if (keep)
        {
            _mm256_store_ps (y0[row], n0);
            _mm256_store_ps (y1[row], n1);
            _mm256_store_ps (y2[row], n2);
        }
    };
    // The same step with each section's new output in the register its input of two samples
    // before held (and one more register, free, for section 0's): the outputs leave in (f, b0, b1,
    // b2) and b3 is free. Five such steps of a set bring its registers round again, so ten steps of
    // both sets need no moves between registers.
    __m256 fo = _mm256_setzero_ps(), fe = _mm256_setzero_ps();
    const auto turn = [&](int row, __m256& b0, __m256& b1, __m256& b2, __m256& b3, __m256& f, bool keep)
        __attribute__ ((always_inline))
    {
        f = _mm256_sub_ps (_mm256_mul_ps (c0, _mm256_add_ps (_mm256_load_ps (xs[row]), b0)), _mm256_load_ps (xs[row - 2]));
        b0 = _mm256_sub_ps (_mm256_mul_ps (c1, _mm256_add_ps (f, b1)), b0);
        b1 = _mm256_sub_ps (_mm256_mul_ps (c2, _mm256_add_ps (b0, b2)), b1);
        b2 = _mm256_sub_ps (_mm256_mul_ps (c3, _mm256_add_ps (b1, b3)), b2);
        if (AllOut || keep)
            _mm256_store_ps (y3[row], b2);
        if (keep)
        {
            _mm256_store_ps (y0[row], f);
            _mm256_store_ps (y1[row], b0);
            _mm256_store_ps (y2[row], b1);
        }
    };
    const auto ten = [&](int row, bool keep) __attribute__ ((always_inline))
    {
        turn (row, o0, o1, o2, o3, fo, keep);
        turn (row + 1, e0, e1, e2, e3, fe, keep);
        turn (row + 2, fo, o0, o1, o2, o3, keep);
        turn (row + 3, fe, e0, e1, e2, e3, keep);
        turn (row + 4, o3, fo, o0, o1, o2, keep);
        turn (row + 5, e3, fe, e0, e1, e2, keep);
        turn (row + 6, o2, o3, fo, o0, o1, keep);
        turn (row + 7, e2, e3, fe, e0, e1, keep);
        turn (row + 8, o1, o2, o3, fo, o0, keep);
        turn (row + 9, e1, e2, e3, fe, e0, keep);
    };
    // Ten rows at a time, then two (o, then e, so an odd last row goes on with o); only the rows
    // from keepFrom on keep every section's outputs.
    const int last = first + n, keepFrom = last - kept;
    int row = first;
    for (; row + 10 <= keepFrom; row += 10)
        ten (row, false);
    for (; row + 10 <= last; row += 10)
        ten (row, true);
    for (; row + 2 <= keepFrom; row += 2)
    {
        step (row, o0, o1, o2, o3, false);
        step (row + 1, e0, e1, e2, e3, false);
    }
    for (; row + 2 <= last; row += 2)
    {
        step (row, o0, o1, o2, o3, true);
        step (row + 1, e0, e1, e2, e3, true);
    }
    if (row < last)
        step (row, o0, o1, o2, o3, true);
}
} // namespace
#endif

bool HilbertPipelinesInLanes (const PipelinedHilbert::Block* lanes, int count, int n)
{
#if HWY_TARGET == HWY_AVX2
    if (count < 1 || count > 8 || n < 1 || n > 32)
        return false;
    using C = HilbertTransformer;
    // hilbert_pipeline_wide's layout: section s (lanes 2s and 2s + 1 of a pipeline's state, chain 1
    // first) has taken the samples up to `lag[s]` before section 0's.
    constexpr int lag[4] = { 0, 1, 3, 4 };
    constexpr int history = 6; // rows before sample 0: the largest lag and two more
    const float coefficient[8] = { C::c1[0], C::c2[0], C::c1[1], C::c2[1], C::c1[2], C::c2[2], C::c1[3], C::c2[3] };

    // Lanes beyond count run a silent pipeline of their own and their outputs go nowhere.
    alignas (32) float spareState[4][8] {};
    alignas (32) float spareIn[32] {};
    float (*state[8])[8];
    const float* in[8];
    for (int v = 0; v < 8; ++v)
    {
        state[v] = v < count ? HilbertLanesAccess::state (*lanes[v].hilbert) : spareState;
        in[v] = v < count ? lanes[v].x : spareIn;
    }

    // Streams, one row of eight pipelines per sample (row history + t holds sample t): the input,
    // and each section's outputs per chain (stream 2s + chain), which are section s + 1's inputs.
    alignas (32) float xs[history + 32][8];
    alignas (32) float ys[8][history + 32][8];

    // The pipelines' memories as rows: mem[k][lane of the state] across the eight pipelines.
    __m256 mem[4][8];
    for (int k = 0; k < 4; ++k)
    {
        for (int v = 0; v < 8; ++v)
            mem[k][v] = _mm256_loadu_ps (state[v][k]);
        transpose_eight (mem[k]);
    }
    // The memories into the streams: each section's outputs of one and two samples before its
    // first step, then its inputs of then. A section's input of two samples before is also the
    // section before's output there in every state the pipelines leave; the section's own copy is
    // the one its recursion reads, as alone.
    for (int s = 0; s < 4; ++s)
        for (int c = 0; c < 2; ++c)
        {
            const int j = 2 * s + c;
            _mm256_store_ps (ys[j][history - lag[s] - 1], mem[2][j]);
            _mm256_store_ps (ys[j][history - lag[s] - 2], mem[3][j]);
        }
    _mm256_store_ps (xs[history - 1], mem[0][0]);
    _mm256_store_ps (xs[history - 2], mem[1][0]);
    for (int s = 1; s < 4; ++s)
        for (int c = 0; c < 2; ++c)
        {
            const int j = 2 * s + c;
            _mm256_store_ps (ys[j - 2][history - lag[s] - 1], mem[0][j]);
            _mm256_store_ps (ys[j - 2][history - lag[s] - 2], mem[1][j]);
        }

    // The block's inputs, eight samples of eight pipelines at a time, and the sum of their squares
    // per pipeline (PipelinedHilbert::within_bound's).
    __m256 squares = _mm256_setzero_ps();
    for (int i0 = 0; i0 < n; i0 += 8)
    {
        __m256 r[8];
        if (i0 + 8 <= n)
            for (int v = 0; v < 8; ++v)
                r[v] = _mm256_loadu_ps (in[v] + i0);
        else
        {
            alignas (32) float tail[8][8] {};
            for (int v = 0; v < 8; ++v)
                for (int i = i0; i < n; ++i)
                    tail[v][i - i0] = in[v][i];
            for (int v = 0; v < 8; ++v)
                r[v] = _mm256_load_ps (tail[v]);
        }
        transpose_eight (r);
        for (int i = 0; i < 8; ++i)
        {
            _mm256_store_ps (xs[history + i0 + i], r[i]);
            squares = _mm256_fmadd_ps (r[i], r[i], squares);
        }
    }
    constexpr float limit = PipelinedHilbert::input_bound * PipelinedHilbert::input_bound;
    const int within = _mm256_movemask_ps (_mm256_cmp_ps (squares, _mm256_set1_ps (limit), _CMP_LE_OQ));

    // y = c (x + y2) - x2 per section and chain, as the plain form. The later sections first take
    // the samples they lag by (their inputs are in the streams already); then each chain's four
    // sections step every sample, section 0 on the input, the others on the section before's output.
    for (int t = -lag[3]; t < 0; ++t)
        for (int s = 1; s < 4; ++s)
            if (t >= -lag[s])
                for (int c = 0; c < 2; ++c)
                {
                    const int j = 2 * s + c, row = history + t;
                    const float (*input)[8] = ys[j - 2];
                    const __m256 y = _mm256_sub_ps (_mm256_mul_ps (_mm256_set1_ps (coefficient[j]),
                                                                   _mm256_add_ps (_mm256_load_ps (input[row]),
                                                                                  _mm256_load_ps (ys[j][row - 2]))),
                                                    _mm256_load_ps (input[row - 2]));
                    _mm256_store_ps (ys[j][row], y);
                }
    // Each pipeline's inputs still bounded; a pipeline whose pair is optional then wants none. With
    // none wanting one, the pairs are not transposed out and section 3 keeps only the rows its
    // memories are taken from.
    int skipped = 0; // bit v: pipeline v gives no pair
    for (int v = 0; v < count; ++v)
        if (bool* const bounded = lanes[v].bounded)
        {
            *bounded = *bounded && (within >> v & 1) != 0;
            skipped |= (int) (*bounded && lanes[v].optional) << v;
        }
    const bool outputs = skipped != (1 << count) - 1;
    const int kept = std::min (n, lag[3] + 2);
    for (int c = 0; c < 2; ++c)
        if (outputs)
            run_chain<true> (xs, ys[c], ys[2 + c], ys[4 + c], ys[6 + c], coefficient + c, history, n, kept);
        else
            run_chain<false> (xs, ys[c], ys[2 + c], ys[4 + c], ys[6 + c], coefficient + c, history, n, kept);

    // The pairs: sample i takes chain 1's last output of sample i - 1 and chain 2's of sample i.
    alignas (32) float spareOut[32];
    for (int chain = 0; chain < 2 && outputs; ++chain)
    {
        const float (*const from)[8] = ys[6 + chain] + history - (chain == 0 ? 1 : 0);
        float* out[8];
        for (int v = 0; v < 8; ++v)
            out[v] = v < count && (skipped >> v & 1) == 0 ? (chain == 0 ? lanes[v].a : lanes[v].b) : spareOut;
        int i0 = 0;
        for (; i0 + 8 <= n; i0 += 8)
        {
            __m256 r[8];
            for (int i = 0; i < 8; ++i)
                r[i] = _mm256_load_ps (from[i0 + i]);
            transpose_eight (r);
            for (int v = 0; v < 8; ++v)
                _mm256_storeu_ps (out[v] + i0, r[v]);
        }
        if (i0 < n)
        {
            // The rows past the block's last are not read: the tail's columns stop at it.
            __m256 r[8];
            for (int i = 0; i < 8; ++i)
                r[i] = i0 + i < n ? _mm256_load_ps (from[i0 + i]) : _mm256_setzero_ps();
            transpose_eight (r);
            alignas (32) float row[8];
            for (int v = 0; v < count; ++v)
            {
                _mm256_store_ps (row, r[v]);
                for (int i = 0; i < n - i0; ++i)
                    out[v][i0 + i] = row[i];
            }
        }
    }

    // Each section's memories as its own run leaves them: of the last sample it took and the one
    // before.
    for (int s = 0; s < 4; ++s)
        for (int c = 0; c < 2; ++c)
        {
            const int j = 2 * s + c;
            const int last = history + n - 1 - lag[s];
            const float (*input)[8] = s == 0 ? xs : ys[j - 2];
            mem[0][j] = _mm256_load_ps (input[last]);
            mem[1][j] = _mm256_load_ps (input[last - 1]);
            mem[2][j] = _mm256_load_ps (ys[j][last]);
            mem[3][j] = _mm256_load_ps (ys[j][last - 1]);
        }
    for (int k = 0; k < 4; ++k)
    {
        transpose_eight (mem[k]);
        for (int v = 0; v < 8; ++v)
            _mm256_storeu_ps (state[v][k], mem[k][v]);
    }
    return true;
#else
    (void) lanes, (void) count, (void) n;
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
const auto pipelines_in_lanes = TESSARON_VECTOR_CHOICE (HilbertPipelinesInLanes);
} // namespace

bool hilbert_pipelines_in_lanes (const PipelinedHilbert::Block* lanes, int count, int n) noexcept
{
    return pipelines_in_lanes (lanes, count, n);
}
} // namespace tessaron
#endif
