// The second filter model's second-form ladders four or eight at a time, compiled once per vector
// instruction set (Highway's foreach_target) and dispatched at run time. The input's curve needs
// no memory, so it runs over the whole block first in the widest vectors; the recursion then
// carries only the feedback's curve and the poles. Each lane does the scalar tick's operations in
// its order, with no fused multiply-add, so every machine gives the same samples.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/filter/models/MoogKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "dsp/core/Buffer.h"
#include "dsp/core/FrameLanes-inl.h"
#include "dsp/core/TransposeEight-inl.h"
#include "engine/filter/models/MoogKernel.h"

#include <type_traits>

HWY_BEFORE_NAMESPACE();
namespace tessaron::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

namespace
{
// fast_tanh lane by lane: the rational form, then the limits chosen by mask (a NaN passes).
template <class DD>
HWY_INLINE hn::Vec<DD> tanh_lanes (DD d, hn::Vec<DD> x) noexcept
{
    const auto x2 = hn::Mul (x, x);
    const auto numerator = hn::Mul (x, hn::Add (hn::Set (d, 945.0f), hn::Mul (x2, hn::Add (hn::Set (d, 105.0f), x2))));
    const auto denominator = hn::Add (hn::Set (d, 945.0f),
                                      hn::Mul (x2, hn::Add (hn::Set (d, 420.0f), hn::Mul (hn::Set (d, 15.0f), x2))));
    auto y = hn::Div (numerator, denominator);
    y = hn::IfThenElse (hn::Gt (x, hn::Set (d, 3.647f)), hn::Set (d, 1.0f), y);
    return hn::IfThenElse (hn::Lt (x, hn::Set (d, -3.647f)), hn::Set (d, -1.0f), y);
}

// soft_clip_cubic lane by lane, its branches as masks (NaN takes the branches it takes in the
// scalar form).
template <class DD>
HWY_INLINE hn::Vec<DD> soft_clip_cubic_lanes (DD d, hn::Vec<DD> x) noexcept
{
    const auto sign = hn::Set (d, -0.0f);
    const auto negative = hn::Lt (x, hn::Zero (d));
    const auto a = hn::IfThenElse (negative, hn::Xor (x, sign), x);
    const auto curve = hn::Add (hn::Mul (hn::Mul (hn::Sub (hn::Set (d, 1.0f), hn::Div (a, hn::Set (d, 3.0f))), a), a),
                                hn::Set (d, 1.0f / 3.0f));
    auto y = hn::IfThenElse (hn::Lt (a, hn::Set (d, 2.0f)), curve, hn::Set (d, 5.0f / 3.0f));
    y = hn::IfThenElse (hn::Le (a, hn::Set (d, 1.0f)), a, y);
    return hn::IfThenElse (negative, hn::Xor (y, sign), y);
}

// The second form's curve: soft_clip_cubic (fast_tanh (gain v) (1 - q) + q v).
template <class DD>
HWY_INLINE hn::Vec<DD> ladder_curve (DD d, hn::Vec<DD> gain, hn::Vec<DD> v, const MoogQuadLanes& q) noexcept
{
    return soft_clip_cubic_lanes (d, hn::Add (hn::Mul (tanh_lanes (d, hn::Mul (gain, v)), hn::Set (d, q.rest)),
                                              hn::Mul (hn::Set (d, q.mix), v)));
}
} // namespace

