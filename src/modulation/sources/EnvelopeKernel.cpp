// Several envelopes' segments side by side, compiled once per vector instruction set (Highway's
// foreach_target) and dispatched at run time; only the AVX2 build runs them. Each lane multiplies
// and adds as the one-envelope loop does, with no fused multiply-add.
//
// With coef >= 0 a step v -> v * coef + base never reverses the order of two values (each rounding
// keeps it), so a lane's values run one way over the block, from its first to its last: when both
// stay on the segment's side of its end, so does every value between. Lanes with such coefficients
// compare only those two; a group with another coefficient (or a NaN) compares every sample.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "modulation/sources/EnvelopeKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "modulation/sources/EnvelopeKernel.h"

#if HWY_TARGET == HWY_AVX2
#include <immintrin.h>
#endif

HWY_BEFORE_NAMESPACE();
namespace tessaron::HWY_NAMESPACE
{

bool StepEnvelopeSegments (EnvelopeLane* const* lanes, int count, int n)
{
#if HWY_TARGET == HWY_AVX2
    n = n < 32 ? n : 32;
    for (int g0 = 0; g0 < count; g0 += 4)
    {
        const int k = count - g0 < 4 ? count - g0 : 4;
        // Unused lanes step from zero and are not read.
        alignas (32) double v[4] {}, coef[4] {}, base[4] {}, end[4] {};
        alignas (32) long long rising[4] {}; // all bits set: the segment rises
        for (int g = 0; g < k; ++g)
        {
            const auto& l = *lanes[g0 + g];
            v[g] = l.value, coef[g] = l.coef, base[g] = l.base, end[g] = l.end;
            rising[g] = l.rising ? -1 : 0;
        }
        __m256d x = _mm256_load_pd (v);
        const __m256d c = _mm256_load_pd (coef), b = _mm256_load_pd (base), e = _mm256_load_pd (end);
        const __m256d up = _mm256_castsi256_pd (_mm256_load_si256 (reinterpret_cast<const __m256i*> (rising)));
        const auto stays = [&] (__m256d y) {
            return _mm256_blendv_pd (_mm256_cmp_pd (y, e, _CMP_GT_OQ), _mm256_cmp_pd (y, e, _CMP_LT_OQ), up);
        };
        __m256d held = _mm256_castsi256_pd (_mm256_set1_epi64x (-1)); // lanes whose segment held so far
        alignas (16) float rows[32][4];
        const bool oneWay = _mm256_movemask_pd (_mm256_cmp_pd (c, _mm256_setzero_pd(), _CMP_GE_OQ)) == 0xf;
        if (oneWay && n > 0)
        {
            x = _mm256_add_pd (_mm256_mul_pd (x, c), b);
            held = stays (x);
            _mm_store_ps (rows[0], _mm256_cvtpd_ps (x));
            int i = 1;
            for (; i + 4 <= n; i += 4)
                for (int j = 0; j < 4; ++j)
                {
                    x = _mm256_add_pd (_mm256_mul_pd (x, c), b);
                    _mm_store_ps (rows[i + j], _mm256_cvtpd_ps (x));
                }
            for (; i < n; ++i)
            {
                x = _mm256_add_pd (_mm256_mul_pd (x, c), b);
                _mm_store_ps (rows[i], _mm256_cvtpd_ps (x));
            }
            held = _mm256_and_pd (held, stays (x));
        }
        else
            for (int i = 0; i < n; ++i)
            {
                x = _mm256_add_pd (_mm256_mul_pd (x, c), b);
                held = _mm256_and_pd (held, stays (x));
                _mm_store_ps (rows[i], _mm256_cvtpd_ps (x));
            }
        _mm256_store_pd (v, x);
        const int heldLanes = _mm256_movemask_pd (held);
        float* out[4];
        for (int g = 0; g < 4; ++g)
        {
            const bool own = g < k && (heldLanes >> g & 1) != 0;
            if (g < k)
            {
                auto& l = *lanes[g0 + g];
                l.held = own;
                if (own)
                    l.value = v[g];
            }
            out[g] = own ? lanes[g0 + g]->out : nullptr;
        }
        // Rows (one sample of four lanes) to each held lane's samples, four at a time.
        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            __m128 r0 = _mm_load_ps (rows[i]), r1 = _mm_load_ps (rows[i + 1]), r2 = _mm_load_ps (rows[i + 2]),
                   r3 = _mm_load_ps (rows[i + 3]);
            _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
            if (out[0] != nullptr)
                _mm_storeu_ps (out[0] + i, r0);
            if (out[1] != nullptr)
                _mm_storeu_ps (out[1] + i, r1);
            if (out[2] != nullptr)
                _mm_storeu_ps (out[2] + i, r2);
            if (out[3] != nullptr)
                _mm_storeu_ps (out[3] + i, r3);
        }
        for (; i < n; ++i)
            for (int g = 0; g < 4; ++g)
                if (out[g] != nullptr)
                    out[g][i] = rows[i][g];
    }
    return true;
#else
    (void) lanes, (void) count, (void) n;
    return false;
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
const auto step_segments = TESSARON_VECTOR_CHOICE (StepEnvelopeSegments);
} // namespace

bool step_envelope_segments (EnvelopeLane* const* lanes, int count, int n) noexcept
{
    return step_segments (lanes, count, n);
}
} // namespace tessaron
#endif
