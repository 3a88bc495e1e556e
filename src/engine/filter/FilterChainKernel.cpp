// The filter chain's passes over a block (the copy for the parallel routing with the input's
// scaling, the parallel routing's mean), compiled once per vector instruction set (Highway's
// foreach_target) and dispatched at run time.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/filter/FilterChainKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "engine/filter/FilterChainKernel.h"

HWY_BEFORE_NAMESPACE();
namespace tessaron::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Kept one loop (not split into a library copy and a scaling loop, which costs more at these lengths).
__attribute__ ((optimize ("no-tree-loop-distribute-patterns"))) void CopyThenScale (float* HWY_RESTRICT x,
                                                                                    float* HWY_RESTRICT copy, float gain, int n)
{
    const hn::CappedTag<float, 8> d;
    const int N = (int) hn::Lanes (d);
    const auto g = hn::Set (d, gain);
    int i = 0;
    for (; i + N <= n; i += N)
    {
        const auto v = hn::LoadU (d, x + i);
        hn::StoreU (v, d, copy + i);
        hn::StoreU (hn::Mul (v, g), d, x + i);
    }
    for (; i < n; ++i)
    {
        copy[i] = x[i];
        x[i] *= gain;
    }
}

void AverageScaled (float* HWY_RESTRICT x, const float* HWY_RESTRICT other, float gain, int n)
{
    const hn::CappedTag<float, 8> d;
    const int N = (int) hn::Lanes (d);
    const auto g = hn::Set (d, gain), half = hn::Set (d, 0.5f);
    int i = 0;
    for (; i + N <= n; i += N)
        hn::StoreU (hn::Mul (half, hn::Add (hn::Mul (hn::LoadU (d, x + i), g), hn::LoadU (d, other + i))), d, x + i);
    for (; i < n; ++i)
        x[i] = 0.5f * (x[i] * gain + other[i]);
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
const auto copy_scale = TESSARON_VECTOR_CHOICE (CopyThenScale);
const auto average = TESSARON_VECTOR_CHOICE (AverageScaled);
} // namespace

void copy_then_scale (float* x, float* copy, float gain, int n) noexcept
{
    copy_scale (x, copy, gain, n);
}

void average_scaled (float* x, const float* other, float gain, int n) noexcept
{
    average (x, other, gain, n);
}
} // namespace tessaron
#endif
