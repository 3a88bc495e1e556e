// An oscillator block's shape, a vector of samples at a time: include after <hwy/highway.h> in a
// file built with foreach_target. Each lane does shape_one's operations in their order, so a
// kernel that shapes inside a larger pass gives shape_osc_block's samples.

#if defined(TESSARON_ENGINE_OSC_SHAPE_LANES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef TESSARON_ENGINE_OSC_SHAPE_LANES_INL_H_
#undef TESSARON_ENGINE_OSC_SHAPE_LANES_INL_H_
#else
#define TESSARON_ENGINE_OSC_SHAPE_LANES_INL_H_
#endif

#include <hwy/highway.h>

#include "engine/osc/OscShapeKernel.h"

HWY_BEFORE_NAMESPACE();
namespace tessaron::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

namespace osc_shape_lanes
{
template <class D, class V>
HWY_INLINE V tanh_lanes (D d, V x)
{
    // fast_tanh: the rational form for every lane, then the limits (a NaN passes as NaN).
    const V x2 = hn::Mul (x, x);
    const V num = hn::Mul (x, hn::Add (hn::Set (d, 945.0f), hn::Mul (x2, hn::Add (hn::Set (d, 105.0f), x2))));
    const V den = hn::Add (hn::Set (d, 945.0f), hn::Mul (x2, hn::Add (hn::Set (d, 420.0f), hn::Mul (hn::Set (d, 15.0f), x2))));
    const V y = hn::Div (num, den);
    const V limited = hn::IfThenElse (hn::Gt (x, hn::Set (d, 3.647f)), hn::Set (d, 1.0f), y);
    return hn::IfThenElse (hn::Lt (x, hn::Set (d, -3.647f)), hn::Set (d, -1.0f), limited);
}

enum Path { plain, masked, fading, masked_fading, eight_bit, eight_bit_gated };

// The shape's constants in registers, held apart from the buffers the loop writes.
template <class D>
struct Lanes
{
    explicit Lanes (D d, const OscShape& s)
        : gain (hn::Set (d, s.gain)),
          k (hn::Set (d, s.k)),
          dx (hn::Set (d, s.d)),
          fade (hn::Set (d, s.fade)),
          rest (hn::Set (d, 1.0f - s.fade))
    {
    }
    hn::Vec<D> gain, k, dx, fade, rest;
};

// The shape of the reads x, the sines (where the path reads them) from sine + i.
template <Path path, class D>
HWY_INLINE hn::Vec<D> shape_value (D d, const Lanes<D>& c, hn::Vec<D> x, const float* HWY_RESTRICT sine, int i)
{
    using V = hn::Vec<D>;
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

template <Path path, class D>
HWY_INLINE hn::Vec<D> shape_lanes (D d, const Lanes<D>& c, const float* HWY_RESTRICT read, const float* HWY_RESTRICT sine, int i)
{
    return shape_value<path> (d, c, hn::LoadU (d, read + i), sine, i);
}

HWY_INLINE Path path_of (const OscShape& s) noexcept
{
    if (s.eight)
        return s.mask ? eight_bit_gated : eight_bit;
    if (s.mask)
        return s.fade_to_sine ? masked_fading : masked;
    return s.fade_to_sine ? fading : plain;
}
} // namespace osc_shape_lanes

} // namespace tessaron::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif
