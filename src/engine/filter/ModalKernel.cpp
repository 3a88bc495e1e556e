// The modal banks' updates for a block, compiled once per vector instruction set (Highway's
// foreach_target) and dispatched at run time. Each lane gives one mode's products as the banks' own
// loop gives them, with no fused multiply-add, so every machine gives the same products; the sums
// add them in the banks' order.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/filter/ModalKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "dsp/core/Buffer.h"
#include "dsp/core/TransposeEight-inl.h"
#include "engine/filter/ModalKernel.h"

#if HWY_TARGET == HWY_AVX2
#include <immintrin.h>
#include <type_traits>
#endif

HWY_BEFORE_NAMESPACE();
namespace tessaron::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// "-1 > v ? -1 : v", then "1 < t ? 1 : t": a NaN passes. x86's max and min are these very
// selections (the second operand where the comparison fails, a NaN among them), one instruction
// each; Highway's Min and Max keep the other operand of a NaN on some targets, so elsewhere the
// selections are spelled out.
template <class V>
HWY_INLINE V clamp_unit (V v, V one, V minusOne)
{
#if HWY_TARGET == HWY_AVX2
    if constexpr (std::is_same_v<decltype (v.raw), __m256>)
        return V { _mm256_min_ps (one.raw, _mm256_max_ps (minusOne.raw, v.raw)) };
    else
#endif
    {
        const V t = hn::IfThenElse (hn::Gt (minusOne, v), minusOne, v);
        return hn::IfThenElse (hn::Lt (one, t), one, t);
    }
}

template <int Lanes>
HWY_INLINE void updates (ModalPairLanes& pair, const float* left, const float* right, float* products, int n)
{
    const hn::ScalableTag<float> d;
    const hn::RebindToSigned<decltype (d)> di;
    using V = hn::Vec<decltype (d)>;
    using M = hn::Mask<decltype (d)>;
    constexpr int N = (int) hn::MaxLanes (d);
    static_assert (Lanes % N == 0, "whole vectors");
    constexpr int Vectors = Lanes / N;

    // Lane p belongs to the right bank where bit 2 of p is set (chunks of four, left first).
    // The memories ride negated (U1 = -s1, U2 = -s2): b0 x, formed once, then serves the band-pass
    // (b0 x + s1 = b0 x - U1) and the second memory (-s2' = b0 x + a2 y), one product fewer than the
    // plain form's -b0 x - a2 y. Negation is exact and rounding symmetric, so every value is the
    // plain form's up to the sign of a zero, which reaches no product other than zero.
    M right_lanes[Vectors];
    V U1[Vectors], U2[Vectors];
    for (int k = 0; k < Vectors; ++k)
    {
        const auto position = hn::Add (hn::Iota (di, 0), hn::Set (di, k * N));
        right_lanes[k] = hn::RebindMask (d, hn::Ne (hn::And (position, hn::Set (di, 4)), hn::Zero (di)));
        U1[k] = hn::Neg (hn::Load (d, pair.s1 + k * N));
        U2[k] = hn::Neg (hn::Load (d, pair.s2 + k * N));
    }
    const V one = hn::Set (d, 1.0f), minusOne = hn::Set (d, -1.0f);

    for (int s = 0; s < n; ++s)
    {
        const V xl = hn::Set (d, left[s]), xr = hn::Set (d, right[s]);
        float* out = products + s * Lanes;
        HWY_UNROLL (8)
        for (int k = 0; k < Vectors; ++k)
        {
            const V x = hn::IfThenElse (right_lanes[k], xr, xl);
            const V p = hn::Mul (hn::Load (d, pair.b0 + k * N), x);
            const V v = hn::Sub (p, U1[k]);
            const V y = clamp_unit (v, one, minusOne);
            U1[k] = hn::Add (hn::Mul (hn::Load (d, pair.a1 + k * N), y), U2[k]);
            U2[k] = hn::Add (hn::Mul (hn::Load (d, pair.a2 + k * N), y), p);
            hn::Store (hn::Mul (hn::Load (d, pair.g + k * N), y), d, out + k * N);
        }
    }

    for (int k = 0; k < Vectors; ++k)
    {
        hn::Store (hn::Neg (U1[k]), d, pair.s1 + k * N);
        hn::Store (hn::Neg (U2[k]), d, pair.s2 + k * N);
    }
}

