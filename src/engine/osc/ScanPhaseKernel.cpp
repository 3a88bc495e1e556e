// Several scanlines' phase steps side by side, and a scanline's sines of its phases, compiled once
// per vector instruction set (Highway's foreach_target) and dispatched at run time. Each lane does
// the scalar form's operations in its order, so every machine gives the same phases and sines.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/osc/ScanPhaseKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "dsp/core/TransposeEight-inl.h"

#include "engine/osc/ScanPhaseKernel.h"

#include <cstring>

#if HWY_TARGET == HWY_AVX2
#include <immintrin.h>
#endif

HWY_BEFORE_NAMESPACE();
namespace tessaron::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_AVX2
// The lanes' `m` samples from i0 on, from rows to each lane's own array.
inline void store_columns (__m256 (&rows)[8], float* const* out, int count, int i0, int m) noexcept
{
    transpose_eight (rows);
    for (int g = 0; g < count; ++g)
    {
        if (m == 8)
            _mm256_storeu_ps (out[g] + i0, rows[g]);
        else
        {
            alignas (32) float column[8];
            _mm256_store_ps (column, rows[g]);
            std::memcpy (out[g] + i0, column, sizeof (float) * (size_t) m);
        }
    }
}

// The lanes' phases and steps gathered into arrays of N, where the registers load them from and
// store them back to, and the arrays each lane's samples go to.
template <int N, bool Keep>
struct GatheredLanes
{
    alignas (32) double ph[N] {}, inc[N] {};
    alignas (32) float fm[N] {}, fmStep[N] {}, rose[N] {}, roseStep[N] {};
    float* phaseOut[N];
    float* fmOut[N];
    float* roseOut[N];
    // A lane that wants no phase-modulation and rose phases beside one that does writes them here.
    alignas (32) float spare[N][32];

    GatheredLanes (ScanPhaseLane* const* lanes, int count) noexcept
    {
        for (int g = 0; g < count; ++g)
        {
            const auto& l = *lanes[g];
            ph[g] = l.phase, inc[g] = l.increment;
            fm[g] = l.fm, fmStep[g] = l.fm_step;
            rose[g] = l.rose, roseStep[g] = l.rose_step;
            phaseOut[g] = l.phases;
        }
        if constexpr (Keep)
            for (int g = 0; g < count; ++g)
            {
                fmOut[g] = lanes[g]->fm_phases != nullptr ? lanes[g]->fm_phases : spare[g];
                roseOut[g] = lanes[g]->rose_phases != nullptr ? lanes[g]->rose_phases : spare[g];
            }
    }

    // The phases as the registers left them, back to their lanes with each lane's wraps.
    void write_back (ScanPhaseLane* const* lanes, int count, const uint64_t* wraps) const noexcept
    {
        for (int g = 0; g < count; ++g)
        {
            auto& l = *lanes[g];
            l.phase = ph[g], l.fm = fm[g], l.rose = rose[g];
            l.wraps = (uint32_t) wraps[g];
        }
    }
};

