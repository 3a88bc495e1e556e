// Two stereo half-band oversamplers' ways up and down in one loop, compiled once per vector
// instruction set (Highway's foreach_target) and dispatched at run time. Each lane does the scalar
// path's operations in its order, with no fused multiply-add, so every machine gives the same
// samples.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/filters/HalfbandKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "dsp/core/Buffer.h"
#include "dsp/core/FrameLanes-inl.h"
#include "dsp/filters/HalfbandKernel.h"

#include <type_traits>

HWY_BEFORE_NAMESPACE();
namespace tessaron::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

namespace
{
using D = hn::CappedTag<float, 8>;
using D4 = hn::CappedTag<float, 4>;
using V = hn::Vec<D>;

constexpr int lanes_of()
{
    return (int) hn::MaxLanes (D());
}

// Two oversamplers' memories of one stage (each: direct left, direct right, delayed left, delayed
// right) as the pair's lanes, and back. (Templates so that only the width's own branch is
// compiled; the halves' operations are found by argument-dependent lookup.)
template <class DD = D>
HWY_INLINE void gather (const float* a, const float* b, hn::Vec<DD>* v) noexcept
{
    const DD d;
    constexpr int N = (int) hn::MaxLanes (DD());
    if constexpr (N == 8)
    {
        const hn::Half<DD> dh;
        const hn::Repartition<double, decltype (dh)> dh64;
        const hn::Repartition<double, DD> d64;
        const auto x = BitCast (dh64, hn::Load (dh, a)), y = BitCast (dh64, hn::Load (dh, b));
        v[0] = BitCast (d, Combine (d64, InterleaveUpper (dh64, x, y), InterleaveLower (x, y)));
    }
    else if constexpr (N == 4)
    {
        const hn::Repartition<double, DD> d64;
        const auto x = BitCast (d64, hn::Load (d, a)), y = BitCast (d64, hn::Load (d, b));
        v[0] = BitCast (d, InterleaveLower (x, y));
        v[1] = BitCast (d, InterleaveUpper (d64, x, y));
    }
    else
    {
        HWY_ALIGN const float lanes[8] = { a[0], a[1], b[0], b[1], a[2], a[3], b[2], b[3] };
        for (int c = 0; c < 8 / N; ++c)
            v[c] = hn::Load (d, lanes + c * N);
    }
}

template <class DD = D>
HWY_INLINE void scatter (const hn::Vec<DD>* v, float* a, float* b) noexcept
{
    const DD d;
    constexpr int N = (int) hn::MaxLanes (DD());
    if constexpr (N == 8)
    {
        const hn::Half<DD> dh;
        const hn::Repartition<double, decltype (dh)> dh64;
        const auto lower = BitCast (dh64, LowerHalf (dh, v[0])), upper = BitCast (dh64, UpperHalf (dh, v[0]));
        hn::Store (BitCast (dh, InterleaveLower (lower, upper)), dh, a);
        hn::Store (BitCast (dh, InterleaveUpper (dh64, lower, upper)), dh, b);
    }
    else if constexpr (N == 4)
    {
        const hn::Repartition<double, DD> d64;
        const auto lower = BitCast (d64, v[0]), upper = BitCast (d64, v[1]);
        hn::Store (BitCast (d, InterleaveLower (lower, upper)), d, a);
        hn::Store (BitCast (d, InterleaveUpper (d64, lower, upper)), d, b);
    }
    else
    {
        HWY_ALIGN float lanes[8];
        for (int c = 0; c < 8 / N; ++c)
            hn::Store (v[c], d, lanes + c * N);
        const float ordered[2][4] = { { lanes[0], lanes[1], lanes[4], lanes[5] }, { lanes[2], lanes[3], lanes[6], lanes[7] } };
        for (int k = 0; k < 4; ++k)
        {
            a[k] = ordered[0][k];
            b[k] = ordered[1][k];
        }
    }
}

// The guard against denormals on memories about to be stored: within 1e-8 of zero, or not a
// number, becomes zero (the oversampler's own test, on both oversamplers' lanes at once).
template <class VV>
HWY_INLINE VV guarded (VV v) noexcept
{
    const hn::DFromV<VV> d;
    return hn::IfThenElseZero (hn::Or (hn::Lt (v, hn::Set (d, -1.0e-8f)), hn::Gt (v, hn::Set (d, 1.0e-8f))), v);
}

// The eight lanes' coefficients and memories in registers for a block; Stages < 0 takes the
// design's own count (a shape no block form is built for).
template <int Stages, int Full>
struct Path
{
    static constexpr int N = lanes_of();
    static constexpr int Vectors = 8 / N;
    static constexpr int Room = Stages >= 0 ? Stages : HalfbandPairLanes::max_stages;

    HalfbandPairLanes::State& first;
    HalfbandPairLanes::State& second;
    const int stages, full;
    V a[Room][Vectors], s[Room][Vectors], keep[Room][Vectors];

    Path (const HalfbandPairLanes& p, HalfbandPairLanes::State& firstState, HalfbandPairLanes::State& secondState) noexcept
        : first (firstState),
          second (secondState),
          stages (Stages >= 0 ? Stages : p.stages),
          full (Stages >= 0 ? Full : p.full)
    {
        const D d;
        for (int k = 0; k < stages; ++k)
        {
            gather (first[k], second[k], s[k]);
            for (int c = 0; c < Vectors; ++c)
            {
                a[k][c] = hn::Load (d, p.alpha[k] + c * N);
                keep[k][c] = hn::Load (d, p.keep[k] + c * N);
            }
        }
    }

    // The memories back, guarded where the call ends a cell of the grid.
    void store (bool guard) noexcept
    {
        for (int k = 0; k < stages; ++k)
        {
            if (guard)
                for (int c = 0; c < Vectors; ++c)
                    s[k][c] = guarded (s[k][c]);
            scatter (s[k], first[k], second[k]);
        }
    }

    // One sample of the lanes of vector c through every stage.
    HWY_INLINE V run (V x, int c) noexcept
    {
        HWY_UNROLL (8)
        for (int k = 0; k < stages; ++k)
        {
            const V out = hn::Add (hn::Mul (a[k][c], x), s[k][c]);
            s[k][c] = hn::Sub (x, hn::Mul (a[k][c], out));
            x = k < full ? out : hn::IfThenElse (hn::MaskFromVec (keep[k][c]), out, x);
        }
        return x;
    }
};

// A path of up to four stages with its coefficients and memories as separate values, not an
// array, so that the memories stay in registers all block long (an array of vectors is kept in
// memory and stored at every sample): the same operations per lane as Path::run. Eight lanes
// to a vector only.
template <int Stages, int Full>
struct PathRegisters
{
    static_assert (Stages >= 1 && Stages <= 4, "up to four stages");
    V a0, a1, a2, a3, s0, s1, s2, s3, keep;

    HWY_INLINE void load (const HalfbandPairLanes& p, const HalfbandPairLanes::State& first,
                          const HalfbandPairLanes::State& second) noexcept
    {
        const D d;
        auto memory = [&] (int k) {
            V v[1];
            gather (first[k], second[k], v);
            return v[0];
        };
        s0 = memory (0);
        s1 = Stages > 1 ? memory (1) : hn::Zero (d);
        s2 = Stages > 2 ? memory (2) : hn::Zero (d);
        s3 = Stages > 3 ? memory (3) : hn::Zero (d);
        a0 = hn::Load (d, p.alpha[0]);
        a1 = hn::Load (d, p.alpha[Stages > 1 ? 1 : 0]);
        a2 = hn::Load (d, p.alpha[Stages > 2 ? 2 : 0]);
        a3 = hn::Load (d, p.alpha[Stages > 3 ? 3 : 0]);
        keep = hn::Load (d, p.keep[Stages - 1]);
        static_assert (Full >= Stages - 1, "one partial stage at most");
    }

    template <int K>
    HWY_INLINE V stage (V a, V& s, V x) const noexcept
    {
        const V out = hn::Add (hn::Mul (a, x), s);
        s = hn::Sub (x, hn::Mul (a, out));
        return K < Full ? out : hn::IfThenElse (hn::MaskFromVec (keep), out, x);
    }

    HWY_INLINE V run (V x) noexcept
    {
        x = stage<0> (a0, s0, x);
        if constexpr (Stages > 1)
            x = stage<1> (a1, s1, x);
        if constexpr (Stages > 2)
            x = stage<2> (a2, s2, x);
        if constexpr (Stages > 3)
            x = stage<3> (a3, s3, x);
        return x;
    }

    // As Path::store: the memories back, guarded where the call ends a cell.
    HWY_INLINE void store (HalfbandPairLanes::State& first, HalfbandPairLanes::State& second, bool guard) const noexcept
    {
        const V s[4] = { s0, s1, s2, s3 };
        for (int k = 0; k < Stages; ++k)
        {
            const V v = guard ? guarded (s[k]) : s[k];
            scatter (&v, first[k], second[k]);
        }
    }
};

// fast_tanh (gain x) / divisor on the lanes of a vector of any width, as TanhScaledFrames does it
// on each lane.
template <class DW>
struct TanhCurve
{
    using W = hn::Vec<DW>;
    W gain, divisor, c945, c105, c420, c15, limit, one;

    TanhCurve (W g, W dv) noexcept
        : gain (g),
          divisor (dv)
    {
        const DW d;
        c945 = hn::Set (d, 945.0f);
        c105 = hn::Set (d, 105.0f);
        c420 = hn::Set (d, 420.0f);
        c15 = hn::Set (d, 15.0f);
        limit = hn::Set (d, 3.647f);
        one = hn::Set (d, 1.0f);
    }

