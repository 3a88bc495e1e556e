// An oscillator block's shaping and panned add, compiled once per vector instruction set
// (Highway's foreach_target) and dispatched at run time.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/osc/OscShapeKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "engine/osc/OscShapeKernel.h"

#include "dsp/Waveshapers.h"

#ifndef TESSARON_OSC_SHAPE_SCALAR
#define TESSARON_OSC_SHAPE_SCALAR
namespace tessaron::osc_shape_detail
{
// One sample, as the block's steps take it.
inline float shape_one (const OscShape& s, float x, float sine) noexcept
{
    float y = fast_tanh (s.gain * x) * s.k + s.d * x;
    if (s.eight)
        return s.mask ? fast_tanh (8.0f * sine) * (y + 1.0f) * 0.5f : fast_tanh (3.0f * y);
    if (s.mask)
        y *= sine;
    if (s.fade_to_sine)
        y = s.fade * sine + (1.0f - s.fade) * y;
    return y;
}
} // namespace tessaron::osc_shape_detail
#endif

HWY_BEFORE_NAMESPACE();
namespace tessaron::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

namespace
{
template <class D, class V>
HWY_INLINE V tanh_lanes (D d, V x)
{
    // fast_tanh: the rational form for every lane, then the limits (a NaN passes as NaN).
    const V x2 = hn::Mul (x, x);
    const V num = hn::Mul (x, hn::Add (hn::Set (d, 945.0f), hn::Mul (x2, hn::Add (hn::Set (d, 105.0f), x2))));
    const V den = hn::Add (hn::Set (d, 945.0f),
                           hn::Mul (x2, hn::Add (hn::Set (d, 420.0f), hn::Mul (hn::Set (d, 15.0f), x2))));
    const V y = hn::Div (num, den);
    const V limited = hn::IfThenElse (hn::Gt (x, hn::Set (d, 3.647f)), hn::Set (d, 1.0f), y);
    return hn::IfThenElse (hn::Lt (x, hn::Set (d, -3.647f)), hn::Set (d, -1.0f), limited);
}

// The shaped lanes at i; the branches are the block's, taken once per block.
template <class D>
HWY_INLINE hn::Vec<D> shape_lanes (D d, const OscShape& s, const float* read, const float* sine, int i)
{
    using V = hn::Vec<D>;
    const V x = hn::LoadU (d, read + i);
    V y = hn::Add (hn::Mul (tanh_lanes (d, hn::Mul (hn::Set (d, s.gain), x)), hn::Set (d, s.k)), hn::Mul (hn::Set (d, s.d), x));
    if (s.eight)
    {
        if (s.mask)
        {
            const V t = tanh_lanes (d, hn::Mul (hn::Set (d, 8.0f), hn::LoadU (d, sine + i)));
            return hn::Mul (hn::Mul (t, hn::Add (y, hn::Set (d, 1.0f))), hn::Set (d, 0.5f));
        }
        return tanh_lanes (d, hn::Mul (hn::Set (d, 3.0f), y));
    }
    if (s.mask)
        y = hn::Mul (y, hn::LoadU (d, sine + i));
    if (s.fade_to_sine)
        y = hn::Add (hn::Mul (hn::Set (d, s.fade), hn::LoadU (d, sine + i)), hn::Mul (hn::Set (d, 1.0f - s.fade), y));
    return y;
}
} // namespace

void ShapeOscBlock (const OscShape& s, const float* read, const float* sine, float* y, int n)
{
    const hn::ScalableTag<float> d;
    const int lanes = (int) hn::Lanes (d);
    int i = 0;
    for (; i + lanes <= n; i += lanes)
        hn::StoreU (shape_lanes (d, s, read, sine, i), d, y + i);
    for (; i < n; ++i)
        y[i] = osc_shape_detail::shape_one (s, read[i], sine != nullptr ? sine[i] : 0.0f);
}

void ShapeOscBlockPanned (const OscShape& s, const float* read, const float* sine, float* l, float* r, float left,
                          float right, int n)
{
    const hn::ScalableTag<float> d;
    const int lanes = (int) hn::Lanes (d);
    const auto a = hn::Set (d, left), b = hn::Set (d, right);
    int i = 0;
    for (; i + lanes <= n; i += lanes)
    {
        const auto y = shape_lanes (d, s, read, sine, i);
        hn::StoreU (hn::Add (hn::LoadU (d, l + i), hn::Mul (a, y)), d, l + i);
        hn::StoreU (hn::Add (hn::LoadU (d, r + i), hn::Mul (b, y)), d, r + i);
    }
    for (; i < n; ++i)
    {
        const float y = osc_shape_detail::shape_one (s, read[i], sine != nullptr ? sine[i] : 0.0f);
        l[i] += left * y;
        r[i] += right * y;
    }
}

} // namespace tessaron::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "dsp/VectorDispatch.h"

namespace tessaron
{
namespace
{
// Chosen when the library loads, never on the audio thread.
const auto shape_block = TESSARON_VECTOR_CHOICE (ShapeOscBlock);
const auto shape_block_panned = TESSARON_VECTOR_CHOICE (ShapeOscBlockPanned);
} // namespace

void shape_osc_block (const OscShape& s, const float* read, const float* sine, float* y, int n) noexcept
{
    shape_block (s, read, sine, y, n);
}

void shape_osc_block_panned (const OscShape& s, const float* read, const float* sine, float* l, float* r, float left,
                             float right, int n) noexcept
{
    shape_block_panned (s, read, sine, l, r, left, right, n);
}

void shape_osc_block_scalar (const OscShape& s, const float* read, const float* sine, float* y, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        y[i] = osc_shape_detail::shape_one (s, read[i], sine != nullptr ? sine[i] : 0.0f);
}

void shape_osc_block_panned_scalar (const OscShape& s, const float* read, const float* sine, float* l, float* r,
                                    float left, float right, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float y = osc_shape_detail::shape_one (s, read[i], sine != nullptr ? sine[i] : 0.0f);
        l[i] += left * y;
        r[i] += right * y;
    }
}
} // namespace tessaron
#endif