// All eight lanes in two four-lane double registers for the cycle phase and one eight-lane float
// register for each of the other two; eight samples at a time go from rows to the lanes' arrays
// (the phase-modulation and rose phases only when some lane wants them).
template <bool Keep>
void step_eight (ScanPhaseLane* const* lanes, int count, int n) noexcept
{
    GatheredLanes<8, Keep> in (lanes, count);
    auto& [ph, inc, fm, fmStep, rose, roseStep, phaseOut, fmOut, roseOut, spare] = in;

    __m256d lo = _mm256_load_pd (ph), hi = _mm256_load_pd (ph + 4);
    const __m256d incLo = _mm256_load_pd (inc), incHi = _mm256_load_pd (inc + 4);
    __m256 f = _mm256_load_ps (fm), r = _mm256_load_ps (rose);
    const __m256 fs = _mm256_load_ps (fmStep), rs = _mm256_load_ps (roseStep);
    const __m256d one = _mm256_set1_pd (1.0);
    __m256i bit = _mm256_set1_epi64x (1), wrapLo = _mm256_setzero_si256(), wrapHi = _mm256_setzero_si256();

    for (int i0 = 0; i0 < n; i0 += 8)
    {
        const int m = n - i0 < 8 ? n - i0 : 8;
        __m256 P[8], F[8], R[8];
        for (int j = 0; j < 8; ++j)
        {
            if (j < m)
            {
                const __m256d a = _mm256_add_pd (lo, incLo), b = _mm256_add_pd (hi, incHi);
                const __m256d wa = _mm256_cmp_pd (a, one, _CMP_GT_OQ), wb = _mm256_cmp_pd (b, one, _CMP_GT_OQ);
                lo = _mm256_blendv_pd (a, _mm256_sub_pd (a, one), wa);
                hi = _mm256_blendv_pd (b, _mm256_sub_pd (b, one), wb);
                wrapLo = _mm256_or_si256 (wrapLo, _mm256_and_si256 (_mm256_castpd_si256 (wa), bit));
                wrapHi = _mm256_or_si256 (wrapHi, _mm256_and_si256 (_mm256_castpd_si256 (wb), bit));
                bit = _mm256_add_epi64 (bit, bit);
                P[j] = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm256_cvtpd_ps (lo)), _mm256_cvtpd_ps (hi), 1);
                f = _mm256_add_ps (f, fs);
                f = _mm256_sub_ps (f, _mm256_floor_ps (f));
                r = _mm256_add_ps (r, rs);
                r = _mm256_sub_ps (r, _mm256_floor_ps (r));
                if constexpr (Keep)
                    F[j] = f, R[j] = r;
            }
            else
                P[j] = F[j] = R[j] = _mm256_setzero_ps();
        }
        store_columns (P, phaseOut, count, i0, m);
        if constexpr (Keep)
        {
            store_columns (F, fmOut, count, i0, m);
            store_columns (R, roseOut, count, i0, m);
        }
    }

    _mm256_store_pd (ph, lo);
    _mm256_store_pd (ph + 4, hi);
    _mm256_store_ps (fm, f);
    _mm256_store_ps (rose, r);
    alignas (32) uint64_t wraps[8];
    _mm256_store_si256 (reinterpret_cast<__m256i*> (wraps), wrapLo);
    _mm256_store_si256 (reinterpret_cast<__m256i*> (wraps + 4), wrapHi);
    in.write_back (lanes, count, wraps);
}

// The lanes' `m` samples from i0 on, from four rows to each lane's own array.
inline void store_columns (__m128 (&rows)[4], float* const* out, int count, int i0, int m) noexcept
{
    _MM_TRANSPOSE4_PS (rows[0], rows[1], rows[2], rows[3]);
    for (int g = 0; g < count; ++g)
    {
        if (m == 4)
            _mm_storeu_ps (out[g] + i0, rows[g]);
        else
        {
            alignas (16) float column[4];
            _mm_store_ps (column, rows[g]);
            std::memcpy (out[g] + i0, column, sizeof (float) * (size_t) m);
        }
    }
}

// step_eight for at most four lanes, in half the registers: one four-lane double register for the
// cycle phase and one four-lane float register for each of the other two, four samples at a time
// from rows to the lanes' arrays. A group of one to four scanlines (a voice alone in its group)
// costs half an eight-lane pass.
template <bool Keep>
void step_four (ScanPhaseLane* const* lanes, int count, int n) noexcept
{
    GatheredLanes<4, Keep> in (lanes, count);
    auto& [ph, inc, fm, fmStep, rose, roseStep, phaseOut, fmOut, roseOut, spare] = in;

    __m256d p = _mm256_load_pd (ph);
    const __m256d step = _mm256_load_pd (inc);
    __m128 f = _mm_load_ps (fm), r = _mm_load_ps (rose);
    const __m128 fs = _mm_load_ps (fmStep), rs = _mm_load_ps (roseStep);
    const __m256d one = _mm256_set1_pd (1.0);
    __m256i bit = _mm256_set1_epi64x (1), wrap = _mm256_setzero_si256();

    for (int i0 = 0; i0 < n; i0 += 4)
    {
        const int m = n - i0 < 4 ? n - i0 : 4;
        __m128 P[4], F[4], R[4];
        for (int j = 0; j < 4; ++j)
        {
            if (j < m)
            {
                const __m256d a = _mm256_add_pd (p, step);
                const __m256d w = _mm256_cmp_pd (a, one, _CMP_GT_OQ);
                p = _mm256_blendv_pd (a, _mm256_sub_pd (a, one), w);
                wrap = _mm256_or_si256 (wrap, _mm256_and_si256 (_mm256_castpd_si256 (w), bit));
                bit = _mm256_add_epi64 (bit, bit);
                P[j] = _mm256_cvtpd_ps (p);
                f = _mm_add_ps (f, fs);
                f = _mm_sub_ps (f, _mm_floor_ps (f));
                r = _mm_add_ps (r, rs);
                r = _mm_sub_ps (r, _mm_floor_ps (r));
                if constexpr (Keep)
                    F[j] = f, R[j] = r;
            }
            else
                P[j] = F[j] = R[j] = _mm_setzero_ps();
        }
        store_columns (P, phaseOut, count, i0, m);
        if constexpr (Keep)
        {
            store_columns (F, fmOut, count, i0, m);
            store_columns (R, roseOut, count, i0, m);
        }
    }

    _mm256_store_pd (ph, p);
    _mm_store_ps (fm, f);
    _mm_store_ps (rose, r);
    alignas (32) uint64_t wraps[4];
    _mm256_store_si256 (reinterpret_cast<__m256i*> (wraps), wrap);
    in.write_back (lanes, count, wraps);
}
#endif