    HWY_INLINE W operator() (W frames) const noexcept
    {
        const W x = hn::Mul (gain, frames);
        const W x2 = hn::Mul (x, x);
        const W numerator = hn::Mul (x, hn::Add (c945, hn::Mul (x2, hn::Add (c105, x2))));
        const W denominator = hn::Add (c945, hn::Mul (x2, hn::Add (c420, hn::Mul (c15, x2))));
        W y = hn::Div (numerator, denominator);
        y = hn::IfThenElse (hn::Gt (x, limit), one, y);
        y = hn::IfThenElse (hn::Lt (x, hn::Neg (limit)), hn::Neg (one), y);
        return hn::Div (y, divisor);
    }
};

// The curve on the lanes of two frames, each frame's four channels with their own gain and divisor.
struct TanhScale : TanhCurve<D>
{
    TanhScale (const float (&g)[4], const float (&dv)[4]) noexcept
        : TanhCurve<D> (hn::LoadDup128 (D(), g), hn::LoadDup128 (D(), dv))
    {
    }
};

// The pair (frame, frame) of four channels' samples, lanes c N .. c N + N - 1 of it. (A template so
// that only the width's own branch is compiled.)
template <class DD = D>
HWY_INLINE hn::Vec<DD> both_paths_input (const float* frame, int c) noexcept
{
    const DD d;
    constexpr int N = (int) hn::MaxLanes (DD());
    if constexpr (N == 8)
        return hn::LoadDup128 (d, frame);
    else
        return hn::LoadU (d, frame + (c * N) % 4);
}

// The four channels' DC blockers on n frames in place, each lane y = x - x1 + R y1 as the
// blocker's own loop (dc: the poles, last inputs and last outputs, moved on).
HWY_INLINE void dc_on_frames (float (*dc)[4], float* frames, int n) noexcept
{
    const D4 d4;
    constexpr int N4 = (int) hn::MaxLanes (D4());
    for (int c = 0; c < 4; c += N4)
    {
        const auto R = hn::LoadU (d4, dc[0] + c);
        auto x1 = hn::LoadU (d4, dc[1] + c), y1 = hn::LoadU (d4, dc[2] + c);
        for (int i = 0; i < n; ++i)
        {
            const auto x = hn::LoadU (d4, frames + 4 * i + c);
            y1 = hn::Add (hn::Sub (x, x1), hn::Mul (R, y1));
            x1 = x;
            hn::StoreU (y1, d4, frames + 4 * i + c);
        }
        hn::StoreU (x1, d4, dc[1] + c);
        hn::StoreU (y1, d4, dc[2] + c);
    }
}

template <int Stages, int Full>
HWY_INLINE void up_block (const HalfbandPairLanes& lanes, HalfbandPairLanes::State& first, HalfbandPairLanes::State& second,
                          float* HWY_RESTRICT in, float* HWY_RESTRICT frames, int n, bool guard, float (*dc)[4]) noexcept
{
    const D d;
    if constexpr (Stages >= 1 && Stages <= 4 && lanes_of() == 8)
    {
        // The eight lanes in one vector: the memories as locals, in registers all block long.
        PathRegisters<Stages, Full> path;
        path.load (lanes, first, second);
#if HWY_TARGET == HWY_AVX2
        if (dc != nullptr)
        {
            // Each frame through the DC blockers first, in the same loop.
            const D4 d4;
            const auto R = hn::Load (d4, dc[0]);
            auto x1 = hn::Load (d4, dc[1]), y1 = hn::Load (d4, dc[2]);
            for (int i = 0; i < n; ++i)
            {
                const auto x = hn::Load (d4, in + 4 * i);
                y1 = hn::Add (hn::Sub (x, x1), hn::Mul (R, y1));
                x1 = x;
                hn::Store (path.run (V { _mm256_set_m128 (y1.raw, y1.raw) }), d, frames + 8 * i);
            }
            hn::Store (x1, d4, dc[1]);
            hn::Store (y1, d4, dc[2]);
        }
        else
#endif
        {
            if (dc != nullptr)
                dc_on_frames (dc, in, n);
            for (int i = 0; i < n; ++i)
                hn::Store (path.run (hn::LoadDup128 (d, in + 4 * i)), d, frames + 8 * i);
        }
        path.store (first, second, guard);
    }
    else
    {
        if (dc != nullptr)
            dc_on_frames (dc, in, n);
        Path<Stages, Full> path (lanes, first, second);
        constexpr int N = Path<Stages, Full>::N;
        for (int i = 0; i < n; ++i)
        {
            HWY_UNROLL (8)
            for (int c = 0; c < Path<Stages, Full>::Vectors; ++c)
                hn::StoreU (path.run (both_paths_input (in + 4 * i, c), c), d, frames + 8 * i + c * N);
        }
        path.store (guard);
    }
}

// Frame i of the way down: the direct path's outputs (lanes 0-3) with the delayed path's of the
// sample before (`last`), halved, into out; `last` moves on.
template <class P, class DD = D>
HWY_INLINE void down_step (P& path, const float* frame, float* last, float* out) noexcept
{
    const DD d;
    constexpr int N = (int) hn::MaxLanes (DD());
    if constexpr (N == 8)
    {
        // Unqualified: found by argument-dependent lookup where the width has halves.
        const hn::Half<DD> dh;
        const auto y = path.run (hn::LoadU (d, frame), 0);
        hn::StoreU (hn::Mul (hn::Add (hn::LoadU (dh, last), LowerHalf (dh, y)), hn::Set (dh, 0.5f)), dh, out);
        hn::StoreU (UpperHalf (dh, y), dh, last);
    }
    else
    {
        HWY_ALIGN float y[8];
        for (int c = 0; c < 8 / N; ++c)
            hn::Store (path.run (hn::LoadU (d, frame + c * N), c), d, y + c * N);
        for (int c = 0; c < 4 / N; ++c)
            hn::StoreU (hn::Mul (hn::Add (hn::LoadU (d, last + c * N), hn::Load (d, y + c * N)), hn::Set (d, 0.5f)), d,
                        out + c * N);
        for (int c = 0; c < 4; ++c)
            last[c] = y[4 + c];
    }
}

// One frame pair through the way down: the direct path's outputs (lanes 0-3) and the delayed
// path's (lanes 4-7), four lanes each, on widths of four lanes or more.
template <class P, class DD = D>
HWY_INLINE void down_split (P& path, const float* frame, hn::Vec<D4>& direct, hn::Vec<D4>& delayedNow) noexcept
{
    const DD d;
    if constexpr (hn::MaxLanes (DD()) == 8)
    {
        const hn::Half<DD> dh;
        const auto y = path.run (hn::LoadU (d, frame), 0);
        direct = LowerHalf (dh, y);
        delayedNow = UpperHalf (dh, y);
    }
    else
    {
        direct = path.run (hn::LoadU (d, frame), 0);
        delayedNow = path.run (hn::LoadU (d, frame + 4), 1);
    }
}

// The fractional delay v = h1 + alpha (h0 - v) (the inputs' history shifted along) and the flush
// of magnitudes below 1e-15 (a NaN compares false and stays), per channel.
struct Tail
{
    using V4 = hn::Vec<D4>;
    V4 a, h0, h1, h2, v, limit;

