// An oscillator block's shaping and panned add, compiled once per vector instruction set
// (Highway's foreach_target) and dispatched at run time.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/osc/OscShapeKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "engine/osc/OscShapeKernel.h"

#include "dsp/shaping/Waveshapers.h"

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

enum Path
{
    plain,
    masked,
    fading,
    masked_fading,
    eight_bit,
    eight_bit_gated
};

// The shape's constants in registers, held apart from the buffers the loop writes.
template <class D>
struct Lanes
{
    explicit Lanes (D d, const OscShape& s)
        : gain (hn::Set (d, s.gain)), k (hn::Set (d, s.k)), dx (hn::Set (d, s.d)), fade (hn::Set (d, s.fade)),
          rest (hn::Set (d, 1.0f - s.fade))
    {
    }
    hn::Vec<D> gain, k, dx, fade, rest;
};

template <Path path, class D>
HWY_INLINE hn::Vec<D> shape_lanes (D d, const Lanes<D>& c, const float* HWY_RESTRICT read, const float* HWY_RESTRICT sine, int i)
{
    using V = hn::Vec<D>;
    const V x = hn::LoadU (d, read + i);
    V y = hn::Add (hn::Mul (tanh_lanes (d, hn::Mul (c.gain, x)), c.k), hn::Mul (c.dx, x));
    if constexpr (path == eight_bit_gated)
    {
        const V t = tanh_lanes (d, hn::Mul (hn::Set (d, 8.0f), hn::LoadU (d, sine + i)));
        return hn::Mul (hn::Mul (t, hn::Add (y, hn::Set (d, 1.0f))), hn::Set (d, 0.5f));
    }
    if constexpr (path == eight_bit)
        return tanh_lanes (d, hn::Mul (hn::Set (d, 3.0f), y));
    if constexpr (path == masked || path == masked_fading)
        y = hn::Mul (y, hn::LoadU (d, sine + i));
    if constexpr (path == fading || path == masked_fading)
        y = hn::Add (hn::Mul (c.fade, hn::LoadU (d, sine + i)), hn::Mul (c.rest, y));
    return y;
}

template <Path path>
void shape_store (const OscShape& s, const float* HWY_RESTRICT read, const float* HWY_RESTRICT sine, float* HWY_RESTRICT y, int n)
{
    const hn::ScalableTag<float> d;
    const Lanes<hn::ScalableTag<float>> c (d, s);
    const int lanes = (int) hn::Lanes (d);
    int i = 0;
    for (; i + lanes <= n; i += lanes)
        hn::StoreU (shape_lanes<path> (d, c, read, sine, i), d, y + i);
    for (; i < n; ++i)
        y[i] = osc_shape_detail::shape_one (s, read[i], sine != nullptr ? sine[i] : 0.0f);
}

template <Path path>
void shape_add (const OscShape& s, const float* HWY_RESTRICT read, const float* HWY_RESTRICT sine, float* HWY_RESTRICT l,
                float* HWY_RESTRICT r, float left, float right, int n)
{
    const hn::ScalableTag<float> d;
    const Lanes<hn::ScalableTag<float>> c (d, s);
    const int lanes = (int) hn::Lanes (d);
    const auto a = hn::Set (d, left), b = hn::Set (d, right);
    int i = 0;
    for (; i + lanes <= n; i += lanes)
    {
        const auto y = shape_lanes<path> (d, c, read, sine, i);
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

Path path_of (const OscShape& s) noexcept
{
    if (s.eight)
        return s.mask ? eight_bit_gated : eight_bit;
    if (s.mask)
        return s.fade_to_sine ? masked_fading : masked;
    return s.fade_to_sine ? fading : plain;
}
} // namespace

void ShapeOscBlock (const OscShape& s, const float* read, const float* sine, float* y, int n)
{
    switch (path_of (s))
    {
        case plain: return shape_store<plain> (s, read, sine, y, n);
        case masked: return shape_store<masked> (s, read, sine, y, n);
        case fading: return shape_store<fading> (s, read, sine, y, n);
        case masked_fading: return shape_store<masked_fading> (s, read, sine, y, n);
        case eight_bit: return shape_store<eight_bit> (s, read, sine, y, n);
        case eight_bit_gated: return shape_store<eight_bit_gated> (s, read, sine, y, n);
    }
}

void ShapeOscBlockPanned (const OscShape& s, const float* read, const float* sine, float* l, float* r, float left,
                          float right, int n)
{
    switch (path_of (s))
    {
        case plain: return shape_add<plain> (s, read, sine, l, r, left, right, n);
        case masked: return shape_add<masked> (s, read, sine, l, r, left, right, n);
        case fading: return shape_add<fading> (s, read, sine, l, r, left, right, n);
        case masked_fading: return shape_add<masked_fading> (s, read, sine, l, r, left, right, n);
        case eight_bit: return shape_add<eight_bit> (s, read, sine, l, r, left, right, n);
        case eight_bit_gated: return shape_add<eight_bit_gated> (s, read, sine, l, r, left, right, n);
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