void ModalPairUpdates (ModalPairLanes& pair, const float* left, const float* right, float* products, int n, int lanes)
{
    if (lanes > 32)
        updates<64> (pair, left, right, products, n);
    else
        updates<32> (pair, left, right, products, n);
}

#if HWY_TARGET == HWY_AVX2
// Four samples' sums of both banks: lanes 0 to 3 the left bank's samples, 4 to 7 the right's. Row
// block k of sample s is the eight products at p + s * stride + 8 k (the left bank's modes 4k..4k+3,
// then the right's); turned within each half, the rows become the modes and the lanes the samples.
// Filled: all 4 Bound modes summed, the last one weighted, so no test per mode.
template <int Bound, bool Filled, typename Stride>
HWY_INLINE __m256 four_pair_sums (const float* p, Stride stride, const ModalSumShape& shape, __m256 weight)
{
    __m256 acc = _mm256_setzero_ps();
    HWY_UNROLL (8)
    for (int k = 0; k < Bound; ++k)
    {
        if (! Filled && 4 * k >= shape.rows)
            break;
        const __m256 r0 = _mm256_load_ps (p + 8 * k), r1 = _mm256_load_ps (p + stride + 8 * k);
        const __m256 r2 = _mm256_load_ps (p + 2 * stride + 8 * k), r3 = _mm256_load_ps (p + 3 * stride + 8 * k);
        const __m256 t0 = _mm256_unpacklo_ps (r0, r1), t1 = _mm256_unpackhi_ps (r0, r1);
        const __m256 t2 = _mm256_unpacklo_ps (r2, r3), t3 = _mm256_unpackhi_ps (r2, r3);
        const __m256 mode[4] = { _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (1, 0, 1, 0)),
                                 _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (3, 2, 3, 2)),
                                 _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (1, 0, 1, 0)),
                                 _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (3, 2, 3, 2)) };
        HWY_UNROLL (4)
        for (int q = 0; q < 4; ++q)
        {
            const int i = 4 * k + q;
            if (Filled ? i < 4 * Bound - 1 : i < shape.full)
                acc = _mm256_add_ps (acc, mode[q]);
            else if (Filled || (i == shape.last && shape.has_last))
                acc = _mm256_add_ps (acc, _mm256_mul_ps (mode[q], weight));
        }
    }
    return acc;
}

// Stride: the lanes, a constant where the shape fixes them.
template <int Bound, bool Filled, typename Stride>
HWY_INLINE int pair_sums (const float* products, Stride stride, const ModalSumShape& shape, float* left, float* right, int n)
{
    const __m256 weight = _mm256_set1_ps (shape.weight);
    int s = 0;
    for (; s + 4 <= n; s += 4)
    {
        const __m256 sums = four_pair_sums<Bound, Filled> (products + s * stride, stride, shape, weight);
        _mm_storeu_ps (left + s, _mm256_castps256_ps128 (sums));
        _mm_storeu_ps (right + s, _mm256_extractf128_ps (sums, 1));
    }
    return s;
}
#endif

