// The frequency shifter's mix of its Hilbert pair and oscillator, compiled once per vector
// instruction set (Highway's foreach_target) and dispatched at run time. Each lane does the
// scalar expression's operations in its order, with no fused multiply-add.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/filter/ShifterKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "engine/filter/ShifterKernel.h"

HWY_BEFORE_NAMESPACE();
namespace tessaron::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

void ShiftMixBlock (float* x, const float* I, const float* Q, const float* C, const float* S, const float* mix, int m)
{
    const hn::CappedTag<float, 8> d;
    constexpr int N = (int) hn::MaxLanes (d);
    const auto one = hn::Set (d, 1.0f);
    int i = 0;
    for (; i + N <= m; i += N)
    {
        const auto a = hn::LoadU (d, mix + i), in = hn::LoadU (d, I + i);
        const auto shifted = hn::Add (hn::Mul (hn::LoadU (d, C + i), in), hn::Mul (hn::LoadU (d, S + i), hn::LoadU (d, Q + i)));
        hn::StoreU (hn::Add (hn::Mul (hn::Sub (one, a), in), hn::Mul (a, shifted)), d, x + i);
    }
    for (; i < m; ++i)
        x[i] = (1.0f - mix[i]) * I[i] + mix[i] * (C[i] * I[i] + S[i] * Q[i]);
}

void ShiftMixConstant (float* x, const float* I, const float* Q, float C, float S, float mix, int m)
{
    const hn::CappedTag<float, 8> d;
    constexpr int N = (int) hn::MaxLanes (d);
    const auto a = hn::Set (d, mix), rest = hn::Set (d, 1.0f - mix), c = hn::Set (d, C), s = hn::Set (d, S);
    int i = 0;
    for (; i + N <= m; i += N)
    {
        const auto in = hn::LoadU (d, I + i);
        const auto shifted = hn::Add (hn::Mul (c, in), hn::Mul (s, hn::LoadU (d, Q + i)));
        hn::StoreU (hn::Add (hn::Mul (rest, in), hn::Mul (a, shifted)), d, x + i);
    }
    for (; i < m; ++i)
        x[i] = (1.0f - mix) * I[i] + mix * (C * I[i] + S * Q[i]);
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
const auto mix_block = TESSARON_VECTOR_CHOICE (ShiftMixBlock);
const auto mix_constant = TESSARON_VECTOR_CHOICE (ShiftMixConstant);
} // namespace

void shift_mix_block (float* x, const float* I, const float* Q, const float* C, const float* S, const float* mix, int m) noexcept
{
    mix_block (x, I, Q, C, S, mix, m);
}

void shift_mix_constant (float* x, const float* I, const float* Q, float C, float S, float mix, int m) noexcept
{
    mix_constant (x, I, Q, C, S, mix, m);
}

} // namespace tessaron
#endif
