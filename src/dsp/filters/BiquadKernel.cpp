// Four biquads side by side, compiled once per vector instruction set (Highway's foreach_target)
// and dispatched at run time; only the AVX2 build runs it.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/filters/BiquadKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "dsp/core/FrameLanes-inl.h"
#include "dsp/filters/BiquadKernel.h"

HWY_BEFORE_NAMESPACE();
namespace tessaron::HWY_NAMESPACE
{

int BiquadFourWide (const float (&coefficients)[5][4], float (&state)[2][4], float* const (&io)[4], int n)
{
#if HWY_TARGET == HWY_AVX2
    const __m128 b0 = _mm_loadu_ps (coefficients[0]), b1 = _mm_loadu_ps (coefficients[1]), b2 = _mm_loadu_ps (coefficients[2]);
    const __m128 a1 = _mm_loadu_ps (coefficients[3]), a2 = _mm_loadu_ps (coefficients[4]);
    __m128 z1 = _mm_loadu_ps (state[0]), z2 = _mm_loadu_ps (state[1]);
    const auto step = [&] (__m128 x) {
        const __m128 y = _mm_add_ps (_mm_mul_ps (b0, x), z1);
        z1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (b1, x), _mm_mul_ps (a1, y)), z2);
        z2 = _mm_sub_ps (_mm_mul_ps (b2, x), _mm_mul_ps (a2, y));
        return y;
    };
    const int done = run_four_lanes_wide (io, n, step);
    _mm_storeu_ps (state[0], z1);
    _mm_storeu_ps (state[1], z2);
    return done;
#else
    (void) coefficients, (void) state, (void) io, (void) n;
    return 0;
#endif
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
const auto four_wide = TESSARON_VECTOR_CHOICE (BiquadFourWide);
} // namespace

int biquad_four_wide (const float (&coefficients)[5][4], float (&state)[2][4], float* const (&io)[4], int n) noexcept
{
    return four_wide (coefficients, state, io, n);
}
} // namespace tessaron
#endif