int ModalPairSums (const float* products, int stride, const ModalSumShape& shape, float* left, float* right, int n)
{
#if HWY_TARGET == HWY_AVX2
    // The rows of two banks of up to 32 modes; whole vectors of four modes filled for 16 and 32.
    if (shape.rows > 32 || shape.rows > stride / 2)
        return 0;
    const bool filled = shape.has_last && shape.last == shape.full && shape.rows == shape.last + 1;
    using Sixteen = std::integral_constant<int, 32>;
    using ThirtyTwo = std::integral_constant<int, 64>;
    if (filled && shape.rows == 16 && stride == Sixteen::value)
        return pair_sums<4, true> (products, Sixteen {}, shape, left, right, n);
    if (filled && shape.rows == 32 && stride == ThirtyTwo::value)
        return pair_sums<8, true> (products, ThirtyTwo {}, shape, left, right, n);
    return pair_sums<8, false> (products, stride, shape, left, right, n);
#else
    (void) products, (void) stride, (void) shape, (void) left, (void) right, (void) n;
    return 0;
#endif
}

// One sample of the banks' high-pass on its lanes: its output within `floor` of zero flushed, the
// memories moved on.
template <class V>
HWY_INLINE V high_pass_step (V b0, V b1, V b2, V a1, V a2, V floor, V& s1, V& s2, V x)
{
    V B = hn::Add (hn::Mul (b0, x), s1);
    B = hn::IfThenZeroElse (hn::Le (hn::Abs (B), floor), B);
    s1 = hn::Add (hn::Sub (hn::Mul (b1, x), hn::Mul (a1, B)), s2);
    s2 = hn::Sub (hn::Mul (b2, x), hn::Mul (a2, B));
    return B;
}

// soft_clip_parabolic, its branches as masks (NaN takes the branches it takes there).
template <class DD, class V>
HWY_INLINE V clip_parabolic (DD dd, V x)
{
    const auto one = hn::Set (dd, 1.0f), minusOne = hn::Set (dd, -1.0f);
    const auto sign = hn::IfThenElse (hn::Gt (x, hn::Zero (dd)), one, minusOne);
    const auto t = hn::Sub (hn::Mul (hn::Set (dd, 1.5f), x), sign);
    auto y = hn::Mul (sign, hn::Sub (one, hn::Mul (t, t)));
    y = hn::IfThenElse (hn::Le (x, hn::Set (dd, -2.0f / 3.0f)), minusOne, y);
    return hn::IfThenElse (hn::Ge (x, hn::Set (dd, 2.0f / 3.0f)), one, y);
}

void ModalFinishPair (ModalFinishLanes& q, float* left, float* right, const float* leftGains, const float* rightGains, int n)
{
    const hn::CappedTag<float, 8> d;
    const hn::CappedTag<float, 2> d2;
    using V2 = hn::Vec<decltype (d2)>;
    constexpr int N = (int) hn::MaxLanes (d), N2 = (int) hn::MaxLanes (d2);
    n = n < kSubBlockSize ? n : kSubBlockSize;

    // The gained sums side by side: sample s's left at pairs[2 s], its right at pairs[2 s + 1].
    HWY_ALIGN float pairs[2 * kSubBlockSize];
    int s = 0;
    for (; s + N <= n; s += N)
        hn::StoreInterleaved2 (hn::Mul (hn::LoadU (d, left + s), hn::LoadU (d, leftGains + s)),
                               hn::Mul (hn::LoadU (d, right + s), hn::LoadU (d, rightGains + s)), d, pairs + 2 * s);
    for (; s < n; ++s)
    {
        pairs[2 * s] = left[s] * leftGains[s];
        pairs[2 * s + 1] = right[s] * rightGains[s];
    }

    for (int c = 0; c < 2; c += N2)
    {
        const V2 b0 = hn::Load (d2, q.b0 + c), b1 = hn::Load (d2, q.b1 + c), b2 = hn::Load (d2, q.b2 + c);
        const V2 a1 = hn::Load (d2, q.a1 + c), a2 = hn::Load (d2, q.a2 + c), floor = hn::Set (d2, 1.0e-8f);
        V2 s1 = hn::Load (d2, q.s1 + c), s2 = hn::Load (d2, q.s2 + c);
        for (s = 0; s < n; ++s)
            hn::Store (high_pass_step (b0, b1, b2, a1, a2, floor, s1, s2, hn::Load (d2, pairs + 2 * s + c)), d2,
                       pairs + 2 * s + c);
        hn::Store (s1, d2, q.s1 + c);
        hn::Store (s2, d2, q.s2 + c);
    }

    int i = 0;
    for (; i + N <= 2 * n; i += N)
        hn::Store (clip_parabolic (d, hn::Load (d, pairs + i)), d, pairs + i);
    for (; i < 2 * n; i += N2)
        hn::Store (clip_parabolic (d2, hn::Load (d2, pairs + i)), d2, pairs + i);

    s = 0;
    for (; s + N <= n; s += N)
    {
        hn::Vec<decltype (d)> l, r;
        hn::LoadInterleaved2 (d, pairs + 2 * s, l, r);
        hn::StoreU (l, d, left + s);
        hn::StoreU (r, d, right + s);
    }
    for (; s < n; ++s)
    {
        left[s] = pairs[2 * s];
        right[s] = pairs[2 * s + 1];
    }
}

