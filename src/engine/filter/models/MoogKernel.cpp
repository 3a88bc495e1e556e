// The second filter model's second-form ladders four at a time, compiled once per vector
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
#include "engine/filter/models/MoogKernel.h"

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

void MoogQuadRun (MoogQuadLanes& q, float* const (&io)[4], int n)
{
    const hn::CappedTag<float, 8> d8;
    const hn::CappedTag<float, 4> d4;
    using V4 = hn::Vec<decltype (d4)>;
    constexpr int N8 = (int) hn::MaxLanes (d8), N4 = (int) hn::MaxLanes (d4);
    n = n < kSubBlockSize ? n : kSubBlockSize;

    // The four channels side by side, sample s at frames[4 s + c].
    HWY_ALIGN float frames[4 * kSubBlockSize];
    to_frames (io, frames, n);

    // The input's curve of every sample.
    int i = 0;
    const auto gain8 = hn::Set (d8, q.input_gain);
    for (; i + N8 <= 4 * n; i += N8)
        hn::Store (ladder_curve (d8, gain8, hn::Load (d8, frames + i), q), d8, frames + i);
    for (; i < 4 * n; i += N4)
        hn::Store (ladder_curve (d4, hn::Set (d4, q.input_gain), hn::Load (d4, frames + i), q), d4, frames + i);

    // The recursions, a vector of lanes at a time.
    for (int c = 0; c < 4; c += N4)
    {
        V4 k[5], st[4], prev[4];
        for (int j = 0; j < 5; ++j)
            k[j] = hn::Load (d4, q.k[j] + c);
        for (int j = 0; j < 4; ++j)
        {
            st[j] = hn::Load (d4, q.st[j] + c);
            prev[j] = hn::Load (d4, q.prev[j] + c);
        }
        V4 t = hn::Load (d4, q.t + c);
        const V4 feedbackGain = hn::Load (d4, q.feedback_gain + c), out = hn::Set (d4, 1.2f);
        for (int s = 0; s < n; ++s)
        {
            const V4 h = ladder_curve (d4, feedbackGain, st[3], q);
            t = hn::Sub (hn::Mul (hn::Load (d4, frames + 4 * s + c), k[1]), hn::Mul (k[2], h));
            V4 in = t;
            HWY_UNROLL (4)
            for (int j = 0; j < 4; ++j)
            {
                st[j] = hn::Add (hn::Add (hn::Mul (k[0], st[j]), hn::Mul (k[3], prev[j])), hn::Mul (k[4], in));
                prev[j] = in;
                in = st[j];
            }
            hn::Store (hn::Mul (out, st[1]), d4, frames + 4 * s + c);
        }
        for (int j = 0; j < 4; ++j)
        {
            hn::Store (st[j], d4, q.st[j] + c);
            hn::Store (prev[j], d4, q.prev[j] + c);
        }
        hn::Store (t, d4, q.t + c);
    }

    from_frames (frames, io, n);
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
} // namespace

void moog_quad_run (MoogQuadLanes& quad, float* const (&io)[4], int n) noexcept
{
    quad_run (quad, io, n);
}

} // namespace tessaron
#endif
