// Four warped phase-difference networks side by side in double lanes, compiled once per vector
// instruction set (Highway's foreach_target) and dispatched at run time. Each lane does the
// network's operations in its order, with no fused multiply-add, so every machine gives the same
// samples.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/filters/WarpedFourKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include <algorithm>

#include "dsp/filters/HilbertTransformer.h"
#include "dsp/filters/WarpedFourKernel.h"

HWY_BEFORE_NAMESPACE();
namespace tessaron::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

namespace
{
constexpr int S = HilbertTransformer::sections;

// The warped delay on chain 1's output, (z^-1 - a) / (1 - a z^-1), and the pair as floats.
HWY_INLINE void finish_sample (double& in, double& out, double warp, double o1, double o2, float& a, float& b) noexcept
{
    out = in - warp * o1 + warp * out;
    in = o1;
    a = (float) out;
    b = (float) o2;
}

// WarpedHilbert::snap_to_zero's bound: a memory nearer zero than this is flushed to zero.
constexpr double tiny_memory = 1.0e-15;

HWY_INLINE double snapped (double v, bool snap) noexcept
{
    return snap && v > -tiny_memory && v < tiny_memory ? 0.0 : v;
}

#if HWY_TARGET != HWY_SCALAR
// A piece of the channels first.. first + N - 1 into lane order (sample i of channel first + j at
// i * N + j), whole vectors by the interleaving stores, the rest one by one.
template <int N>
HWY_INLINE void to_lanes (const float* const (&x)[4], int first, int done, int m, float* lanes) noexcept
{
    const hn::CappedTag<float, 8> df;
    constexpr int F = (int) hn::MaxLanes (df);
    int i = 0;
    if constexpr (N == 4)
        for (; i + F <= m; i += F)
            hn::StoreInterleaved4 (hn::LoadU (df, x[first] + done + i), hn::LoadU (df, x[first + 1] + done + i),
                                   hn::LoadU (df, x[first + 2] + done + i), hn::LoadU (df, x[first + 3] + done + i), df,
                                   lanes + i * N);
    else if constexpr (N == 2)
        for (; i + F <= m; i += F)
            hn::StoreInterleaved2 (hn::LoadU (df, x[first] + done + i), hn::LoadU (df, x[first + 1] + done + i), df,
                                   lanes + i * N);
    for (; i < m; ++i)
        for (int j = 0; j < N; ++j)
            lanes[i * N + j] = x[first + j][done + i];
}

// The way back: lane order into the channels' pieces.
template <int N>
HWY_INLINE void from_lanes (const float* lanes, float* const (&y)[4], int first, int done, int m) noexcept
{
    const hn::CappedTag<float, 8> df;
    constexpr int F = (int) hn::MaxLanes (df);
    int i = 0;
    if constexpr (N == 4)
        for (; i + F <= m; i += F)
        {
            hn::Vec<decltype (df)> v0, v1, v2, v3;
            hn::LoadInterleaved4 (df, lanes + i * N, v0, v1, v2, v3);
            hn::StoreU (v0, df, y[first] + done + i);
            hn::StoreU (v1, df, y[first + 1] + done + i);
            hn::StoreU (v2, df, y[first + 2] + done + i);
            hn::StoreU (v3, df, y[first + 3] + done + i);
        }
    else if constexpr (N == 2)
        for (; i + F <= m; i += F)
        {
            hn::Vec<decltype (df)> v0, v1;
            hn::LoadInterleaved2 (df, lanes + i * N, v0, v1);
            hn::StoreU (v0, df, y[first] + done + i);
            hn::StoreU (v1, df, y[first + 1] + done + i);
        }
    for (; i < m; ++i)
        for (int j = 0; j < N; ++j)
            y[first + j][done + i] = lanes[i * N + j];
}

// Each vector holds N networks, one network a lane, and one of their chains: chain 1 runs over a
// piece of the block, with the warped delay on its output in the same lanes, then chain 2 over
// the same piece. The networks of one vector run over the whole block before the next vector's. A section's
// input is the last section's output, so its input memories are that section's output memories
// (always equal, from the reset on): the lanes keep the first section's inputs and every
// section's outputs, and write the others' inputs back from them. The inputs of a piece of the
// block are gathered into lane order before it runs and its outputs scattered after.
template <class D>
HWY_INLINE void run_four (const WarpedMemory (&mem)[4], const float* const (&x)[4], float* const (&a)[4], float* const (&b)[4],
                          int n, bool snap) noexcept
{
    using V = hn::Vec<D>;
    const D d;
    const hn::Rebind<float, D> df;
    constexpr int N = (int) hn::MaxLanes (D());
    constexpr int piece = 32;
    HWY_ALIGN double lanes[N];
    HWY_ALIGN float in_lanes[piece * N], a_lanes[piece * N], b_lanes[piece * N];

    for (int first = 0; first < 4; first += N)
    {
        const auto gather = [&] (auto field, int s, int chain) {
            for (int j = 0; j < N; ++j)
                lanes[j] = (mem[first + j].*field)[s][chain];
            return hn::Load (d, lanes);
        };
        V b0[2][S], b1[2][S], y1[2][S], y2[2][S], x1[2], x2[2];
        for (int chain = 0; chain < 2; ++chain)
        {
            for (int s = 0; s < S; ++s)
            {
                b0[chain][s] = gather (&WarpedMemory::b0, s, chain);
                b1[chain][s] = gather (&WarpedMemory::b1, s, chain);
                y1[chain][s] = gather (&WarpedMemory::y1, s, chain);
                y2[chain][s] = gather (&WarpedMemory::y2, s, chain);
            }
            x1[chain] = gather (&WarpedMemory::x1, 0, chain);
            x2[chain] = gather (&WarpedMemory::x2, 0, chain);
        }
        for (int j = 0; j < N; ++j)
            lanes[j] = mem[first + j].warp;
        const V warp = hn::Load (d, lanes);
        for (int j = 0; j < N; ++j)
            lanes[j] = *mem[first + j].delay_in;
        V delay_in = hn::Load (d, lanes);
        for (int j = 0; j < N; ++j)
            lanes[j] = *mem[first + j].delay_out;
        V delay_out = hn::Load (d, lanes);

        for (int done = 0; done < n; done += piece)
        {
            const int m = std::min (piece, n - done);
            to_lanes<N> (x, first, done, m, in_lanes);
            // One chain over the piece, then the other: each chain's memories stay in registers.
            for (int chain = 0; chain < 2; ++chain)
            {
                V c0[S], c1[S], m1[S], m2[S];
                for (int s = 0; s < S; ++s)
                {
                    c0[s] = b0[chain][s];
                    c1[s] = b1[chain][s];
                    m1[s] = y1[chain][s];
                    m2[s] = y2[chain][s];
                }
                V i1 = x1[chain], i2 = x2[chain];
                float* const out = chain == 0 ? a_lanes : b_lanes;
                for (int i = 0; i < m; ++i)
                {
                    const V input = hn::PromoteTo (d, hn::Load (df, in_lanes + i * N));
                    V in = input, p1 = i1, p2 = i2;
                    for (int s = 0; s < S; ++s)
                    {
                        const V y = hn::Sub (hn::Add (hn::Mul (c0[s], hn::Add (in, m2[s])), hn::Mul (c1[s], hn::Add (p1, m1[s]))),
                                             p2);
                        p1 = m1[s];
                        p2 = m2[s];
                        m2[s] = m1[s];
                        m1[s] = y;
                        in = y;
                    }
                    i2 = i1;
                    i1 = input;
                    if (chain == 0)
                    {
                        // finish_sample's delay in lanes, in its order: in - warp o1 + warp out.
                        delay_out = hn::Add (hn::Sub (delay_in, hn::Mul (warp, in)), hn::Mul (warp, delay_out));
                        delay_in = in;
                        in = delay_out;
                    }
                    hn::Store (hn::DemoteTo (df, in), df, out + i * N);
                }
                for (int s = 0; s < S; ++s)
                {
                    y1[chain][s] = m1[s];
                    y2[chain][s] = m2[s];
                }
                x1[chain] = i1;
                x2[chain] = i2;
            }
            from_lanes<N> (a_lanes, a, first, done, m);
            from_lanes<N> (b_lanes, b, first, done, m);
        }

        const V tiny = hn::Set (d, tiny_memory);
        const auto scatter = [&] (auto field, int s, int chain, V v) {
            if (snap)
                v = hn::IfThenZeroElse (hn::Lt (hn::Abs (v), tiny), v);
            hn::Store (v, d, lanes);
            for (int j = 0; j < N; ++j)
                (mem[first + j].*field)[s][chain] = lanes[j];
        };
        for (int chain = 0; chain < 2; ++chain)
        {
            scatter (&WarpedMemory::x1, 0, chain, x1[chain]);
            scatter (&WarpedMemory::x2, 0, chain, x2[chain]);
            for (int s = 0; s < S; ++s)
            {
                scatter (&WarpedMemory::y1, s, chain, y1[chain][s]);
                scatter (&WarpedMemory::y2, s, chain, y2[chain][s]);
                if (s + 1 < S)
                {
                    scatter (&WarpedMemory::x1, s + 1, chain, y1[chain][s]);
                    scatter (&WarpedMemory::x2, s + 1, chain, y2[chain][s]);
                }
            }
        }
        hn::Store (delay_in, d, lanes);
        for (int j = 0; j < N; ++j)
            *mem[first + j].delay_in = snapped (lanes[j], snap);
        hn::Store (delay_out, d, lanes);
        for (int j = 0; j < N; ++j)
            *mem[first + j].delay_out = snapped (lanes[j], snap);
    }
}
#else
// Sample by sample, section after section: the form the lanes reproduce.
void plain_block (const WarpedMemory& m, const float* x, float* a, float* b, int n, bool snap) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        double out[2];
        for (int chain = 0; chain < 2; ++chain)
        {
            double in = x[i];
            for (int s = 0; s < S; ++s)
            {
                const double y = m.b0[s][chain] * (in + m.y2[s][chain]) + m.b1[s][chain] * (m.x1[s][chain] + m.y1[s][chain])
                               - m.x2[s][chain];
                m.x2[s][chain] = m.x1[s][chain];
                m.x1[s][chain] = in;
                m.y2[s][chain] = m.y1[s][chain];
                m.y1[s][chain] = y;
                in = y;
            }
            out[chain] = in;
        }
        finish_sample (*m.delay_in, *m.delay_out, m.warp, out[0], out[1], a[i], b[i]);
    }
    for (auto* state : { m.x1, m.x2, m.y1, m.y2 })
        for (int s = 0; s < S; ++s)
            for (auto& v : state[s])
                v = snapped (v, snap);
    *m.delay_in = snapped (*m.delay_in, snap);
    *m.delay_out = snapped (*m.delay_out, snap);
}
#endif
} // namespace

void WarpedFourBlock (const WarpedMemory (&memory)[4], const float* const (&x)[4], float* const (&a)[4], float* const (&b)[4],
                      int n, bool snap)
{
#if HWY_TARGET != HWY_SCALAR
    if constexpr (hn::MaxLanes (hn::CappedTag<double, 4>()) == 4)
        run_four<hn::CappedTag<double, 4>> (memory, x, a, b, n, snap);
    else
        run_four<hn::CappedTag<double, 2>> (memory, x, a, b, n, snap);
#else
    for (int c = 0; c < 4; ++c)
        plain_block (memory[c], x[c], a[c], b[c], n, snap);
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
const auto four_block = TESSARON_VECTOR_CHOICE (WarpedFourBlock);
} // namespace

void warped_four_block (const WarpedMemory (&memory)[4], const float* const (&x)[4], float* const (&a)[4], float* const (&b)[4],
                        int n, bool snap) noexcept
{
    four_block (memory, x, a, b, n, snap);
}

} // namespace tessaron
#endif
