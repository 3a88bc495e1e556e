// The dynamics stages' gains in dB taken to linear gains and applied, compiled once per vector
// instruction set (Highway's foreach_target) and dispatched at run time.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/dynamics/DynamicsKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "dsp/core/FastLog.h"
#include "dsp/dynamics/DynamicsKernel.h"

HWY_BEFORE_NAMESPACE();
namespace tessaron::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// fast_db_to_gain of each lane: fast_exp2's clamps, whole part, series and exponent bits.
template <class D>
HWY_INLINE hn::Vec<D> DbToGain (D d, hn::Vec<D> db)
{
    const hn::RebindToSigned<D> di;
    auto y = hn::Mul (db, hn::Set (d, 0.166096404744f));
    // Not above -126 (a NaN included) is -126.
    y = hn::IfThenElse (hn::Gt (y, hn::Set (d, -126.0f)), y, hn::Set (d, -126.0f));
    y = hn::IfThenElse (hn::Gt (y, hn::Set (d, 127.0f)), hn::Set (d, 127.0f), y);
    auto whole = hn::ConvertTo (di, y); // truncates towards zero, as the cast does
    whole = hn::IfThenElse (hn::RebindMask (di, hn::Gt (hn::ConvertTo (d, whole), y)), hn::Sub (whole, hn::Set (di, 1)), whole);
    const auto f = hn::Mul (hn::Sub (y, hn::ConvertTo (d, whole)), hn::Set (d, 0.693147181f));
    auto p = hn::Add (hn::Set (d, 1.0f / 5040.0f), hn::Mul (f, hn::Set (d, 1.0f / 40320.0f)));
    p = hn::Add (hn::Set (d, 1.0f / 720.0f), hn::Mul (f, p));
    p = hn::Add (hn::Set (d, 1.0f / 120.0f), hn::Mul (f, p));
    p = hn::Add (hn::Set (d, 1.0f / 24.0f), hn::Mul (f, p));
    p = hn::Add (hn::Set (d, 1.0f / 6.0f), hn::Mul (f, p));
    p = hn::Add (hn::Set (d, 0.5f), hn::Mul (f, p));
    p = hn::Add (hn::Set (d, 1.0f), hn::Mul (f, p));
    p = hn::Add (hn::Set (d, 1.0f), hn::Mul (f, p));
    const auto scale = hn::BitCast (d, hn::ShiftLeft<23> (hn::Add (whole, hn::Set (di, 127))));
    return hn::Mul (p, scale);
}

void ApplyDbGains (const float* gain_db, const float* dl, const float* dr, float* l, float* r, int n)
{
    const hn::CappedTag<float, 8> d;
    const int N = (int) hn::Lanes (d);
    int i = 0;
    for (; i + N <= n; i += N)
    {
        const auto g = DbToGain (d, hn::LoadU (d, gain_db + i));
        const auto a = hn::LoadU (d, dl + i), b = hn::LoadU (d, dr + i);
        hn::StoreU (hn::Mul (g, a), d, l + i);
        hn::StoreU (hn::Mul (g, b), d, r + i);
    }
    for (; i < n; ++i)
    {
        const float g = fast_db_to_gain (gain_db[i]);
        const float a = dl[i], b = dr[i];
        l[i] = g * a;
        r[i] = g * b;
    }
}

} // namespace tessaron::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "dsp/core/VectorDispatch.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessaron
{
namespace
{
// Chosen when the library loads, never on the audio thread.
const auto apply_gains = TESSARON_VECTOR_CHOICE (ApplyDbGains);
} // namespace

void apply_db_gains (const float* gain_db, const float* dl, const float* dr, float* l, float* r, int n) noexcept
{
    (apply_gains != nullptr ? apply_gains : &TESSARON_BASE_NS::ApplyDbGains) (gain_db, dl, dr, l, r, n);
}

float magnitude_of (float p, float q) noexcept
{
    if (! (std::abs (p) <= 3.0e38f && std::abs (q) <= 3.0e38f))
        return std::hypot (p, q);
    return (float) std::sqrt ((double) p * (double) p + (double) q * (double) q);
}

void magnitudes (const float* p, const float* q, float* out, int n) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    const __m128 largest = _mm_set1_ps (3.0e38f), sign = _mm_set1_ps (-0.0f);
    for (; i + 4 <= n; i += 4)
    {
        const __m128 a = _mm_loadu_ps (p + i), b = _mm_loadu_ps (q + i);
        const __m128 within = _mm_and_ps (_mm_cmple_ps (_mm_andnot_ps (sign, a), largest),
                                          _mm_cmple_ps (_mm_andnot_ps (sign, b), largest));
        if (_mm_movemask_ps (within) != 0xf)
            break;
        const __m128d al = _mm_cvtps_pd (a), ah = _mm_cvtps_pd (_mm_movehl_ps (a, a));
        const __m128d bl = _mm_cvtps_pd (b), bh = _mm_cvtps_pd (_mm_movehl_ps (b, b));
        const __m128d lo = _mm_sqrt_pd (_mm_add_pd (_mm_mul_pd (al, al), _mm_mul_pd (bl, bl)));
        const __m128d hi = _mm_sqrt_pd (_mm_add_pd (_mm_mul_pd (ah, ah), _mm_mul_pd (bh, bh)));
        _mm_storeu_ps (out + i, _mm_movelh_ps (_mm_cvtpd_ps (lo), _mm_cvtpd_ps (hi)));
    }
#endif
    for (; i < n; ++i)
        out[i] = magnitude_of (p[i], q[i]);
}
} // namespace tessaron
#endif
