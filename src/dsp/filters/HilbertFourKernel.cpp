// Four phase-difference networks side by side, compiled once per vector instruction set
// (Highway's foreach_target) and dispatched at run time. Each lane does the plain section's
// operations in its order, with no fused multiply-add, so every machine gives the same samples.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/filters/HilbertFourKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "dsp/filters/HilbertFourKernel.h"
#include "dsp/filters/HilbertTransformer.h"

#include <cmath>

HWY_BEFORE_NAMESPACE();
namespace tessaron::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

namespace
{
using H = HilbertTransformer;

#if HWY_TARGET != HWY_SCALAR
// Each 128-bit block holds one stereo pair: (left chain 1, left chain 2, right chain 1, right
// chain 2). Eight lanes carry both pairs (the first in the lower block); four lanes carry one,
// and G vectors the two.
template <class D>
HWY_INLINE void run_four (HilbertLanes& mem, const float* const (&x)[4], float* const (&a)[4], float* const (&b)[4], int n,
                          bool snap) noexcept
{
    using V = hn::Vec<D>;
    const D d;
    const hn::Repartition<double, D> d64;
    const hn::CappedTag<float, 4> d4;
    constexpr int N = (int) hn::MaxLanes (D());
    constexpr int G = 8 / N;   // vectors per quantity
    constexpr int per = N / 4; // stereo pairs per vector
    constexpr int S = H::sections;

    // Lane of channel c's chain 1 within its vector (chain 2 follows it).
    auto lane_of = [] (int c) { return 4 * ((c / 2) % per) + 2 * (c % 2); };
    auto vector_of = [] (int c) { return (c / 2) / per; };

    HWY_ALIGN static constexpr float coefficients[S][8] = {
        { H::c1[0], H::c2[0], H::c1[0], H::c2[0], H::c1[0], H::c2[0], H::c1[0], H::c2[0] },
        { H::c1[1], H::c2[1], H::c1[1], H::c2[1], H::c1[1], H::c2[1], H::c1[1], H::c2[1] },
        { H::c1[2], H::c2[2], H::c1[2], H::c2[2], H::c1[2], H::c2[2], H::c1[2], H::c2[2] },
        { H::c1[3], H::c2[3], H::c1[3], H::c2[3], H::c1[3], H::c2[3], H::c1[3], H::c2[3] }
    };
    V c[S], y1[S][G], y2[S][G], x1[G], x2[G];
    for (int s = 0; s < S; ++s)
    {
        c[s] = hn::Load (d, coefficients[s]);
        for (int g = 0; g < G; ++g)
        {
            y1[s][g] = hn::Load (d, mem.y1[s] + g * N);
            y2[s][g] = hn::Load (d, mem.y2[s] + g * N);
        }
    }
    for (int g = 0; g < G; ++g)
    {
        x1[g] = hn::Load (d, mem.x1 + g * N);
        x2[g] = hn::Load (d, mem.x2 + g * N);
    }

    // One sample through every section of vector g: a section's input is the previous one's
    // output, so the histories of inputs past the first are those outputs.
    auto step = [&] (int g, V in) {
        V section_in = in, in2 = x2[g];
        for (int s = 0; s < S; ++s)
        {
            const V y = hn::Sub (hn::Mul (c[s], hn::Add (section_in, y2[s][g])), in2);
            in2 = y2[s][g];
            y2[s][g] = y1[s][g];
            y1[s][g] = y;
            section_in = y;
        }
        x2[g] = x1[g];
        x1[g] = in;
        return section_in;
    };

    // Chain 1's outputs of the sample before, in lane 3 of each pair's block (left, right).
    V lateL[G], lateR[G];
    for (int g = 0; g < G; ++g)
    {
        lateL[g] = hn::Load (d, mem.late[0] + g * N);
        lateR[g] = hn::Load (d, mem.late[1] + g * N);
    }

    // The channels in locals, which the stores cannot change.
    [[maybe_unused]] const float *const x0 = x[0], *const x1p = x[1], *const x2p = x[2], *const x3 = x[3];
    [[maybe_unused]] float *const a0 = a[0], *const a1 = a[1], *const a2 = a[2], *const a3 = a[3];
    [[maybe_unused]] float *const b0 = b[0], *const b1 = b[1], *const b2 = b[2], *const b3 = b[3];
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        // Every input of the four samples is read before any output is written.
        V left[G], right[G];
        if constexpr (N == 8)
        {
            left[0] = hn::Combine (d, hn::LoadU (d4, x2p + i), hn::LoadU (d4, x0 + i));
            right[0] = hn::Combine (d, hn::LoadU (d4, x3 + i), hn::LoadU (d4, x1p + i));
        }
        else
            for (int g = 0; g < G; ++g)
            {
                left[g] = hn::LoadU (d, x[2 * g] + i);
                right[g] = hn::LoadU (d, x[2 * g + 1] + i);
            }
        for (int g = 0; g < G; ++g)
        {
            // (left, left, right, right) of sample k in each block: the two sides' samples in
            // pairs (left k, right k), each pair then doubled.
            const V early = hn::InterleaveLower (d, left[g], right[g]), late = hn::InterleaveUpper (d, left[g], right[g]);
            const V o0 = step (g, hn::InterleaveLower (d, early, early));
            const V o1 = step (g, hn::InterleaveUpper (d, early, early));
            const V o2 = step (g, hn::InterleaveLower (d, late, late));
            const V o3 = step (g, hn::InterleaveUpper (d, late, late));
            // Per block, the four samples of each chain of each side.
            const auto t0 = hn::BitCast (d64, hn::InterleaveLower (d, o0, o1));
            const auto t1 = hn::BitCast (d64, hn::InterleaveLower (d, o2, o3));
            const auto t2 = hn::BitCast (d64, hn::InterleaveUpper (d, o0, o1));
            const auto t3 = hn::BitCast (d64, hn::InterleaveUpper (d, o2, o3));
            const V chain1L = hn::BitCast (d, hn::InterleaveLower (d64, t0, t1));
            const V chain2L = hn::BitCast (d, hn::InterleaveUpper (d64, t0, t1));
            const V chain1R = hn::BitCast (d, hn::InterleaveLower (d64, t2, t3));
            const V chain2R = hn::BitCast (d, hn::InterleaveUpper (d64, t2, t3));
            const V inPhaseL = hn::CombineShiftRightBytes<12> (d, chain1L, lateL[g]);
            const V inPhaseR = hn::CombineShiftRightBytes<12> (d, chain1R, lateR[g]);
            lateL[g] = chain1L;
            lateR[g] = chain1R;
            if constexpr (N == 8)
            {
                hn::StoreU (hn::LowerHalf (d4, inPhaseL), d4, a0 + i);
                hn::StoreU (hn::LowerHalf (d4, chain2L), d4, b0 + i);
                hn::StoreU (hn::LowerHalf (d4, inPhaseR), d4, a1 + i);
                hn::StoreU (hn::LowerHalf (d4, chain2R), d4, b1 + i);
                hn::StoreU (hn::UpperHalf (d4, inPhaseL), d4, a2 + i);
                hn::StoreU (hn::UpperHalf (d4, chain2L), d4, b2 + i);
                hn::StoreU (hn::UpperHalf (d4, inPhaseR), d4, a3 + i);
                hn::StoreU (hn::UpperHalf (d4, chain2R), d4, b3 + i);
            }
            else
            {
                hn::StoreU (inPhaseL, d, a[2 * g] + i);
                hn::StoreU (chain2L, d, b[2 * g] + i);
                hn::StoreU (inPhaseR, d, a[2 * g + 1] + i);
                hn::StoreU (chain2R, d, b[2 * g + 1] + i);
            }
        }
    }

