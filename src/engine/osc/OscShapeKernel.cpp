// An oscillator block's shaping and panned add, compiled once per vector instruction set
// (Highway's foreach_target) and dispatched at run time.

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here once for each target, so the path must keep naming
// this very file, as the include directories resolve it.
#define HWY_TARGET_INCLUDE "engine/osc/OscShapeKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "engine/osc/OscShapeKernel.h"
#include "engine/osc/OscShapeLanes-inl.h"

// Shapes a block of wavetable reads and either stores the result or adds it into two channels with
// a gain each. The shape's flags are turned into a path once per block, and that path picks a loop
// whose branches are settled at compile time. Each loop takes whole vectors first and finishes the
// remaining samples with shape_one, the function the scalar forms use throughout. Nothing is kept
// from one block to the next.
HWY_BEFORE_NAMESPACE();
namespace tessaron::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;
using namespace osc_shape_lanes;

namespace
{
// `sine` may be null for plain and eight_bit, whose lanes never load it; the other four paths need
// n readable values.
template <Path path>
void shape_store (const OscShape& s, const float* HWY_RESTRICT read, const float* HWY_RESTRICT sine, float* HWY_RESTRICT y, int n)
{
    const hn::ScalableTag<float> d;
    const Lanes<hn::ScalableTag<float>> c (d, s);
    const int lanes = (int) hn::Lanes (d);
    int i = 0;
    // Runs only while a full vector fits, so nothing past n is touched: with 8 lanes and n = 19 it
    // takes i = 0 and 8, then leaves 16 to 18 to the tail.
    for (; i + lanes <= n; i += lanes)
        hn::StoreU (shape_lanes<path> (d, c, read, sine, i), d, y + i);
    // shape_one branches on the flags in s, not on `path`, so `path` must be path_of (s) or the
    // tail would take another shape than the lanes. The 0 standing in for a null sine goes unused
    // on the paths that allow null.
    for (; i < n; ++i)
        y[i] = osc_shape_detail::shape_one (s, read[i], sine != nullptr ? sine[i] : 0.0f);
}

// HWY_RESTRICT promises that l and r overlap neither each other nor the inputs; one buffer passed
// as both would break that.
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
        // Multiply and add stay separate, rounding twice; a fused step rounds once and could make
        // a sample depend on whether it fell in a vector or the tail.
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
} // namespace

void ShapeOscBlock (const OscShape& s, const float* read, const float* sine, float* y, int n)
{
    // With `eight` set the fade is ignored: eight, mask and fade_to_sine together give
    // eight_bit_gated.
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

void ShapeOscBlockPanned (const OscShape& s, const float* read, const float* sine, float* l, float* r, float left, float right,
                          int n)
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

// l and r are added to, so they must already hold valid samples, zeros for a first voice.
void shape_osc_block_panned (const OscShape& s, const float* read, const float* sine, float* l, float* r, float left, float right,
                             int n) noexcept
{
    shape_block_panned (s, read, sine, l, r, left, right, n);
}

void shape_osc_block_scalar (const OscShape& s, const float* read, const float* sine, float* y, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        y[i] = osc_shape_detail::shape_one (s, read[i], sine != nullptr ? sine[i] : 0.0f);
}

void shape_osc_block_panned_scalar (const OscShape& s, const float* read, const float* sine, float* l, float* r, float left,
                                    float right, int n) noexcept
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