    explicit Tail (const HalfbandPairDelay* delay, int c = 0) noexcept
    {
        const D4 d4;
        limit = hn::Set (d4, 1.0e-15f);
        a = h0 = h1 = h2 = v = hn::Zero (d4);
        if (delay != nullptr)
        {
            a = hn::Set (d4, delay->alpha);
            h0 = hn::Load (d4, delay->h0 + c);
            h1 = hn::Load (d4, delay->h1 + c);
            h2 = hn::Load (d4, delay->h2 + c);
            v = hn::Load (d4, delay->v + c);
        }
    }

    HWY_INLINE V4 delayed (V4 x) noexcept
    {
        h2 = h1;
        h1 = h0;
        h0 = x;
        v = hn::Add (h1, hn::Mul (a, hn::Sub (h0, v)));
        return v;
    }

    HWY_INLINE V4 flushed (V4 x) const noexcept { return hn::IfThenZeroElse (hn::Lt (hn::Abs (x), limit), x); }

    void keep (HalfbandPairDelay* delay, int c = 0) const noexcept
    {
        const D4 d4;
        hn::Store (h0, d4, delay->h0 + c);
        hn::Store (h1, d4, delay->h1 + c);
        hn::Store (h2, d4, delay->h2 + c);
        hn::Store (v, d4, delay->v + c);
    }
};

// The way down over a block into frames of four at `out`, then the delay (Delay) and the flush
// (Flush); in the same loop where the lanes hold a frame.
template <int Stages, int Full, bool Delay, bool Flush>
HWY_INLINE void down_block (const HalfbandPairLanes& lanes, HalfbandPairLanes::State& first, HalfbandPairLanes::State& second,
                            const float* frames, float* delayed, HalfbandPairDelay* delay, float* out, int n, bool guard) noexcept
{
    const D4 d4;
    constexpr int N4 = (int) hn::MaxLanes (D4());
    Path<Stages, Full> path (lanes, first, second);
    if constexpr (N4 == 4)
    {
        const auto half = hn::Set (d4, 0.5f);
        auto last = hn::LoadU (d4, delayed);
        Tail tail (delay);
        for (int i = 0; i < n; ++i)
        {
            hn::Vec<D4> direct, delayedNow;
            down_split (path, frames + 8 * i, direct, delayedNow);
            auto y = hn::Mul (hn::Add (last, direct), half);
            last = delayedNow;
            if constexpr (Delay)
                y = tail.delayed (y);
            if constexpr (Flush)
                y = tail.flushed (y);
            hn::Store (y, d4, out + 4 * i);
        }
        hn::StoreU (last, d4, delayed);
        if constexpr (Delay)
            tail.keep (delay);
    }
    else
    {
        for (int i = 0; i < n; ++i)
            down_step (path, frames + 8 * i, delayed, out + 4 * i);
        for (int c = 0; c < 4; c += N4)
        {
            Tail tail (delay, c);
            for (int i = 0; i < n; ++i)
            {
                auto y = hn::Load (d4, out + 4 * i + c);
                if constexpr (Delay)
                    y = tail.delayed (y);
                if constexpr (Flush)
                    y = tail.flushed (y);
                hn::Store (y, d4, out + 4 * i + c);
            }
            if constexpr (Delay)
                tail.keep (delay, c);
        }
    }
    path.store (guard);
}

// The way up, the curve and the way down of one sample of the four channels at a time, the
// frames never leaving the registers: each lane what up_block, TanhScaledFrames and down_block
// give one after the other (eight lanes to a vector only).
template <int UpStages, int UpFull, int DownStages, int DownFull, bool Delay, bool Flush, class DD = D>
HWY_INLINE void tanh_pair_block (const HalfbandPairLanes& upLanes, HalfbandPairLanes::State& upFirst,
                                 HalfbandPairLanes::State& upSecond, const HalfbandPairLanes& downLanes,
                                 HalfbandPairLanes::State& downFirst, HalfbandPairLanes::State& downSecond,
                                 const float* HWY_RESTRICT in, float* delayed, HalfbandPairDelay* delay, const TanhScale& curve,
                                 float* HWY_RESTRICT out, int n, bool guard) noexcept
{
    static_assert (hn::MaxLanes (DD()) == 8, "two frames to a vector");
    const DD d;
    const D4 d4;
    const hn::Half<DD> dh;
    PathRegisters<UpStages, UpFull> up;
    PathRegisters<DownStages, DownFull> down;
    up.load (upLanes, upFirst, upSecond);
    down.load (downLanes, downFirst, downSecond);
    const auto half = hn::Set (d4, 0.5f);
    auto last = hn::LoadU (d4, delayed);
    Tail tail (delay);
    for (int i = 0; i < n; ++i)
    {
        const V y = down.run (curve (up.run (hn::LoadDup128 (d, in + 4 * i))));
        auto o = hn::Mul (hn::Add (last, LowerHalf (dh, y)), half);
        last = UpperHalf (dh, y);
        if constexpr (Delay)
            o = tail.delayed (o);
        if constexpr (Flush)
            o = tail.flushed (o);
        hn::Store (o, d4, out + 4 * i);
    }
    hn::StoreU (last, d4, delayed);
    if constexpr (Delay)
        tail.keep (delay);
    up.store (upFirst, upSecond, guard);
    down.store (downFirst, downSecond, guard);
}

#if HWY_TARGET == HWY_AVX2
// tanh_pair_block on the four channels in place (io[c][i]), the rows turned eight samples at a
// time in registers (the rest four at a time): each sample the same operations in the same order.
// Eight samples at a time run in two passes, the way up and the curve into a sub-block's curved
// frames, then the way down and the delay over them, so that each pass holds its own memories
// in registers (both at once do not fit in sixteen).
template <int UpStages, int UpFull, int DownStages, int DownFull, bool Delay, bool Flush>
HWY_INLINE void tanh_pair_in_place (const HalfbandPairLanes& upLanes, HalfbandPairLanes::State& upFirst,
                                    HalfbandPairLanes::State& upSecond, const HalfbandPairLanes& downLanes,
                                    HalfbandPairLanes::State& downFirst, HalfbandPairLanes::State& downSecond, float* delayed,
                                    HalfbandPairDelay* delay, const TanhScale& curve, float* const (&io)[4], int n,
                                    bool guard) noexcept
{
    const D4 d4;
    const hn::Half<D> dh;
    PathRegisters<UpStages, UpFull> up;
    PathRegisters<DownStages, DownFull> down;
    up.load (upLanes, upFirst, upSecond);
    down.load (downLanes, downFirst, downSecond);
    const auto half = hn::Set (d4, 0.5f);
    auto last = hn::LoadU (d4, delayed);
    Tail tail (delay);
    const auto step = [&] (__m128 x) {
        const V y = down.run (curve (up.run (V { _mm256_set_m128 (x, x) })));
        auto o = hn::Mul (hn::Add (last, LowerHalf (dh, y)), half);
        last = UpperHalf (dh, y);
        if constexpr (Delay)
            o = tail.delayed (o);
        if constexpr (Flush)
            o = tail.flushed (o);
        return o.raw;
    };
    // The channels in locals: the stores cannot then be taken to move them.
    float* const a = io[0];
    float* const b = io[1];
    float* const c = io[2];
    float* const e = io[3];
    int done = 0;
    while (n - done >= 8)
    {
        const int m = (n - done) / 8 * 8 < kSubBlockSize ? (n - done) / 8 * 8 : kSubBlockSize;
        HWY_ALIGN float curved[8 * kSubBlockSize];
        for (int i = 0; i < m; i += 8)
        {
            const int at = done + i;
            const __m256 rows[4] = { _mm256_loadu_ps (a + at), _mm256_loadu_ps (b + at), _mm256_loadu_ps (c + at),
                                     _mm256_loadu_ps (e + at) };
            __m256 samples[4];
            turn_halves (rows, samples);
            for (int t = 0; t < 4; ++t)
            {
                const __m128 x = _mm256_castps256_ps128 (samples[t]);
                hn::Store (curve (up.run (V { _mm256_set_m128 (x, x) })), D(), curved + 8 * (i + t));
            }
            for (int t = 0; t < 4; ++t)
            {
                const __m128 x = _mm256_extractf128_ps (samples[t], 1);
                hn::Store (curve (up.run (V { _mm256_set_m128 (x, x) })), D(), curved + 8 * (i + t + 4));
            }
        }
        for (int i = 0; i < m; i += 8)
        {
            __m128 y[8];
            for (int t = 0; t < 8; ++t)
            {
                const V frame = down.run (hn::Load (D(), curved + 8 * (i + t)));
                auto o = hn::Mul (hn::Add (last, LowerHalf (dh, frame)), half);
                last = UpperHalf (dh, frame);
                if constexpr (Delay)
                    o = tail.delayed (o);
                if constexpr (Flush)
                    o = tail.flushed (o);
                y[t] = o.raw;
            }
            const __m256 outs[4] = { _mm256_set_m128 (y[4], y[0]), _mm256_set_m128 (y[5], y[1]), _mm256_set_m128 (y[6], y[2]),
                                     _mm256_set_m128 (y[7], y[3]) };
            __m256 back[4];
            turn_halves (outs, back);
            const int at = done + i;
            _mm256_storeu_ps (a + at, back[0]);
            _mm256_storeu_ps (b + at, back[1]);
            _mm256_storeu_ps (c + at, back[2]);
            _mm256_storeu_ps (e + at, back[3]);
        }
        done += m;
    }
    for (int i = done; i < n; ++i)
    {
        HWY_ALIGN float y[4];
        _mm_store_ps (y, step (_mm_setr_ps (io[0][i], io[1][i], io[2][i], io[3][i])));
        for (int c = 0; c < 4; ++c)
            io[c][i] = y[c];
    }
    hn::StoreU (last, d4, delayed);
    if constexpr (Delay)
        tail.keep (delay);
    up.store (upFirst, upSecond, guard);
    down.store (downFirst, downSecond, guard);
}
#endif

// with_halfband_shape, or the path's own counts (-1) for a shape no block form is built for.
template <typename Run>
void with_shape (const HalfbandPairLanes& p, Run&& run) noexcept
{
    if (! with_halfband_shape (p.stages, p.full, run))
        run (std::integral_constant<int, -1> {}, std::integral_constant<int, -1> {});
}
} // namespace