void StepScanPhases (ScanPhaseLane* const* lanes, int count, int n)
{
#if HWY_TARGET == HWY_AVX2
    static_assert (scan_phase_group == 8);
    count = count < 8 ? count : 8;
    bool keep = false;
    for (int g = 0; g < count; ++g)
        keep |= lanes[g]->fm_phases != nullptr;
    n = n < 32 ? n : 32;
    if (count <= 4)
        keep ? step_four<true> (lanes, count, n) : step_four<false> (lanes, count, n);
    else
        keep ? step_eight<true> (lanes, count, n) : step_eight<false> (lanes, count, n);
#else
    constexpr int G = scan_phase_group;
    constexpr int max_n = 32;
    const hn::CappedTag<double, 4> d;
    const hn::Rebind<float, decltype (d)> df;
    const hn::RebindToUnsigned<decltype (d)> du;
    const int N = (int) hn::Lanes (d);

    count = count < G ? count : G;
    n = n < max_n ? n : max_n;

    // The lanes' inputs side by side; the unused lanes step from zero by zero.
    alignas (64) double ph[G] {}, inc[G] {};
    alignas (64) float fm[G] {}, fmStep[G] {}, rose[G] {}, roseStep[G] {};
    alignas (64) uint64_t wraps[G] {};
    for (int g = 0; g < count; ++g)
    {
        const auto& l = *lanes[g];
        ph[g] = l.phase, inc[g] = l.increment;
        fm[g] = l.fm, fmStep[g] = l.fm_step;
        rose[g] = l.rose, roseStep[g] = l.rose_step;
    }

    // Sample i of lane g at [i * G + g].
    alignas (64) float outPhase[max_n * G], outFm[max_n * G], outRose[max_n * G];

    const auto one = hn::Set (d, 1.0);
    for (int g0 = 0; g0 < count; g0 += N)
    {
        auto p = hn::Load (d, ph + g0);
        const auto step = hn::Load (d, inc + g0);
        auto f = hn::Load (df, fm + g0), r = hn::Load (df, rose + g0);
        const auto fs = hn::Load (df, fmStep + g0), rs = hn::Load (df, roseStep + g0);
        auto w = hn::Zero (du), bit = hn::Set (du, 1u);
        for (int i = 0; i < n; ++i)
        {
            auto pd = hn::Add (p, step);
            const auto wrapped = hn::Gt (pd, one);
            pd = hn::IfThenElse (wrapped, hn::Sub (pd, one), pd);
            w = hn::Or (w, hn::IfThenElseZero (hn::RebindMask (du, wrapped), bit));
            bit = hn::Add (bit, bit);
            p = pd;
            hn::StoreU (hn::DemoteTo (df, pd), df, outPhase + i * G + g0);
            f = hn::Add (f, fs);
            f = hn::Sub (f, hn::Floor (f));
            r = hn::Add (r, rs);
            r = hn::Sub (r, hn::Floor (r));
            hn::StoreU (f, df, outFm + i * G + g0);
            hn::StoreU (r, df, outRose + i * G + g0);
        }
        hn::Store (p, d, ph + g0);
        hn::Store (f, df, fm + g0);
        hn::Store (r, df, rose + g0);
        hn::Store (w, du, wraps + g0);
    }

    for (int g = 0; g < count; ++g)
    {
        auto& l = *lanes[g];
        l.phase = ph[g], l.fm = fm[g], l.rose = rose[g];
        l.wraps = (uint32_t) wraps[g];
        for (int i = 0; i < n; ++i)
            l.phases[i] = outPhase[i * G + g];
        if (l.fm_phases != nullptr)
            for (int i = 0; i < n; ++i)
                l.fm_phases[i] = outFm[i * G + g];
        if (l.rose_phases != nullptr)
            for (int i = 0; i < n; ++i)
                l.rose_phases[i] = outRose[i * G + g];
    }
#endif
}

