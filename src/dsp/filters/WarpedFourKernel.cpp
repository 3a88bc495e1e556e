// Four warped phase-difference networks side by side in double lanes, compiled once per vector
// instruction set (Highway's foreach_target) and dispatched at run time. Each lane does the
// network's operations in its order, with no fused multiply-add, so every machine gives the same
// samples.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/filters/WarpedFourKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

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
// Each vector holds `per` networks, both chains of one side by side (chain 1 in the even lane);
// the networks of one vector run over the whole block before the next vector's. A section's
// input is the last section's output, so its input memories are that section's output memories
// (always equal, from the reset on): the lanes keep the first section's inputs and every
// section's outputs, and write the others' inputs back from them.
template <class D>
HWY_INLINE void run_four (const WarpedMemory (&mem)[4], const float* const (&x)[4], float* const (&a)[4], float* const (&b)[4],
                          int n, bool snap) noexcept
{
    using V = hn::Vec<D>;
    const D d;
    constexpr int N = (int) hn::MaxLanes (D());
    constexpr int per = N / 2;
    HWY_ALIGN double lanes[N];

    for (int first = 0; first < 4; first += per)
    {
        const auto gather = [&] (auto field, int s) {
            for (int j = 0; j < per; ++j)
                for (int chain = 0; chain < 2; ++chain)
                    lanes[2 * j + chain] = (mem[first + j].*field)[s][chain];
            return hn::Load (d, lanes);
        };
        V b0[S], b1[S], y1[S], y2[S];
        for (int s = 0; s < S; ++s)
        {
            b0[s] = gather (&WarpedMemory::b0, s);
            b1[s] = gather (&WarpedMemory::b1, s);
            y1[s] = gather (&WarpedMemory::y1, s);
            y2[s] = gather (&WarpedMemory::y2, s);
        }
        V x1 = gather (&WarpedMemory::x1, 0), x2 = gather (&WarpedMemory::x2, 0);
        double delay_in[per], delay_out[per];
        for (int j = 0; j < per; ++j)
        {
            delay_in[j] = *mem[first + j].delay_in;
            delay_out[j] = *mem[first + j].delay_out;
        }

        for (int i = 0; i < n; ++i)
        {
            for (int j = 0; j < per; ++j)
                lanes[2 * j] = lanes[2 * j + 1] = (double) x[first + j][i];
            const V input = hn::Load (d, lanes);
            V in = input, p1 = x1, p2 = x2;
            for (int s = 0; s < S; ++s)
            {
                const V y = hn::Sub (hn::Add (hn::Mul (b0[s], hn::Add (in, y2[s])), hn::Mul (b1[s], hn::Add (p1, y1[s]))), p2);
                p1 = y1[s];
                p2 = y2[s];
                y2[s] = y1[s];
                y1[s] = y;
                in = y;
            }
            x2 = x1;
            x1 = input;
            hn::Store (in, d, lanes);
            for (int j = 0; j < per; ++j)
            {
                const int c = first + j;
                finish_sample (delay_in[j], delay_out[j], mem[c].warp, lanes[2 * j], lanes[2 * j + 1], a[c][i], b[c][i]);
            }
        }

        const V tiny = hn::Set (d, tiny_memory);
        const auto scatter = [&] (auto field, int s, V v) {
            if (snap)
                v = hn::IfThenZeroElse (hn::Lt (hn::Abs (v), tiny), v);
            hn::Store (v, d, lanes);
            for (int j = 0; j < per; ++j)
                for (int chain = 0; chain < 2; ++chain)
                    (mem[first + j].*field)[s][chain] = lanes[2 * j + chain];
        };
        scatter (&WarpedMemory::x1, 0, x1);
        scatter (&WarpedMemory::x2, 0, x2);
        for (int s = 0; s < S; ++s)
        {
            scatter (&WarpedMemory::y1, s, y1[s]);
            scatter (&WarpedMemory::y2, s, y2[s]);
            if (s + 1 < S)
            {
                scatter (&WarpedMemory::x1, s + 1, y1[s]);
                scatter (&WarpedMemory::x2, s + 1, y2[s]);
            }
        }
        for (int j = 0; j < per; ++j)
        {
            *mem[first + j].delay_in = snapped (delay_in[j], snap);
            *mem[first + j].delay_out = snapped (delay_out[j], snap);
        }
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