void HalfbandPairUp (const HalfbandPairLanes& lanes, HalfbandPairLanes::State& first, HalfbandPairLanes::State& second,
                     const float* const (&in)[4], float* frames, int n, bool guard, float (*dc)[4])
{
    HWY_ALIGN float interleaved[4 * kSubBlockSize];
    n = n < kSubBlockSize ? n : kSubBlockSize;
    to_frames (in, interleaved, n);
    with_shape (lanes, [&] (auto stages, auto full) {
        up_block<decltype (stages)::value, decltype (full)::value> (lanes, first, second, interleaved, frames, n, guard, dc);
    });
}

void HalfbandPairDown (const HalfbandPairLanes& lanes, HalfbandPairLanes::State& first, HalfbandPairLanes::State& second,
                       const float* frames, float* delayed, HalfbandPairDelay* delay, bool flush, float* const (&out)[4], int n,
                       bool guard)
{
    HWY_ALIGN float y[4 * kSubBlockSize];
    n = n < kSubBlockSize ? n : kSubBlockSize;
    with_shape (lanes, [&] (auto stages, auto full) {
        constexpr int S = decltype (stages)::value, F = decltype (full)::value;
        if (delay != nullptr && flush)
            down_block<S, F, true, true> (lanes, first, second, frames, delayed, delay, y, n, guard);
        else if (delay != nullptr)
            down_block<S, F, true, false> (lanes, first, second, frames, delayed, delay, y, n, guard);
        else if (flush)
            down_block<S, F, false, true> (lanes, first, second, frames, delayed, delay, y, n, guard);
        else
            down_block<S, F, false, false> (lanes, first, second, frames, delayed, delay, y, n, guard);
    });
    from_frames (y, out, n);
}