    for (int g = 0; g < G; ++g)
    {
        hn::Store (lateL[g], d, mem.late[0] + g * N);
        hn::Store (lateR[g], d, mem.late[1] + g * N);
    }

    // The samples left over one at a time, chain 1's last outputs carried in their lanes.
    auto delayed = [&] (int c) -> float& { return mem.late[c % 2][4 * (c / 2) + 3]; };
    for (; i < n; ++i)
    {
        HWY_ALIGN float in[8], out[8];
        for (int ch = 0; ch < 4; ++ch)
            in[vector_of (ch) * N + lane_of (ch)] = in[vector_of (ch) * N + lane_of (ch) + 1] = x[ch][i];
        for (int g = 0; g < G; ++g)
            hn::Store (step (g, hn::Load (d, in + g * N)), d, out + g * N);
        for (int ch = 0; ch < 4; ++ch)
        {
            const float* o = out + vector_of (ch) * N + lane_of (ch);
            a[ch][i] = delayed (ch);
            delayed (ch) = o[0];
            b[ch][i] = o[1];
        }
    }

    if (snap)
    {
        for (int ch = 0; ch < 4; ++ch)
            if (std::abs (delayed (ch)) < 1.0e-15f)
                delayed (ch) = 0.0f;
        // |v| < 1e-15 becomes 0 (a NaN compares false and stays), as snap_to_zero does.
        const V limit = hn::Set (d, 1.0e-15f);
        auto flush = [&] (V& v) { v = hn::IfThenZeroElse (hn::Lt (hn::Abs (v), limit), v); };
        for (int g = 0; g < G; ++g)
        {
            for (int s = 0; s < S; ++s)
            {
                flush (y1[s][g]);
                flush (y2[s][g]);
            }
            flush (x1[g]);
            flush (x2[g]);
        }
    }
    for (int g = 0; g < G; ++g)
    {
        for (int s = 0; s < S; ++s)
        {
            hn::Store (y1[s][g], d, mem.y1[s] + g * N);
            hn::Store (y2[s][g], d, mem.y2[s] + g * N);
        }
        hn::Store (x1[g], d, mem.x1 + g * N);
        hn::Store (x2[g], d, mem.x2 + g * N);
    }
}
#else
// Sample by sample, section after section: the form the lanes reproduce, channel c's chains in
// lanes 2c and 2c + 1.
void plain_block (HilbertLanes& m, int c, const float* x, float* a, float* b, int n, bool snap) noexcept
{
    float& delayed = m.late[c % 2][4 * (c / 2) + 3];
    for (int i = 0; i < n; ++i)
    {
        float out[2];
        for (int chain = 0; chain < 2; ++chain)
        {
            const int lane = 2 * c + chain;
            const float* coefficient = chain == 0 ? H::c1 : H::c2;
            float in = x[i], in2 = m.x2[lane];
            for (int s = 0; s < H::sections; ++s)
            {
                const float y = coefficient[s] * (in + m.y2[s][lane]) - in2;
                in2 = m.y2[s][lane];
                m.y2[s][lane] = m.y1[s][lane];
                m.y1[s][lane] = y;
                in = y;
            }
            m.x2[lane] = m.x1[lane];
            m.x1[lane] = x[i];
            out[chain] = in;
        }
        a[i] = delayed;
        delayed = out[0];
        b[i] = out[1];
    }
    if (snap)
    {
        auto flush = [] (float& v) { v = std::abs (v) < 1.0e-15f ? 0.0f : v; };
        for (int lane = 2 * c; lane < 2 * c + 2; ++lane)
        {
            for (int s = 0; s < H::sections; ++s)
                flush (m.y1[s][lane]), flush (m.y2[s][lane]);
            flush (m.x1[lane]), flush (m.x2[lane]);
        }
        flush (delayed);
    }
}
#endif
} // namespace

void HilbertFourBlock (HilbertLanes& memory, const float* const (&x)[4], float* const (&a)[4], float* const (&b)[4], int n,
                       bool snap)
{
#if HWY_TARGET != HWY_SCALAR
    if constexpr (hn::MaxLanes (hn::CappedTag<float, 8>()) == 8)
        run_four<hn::CappedTag<float, 8>> (memory, x, a, b, n, snap);
    else
        run_four<hn::CappedTag<float, 4>> (memory, x, a, b, n, snap);
#else
    for (int c = 0; c < 4; ++c)
        plain_block (memory, c, x[c], a[c], b[c], n, snap);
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
const auto four_block = TESSARON_VECTOR_CHOICE (HilbertFourBlock);
} // namespace

void hilbert_four_block (HilbertLanes& memory, const float* const (&x)[4], float* const (&a)[4], float* const (&b)[4], int n,
                         bool snap) noexcept
{
    four_block (memory, x, a, b, n, snap);
}

} // namespace tessaron
#endif
