// Four DC blockers side by side, compiled once per vector instruction set (Highway's
// foreach_target) and dispatched at run time; only the AVX2 build runs it.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/filters/DCBlockerKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "dsp/core/FrameLanes-inl.h"
#include "dsp/filters/DCBlockerKernel.h"

HWY_BEFORE_NAMESPACE();
namespace tessaron::HWY_NAMESPACE
{

int DcBlockFourWide (float (&state)[3][4], float* const (&io)[4], int n)
{
#if HWY_TARGET == HWY_AVX2
    const __m128 R = _mm_loadu_ps (state[0]);
    __m128 x1 = _mm_loadu_ps (state[1]), y1 = _mm_loadu_ps (state[2]);
    const auto step = [&] (__m128 x) {
        const __m128 y = _mm_add_ps (_mm_sub_ps (x, x1), _mm_mul_ps (R, y1));
        x1 = x;
        y1 = y;
        return y;
    };
    const int i = run_four_lanes_wide (io, n, step);
    _mm_storeu_ps (state[1], x1);
    _mm_storeu_ps (state[2], y1);
    return i;
#else
    (void) state, (void) io, (void) n;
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
const auto four_wide = TESSARON_VECTOR_CHOICE (DcBlockFourWide);
} // namespace

int dc_block_four_wide (float (&state)[3][4], float* const (&io)[4], int n) noexcept
{
    return four_wide (state, io, n);
}
} // namespace tessaron
#endif