void TanhScaledFrames (float* frames, int m, const float (&gain)[4], const float (&divisor)[4])
{
    const D d;
    constexpr int N = lanes_of();
    const V c945 = hn::Set (d, 945.0f), c105 = hn::Set (d, 105.0f), c420 = hn::Set (d, 420.0f), c15 = hn::Set (d, 15.0f);
    const V limit = hn::Set (d, 3.647f), one = hn::Set (d, 1.0f);
    for (int i = 0; i < 4 * m; i += N)
    {
        const V x = hn::Mul (both_paths_input (gain, i / N), hn::LoadU (d, frames + i));
        const V x2 = hn::Mul (x, x);
        const V numerator = hn::Mul (x, hn::Add (c945, hn::Mul (x2, hn::Add (c105, x2))));
        const V denominator = hn::Add (c945, hn::Mul (x2, hn::Add (c420, hn::Mul (c15, x2))));
        V y = hn::Div (numerator, denominator);
        y = hn::IfThenElse (hn::Gt (x, limit), one, y);
        y = hn::IfThenElse (hn::Lt (x, hn::Neg (limit)), hn::Neg (one), y);
        hn::StoreU (hn::Div (y, both_paths_input (divisor, i / N)), d, frames + i);
    }
}

namespace
{
// run (delayed, flushed) with each flag as std::true_type or std::false_type: one build of a loop
// for each pair of flags, chosen once per block.
template <typename Run>
HWY_INLINE void with_two_flags (bool delayed, bool flushed, Run&& run)
{
    using Yes = std::true_type;
    using No = std::false_type;
    if (delayed && flushed)
        run (Yes {}, Yes {});
    else if (delayed)
        run (Yes {}, No {});
    else if (flushed)
        run (No {}, Yes {});
    else
        run (No {}, No {});
}

// The framework's twice-the-rate designs (the way up four stages, its delayed path three; the way
// down three on both paths) on eight lanes to a vector; false elsewhere. (A template so that only
// the width's own branch is compiled.)
template <class DD>
bool tanh_pair (const HalfbandPairLanes& up, HalfbandPairLanes::State& upFirst, HalfbandPairLanes::State& upSecond,
                const HalfbandPairLanes& down, HalfbandPairLanes::State& downFirst, HalfbandPairLanes::State& downSecond,
                const float* const (&in)[4], float* delayed, HalfbandPairDelay* delay, bool flush, const float (&gain)[4],
                const float (&divisor)[4], float* const (&out)[4], int n, bool guard) noexcept
{
    if constexpr (hn::MaxLanes (DD()) == 8)
    {
        if (up.stages != 4 || up.full != 3 || down.stages != 3 || down.full != 3)
            return false;
#if HWY_TARGET == HWY_AVX2
        if (in[0] == out[0] && in[1] == out[1] && in[2] == out[2] && in[3] == out[3])
        {
            // In place: the channels turned eight samples at a time in registers, no frames kept.
            auto run = [&] (auto withDelay, auto withFlush) {
                tanh_pair_in_place<4, 3, 3, 3, decltype (withDelay)::value, decltype (withFlush)::value> (up, upFirst, upSecond,
                                                                                                          down, downFirst,
                                                                                                          downSecond, delayed,
                                                                                                          delay,
                                                                                                          TanhScale (gain,
                                                                                                                     divisor),
                                                                                                          out, n, guard);
            };
            with_two_flags (delay != nullptr, flush, run);
            return true;
        }
#endif
        HWY_ALIGN float frames[4 * kSubBlockSize];
        HWY_ALIGN float y[4 * kSubBlockSize];
        n = n < kSubBlockSize ? n : kSubBlockSize;
        to_frames (in, frames, n);
        const TanhScale curve (gain, divisor);
        auto run = [&] (auto withDelay, auto withFlush) {
            tanh_pair_block<4, 3, 3, 3, decltype (withDelay)::value, decltype (withFlush)::value, DD> (up, upFirst, upSecond,
                                                                                                       down, downFirst,
                                                                                                       downSecond, frames,
                                                                                                       delayed, delay, curve, y,
                                                                                                       n, guard);
        };
        with_two_flags (delay != nullptr, flush, run);
        from_frames (y, out, n);
        return true;
    }
    else
    {
        (void) up, (void) upFirst, (void) upSecond, (void) down, (void) downFirst, (void) downSecond, (void) in, (void) delayed;
        (void) delay, (void) flush, (void) gain, (void) divisor, (void) out, (void) n, (void) guard;
        return false;
    }
}
} // namespace