// Quads groups of four lanes (each four channels' io[4 g + c]): the input's curve over the block
// first, then the recursions of every lane in one pass, as wide as the machine allows.
template <int Quads>
HWY_INLINE void ladders_run (MoogQuadLanes& q, float* const* io, int n)
{
    const hn::CappedTag<float, 8> d8;
    const hn::CappedTag<float, 4> d4;
    const hn::CappedTag<float, 4 * Quads> d;
    using VL = hn::Vec<decltype (d)>;
    constexpr int N8 = (int) hn::MaxLanes (d8), N4 = (int) hn::MaxLanes (d4), N = (int) hn::MaxLanes (d);
    constexpr int Vectors = 4 * Quads / N;
    n = n < kSubBlockSize ? n : kSubBlockSize;

    // Each group's four channels side by side, sample s at frames[g][4 s + c]; eight wide, the
    // eight channels' sample s side by side at frames[0][8 s + c] (the groups' halves of one
    // vector), turned eight samples at a time in registers.
    HWY_ALIGN float frames[Quads][4 * kSubBlockSize];
#if HWY_TARGET == HWY_AVX2
    constexpr bool turned = Quads == 2 && N == 8;
#else
    constexpr bool turned = false;
#endif
    if constexpr (turned)
    {
#if HWY_TARGET == HWY_AVX2
        float* const f = frames[0];
        int s = 0;
        for (; s + 8 <= n; s += 8)
        {
            __m256 r[8];
            for (int c = 0; c < 8; ++c)
                r[c] = _mm256_loadu_ps (io[c] + s);
            transpose_eight (r);
            for (int t = 0; t < 8; ++t)
                _mm256_store_ps (f + 8 * (s + t), r[t]);
        }
        for (; s < n; ++s)
            for (int c = 0; c < 8; ++c)
                f[8 * s + c] = io[c][s];
        const auto gain8 = hn::Set (d8, q.input_gain);
        for (int i = 0; i < 8 * n; i += N8)
            hn::Store (ladder_curve (d8, gain8, hn::Load (d8, f + i), q), d8, f + i);
#endif
    }
    else
        for (int g = 0; g < Quads; ++g)
        {
            float* const four[4] = { io[4 * g], io[4 * g + 1], io[4 * g + 2], io[4 * g + 3] };
            to_frames (four, frames[g], n);

            // The input's curve of every sample.
            float* const f = frames[g];
            int i = 0;
            const auto gain8 = hn::Set (d8, q.input_gain);
            for (; i + N8 <= 4 * n; i += N8)
                hn::Store (ladder_curve (d8, gain8, hn::Load (d8, f + i), q), d8, f + i);
            for (; i < 4 * n; i += N4)
                hn::Store (ladder_curve (d4, hn::Set (d4, q.input_gain), hn::Load (d4, f + i), q), d4, f + i);
        }

    // Vector v holds lanes v N to v N + N - 1: a group's four, part of one, or (eight wide) two.
    // (The halves' operations are found by argument-dependent lookup: only the width's own branch
    // is compiled.)
    const hn::Half<decltype (d)> dh;
    auto load = [&] (int s, int v) -> VL {
        if constexpr (turned)
            return hn::Load (d, frames[0] + 8 * s);
        else if constexpr (N == 8 && Quads == 2)
            return Combine (d, hn::LoadU (dh, frames[1] + 4 * s), hn::LoadU (dh, frames[0] + 4 * s));
        else
            return hn::LoadU (d, frames[v * N / 4] + 4 * s + v * N % 4);
    };
    auto store = [&] (int s, int v, VL y) {
        if constexpr (turned)
            hn::Store (y, d, frames[0] + 8 * s);
        else if constexpr (N == 8 && Quads == 2)
        {
            hn::StoreU (LowerHalf (dh, y), dh, frames[0] + 4 * s);
            hn::StoreU (UpperHalf (dh, y), dh, frames[1] + 4 * s);
        }
        else
            hn::StoreU (y, d, frames[v * N / 4] + 4 * s + v * N % 4);
    };

    // The recursions, every vector of lanes in the same pass.
    VL k[5][Vectors], st[4][Vectors], prev[4][Vectors], t[Vectors], feedbackGain[Vectors];
    for (int v = 0; v < Vectors; ++v)
    {
        for (int j = 0; j < 5; ++j)
            k[j][v] = hn::Load (d, q.k[j] + v * N);
        for (int j = 0; j < 4; ++j)
        {
            st[j][v] = hn::Load (d, q.st[j] + v * N);
            prev[j][v] = hn::Load (d, q.prev[j] + v * N);
        }
        t[v] = hn::Load (d, q.t + v * N);
        feedbackGain[v] = hn::Load (d, q.feedback_gain + v * N);
    }
    const VL out = hn::Set (d, 1.2f);
    for (int s = 0; s < n; ++s)
    {
        HWY_UNROLL (4)
        for (int v = 0; v < Vectors; ++v)
        {
            const VL h = ladder_curve (d, feedbackGain[v], st[3][v], q);
            t[v] = hn::Sub (hn::Mul (load (s, v), k[1][v]), hn::Mul (k[2][v], h));
            VL in = t[v];
            HWY_UNROLL (4)
            for (int j = 0; j < 4; ++j)
            {
                st[j][v] = hn::Add (hn::Add (hn::Mul (k[0][v], st[j][v]), hn::Mul (k[3][v], prev[j][v])), hn::Mul (k[4][v], in));
                prev[j][v] = in;
                in = st[j][v];
            }
            store (s, v, hn::Mul (out, st[1][v]));
        }
    }
    for (int v = 0; v < Vectors; ++v)
    {
        for (int j = 0; j < 4; ++j)
        {
            hn::Store (st[j][v], d, q.st[j] + v * N);
            hn::Store (prev[j][v], d, q.prev[j] + v * N);
        }
        hn::Store (t[v], d, q.t + v * N);
    }

    if constexpr (turned)
    {
#if HWY_TARGET == HWY_AVX2
        const float* const f = frames[0];
        int s = 0;
        for (; s + 8 <= n; s += 8)
        {
            __m256 r[8];
            for (int t = 0; t < 8; ++t)
                r[t] = _mm256_load_ps (f + 8 * (s + t));
            transpose_eight (r);
            for (int c = 0; c < 8; ++c)
                _mm256_storeu_ps (io[c] + s, r[c]);
        }
        for (; s < n; ++s)
            for (int c = 0; c < 8; ++c)
                io[c][s] = f[8 * s + c];
#endif
    }
    else
        for (int g = 0; g < Quads; ++g)
        {
            float* const four[4] = { io[4 * g], io[4 * g + 1], io[4 * g + 2], io[4 * g + 3] };
            from_frames (frames[g], four, n);
        }
}

void MoogQuadRun (MoogQuadLanes& q, float* const (&io)[4], int n)
{
    ladders_run<1> (q, io, n);
}

void MoogEightRun (MoogQuadLanes& q, float* const (&io)[8], int n)
{
    ladders_run<2> (q, io, n);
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
const auto quad_run = TESSARON_VECTOR_CHOICE (MoogQuadRun);
const auto eight_run = TESSARON_VECTOR_CHOICE (MoogEightRun);
} // namespace

void moog_quad_run (MoogQuadLanes& quad, float* const (&io)[4], int n) noexcept
{
    quad_run (quad, io, n);
}

void moog_eight_run (MoogQuadLanes& lanes, float* const (&io)[8], int n) noexcept
{
    eight_run (lanes, io, n);
}

} // namespace tessaron
#endif
