// The scan coordinates of a vector of samples at a time: include after <hwy/highway.h> in a file
// built with foreach_target. Each lane does scan_detail::coordinates' operations in their order,
// so a kernel that takes the coordinates inside a larger pass gives scan_coordinates' values.

#if defined(TESSARON_ENGINE_OSC_SCAN_COORDINATES_LANES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef TESSARON_ENGINE_OSC_SCAN_COORDINATES_LANES_INL_H_
#undef TESSARON_ENGINE_OSC_SCAN_COORDINATES_LANES_INL_H_
#else
#define TESSARON_ENGINE_OSC_SCAN_COORDINATES_LANES_INL_H_
#endif

#include <hwy/highway.h>

#include "engine/osc/ScanKernel.h"

#include <type_traits>
#include <utility>

HWY_BEFORE_NAMESPACE();
namespace tessaron::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// std::round in lanes: halves away from zero.
template <class D, class V>
HWY_INLINE V round_half_away (D d, V v)
{
    const V one = hn::Set (d, 1.0f), half = hn::Set (d, 0.5f);
    V t = hn::Trunc (v);
    const V frac = hn::Sub (v, t);
    t = hn::IfThenElse (hn::Ge (frac, half), hn::Add (t, one), t);
    t = hn::IfThenElse (hn::Le (frac, hn::Neg (half)), hn::Sub (t, one), t);
    return hn::CopySign (t, v);
}

// The ways a block takes its offsets, each decided once for the block: the vertical offset one
// value for all (FixedVertical) or per sample, and likewise the horizontal one; and the points as
// they are, without the pair (WithoutPair). Bio and crush are read per sample.
template <bool FixedVertical, bool FixedHorizontal, bool WithoutPair = false>
struct CoordinateKind
{
    static constexpr bool fixed_vertical = FixedVertical, fixed_horizontal = FixedHorizontal, without_pair = WithoutPair;
};

// The kind whose index (scan_detail::coordinate_kind) is Index.
template <int Index>
using CoordinateKindAt =
    CoordinateKind<(Index & scan_detail::fixed_vertical_bit) != 0, (Index & scan_detail::fixed_horizontal_bit) != 0,
                   (Index & scan_detail::without_pair_bit) != 0>;

// f (CoordinateKindAt<Index> {}) for the Index equal to kind.
template <class F, int... Index>
HWY_INLINE void with_kind_at (int kind, F& f, std::integer_sequence<int, Index...>)
{
    (void) ((kind == Index ? (f (CoordinateKindAt<Index> {}), true) : false) || ...);
}

// A block's coordinates: its inputs and constants, and the coordinates of the samples from i on.
template <class D>
struct CoordinateLanes
{
    using V = hn::Vec<D>;
    D d;
    V zero, one, half, frame_scale, grid_ratio, vertical0, horizontal0;
    bool wrap, grid;
    int kind; // scan_detail::coordinate_kind
    // The inputs as locals: the stores of a caller could otherwise move them for all the compiler knows.
    const float *xs, *ys, *as, *bs, *bios, *crushes, *verticals, *horizontals;

    HWY_INLINE explicit CoordinateLanes (const ScanCoordinates& c)
        : zero (hn::Zero (d)),
          one (hn::Set (d, 1.0f)),
          half (hn::Set (d, 0.5f)),
          frame_scale (hn::Set (d, 0.27f)),
          grid_ratio (hn::Set (d, 3.6666667f)),
          vertical0 (hn::Set (d, c.fixed_vertical ? c.vertical[0] : 0.0f)),
          horizontal0 (hn::Set (d, c.fixed_horizontal ? c.horizontal[0] : 0.0f)),
          wrap (c.wrap_y),
          grid (c.grid),
          kind (scan_detail::coordinate_kind (c)),
          xs (c.x),
          ys (c.y),
          as (c.a),
          bs (c.b),
          bios (c.bio),
          crushes (c.crush),
          verticals (c.vertical),
          horizontals (c.horizontal)
    {
    }

    HWY_INLINE V clamp01 (V v) const { return hn::IfThenElse (hn::Lt (v, zero), zero, hn::IfThenElse (hn::Lt (one, v), one, v)); }

    // f (CoordinateKind<...> {}) for the block's kind.
    template <class F>
    HWY_INLINE void with_kind (F&& f) const
    {
        with_kind_at (kind, f, std::make_integer_sequence<int, scan_detail::coordinate_kinds> {});
    }

    // Plain: the block neither wraps nor crushes to the grid (known to the caller).
    template <class Kind, bool Plain = false>
    HWY_INLINE void at (int i, V& phase, V& frame) const
    {
        V X, Y;
        if constexpr (Kind::without_pair)
            X = hn::LoadU (d, xs + i), Y = hn::LoadU (d, ys + i);
        else
        {
            const V b2 = hn::LoadU (d, bios + i);
            const V keep = hn::Sub (one, b2);
            X = hn::Add (hn::Mul (keep, hn::LoadU (d, xs + i)), hn::Mul (b2, hn::LoadU (d, as + i)));
            Y = hn::Add (hn::Mul (keep, hn::LoadU (d, ys + i)), hn::Mul (b2, hn::LoadU (d, bs + i)));
        }
        V v = hn::Add (hn::Add (Kind::fixed_vertical ? vertical0 : hn::LoadU (d, verticals + i), X), half);
        V h = hn::Add (hn::Add (hn::Mul (Y, frame_scale), half),
                       Kind::fixed_horizontal ? horizontal0 : hn::LoadU (d, horizontals + i));
        if (! Plain && wrap)
            v = hn::Sub (v, hn::Floor (v));
        if (! Plain && grid)
        {
            const V k = hn::LoadU (d, crushes + i);
            const auto on = hn::Gt (k, zero);
            v = hn::IfThenElse (on, hn::Mul (round_half_away (d, hn::Div (v, k)), k), v);
            h = hn::IfThenElse (on, hn::Div (hn::Mul (round_half_away (d, hn::Div (hn::Mul (h, grid_ratio), k)), k), grid_ratio),
                                h);
        }
        phase = clamp01 (v);
        frame = clamp01 (h);
    }
};

} // namespace tessaron::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif
