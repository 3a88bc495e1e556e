// Two chainsaw oscillators' phases moved on side by side, compiled once per vector instruction
// set (Highway's foreach_target) and dispatched at run time: the four accumulators in one vector
// where the machine has four double lanes, in two of two elsewhere.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/shaping/ChainsawKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "dsp/shaping/ChainsawKernel.h"

#if HWY_TARGET == HWY_AVX2
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

HWY_BEFORE_NAMESPACE();
namespace tessaron::HWY_NAMESPACE
{

void ChainsawPhasesFour (double (&phases)[4], const double (&increments)[4], int n)
{
#if HWY_TARGET == HWY_AVX2
    const __m256d inc = _mm256_loadu_pd (increments);
    __m256d p = _mm256_loadu_pd (phases);
    const auto step = [&] { p = _mm256_add_pd (p, inc), p = _mm256_sub_pd (p, _mm256_cvtepi32_pd (_mm256_cvttpd_epi32 (p))); };
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        step();
        step();
        step();
        step();
    }
    for (; i < n; ++i)
        step();
    _mm256_storeu_pd (phases, p);
#elif defined(__SSE2__)
    for (int k = 0; k < 4; k += 2)
    {
        const __m128d inc = _mm_loadu_pd (increments + k);
        __m128d p = _mm_loadu_pd (phases + k);
        for (int i = 0; i < n; ++i)
        {
            p = _mm_add_pd (p, inc);
            p = _mm_sub_pd (p, _mm_cvtepi32_pd (_mm_cvttpd_epi32 (p)));
        }
        _mm_storeu_pd (phases + k, p);
    }
#else
    for (int k = 0; k < 4; ++k)
    {
        double p = phases[k];
        for (int i = 0; i < n; ++i)
        {
            p += increments[k];
            p -= (double) (long long) p;
        }
        phases[k] = p;
    }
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
const auto phases_four = TESSARON_VECTOR_CHOICE (ChainsawPhasesFour);
} // namespace

void chainsaw_phases_four (double (&phases)[4], const double (&increments)[4], int n) noexcept
{
    phases_four (phases, increments, n);
}

} // namespace tessaron
#endif
