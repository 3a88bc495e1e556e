// A block scaled by one gain, compiled once per vector instruction set (Highway's foreach_target)
// and dispatched at run time.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/core/GainKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "dsp/core/GainKernel.h"

HWY_BEFORE_NAMESPACE();
namespace tessaron::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

void ScaleBlock (float* HWY_RESTRICT x, float gain, int n)
{
    const hn::CappedTag<float, 8> d;
    const int N = (int) hn::Lanes (d);
    const auto g = hn::Set (d, gain);
    int i = 0;
    for (; i + N <= n; i += N)
        hn::StoreU (hn::Mul (hn::LoadU (d, x + i), g), d, x + i);
    for (; i < n; ++i)
        x[i] *= gain;
}

void MixBlock (float* d, const float* a, const float* b, float gainA, float gainB, int n)
{
    const hn::CappedTag<float, 8> tag;
    const int N = (int) hn::Lanes (tag);
    const auto ga = hn::Set (tag, gainA), gb = hn::Set (tag, gainB);
    int i = 0;
    for (; i + N <= n; i += N)
        hn::StoreU (hn::Add (hn::Mul (ga, hn::LoadU (tag, a + i)), hn::Mul (gb, hn::LoadU (tag, b + i))), tag, d + i);
    for (; i < n; ++i)
        d[i] = gainA * a[i] + gainB * b[i];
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
const auto scale = TESSARON_VECTOR_CHOICE (ScaleBlock);
const auto mix = TESSARON_VECTOR_CHOICE (MixBlock);
} // namespace

void mix_block (float* d, const float* a, const float* b, float gainA, float gainB, int n) noexcept
{
    (mix != nullptr ? mix : &TESSARON_BASE_NS::MixBlock) (d, a, b, gainA, gainB, n);
}

void scale_block (float* x, float gain, int n) noexcept
{
    // Before the choice is made (a caller among the library's own start-up code) the plain build.
    (scale != nullptr ? scale : &TESSARON_BASE_NS::ScaleBlock) (x, gain, n);
}
} // namespace tessaron
#endif
