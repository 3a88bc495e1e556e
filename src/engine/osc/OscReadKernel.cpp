// An oscillator block's coordinates, read, shape and panned add in one pass, compiled once per
// vector instruction set (Highway's foreach_target) and dispatched at run time. Each step is its
// own kernel's lanes (the same operations in the same order), so the pass gives those kernels'
// samples one after the other.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/osc/OscReadKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "engine/osc/OscReadKernel.h"
#include "engine/osc/OscShapeLanes-inl.h"
#include "engine/osc/ScanCoordinatesLanes-inl.h"
#include "engine/wavetable/WavetableReadLanes-inl.h"

#include <array>
#include <utility>

#ifndef TESSARON_OSC_READ_SCALAR
#define TESSARON_OSC_READ_SCALAR
namespace tessaron::osc_read_detail
{
// One sample, each step as its scalar form takes it.
inline void pass_one (const ScanCoordinates& c, const WavetableLevelRead& t, const OscShape& s, const float* sine, int i,
                      float* phase_out, float* frame_out, float* l, float* r, float left, float right) noexcept
{
    float phase, frame;
    scan_detail::coordinates (c, i, phase, frame);
    phase_out[i] = phase;
    frame_out[i] = frame;
    const float x = reader_detail::read_one (t.data, t.frame_length, t.frames, t.levels, phase, frame, t.level);
    const float y = osc_shape_detail::shape_one (s, x, sine != nullptr ? sine[i] : 0.0f);
    l[i] += left * y;
    r[i] += right * y;
}
} // namespace tessaron::osc_read_detail
#endif

HWY_BEFORE_NAMESPACE();
namespace tessaron::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

namespace
{
using namespace osc_shape_lanes;
using D = hn::ScalableTag<float>;

// The pass for one shape path and one way of taking the coordinates' offsets and pair, its
// constants built here so that they stay in registers through the loop. Usual: the block neither
// wraps nor crushes to the grid, and the table has two frames or more (so that the loop asks none
// of that at each step).
template <Path path, class Kind, bool Usual>
void run_pass (const ScanCoordinates& c, const WavetableLevelRead& t, const OscShape& s, const float* HWY_RESTRICT sine,
               float* HWY_RESTRICT phase_out, float* HWY_RESTRICT frame_out, float* HWY_RESTRICT l, float* HWY_RESTRICT r,
               float left, float right, int n)
{
    const D d;
    const int lanes = (int) hn::Lanes (d);
    const CoordinateLanes<D> coordinates (c);
    const LevelReadLanes<D> table (t);
    const Lanes<D> shape (d, s);
    const auto a = hn::Set (d, left), b = hn::Set (d, right);
    int i = 0;
    for (; i + lanes <= n; i += lanes)
    {
        hn::Vec<D> phase, frame;
        coordinates.template at<Kind, Usual> (i, phase, frame);
        hn::StoreU (phase, d, phase_out + i);
        hn::StoreU (frame, d, frame_out + i);
        // The coordinates lie in 0..1 or are NaN: the read need not hold them to the table.
        const auto y = shape_value<path> (d, shape, table.template read<true, Usual> (phase, frame), sine, i);
        hn::StoreU (hn::Add (hn::LoadU (d, l + i), hn::Mul (a, y)), d, l + i);
        hn::StoreU (hn::Add (hn::LoadU (d, r + i), hn::Mul (b, y)), d, r + i);
    }
    for (; i < n; ++i)
        osc_read_detail::pass_one (c, t, s, sine, i, phase_out, frame_out, l, r, left, right);
}

using Pass = void (*) (const ScanCoordinates&, const WavetableLevelRead&, const OscShape&, const float*, float*, float*, float*,
                       float*, float, float, int);

// A pass and what it was built for, told by its own template arguments.
struct PassEntry
{
    Pass run;
    ReadPassTaken built_for;
};

template <Path path, int Kind, bool Usual>
constexpr PassEntry entry()
{
    using K = CoordinateKindAt<Kind>;
    return { run_pass<path, K, Usual>, { K::without_pair, K::fixed_vertical, K::fixed_horizontal, Usual, (int) path } };
}

// The passes of one way of taking the coordinates, one per shape path (in the paths' order).
template <int Kind, bool Usual>
constexpr std::array<PassEntry, 6> passes_of_kind()
{
    return { entry<plain, Kind, Usual>(),         entry<masked, Kind, Usual>(),    entry<fading, Kind, Usual>(),
             entry<masked_fading, Kind, Usual>(), entry<eight_bit, Kind, Usual>(), entry<eight_bit_gated, Kind, Usual>() };
}

// Every pass of the usual block or not, by the way of taking the coordinates (its index,
// scan_detail::coordinate_kind), then the shape path.
template <bool Usual, int... Kind>
constexpr std::array<std::array<PassEntry, 6>, sizeof...(Kind)> passes_of_usual (std::integer_sequence<int, Kind...>)
{
    return { passes_of_kind<Kind, Usual>()... };
}
constexpr auto kinds = std::make_integer_sequence<int, scan_detail::coordinate_kinds> {};
constexpr std::array<std::array<std::array<PassEntry, 6>, scan_detail::coordinate_kinds>, 2> passes {
    passes_of_usual<false> (kinds), passes_of_usual<true> (kinds)
};

// The pass a block takes: the usual loop when the block neither wraps nor crushes to the grid and
// the table has two frames or more; its way of taking the offsets and pair, and the shape's
// path, each decided once for the block.
const PassEntry& pass_for (const ScanCoordinates& c, const WavetableLevelRead& t, const OscShape& s)
{
    const bool usual = ! c.wrap_y && ! c.grid && t.frame_length > 1 && t.frames > 1;
    return passes[usual ? 1 : 0][(size_t) scan_detail::coordinate_kind (c)][(size_t) path_of (s)];
}
} // namespace

void ReadShapePanned (const ScanCoordinates& c, const WavetableLevelRead& t, const OscShape& s, const float* sine,
                      float* phase_out, float* frame_out, float* l, float* r, float left, float right, int n)
{
    pass_for (c, t, s).run (c, t, s, sine, phase_out, frame_out, l, r, left, right, n);
}

ReadPassTaken ReadPassFor (const ScanCoordinates& c, const WavetableLevelRead& t, const OscShape& s)
{
    return pass_for (c, t, s).built_for;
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
const auto read_shape_panned_block = TESSARON_VECTOR_CHOICE (ReadShapePanned);
const auto read_pass_for = TESSARON_VECTOR_CHOICE (ReadPassFor);
} // namespace

void read_shape_panned (const ScanCoordinates& c, const WavetableLevelRead& t, const OscShape& s, const float* sine,
                        float* phase_out, float* frame_out, float* l, float* r, float left, float right, int n) noexcept
{
    read_shape_panned_block (c, t, s, sine, phase_out, frame_out, l, r, left, right, n);
}

ReadPassTaken read_pass_taken (const ScanCoordinates& c, const WavetableLevelRead& t, const OscShape& s) noexcept
{
    return read_pass_for (c, t, s);
}

void read_shape_panned_scalar (const ScanCoordinates& c, const WavetableLevelRead& t, const OscShape& s, const float* sine,
                               float* phase_out, float* frame_out, float* l, float* r, float left, float right, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        osc_read_detail::pass_one (c, t, s, sine, i, phase_out, frame_out, l, r, left, right);
}
} // namespace tessaron
#endif
