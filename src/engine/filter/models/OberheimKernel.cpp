// The first filter model's recursions four or eight at a time, compiled once per vector
// instruction set (Highway's foreach_target) and dispatched at run time. Each lane does the
// model's tick in its own order of operations, with no fused multiply-add, so every machine gives
// the same samples.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/filter/models/OberheimKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "engine/filter/models/OberheimKernel.h"

HWY_BEFORE_NAMESPACE();
namespace tessaron::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Groups sets of four lanes. Frames: group g's four channels side by side at io[g][4 s + c];
// otherwise (one group) each channel in its own array io[c].
template <int Groups, bool Frames>
HWY_INLINE void lanes_run (OberheimLanes& q, float* const* io, int n)
{
    static_assert (Frames || Groups == 1, "channels in arrays: one group");
    const hn::CappedTag<float, 4 * Groups> d;
    using V = hn::Vec<decltype (d)>;
    constexpr int N = (int) hn::MaxLanes (d);
    constexpr int Vectors = 4 * Groups / N;

    V g[Vectors], mm[Vectors], dIn[Vectors], dSum[Vectors], b[4][Vectors], z[4][Vectors];
    for (int k = 0; k < Vectors; ++k)
    {
        g[k] = hn::Load (d, q.g + k * N);
        mm[k] = hn::Load (d, q.m + k * N);
        dIn[k] = hn::Load (d, q.drive_in + k * N);
        dSum[k] = hn::Load (d, q.drive_sum + k * N);
        for (int i = 0; i < 4; ++i)
        {
            b[i][k] = hn::Load (d, q.beta[i] + k * N);
            z[i][k] = hn::Load (d, q.z[i] + k * N);
        }
    }

    const V two = hn::Set (d, 2.0f), minusTwo = hn::Set (d, -2.0f);
    // max (-2, v) is "v < -2 ? -2 : v", min (2, t) is "t > 2 ? 2 : t".
    auto clamp2 = [&] (V v) { return hn::Min (two, hn::Max (minusTwo, v)); };
    const V c945 = hn::Set (d, 945.0f), c105 = hn::Set (d, 105.0f), c420 = hn::Set (d, 420.0f), c15 = hn::Set (d, 15.0f),
            limit = hn::Set (d, 3.647f), one = hn::Set (d, 1.0f);
    // fast_tanh: the rational form, then the limits chosen by mask (a NaN passes).
    auto tanh_lanes = [&] (V f) {
        const V f2 = hn::Mul (f, f);
        const V numerator = hn::Add (c945, hn::Mul (f2, hn::Add (c105, f2)));
        const V denominator = hn::Add (c945, hn::Mul (f2, hn::Add (c420, hn::Mul (c15, f2))));
        V y = hn::Div (hn::Mul (f, numerator), denominator);
        y = hn::IfThenElse (hn::Lt (f, hn::Neg (limit)), hn::Neg (one), y);
        return hn::IfThenElse (hn::Gt (f, limit), one, y);
    };

    // Vector k holds lanes k N to k N + N - 1: a group's four, part of one, or (eight wide) two.
    // (The halves' operations are found by argument-dependent lookup: only the width's own
    // branch is compiled.)
    const hn::Half<decltype (d)> dh;
    for (int s = 0; s < n; ++s)
    {
        HWY_ALIGN float in[4];
        if constexpr (! Frames)
            for (int c = 0; c < 4; ++c)
                in[c] = io[c][s];
        auto load = [&] (int k) -> V {
            if constexpr (! Frames)
                return hn::Load (d, in + k * N);
            else if constexpr (N == 8 && Groups == 2)
                return Combine (d, hn::LoadU (dh, io[1] + 4 * s), hn::LoadU (dh, io[0] + 4 * s));
            else
                return hn::LoadU (d, io[k * N / 4] + 4 * s + k * N % 4);
        };
        auto store = [&] (int k, V y) {
            if constexpr (! Frames)
                hn::Store (y, d, in + k * N);
            else if constexpr (N == 8 && Groups == 2)
            {
                hn::StoreU (LowerHalf (dh, y), dh, io[0] + 4 * s);
                hn::StoreU (UpperHalf (dh, y), dh, io[1] + 4 * s);
            }
            else
                hn::StoreU (y, d, io[k * N / 4] + 4 * s + k * N % 4);
        };
        HWY_UNROLL (4)
        for (int k = 0; k < Vectors; ++k)
        {
            const V x = load (k);
            V S = hn::Zero (d);
            HWY_UNROLL (4)
            for (int i = 0; i < 4; ++i)
                S = hn::Add (S, clamp2 (hn::Mul (b[i][k], z[i][k])));
            const V drive = hn::Sub (hn::Mul (dIn[k], x), hn::Mul (dSum[k], S));
            V stageIn = hn::Add (tanh_lanes (drive), hn::Mul (mm[k], clamp2 (hn::Mul (b[0][k], z[0][k]))));
            V y = hn::Zero (d);
            HWY_UNROLL (4)
            for (int i = 0; i < 4; ++i)
            {
                // The trapezoidal pole from its memory: y = z + G (in - z), then 2y - z.
                y = hn::Add (z[i][k], hn::Mul (g[k], hn::Sub (stageIn, z[i][k])));
                z[i][k] = hn::Add (y, hn::Sub (y, z[i][k]));
                if (i < 3)
                    stageIn = hn::Add (y, hn::Mul (mm[k], clamp2 (hn::Mul (b[i + 1][k], z[i + 1][k]))));
            }
            store (k, y);
        }
        if constexpr (! Frames)
            for (int c = 0; c < 4; ++c)
                io[c][s] = in[c];
    }

    for (int k = 0; k < Vectors; ++k)
        for (int i = 0; i < 4; ++i)
            hn::Store (z[i][k], d, q.z[i] + k * N);
}

void OberheimQuadRun (OberheimLanes& q, float* l0, float* r0, float* l1, float* r1, int n)
{
    float* const channels[4] = { l0, r0, l1, r1 };
    lanes_run<1, false> (q, channels, n);
}

void OberheimQuadRunFrames (OberheimLanes& q, float* frames, int n)
{
    float* const groups[1] = { frames };
    lanes_run<1, true> (q, groups, n);
}

void OberheimEightRunFrames (OberheimLanes& q, float* first, float* second, int n)
{
    float* const groups[2] = { first, second };
    lanes_run<2, true> (q, groups, n);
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
const auto quad_run = TESSARON_VECTOR_CHOICE (OberheimQuadRun);
const auto quad_run_frames = TESSARON_VECTOR_CHOICE (OberheimQuadRunFrames);
const auto eight_run_frames = TESSARON_VECTOR_CHOICE (OberheimEightRunFrames);
} // namespace

void oberheim_quad_run (OberheimLanes& lanes, float* firstLeft, float* firstRight, float* secondLeft, float* secondRight,
                        int n) noexcept
{
    quad_run (lanes, firstLeft, firstRight, secondLeft, secondRight, n);
}

void oberheim_quad_run_frames (OberheimLanes& lanes, float* frames, int n) noexcept
{
    quad_run_frames (lanes, frames, n);
}

void oberheim_eight_run_frames (OberheimLanes& lanes, float* first, float* second, int n) noexcept
{
    eight_run_frames (lanes, first, second, n);
}

} // namespace tessaron
#endif
