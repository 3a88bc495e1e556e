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
#include <cstring>

#if HWY_TARGET == HWY_AVX2
#include <immintrin.h>
#endif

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
HWY_INLINE void run_four (const HilbertMemory (&mem)[4], const float* const (&x)[4], float* const (&a)[4], float* const (&b)[4],
                          int n, bool snap) noexcept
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

    auto gather = [&] (float (*HilbertMemory::*field)[4], int s, V* v) {
#if HWY_TARGET == HWY_AVX2
        if constexpr (N == 8)
        {
            // Each channel's two lanes as one 64-bit half: channels 0 and 1 below, 2 and 3 above.
            auto two = [&] (int c0, int c1) {
                const __m128 low = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> ((mem[c0].*field)[s])));
                return _mm_loadh_pi (low, reinterpret_cast<const __m64*> ((mem[c1].*field)[s]));
            };
            v[0] = V { _mm256_insertf128_ps (_mm256_castps128_ps256 (two (0, 1)), two (2, 3), 1) };
            return;
        }
#endif
        for (int g = 0; g < G; ++g)
        {
            HWY_ALIGN float lanes[N];
            for (int c = 2 * per * g; c < 2 * per * (g + 1); ++c)
                std::memcpy (lanes + lane_of (c), (mem[c].*field)[s], 2 * sizeof (float));
            v[g] = hn::Load (d, lanes);
        }
    };
    auto scatter = [&] (const V* v, float (*HilbertMemory::*field)[4], int s) {
#if HWY_TARGET == HWY_AVX2
        if constexpr (N == 8)
        {
            const __m128 low = _mm256_castps256_ps128 (v[0].raw), high = _mm256_extractf128_ps (v[0].raw, 1);
            _mm_storel_pi (reinterpret_cast<__m64*> ((mem[0].*field)[s]), low);
            _mm_storeh_pi (reinterpret_cast<__m64*> ((mem[1].*field)[s]), low);
            _mm_storel_pi (reinterpret_cast<__m64*> ((mem[2].*field)[s]), high);
            _mm_storeh_pi (reinterpret_cast<__m64*> ((mem[3].*field)[s]), high);
            return;
        }
#endif
        for (int g = 0; g < G; ++g)
        {
            HWY_ALIGN float lanes[N];
            hn::Store (v[g], d, lanes);
            for (int c = 2 * per * g; c < 2 * per * (g + 1); ++c)
                std::memcpy ((mem[c].*field)[s], lanes + lane_of (c), 2 * sizeof (float));
        }
    };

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
        gather (&HilbertMemory::y1, s, y1[s]);
        gather (&HilbertMemory::y2, s, y2[s]);
    }
    gather (&HilbertMemory::x1, 0, x1);
    gather (&HilbertMemory::x2, 0, x2);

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
        HWY_ALIGN float l[N] = {}, r[N] = {};
        for (int k = 0; k < per; ++k)
        {
            l[4 * k + 3] = *mem[2 * (g * per + k)].delayed;
            r[4 * k + 3] = *mem[2 * (g * per + k) + 1].delayed;
        }
        lateL[g] = hn::Load (d, l);
        lateR[g] = hn::Load (d, r);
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

    // The samples left over one at a time, chain 1's last outputs carried in scalars.
    float delayed[4];
    for (int c = 0; c < 4; ++c)
    {
        HWY_ALIGN float lanes[N];
        hn::Store (c % 2 == 0 ? lateL[vector_of (c)] : lateR[vector_of (c)], d, lanes);
        delayed[c] = lanes[4 * ((c / 2) % per) + 3];
    }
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
            a[ch][i] = delayed[ch];
            delayed[ch] = o[0];
            b[ch][i] = o[1];
        }
    }
    for (int ch = 0; ch < 4; ++ch)
        *mem[ch].delayed = snap && std::abs (delayed[ch]) < 1.0e-15f ? 0.0f : delayed[ch];

    if (snap)
    {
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
    for (int s = 0; s < S; ++s)
    {
        scatter (y1[s], &HilbertMemory::y1, s);
        scatter (y2[s], &HilbertMemory::y2, s);
        if (s + 1 < S)
        {
            scatter (y1[s], &HilbertMemory::x1, s + 1);
            scatter (y2[s], &HilbertMemory::x2, s + 1);
        }
    }
    scatter (x1, &HilbertMemory::x1, 0);
    scatter (x2, &HilbertMemory::x2, 0);
}
#else
// Sample by sample, section after section: the form the lanes reproduce.
void plain_block (const HilbertMemory& m, const float* x, float* a, float* b, int n, bool snap) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        float in[2] = { x[i], x[i] };
        for (int s = 0; s < H::sections; ++s)
            for (int lane = 0; lane < 2; ++lane)
            {
                const float c = lane == 0 ? H::c1[s] : H::c2[s];
                const float y = c * (in[lane] + m.y2[s][lane]) - m.x2[s][lane];
                m.x2[s][lane] = m.x1[s][lane];
                m.x1[s][lane] = in[lane];
                m.y2[s][lane] = m.y1[s][lane];
                m.y1[s][lane] = y;
                in[lane] = y;
            }
        a[i] = *m.delayed;
        *m.delayed = in[0];
        b[i] = in[1];
    }
    if (snap)
    {
        auto flush = [] (float& v) { v = std::abs (v) < 1.0e-15f ? 0.0f : v; };
        for (int s = 0; s < H::sections; ++s)
            for (int lane = 0; lane < 4; ++lane)
                flush (m.x1[s][lane]), flush (m.x2[s][lane]), flush (m.y1[s][lane]), flush (m.y2[s][lane]);
        flush (*m.delayed);
    }
}
#endif
} // namespace

void HilbertFourBlock (const HilbertMemory (&memory)[4], const float* const (&x)[4], float* const (&a)[4], float* const (&b)[4],
                       int n, bool snap)
{
#if HWY_TARGET != HWY_SCALAR
    if constexpr (hn::MaxLanes (hn::CappedTag<float, 8>()) == 8)
        run_four<hn::CappedTag<float, 8>> (memory, x, a, b, n, snap);
    else
        run_four<hn::CappedTag<float, 4>> (memory, x, a, b, n, snap);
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
const auto four_block = TESSARON_VECTOR_CHOICE (HilbertFourBlock);
} // namespace

void hilbert_four_block (const HilbertMemory (&memory)[4], const float* const (&x)[4], float* const (&a)[4], float* const (&b)[4],
                         int n, bool snap) noexcept
{
    four_block (memory, x, a, b, n, snap);
}

} // namespace tessaron
#endif
