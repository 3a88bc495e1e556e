// The first filter model's recursions four at a time, compiled once per vector instruction set
// (Highway's foreach_target) and dispatched at run time. Each lane does the model's tick in its
// own order of operations, with no fused multiply-add, so every machine gives the same samples.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/filter/models/OberheimKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "engine/filter/models/OberheimKernel.h"

HWY_BEFORE_NAMESPACE();
namespace tessaron::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Frames: the four channels' samples side by side at frames[4 s + c] (channels[0] is `frames`);
// otherwise each channel in its own array.
template <bool Frames>
HWY_INLINE void quad_run (OberheimQuad& q, float* const (&channels)[4], int n)
{
    const hn::CappedTag<double, 4> d;
    const hn::Rebind<float, decltype (d)> df;
    using V = hn::Vec<decltype (d)>;
    using VF = hn::Vec<decltype (df)>;
    constexpr int N = (int) hn::MaxLanes (d);
    static_assert (4 % N == 0, "whole vectors");
    constexpr int Vectors = 4 / N;

    V g[Vectors], mm[Vectors], kp[Vectors], dIn[Vectors], dSum[Vectors], b[4][Vectors], z[4][Vectors];
    for (int k = 0; k < Vectors; ++k)
    {
        g[k] = hn::Load (d, q.g + k * N);
        mm[k] = hn::Load (d, q.m + k * N);
        kp[k] = hn::Load (d, q.keep + k * N);
        dIn[k] = hn::Load (d, q.drive_in + k * N);
        dSum[k] = hn::Load (d, q.drive_sum + k * N);
        for (int i = 0; i < 4; ++i)
        {
            b[i][k] = hn::Load (d, q.beta[i] + k * N);
            z[i][k] = hn::Load (d, q.z[i] + k * N);
        }
    }

    const V two = hn::Set (d, 2.0), minusTwo = hn::Set (d, -2.0);
    // max (-2, v) is "v < -2 ? -2 : v", min (2, t) is "t > 2 ? 2 : t".
    auto clamp2 = [&] (V v) { return hn::Min (two, hn::Max (minusTwo, v)); };
    const VF c945 = hn::Set (df, 945.0f), c105 = hn::Set (df, 105.0f), c420 = hn::Set (df, 420.0f), c15 = hn::Set (df, 15.0f),
             limit = hn::Set (df, 3.647f), oneF = hn::Set (df, 1.0f);
    // fast_tanh of the value rounded to float, widened back.
    auto tanh_lanes = [&] (V x) {
        const VF f = hn::DemoteTo (df, x);
        const VF f2 = hn::Mul (f, f);
        const VF numerator = hn::Add (c945, hn::Mul (f2, hn::Add (c105, f2)));
        const VF denominator = hn::Add (c945, hn::Mul (f2, hn::Add (c420, hn::Mul (c15, f2))));
        VF y = hn::Div (hn::Mul (f, numerator), denominator);
        y = hn::IfThenElse (hn::Lt (f, hn::Neg (limit)), hn::Neg (oneF), y);
        y = hn::IfThenElse (hn::Gt (f, limit), oneF, y);
        return hn::PromoteTo (d, y);
    };

    for (int s = 0; s < n; ++s)
    {
        HWY_ALIGN float in[4], out[4];
        float* frame = channels[0] + 4 * s;
        if constexpr (! Frames)
            for (int c = 0; c < 4; ++c)
                in[c] = channels[c][s];
        const float* from = Frames ? frame : in;
        float* to = Frames ? frame : out;
        HWY_UNROLL (4)
        for (int k = 0; k < Vectors; ++k)
        {
            const V x = hn::PromoteTo (d, hn::LoadU (df, from + k * N));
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
                y = hn::Add (hn::Mul (kp[k], z[i][k]), hn::Mul (g[k], stageIn));
                z[i][k] = hn::Add (y, hn::Sub (y, z[i][k]));
                if (i < 3)
                    stageIn = hn::Add (y, hn::Mul (mm[k], clamp2 (hn::Mul (b[i + 1][k], z[i + 1][k]))));
            }
            hn::StoreU (hn::DemoteTo (df, y), df, to + k * N);
        }
        if constexpr (! Frames)
            for (int c = 0; c < 4; ++c)
                channels[c][s] = out[c];
    }

    for (int k = 0; k < Vectors; ++k)
        for (int i = 0; i < 4; ++i)
            hn::Store (z[i][k], d, q.z[i] + k * N);
}

void OberheimQuadRun (OberheimQuad& q, float* l0, float* r0, float* l1, float* r1, int n)
{
    float* const channels[4] = { l0, r0, l1, r1 };
    quad_run<false> (q, channels, n);
}

void OberheimQuadRunFrames (OberheimQuad& q, float* frames, int n)
{
    float* const channels[4] = { frames, nullptr, nullptr, nullptr };
    quad_run<true> (q, channels, n);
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
} // namespace

void oberheim_quad_run (OberheimQuad& quad, float* firstLeft, float* firstRight, float* secondLeft, float* secondRight,
                        int n) noexcept
{
    quad_run (quad, firstLeft, firstRight, secondLeft, secondRight, n);
}

void oberheim_quad_run_frames (OberheimQuad& quad, float* frames, int n) noexcept
{
    quad_run_frames (quad, frames, n);
}

} // namespace tessaron
#endif