bool HalfbandPairTanh (const HalfbandPairLanes& up, HalfbandPairLanes::State& upFirst, HalfbandPairLanes::State& upSecond,
                       const HalfbandPairLanes& down, HalfbandPairLanes::State& downFirst, HalfbandPairLanes::State& downSecond,
                       const float* const (&in)[4], float* delayed, HalfbandPairDelay* delay, bool flush, const float (&gain)[4],
                       const float (&divisor)[4], float* const (&out)[4], int n, bool guard)
{
    return tanh_pair<D> (up, upFirst, upSecond, down, downFirst, downSecond, in, delayed, delay, flush, gain, divisor, out, n,
                         guard);
}

namespace
{
// One oversampler's way up, its curve and its way down pipelined in the lanes of one vector: lanes
// 0-3 the way up of sample i (its own layout: left and right direct path, left and right delayed),
// lanes 4-7 the way down of sample i - 1's curved frame, every stage of both in one pass. Each lane
// does the operations the pair's loop gives it, in its order, so the same samples and memories.
// The first sample runs the way up alone and the last the way down alone (the other half's
// memories kept as they were). Eight lanes to a vector only.
template <bool Delay, bool Flush, class DD>
HWY_INLINE void tanh_alone_block (const HalfbandAlonePath& up, const HalfbandAlonePath& down, float* delayed,
                                  HalfbandPairDelay* delay, float gain, float divisor, float* HWY_RESTRICT l,
                                  float* HWY_RESTRICT r, int n, bool guard) noexcept
{
    static_assert (hn::MaxLanes (DD()) == 8, "both ways in one vector");
    // The halves by the vector's own tag, so that only the width's own branch is compiled.
    const DD d;
    const hn::Half<DD> dh;
    using V4 = hn::Vec<hn::Half<DD>>;
    auto both = [&] (const float (*up4)[4], const float (*down4)[4], int k, bool downRuns) {
        const auto lower = hn::Load (dh, up4[k]);
        const auto upper = downRuns ? hn::Load (dh, down4[k]) : hn::Zero (dh);
        return Combine (d, upper, lower);
    };
    // The way down's three stages run on every lane; its lanes pass the way up's fourth stage.
    const V a0 = both (up.alpha, down.alpha, 0, true), a1 = both (up.alpha, down.alpha, 1, true);
    const V a2 = both (up.alpha, down.alpha, 2, true), a3 = both (up.alpha, down.alpha, 3, false);
    const auto keep = hn::MaskFromVec (both (up.keep, down.keep, 3, false));
    V s0 = both (up.state, down.state, 0, true), s1 = both (up.state, down.state, 1, true);
    V s2 = both (up.state, down.state, 2, true), s3 = both (up.state, down.state, 3, false);
    auto stage = [] (V a, V& m, V x) {
        const V out = hn::Add (hn::Mul (a, x), m);
        m = hn::Sub (x, hn::Mul (a, out));
        return out;
    };
    auto run = [&] (V x) {
        x = stage (a0, s0, x);
        x = stage (a1, s1, x);
        x = stage (a2, s2, x);
        return hn::IfThenElse (keep, stage (a3, s3, x), x);
    };
    // fast_tanh (gain x) / divisor on the four lanes of the way up's output.
    const TanhCurve<hn::Half<DD>> curve (hn::Set (dh, gain), hn::Set (dh, divisor));
    auto input = [&] (int i) {
        HWY_ALIGN const float x[4] = { l[i], r[i], l[i], r[i] };
        return hn::Load (dh, x);
    };
    // The way down's output of one frame: the direct paths' outputs (lanes 0, 1) with the delayed
    // paths' of the frame before (`last`), halved; `last` moves on. Then the delay and the flush.
    const auto half = hn::Set (dh, 0.5f);
    HWY_ALIGN float lastLanes[4] = { delayed[0], delayed[1], 0.0f, 0.0f };
    auto last = hn::Load (dh, lastLanes);
    Tail tail (delay);
    auto finish = [&] (V4 y, int i) {
        auto o = hn::Mul (hn::Add (last, y), half);
        last = ConcatUpperUpper (dh, y, y);
        if constexpr (Delay)
            o = tail.delayed (o);
        if constexpr (Flush)
            o = tail.flushed (o);
        HWY_ALIGN float out[4];
        hn::Store (o, dh, out);
        l[i] = out[0];
        r[i] = out[1];
    };

    // The first sample's way up alone: the way down's memories as they were.
    const V heldDown[3] = { s0, s1, s2 };
    auto curved = curve (LowerHalf (dh, run (Combine (d, hn::Zero (dh), input (0)))));
    s0 = ConcatUpperLower (d, heldDown[0], s0);
    s1 = ConcatUpperLower (d, heldDown[1], s1);
    s2 = ConcatUpperLower (d, heldDown[2], s2);
    for (int i = 1; i < n; ++i)
    {
        const V y = run (Combine (d, curved, input (i)));
        curved = curve (LowerHalf (dh, y));
        finish (UpperHalf (dh, y), i - 1);
    }
    // The last frame's way down alone: the way up's memories as they were.
    const V heldUp[4] = { s0, s1, s2, s3 };
    finish (UpperHalf (dh, run (Combine (d, curved, hn::Zero (dh)))), n - 1);
    s0 = ConcatUpperLower (d, s0, heldUp[0]);
    s1 = ConcatUpperLower (d, s1, heldUp[1]);
    s2 = ConcatUpperLower (d, s2, heldUp[2]);
    s3 = heldUp[3];

    hn::Store (last, dh, lastLanes);
    delayed[0] = lastLanes[0];
    delayed[1] = lastLanes[1];
    if constexpr (Delay)
        tail.keep (delay);
    const V m[4] = { s0, s1, s2, s3 };
    for (int k = 0; k < 4; ++k)
    {
        const V v = guard ? guarded (m[k]) : m[k];
        hn::Store (LowerHalf (dh, v), dh, up.state[k]);
        if (k < 3)
            hn::Store (UpperHalf (dh, v), dh, down.state[k]);
    }
}
} // namespace

