// The dynamics stages' gains in dB taken to linear gains and applied, compiled once per vector
// instruction set (Highway's foreach_target) and dispatched at run time.

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here again for each vector target, so the path must
// follow this file if it is moved or renamed.
#define HWY_TARGET_INCLUDE "dsp/dynamics/DynamicsKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "dsp/core/FastLog.h"
#include "dsp/dynamics/DynamicsKernel.h"

#include <limits>

// Functions from here to HWY_AFTER_NAMESPACE are compiled with the current target's instruction
// set enabled.
HWY_BEFORE_NAMESPACE();
namespace tessaron::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// fast_db_to_gain of each lane: fast_exp2's clamps, whole part, series and exponent bits.
template <class D>
HWY_INLINE hn::Vec<D> DbToGain (D d, hn::Vec<D> db)
{
    const hn::RebindToSigned<D> di;
    // The factor is log2 (10) / 20, which turns decibels into a power of two.
    auto y = hn::Mul (db, hn::Set (d, 0.166096404744f));
    // Not above -126 (a NaN included) is -126.
    y = hn::IfThenElse (hn::Gt (y, hn::Set (d, -126.0f)), y, hn::Set (d, -126.0f));
    // With y held to -126..127 the biased exponent formed below stays within 1..254, so the scale
    // is a normal float, neither 0 nor infinity.
    y = hn::IfThenElse (hn::Gt (y, hn::Set (d, 127.0f)), hn::Set (d, 127.0f), y);
    auto whole = hn::ConvertTo (di, y); // truncates towards zero, as the cast does
    // Truncation rounds a negative y up, so one is taken off to get the floor and keep the
    // fraction in 0..1. For -6 dB, y is about -0.9966: whole goes from 0 to -1, the fraction is
    // 0.0034, and the result is 1.0024 times 2^-1, about 0.501.
    whole = hn::IfThenElse (hn::RebindMask (di, hn::Gt (hn::ConvertTo (d, whole), y)), hn::Sub (whole, hn::Set (di, 1)), whole);
    const auto f = hn::Mul (hn::Sub (y, hn::ConvertTo (d, whole)), hn::Set (d, 0.693147181f));
    // The Taylor series of e^f up to f^8 / 40320, from the innermost term out, for f from 0 to ln
    // 2. Multiply and add stay separate: a fused step rounds once and would break the bit for bit
    // match with the scalar tail.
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

// fast_gain_to_db of each lane, fast_log2's steps; lanes that fast_log2 sends to -128 give it.
template <class D>
HWY_INLINE hn::Vec<D> GainToDb (D d, hn::Vec<D> x)
{
    const hn::RebindToUnsigned<D> du;
    const hn::RebindToSigned<D> di;
    const auto bits = hn::BitCast (du, x);
    // Splits x into exponent and mantissa: the mask drops the sign bit, and putting in the
    // exponent bits of 1.0 leaves m in 1..2.
    const auto e = hn::And (hn::ShiftRight<23> (bits), hn::Set (du, 0xffu));
    const auto m = hn::BitCast (d, hn::Or (hn::And (bits, hn::Set (du, 0x007fffffu)), hn::Set (du, 0x3f800000u)));
    const auto one = hn::Set (d, 1.0f);
    // ln m is 2 (t + t^3 / 3 + t^5 / 5 + ...) with t below 1/3, so five terms suffice; 2.88539008
    // is 2 / ln 2. For x = 0.5, e is 126, m is 1 and t is 0, which gives log2 = -1 and -6.02 dB.
    const auto t = hn::Div (hn::Sub (m, one), hn::Add (m, one));
    const auto t2 = hn::Mul (t, t);
    auto s = hn::Add (hn::Set (d, 1.0f / 7.0f), hn::Mul (t2, hn::Set (d, 1.0f / 9.0f)));
    s = hn::Add (hn::Set (d, 0.2f), hn::Mul (t2, s));
    s = hn::Add (hn::Set (d, 1.0f / 3.0f), hn::Mul (t2, s));
    s = hn::Add (one, hn::Mul (t2, s));
    s = hn::Mul (t, s);
    const auto whole = hn::ConvertTo (d, hn::Sub (hn::BitCast (di, e), hn::Set (di, 127)));
    auto log2 = hn::Add (whole, hn::Mul (hn::Set (d, 2.88539008f), s));
    // Zero, negative, subnormal and not-a-number lanes, and those from 3.0e38 up, fail this test
    // and come out as -128 times 6.02, about -770.6 dB.
    const auto usable = hn::And (hn::And (hn::Gt (x, hn::Zero (d)), hn::Lt (x, hn::Set (d, 3.0e38f))),
                                 hn::RebindMask (d, hn::Ne (e, hn::Zero (du))));
    log2 = hn::IfThenElse (usable, log2, hn::Set (d, -128.0f));
    return hn::Mul (hn::Set (d, 6.02059991328f), log2);
}

void LevelsDb (const float* x, float* out, int n)
{
    // At most eight lanes, fewer on narrower targets, so the loops step by N and leave the last n
    // % N samples to the scalar form.
    const hn::CappedTag<float, 8> d;
    const int N = (int) hn::Lanes (d);
    int i = 0;
    for (; i + N <= n; i += N)
    {
        const auto v = hn::LoadU (d, x + i);
        // GainToDb runs on all lanes and the selects then discard its result where v is not
        // positive; a NaN fails both tests and passes through unchanged.
        auto level = hn::IfThenElse (hn::Gt (v, hn::Zero (d)), GainToDb (d, v), v);
        level = hn::IfThenElse (hn::Eq (v, hn::Zero (d)), hn::Set (d, -std::numeric_limits<float>::infinity()), level);
        hn::StoreU (level, d, out + i);
    }
    for (; i < n; ++i)
    {
        const float a = x[i];
        out[i] = a > 0.0f ? fast_gain_to_db (a) : (a == 0.0f ? -std::numeric_limits<float>::infinity() : a);
    }
}

void ApplyReductions (const float* reduction, float makeup, float makeup_gain, float* left, float* right, int n)
{
    const hn::CappedTag<float, 8> d;
    const int N = (int) hn::Lanes (d);
    const auto up = hn::Set (d, makeup), rest = hn::Set (d, makeup_gain), floor = hn::Set (d, -100.0f);
    int i = 0;
    for (; i + N <= n; i += N)
    {
        const auto r = hn::LoadU (d, reduction + i);
        const auto db = hn::Add (up, r);
        // With a make-up of 6 dB, a reduction of -18 gives -12 dB, a gain of about 0.251, while
        // -106 lands on the floor and gives exactly 0.
        auto g = hn::IfThenZeroElse (hn::Le (db, floor), DbToGain (d, db));
        // This select comes last so that an unreduced lane takes makeup_gain even when the make-up
        // itself is at or below the floor, as the scalar test order does.
        g = hn::IfThenElse (hn::Eq (r, hn::Zero (d)), rest, g);
        hn::StoreU (hn::Mul (hn::LoadU (d, left + i), g), d, left + i);
        hn::StoreU (hn::Mul (hn::LoadU (d, right + i), g), d, right + i);
    }
    for (; i < n; ++i)
    {
        const float db = makeup + reduction[i];
        const float g = reduction[i] == 0.0f ? makeup_gain : (db <= -100.0f ? 0.0f : fast_db_to_gain (db));
        left[i] *= g;
        right[i] *= g;
    }
}

void ApplyDbGains (const float* gain_db, const float* dl, const float* dr, float* l, float* r, int n)
{
    const hn::CappedTag<float, 8> d;
    const int N = (int) hn::Lanes (d);
    int i = 0;
    for (; i + N <= n; i += N)
    {
        const auto g = DbToGain (d, hn::LoadU (d, gain_db + i));
        // Both inputs are loaded before either store, which keeps in-place use correct.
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

// The limiter's curve over levels in lanes: each lane the scalar steps below in their order.
void KneeReductions (const float* x, float* out, int n, const KneeCurve& c, float* loudest, float* loudest_quiet)
{
    const hn::CappedTag<float, 8> d;
    const int N = (int) hn::Lanes (d);
    const auto zero = hn::Zero (d), below = hn::Set (d, c.quiet_below), threshold = hn::Set (d, c.threshold);
    const auto half_knee = hn::Set (d, c.half_knee), low = hn::Set (d, -c.half_knee), slope = hn::Set (d, c.slope);
    // -1 stands in for lanes that are not quiet. As levels are not negative, it cannot raise a
    // running peak that starts at -1 or above.
    const auto two_knee = hn::Set (d, c.two_knee), none = hn::Set (d, -1.0f);
    const auto silent = hn::Set (d, -std::numeric_limits<float>::infinity());
    auto top = hn::Set (d, *loudest), top_quiet = hn::Set (d, *loudest_quiet);
    int i = 0;
    for (; i + N <= n; i += N)
    {
        const auto a = hn::LoadU (d, x + i);
        const auto quiet = hn::Lt (a, below);
        auto level = hn::IfThenElse (hn::Gt (a, zero), GainToDb (d, a), a);
        level = hn::IfThenElse (hn::Eq (a, zero), silent, level);
        // The loudest of each kind: a lane that is not a number leaves the loudest as it was.
        const auto q = hn::IfThenElse (quiet, a, none);
        // The new value is taken only if it compares greater, so a NaN loses.
        top_quiet = hn::IfThenElse (hn::Gt (q, top_quiet), q, top_quiet);
        const auto l = hn::IfThenElse (quiet, silent, level);
        top = hn::IfThenElse (hn::Gt (l, top), l, top);
        const auto over = hn::Sub (level, threshold);
        const auto t = hn::Add (over, half_knee);
        // With a threshold of -20, half_knee 3, two_knee 12 and slope -0.5, a level of -20 dB
        // gives -0.5 * 9 / 12 = -0.375. At 3 dB over, both branches give -1.5, so the curve joins
        // without a step.
        const auto in_knee = hn::Div (hn::Mul (hn::Mul (slope, t), t), two_knee);
        auto r = hn::IfThenElse (hn::Le (over, half_knee), in_knee, hn::Mul (slope, over));
        // Applied last, since this also overrides the division by zero that a knee of zero width
        // produces in lanes at the threshold.
        r = hn::IfThenZeroElse (hn::Or (quiet, hn::Le (over, low)), r);
        hn::StoreU (r, d, out + i);
    }
    // Room for the cap of eight lanes; Store, unlike StoreU, needs the alignment.
    alignas (64) float tops[8], quiet_tops[8];
    hn::Store (top, d, tops);
    hn::Store (top_quiet, d, quiet_tops);
    float most = *loudest, most_quiet = *loudest_quiet;
    // Each lane kept its own running peak from the same starting value, so folding the lanes gives
    // the peak of all the samples so far.
    for (int k = 0; k < N; ++k)
    {
        most = tops[k] > most ? tops[k] : most;
        most_quiet = quiet_tops[k] > most_quiet ? quiet_tops[k] : most_quiet;
    }
    for (; i < n; ++i)
    {
        const float a = x[i];
        // A negative quiet_below turns the shortcut off, because no level lies below it.
        if (a < c.quiet_below)
        {
            most_quiet = a > most_quiet ? a : most_quiet;
            out[i] = 0.0f;
            continue;
        }
        const float level = a > 0.0f ? fast_gain_to_db (a) : (a == 0.0f ? -std::numeric_limits<float>::infinity() : a);
        most = level > most ? level : most;
        const float over = level - c.threshold;
        if (over <= -c.half_knee)
            out[i] = 0.0f;
        else if (over <= c.half_knee)
            out[i] = c.slope * (over + c.half_knee) * (over + c.half_knee) / c.two_knee;
        else
            out[i] = c.slope * over;
    }
    *loudest = most;
    *loudest_quiet = most_quiet;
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
const auto levels = TESSARON_VECTOR_CHOICE (LevelsDb);
const auto reductions = TESSARON_VECTOR_CHOICE (ApplyReductions);
const auto knee_curve = TESSARON_VECTOR_CHOICE (KneeReductions);
} // namespace

// In this and the other wrappers a null pointer, as seen by a call made before the choice has been
// initialised, falls back to the baseline build.
void levels_db (const float* x, float* out, int n) noexcept
{
    (levels != nullptr ? levels : &TESSARON_BASE_NS::LevelsDb) (x, out, n);
}

void knee_reductions (const float* x, float* out, int n, const KneeCurve& c, float& loudest, float& loudest_quiet) noexcept
{
    (knee_curve != nullptr ? knee_curve : &TESSARON_BASE_NS::KneeReductions) (x, out, n, c, &loudest, &loudest_quiet);
}

void apply_reductions (const float* reduction, float makeup, float makeup_gain, float* left, float* right, int n) noexcept
{
    (reductions != nullptr ? reductions : &TESSARON_BASE_NS::ApplyReductions) (reduction, makeup, makeup_gain, left, right, n);
}

void apply_db_gains (const float* gain_db, const float* dl, const float* dr, float* l, float* r, int n) noexcept
{
    (apply_gains != nullptr ? apply_gains : &TESSARON_BASE_NS::ApplyDbGains) (gain_db, dl, dr, l, r, n);
}

float magnitude_of (float p, float q) noexcept
{
    // Written as a negated <= so that a NaN goes to hypot too, which also returns infinity for an
    // infinite value paired with a NaN.
    if (! (std::abs (p) <= 3.0e38f && std::abs (q) <= 3.0e38f))
        return std::hypot (p, q);
    // Squares of floats up to 3.0e38 reach about 9e76, far inside double's range, so no scaling is
    // needed.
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
        // One value out of range ends the vector loop for good: the scalar loop takes this group
        // and all samples after it.
        if (_mm_movemask_ps (within) != 0xf)
            break;
        // Doubles fit two to a register, so each group of four is widened as a low and a high pair
        // and joined again after the roots are rounded to float.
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