bool ModalFinishEightLanes (ModalFinishEight& q, float* const (&io)[8], const float* const (&gains)[8], int n)
{
#if HWY_TARGET == HWY_AVX2
    if (n <= 0 || n > kSubBlockSize || n % 8 != 0)
        return false;
    const hn::CappedTag<float, 8> d;
    using V = hn::Vec<decltype (d)>;

    // The gained sums turned to frames of the eight channels: sample s's at frames[8 s].
    HWY_ALIGN float frames[8 * kSubBlockSize];
    for (int s = 0; s < n; s += 8)
    {
        __m256 r[8];
        for (int c = 0; c < 8; ++c)
            r[c] = _mm256_mul_ps (_mm256_loadu_ps (io[c] + s), _mm256_loadu_ps (gains[c] + s));
        transpose_eight (r);
        for (int t = 0; t < 8; ++t)
            _mm256_store_ps (frames + 8 * (s + t), r[t]);
    }

    const V b0 = hn::Load (d, q.b0), b1 = hn::Load (d, q.b1), b2 = hn::Load (d, q.b2);
    const V a1 = hn::Load (d, q.a1), a2 = hn::Load (d, q.a2), floor = hn::Set (d, 1.0e-8f);
    V s1 = hn::Load (d, q.s1), s2 = hn::Load (d, q.s2);
    for (int s = 0; s < n; ++s)
        hn::Store (high_pass_step (b0, b1, b2, a1, a2, floor, s1, s2, hn::Load (d, frames + 8 * s)), d, frames + 8 * s);
    hn::Store (s1, d, q.s1);
    hn::Store (s2, d, q.s2);

    for (int s = 0; s < n; s += 8)
    {
        __m256 r[8];
        for (int t = 0; t < 8; ++t)
            r[t] = clip_parabolic (d, hn::Load (d, frames + 8 * (s + t))).raw;
        transpose_eight (r);
        for (int c = 0; c < 8; ++c)
            _mm256_storeu_ps (io[c] + s, r[c]);
    }
    return true;
#else
    (void) q, (void) io, (void) gains, (void) n;
    return false;
#endif
}