// sine_of_turns lane by lane.
void ScanSines (const float* HWY_RESTRICT phases, float* HWY_RESTRICT out, int n)
{
    const hn::ScalableTag<float> d;
    const int N = (int) hn::Lanes (d);
    const auto half = hn::Set (d, 0.5f), quarter = hn::Set (d, 0.25f);
    const auto minus_half = hn::Set (d, -0.5f), minus_quarter = hn::Set (d, -0.25f);
    const auto c9 = hn::Set (d, 39.5722084f), c7 = hn::Set (d, 76.5550232f), c5 = hn::Set (d, 81.6012650f);
    const auto c3 = hn::Set (d, 41.3416595f), c1 = hn::Set (d, 6.28318501f);
    int i = 0;
    for (; i + N <= n; i += N)
    {
        const auto p = hn::LoadU (d, phases + i);
        auto r = hn::Sub (p, hn::Floor (hn::Add (p, half)));
        r = hn::IfThenElse (hn::Gt (r, quarter), hn::Sub (half, r),
                            hn::IfThenElse (hn::Lt (r, minus_quarter), hn::Sub (minus_half, r), r));
        const auto q = hn::Mul (r, r);
        auto y = hn::Sub (hn::Mul (c9, q), c7);
        y = hn::Add (hn::Mul (y, q), c5);
        y = hn::Sub (hn::Mul (y, q), c3);
        y = hn::Add (hn::Mul (y, q), c1);
        hn::StoreU (hn::Mul (y, r), d, out + i);
    }
    for (; i < n; ++i)
        out[i] = sine_of_turns (phases[i]);
}

} // namespace tessaron::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "dsp/core/FastMath.h"
#include "dsp/core/VectorDispatch.h"

namespace tessaron
{
namespace
{
// Chosen when the library loads, never on the audio thread.
const auto step_phases = TESSARON_VECTOR_CHOICE (StepScanPhases);
const auto sines = TESSARON_VECTOR_CHOICE (ScanSines);

template <bool KeepPhases>
void step_one (ScanPhaseLane& l, int n) noexcept
{
    double ph = l.phase;
    float fm = l.fm, rose = l.rose;
    uint32_t wraps = 0;
    const double increment = l.increment;
    const float fmStep = l.fm_step, roseStep = l.rose_step;
    float* const phases = l.phases;
    float* const fmPhases = l.fm_phases;
    float* const rosePhases = l.rose_phases;
    auto one = [&] (int i) noexcept {
        double pd = ph + increment;
        if (pd > 1.0)
        {
            pd -= 1.0;
            wraps |= 1u << i;
        }
        ph = pd;
        phases[i] = (float) pd;
        fm += fmStep;
        fm -= floor_fast (fm);
        rose = rose + roseStep;
        rose -= floor_fast (rose);
        if constexpr (KeepPhases)
        {
            fmPhases[i] = fm;
            rosePhases[i] = rose;
        }
    };
    // Four steps to a turn of the loop.
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        one (i);
        one (i + 1);
        one (i + 2);
        one (i + 3);
    }
    for (; i < n; ++i)
        one (i);
    l.phase = ph, l.fm = fm, l.rose = rose;
    l.wraps = wraps;
}
} // namespace

void step_scan_phases (ScanPhaseLane* const* lanes, int count, int n) noexcept
{
    step_phases (lanes, count, n);
}

void step_scan_phases_scalar (ScanPhaseLane& lane, int n) noexcept
{
    if (lane.fm_phases != nullptr && lane.rose_phases != nullptr)
        step_one<true> (lane, n);
    else
        step_one<false> (lane, n);
}
void scan_sines (const float* phases, float* out, int n) noexcept
{
    sines (phases, out, n);
}
} // namespace tessaron
#endif