bool HalfbandAloneTanh (const HalfbandAlonePath& up, const HalfbandAlonePath& down, float* delayed, HalfbandPairDelay* delay,
                        bool flush, float gain, float divisor, float* l, float* r, int n, bool guard)
{
    if constexpr (hn::MaxLanes (D()) == 8)
    {
        if (up.stages != 4 || up.full != 3 || down.stages != 3 || down.full != 3 || n <= 0)
            return false;
        n = n < kSubBlockSize ? n : kSubBlockSize;
        with_two_flags (delay != nullptr, flush, [&] (auto withDelay, auto withFlush) {
            tanh_alone_block<decltype (withDelay)::value, decltype (withFlush)::value, D> (up, down, delayed, delay, gain,
                                                                                           divisor, l, r, n, guard);
        });
        return true;
    }
    else
    {
        (void) up, (void) down, (void) delayed, (void) delay, (void) flush, (void) gain, (void) divisor, (void) l, (void) r;
        (void) n, (void) guard;
        return false;
    }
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
const auto pair_up = TESSARON_VECTOR_CHOICE (HalfbandPairUp);
const auto pair_down = TESSARON_VECTOR_CHOICE (HalfbandPairDown);
const auto tanh_frames = TESSARON_VECTOR_CHOICE (TanhScaledFrames);
const auto pair_tanh = TESSARON_VECTOR_CHOICE (HalfbandPairTanh);
const auto alone_tanh = TESSARON_VECTOR_CHOICE (HalfbandAloneTanh);
} // namespace

bool halfband_pair_tanh (const HalfbandPairLanes& up, HalfbandPairLanes::State& upFirst, HalfbandPairLanes::State& upSecond,
                         const HalfbandPairLanes& down, HalfbandPairLanes::State& downFirst, HalfbandPairLanes::State& downSecond,
                         const float* const (&in)[4], float* delayed, HalfbandPairDelay* delay, bool flush,
                         const float (&gain)[4], const float (&divisor)[4], float* const (&out)[4], int n, bool guard) noexcept
{
    return pair_tanh (up, upFirst, upSecond, down, downFirst, downSecond, in, delayed, delay, flush, gain, divisor, out, n,
                      guard);
}

bool halfband_alone_tanh (const HalfbandAlonePath& up, const HalfbandAlonePath& down, float* delayed, HalfbandPairDelay* delay,
                          bool flush, float gain, float divisor, float* l, float* r, int n, bool guard) noexcept
{
    return alone_tanh (up, down, delayed, delay, flush, gain, divisor, l, r, n, guard);
}

void halfband_pair_up (const HalfbandPairLanes& lanes, HalfbandPairLanes::State& first, HalfbandPairLanes::State& second,
                       const float* const (&in)[4], float* frames, int n, bool guard, float (*dc)[4]) noexcept
{
    pair_up (lanes, first, second, in, frames, n, guard, dc);
}

void halfband_pair_down (const HalfbandPairLanes& lanes, HalfbandPairLanes::State& first, HalfbandPairLanes::State& second,
                         const float* frames, float* delayed, HalfbandPairDelay* delay, bool flush, float* const (&out)[4], int n,
                         bool guard) noexcept
{
    pair_down (lanes, first, second, frames, delayed, delay, flush, out, n, guard);
}

void tanh_scaled_frames (float* frames, int m, const float (&gain)[4], const float (&divisor)[4]) noexcept
{
    tanh_frames (frames, m, gain, divisor);
}

} // namespace tessaron
#endif