bool ModalEightSums (const ModalEightBanks& banks, const ModalSumShape& shape, ModalFinishEight& finish,
                     const float* const (&gains)[8], const float* held, float* const (&io)[8], int n)
{
#if HWY_TARGET == HWY_AVX2
    constexpr int most = 32;
    const int modes = banks.modes;
    if (n <= 0 || n > kSubBlockSize || n % 8 != 0 || modes < 2 || modes > most || modes % 8 != 0 || shape.rows > modes)
        return false;

    // Mode i of the eight banks in one vector, lane c bank c's: eight modes of the eight banks at a
    // time turned from the banks' rows. The memories ride negated, as in the pair's updates.
    HWY_ALIGN float b0[most][8], a1[most][8], a2[most][8], g[most][8], u1[most][8], u2[most][8];
    const auto gather = [&] (const float* const(&rows)[8], float (&to)[most][8], bool negate) {
        for (int k = 0; k < modes; k += 8)
        {
            __m256 r[8];
            for (int c = 0; c < 8; ++c)
                r[c] = _mm256_loadu_ps (rows[c] + k);
            transpose_eight (r);
            for (int t = 0; t < 8; ++t)
                _mm256_store_ps (to[k + t], negate ? _mm256_xor_ps (r[t], _mm256_set1_ps (-0.0f)) : r[t]);
        }
    };
    gather (banks.b0, b0, false);
    gather (banks.a1, a1, false);
    gather (banks.a2, a2, false);
    gather (banks.g, g, false);
    const float* const s1[8] = { banks.s1[0], banks.s1[1], banks.s1[2], banks.s1[3],
                                 banks.s1[4], banks.s1[5], banks.s1[6], banks.s1[7] };
    const float* const s2[8] = { banks.s2[0], banks.s2[1], banks.s2[2], banks.s2[3],
                                 banks.s2[4], banks.s2[5], banks.s2[6], banks.s2[7] };
    gather (s1, u1, true);
    gather (s2, u2, true);

    // The shape's modes: those below `full` summed, then mode `full` weighted where has_last (the
    // last mode is then the one after the full ones), the rest only updated.
    const int full = shape.full;
    const bool weighted = shape.has_last;
    const __m256 weight = _mm256_set1_ps (shape.weight);
    const __m256 one = _mm256_set1_ps (1.0f), minusOne = _mm256_set1_ps (-1.0f);
    const auto update = [&] (int i, __m256 x) {
        const __m256 p = _mm256_mul_ps (_mm256_load_ps (b0[i]), x);
        const __m256 v = _mm256_sub_ps (p, _mm256_load_ps (u1[i]));
        const __m256 y = _mm256_min_ps (one, _mm256_max_ps (minusOne, v));
        _mm256_store_ps (u1[i], _mm256_add_ps (_mm256_mul_ps (_mm256_load_ps (a1[i]), y), _mm256_load_ps (u2[i])));
        _mm256_store_ps (u2[i], _mm256_add_ps (_mm256_mul_ps (_mm256_load_ps (a2[i]), y), p));
        return _mm256_mul_ps (_mm256_load_ps (g[i]), y);
    };
    // One sample's sum of the eight banks: every mode but the last in full and the last weighted
    // (Filled, all Modes of a bank sounding: no test per mode), or the shape's modes.
    const auto sum_of = [&] (auto filled, __m256 x) {
        constexpr int Modes = decltype (filled)::value;
        __m256 acc = _mm256_setzero_ps();
        if constexpr (Modes > 0)
        {
            HWY_UNROLL (32)
            for (int i = 0; i < Modes - 1; ++i)
                acc = _mm256_add_ps (acc, update (i, x));
            return _mm256_add_ps (acc, _mm256_mul_ps (update (Modes - 1, x), weight));
        }
        else
        {
            int i = 0;
            HWY_UNROLL (4)
            for (; i < full; ++i)
                acc = _mm256_add_ps (acc, update (i, x));
            if (weighted)
            {
                acc = _mm256_add_ps (acc, _mm256_mul_ps (update (i, x), weight));
                ++i;
            }
            HWY_UNROLL (4)
            for (; i < modes; ++i)
                (void) update (i, x);
            return acc;
        }
    };
    // Each sum then finished in its lane as modal_finish_eight finishes it: times its gain, the
    // high-pass, the clipper.
    const hn::CappedTag<float, 8> d;
    using V = hn::Vec<decltype (d)>;
    const V hb0 = hn::Load (d, finish.b0), hb1 = hn::Load (d, finish.b1), hb2 = hn::Load (d, finish.b2);
    const V ha1 = hn::Load (d, finish.a1), ha2 = hn::Load (d, finish.a2), floor = hn::Set (d, 1.0e-8f);
    V hs1 = hn::Load (d, finish.s1), hs2 = hn::Load (d, finish.s2);
    const __m256 heldGain = held != nullptr ? _mm256_loadu_ps (held) : _mm256_setzero_ps();
    const auto run = [&] (auto filled, auto holding) {
        for (int s = 0; s < n; s += 8)
        {
            __m256 r[8], gain[8];
            for (int c = 0; c < 8; ++c)
            {
                r[c] = _mm256_loadu_ps (io[c] + s);
                if constexpr (! decltype (holding)::value)
                    gain[c] = _mm256_loadu_ps (gains[c] + s);
            }
            transpose_eight (r);
            if constexpr (! decltype (holding)::value)
                transpose_eight (gain);
            for (int t = 0; t < 8; ++t)
            {
                const __m256 g = decltype (holding)::value ? heldGain : gain[t];
                const V sum { _mm256_mul_ps (sum_of (filled, r[t]), g) };
                r[t] = clip_parabolic (d, high_pass_step (hb0, hb1, hb2, ha1, ha2, floor, hs1, hs2, sum)).raw;
            }
            transpose_eight (r);
            for (int c = 0; c < 8; ++c)
                _mm256_storeu_ps (io[c] + s, r[c]);
        }
    };
    const auto run_holding = [&] (auto filled) {
        if (held != nullptr)
            run (filled, std::true_type {});
        else
            run (filled, std::false_type {});
    };
    const bool filled = weighted && full == modes - 1;
    if (filled && modes == 16)
        run_holding (std::integral_constant<int, 16> {});
    else if (filled && modes == 32)
        run_holding (std::integral_constant<int, 32> {});
    else
        run_holding (std::integral_constant<int, 0> {});
    hn::Store (hs1, d, finish.s1);
    hn::Store (hs2, d, finish.s2);

    for (int k = 0; k < modes; k += 8)
        for (auto* u : { &u1, &u2 })
        {
            __m256 r[8];
            for (int t = 0; t < 8; ++t)
                r[t] = _mm256_xor_ps (_mm256_load_ps ((*u)[k + t]), _mm256_set1_ps (-0.0f));
            transpose_eight (r);
            for (int c = 0; c < 8; ++c)
                _mm256_storeu_ps ((u == &u1 ? banks.s1[c] : banks.s2[c]) + k, r[c]);
        }
    return true;
#else
    (void) banks, (void) shape, (void) finish, (void) gains, (void) held, (void) io, (void) n;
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
const auto pair_updates = TESSARON_VECTOR_CHOICE (ModalPairUpdates);
const auto finish_pair = TESSARON_VECTOR_CHOICE (ModalFinishPair);
const auto pair_sums = TESSARON_VECTOR_CHOICE (ModalPairSums);
const auto finish_eight = TESSARON_VECTOR_CHOICE (ModalFinishEightLanes);
const auto eight_sums = TESSARON_VECTOR_CHOICE (ModalEightSums);
} // namespace

bool modal_eight_sums (const ModalEightBanks& banks, const ModalSumShape& shape, ModalFinishEight& finish,
                       const float* const (&gains)[8], const float* held, float* const (&io)[8], int n) noexcept
{
    return eight_sums (banks, shape, finish, gains, held, io, n);
}

int modal_pair_sums (const float* products, int stride, const ModalSumShape& shape, float* left, float* right, int n) noexcept
{
    return pair_sums (products, stride, shape, left, right, n);
}

void modal_pair_updates (ModalPairLanes& pair, const float* left, const float* right, float* products, int n, int lanes) noexcept
{
    pair_updates (pair, left, right, products, n, lanes);
}

void modal_finish_pair (ModalFinishLanes& lanes, float* left, float* right, const float* leftGains, const float* rightGains,
                        int n) noexcept
{
    finish_pair (lanes, left, right, leftGains, rightGains, n);
}

bool modal_finish_eight (ModalFinishEight& lanes, float* const (&io)[8], const float* const (&gains)[8], int n) noexcept
{
    return finish_eight (lanes, io, gains, n);
}

} // namespace tessaron
#endif
