/*
 * Runs small vector operations on known inputs, compares each lane with the expected number and
 * logs mismatches. The helpers build vectors, read them back and wrap the operations under test;
 * run() feeds each result to report(), which counts it and records failures. One process-wide
 * object sits behind the free functions, and its first query triggers the checks. A recursive
 * mutex guards the counters and flags, since the methods call one another while holding it.
 */
#include "plugin/SimdSelfTest.h"

#include "foundation/app/TheLog.h"

#include <cmath>

#if ! (defined(__SSE2__) || defined(_M_X64))
#error "the signal processing of this build needs SSE2"
#endif
#include <emmintrin.h>

namespace tessaron
{

namespace
{
struct Floats
{
    float v[4];
};

struct Ints
{
    int v[4];
};

Floats lanes (__m128 x)
{
    Floats f;
    _mm_storeu_ps (f.v, x);
    return f;
}

Ints lanes (__m128i x)
{
    Ints i;
    _mm_storeu_si128 (reinterpret_cast<__m128i*> (i.v), x);
    return i;
}

__m128 vec (float a, float b, float c, float d)
{
    // The setr form puts a in lane 0, so arguments line up with the indices that lanes() yields;
    // the plain set form would reverse them.
    return _mm_setr_ps (a, b, c, d);
}

bool equal (__m128 x, float a, float b, float c, float d)
{
    const auto f = lanes (x);
    return f.v[0] == a && f.v[1] == b && f.v[2] == c && f.v[3] == d;
}

bool equal (__m128i x, int a, int b, int c, int d)
{
    const auto i = lanes (x);
    return i.v[0] == a && i.v[1] == b && i.v[2] == c && i.v[3] == d;
}

// The select of the vector code: the value where the comparison holds, else 0.
__m128 iff (__m128 mask, __m128 value)
{
    // A comparison yields all ones or all zeros per lane, so the AND keeps the value's bits or
    // leaves 0.
    return _mm_and_ps (mask, value);
}

__m128 vabs (__m128 x)
{
    // -0.0f has only the sign bit set, so andnot clears that bit and keeps the rest.
    return _mm_andnot_ps (_mm_set1_ps (-0.0f), x);
}
__m128 vneg (__m128 x)
{
    return _mm_xor_ps (_mm_set1_ps (-0.0f), x);
}
__m128 vtrunc (__m128 x)
{
    // Goes through 32-bit integers, so it holds only for values in int range.
    return _mm_cvtepi32_ps (_mm_cvttps_epi32 (x));
}
__m128 vlimit (__m128 x, float low, float high)
{
    // A NaN lane comes out as low, because max returns its second operand then.
    return _mm_min_ps (_mm_max_ps (x, _mm_set1_ps (low)), _mm_set1_ps (high));
}

// Hann window over -1..1 (1 in the middle, 0 at both ends) as a rational approximation.
__m128 fast_hann_pm1 (__m128 x)
{
    const auto one = _mm_set1_ps (1.0f);
    const auto x2 = _mm_mul_ps (x, x);
    // Equals (1 - x²)², which is 0 at both ends. At x = 0.5 it gives 0.5625, and dividing by about
    // 1.1047 yields 0.509 against the exact 0.5.
    const auto numerator = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (x2, _mm_set1_ps (2.0f)), x2), one);
    const auto denominator = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (0.41894633f), x2), one);
    return _mm_div_ps (numerator, denominator);
}

float largest_hann_error()
{
    float largest = 0.0f;
    // Covers 200 points from -1.00 to 0.99 in steps of 0.01, four per vector.
    for (int i = 0; i < 200; i += 4)
    {
        float xs[4];
        for (int k = 0; k < 4; ++k)
            xs[k] = -1.0f + 0.01f * static_cast<float> (i + k);

        const auto got = lanes (fast_hann_pm1 (_mm_loadu_ps (xs)));
        for (int k = 0; k < 4; ++k)
        {
            const double c = std::cos (xs[k] * juce::MathConstants<double>::pi * 0.5);
            largest = std::max (largest, static_cast<float> (std::abs (got.v[k] - c * c)));
        }
    }
    return largest;
}

SimdSelfTest& process_self_test()
{
    // Built on the first call and shared by every later caller in the process.
    static SimdSelfTest test;
    return test;
}
} // namespace

bool SimdSelfTest::test_failed()
{
    const std::lock_guard<std::recursive_mutex> guard (lock);

    if (! ran)
    {
        // Only this method sets the flag, so a direct run() beforehand doesn't stop the checks
        // from running again here.
        ran = true;
        run();
    }
    return error;
}

bool SimdSelfTest::report (bool ok, const juce::String& name)
{
    const std::lock_guard<std::recursive_mutex> guard (lock);

    ++checks;
    if (! ok)
    {
        log_static_error ("error when running SIMD check: " + name);
        // Nothing resets this, so one failure marks the object as failed for good.
        error = true;
    }
    return ok;
}

void SimdSelfTest::run()
{
    const std::lock_guard<std::recursive_mutex> guard (lock);

    const auto one = _mm_set1_ps (1.0f);
    const auto a = vec (1.0f, 2.0f, 2.5f, 3.0f);
    const auto b = vec (3.0f, 2.0f, 2.4f, 1.0f);
    const auto x = vec (-1.0f, 0.0f, 1.0f, 2.0f);

    const auto roots = lanes (_mm_sqrt_ps (vec (4.0f, 9.0f, 16.0f, 25.0f)));
    for (int k = 0; k < 4; ++k)
        report (roots.v[k] == static_cast<float> (k + 2), "sqrt test " + juce::String (k));

    {
        const auto quotient = lanes (_mm_div_ps (vec (1.0f, 9.0f, -6.0f, 10.0f), vec (4.0f, 3.0f, 2.0f, 8.0f)));
        const float expected[] = { 0.25f, 3.0f, -3.0f, 1.25f };
        bool ok = true;
        for (int k = 0; k < 4; ++k)
            ok = ok && std::abs (quotient.v[k] - expected[k]) <= 0.1f;
        report (ok, "div test 1");
    }

    {
        // Each 16-bit write to an even slot fills the low half of one 32-bit lane; the upper
        // halves stay 0, so the lanes read 100 to 103.
        auto ints = _mm_setzero_si128();
        ints = _mm_insert_epi16 (ints, 100, 0);
        ints = _mm_insert_epi16 (ints, 101, 2);
        ints = _mm_insert_epi16 (ints, 102, 4);
        ints = _mm_insert_epi16 (ints, 103, 6);
        const auto read = lanes (ints);
        for (int k = 0; k < 4; ++k)
            report (read.v[k] == 100 + k, "int init check " + juce::String (k));
    }

    // This conversion rounds to nearest under the default rounding mode, so 2.7 becomes 3;
    // truncation would give 2.
    report (equal (_mm_cvtps_epi32 (vec (2.0f, 2.7f, 1.9f, 11.2f)), 2, 3, 2, 11), "float to int conversion");

    // The lane pairs of a and b are less, equal, greater, greater, so each comparison below has
    // its own expected pattern.
    report (equal (iff (_mm_cmpeq_ps (a, b), one), 0, 1, 0, 0), "iff EQ test");
    report (equal (iff (_mm_cmpneq_ps (a, b), one), 1, 0, 1, 1), "iff NEQ test");
    report (equal (iff (_mm_cmpgt_ps (a, b), one), 0, 0, 1, 1), "iff GT test");
    report (equal (iff (_mm_cmplt_ps (a, b), one), 1, 0, 0, 0), "iff LT test");
    report (equal (iff (_mm_cmpge_ps (a, b), one), 0, 1, 1, 1), "iff GTEQ test");
    report (equal (iff (_mm_cmple_ps (a, b), one), 1, 1, 0, 0), "iff LTEQ test");

    report (equal (_mm_max_ps (a, b), 3.0f, 2.0f, 2.5f, 3.0f), "max test");
    report (equal (_mm_min_ps (a, b), 1.0f, 2.0f, 2.4f, 1.0f), "min test");
    report (equal (vabs (x), 1.0f, 0.0f, 1.0f, 2.0f), "abs test");
    // Negating 0 gives -0.0f, which still compares equal to 0.
    report (equal (vneg (x), 1.0f, 0.0f, -1.0f, -2.0f), "minus test");
    report (equal (vtrunc (vec (1.7f, 1.3f, -0.3f, -2.3f)), 1.0f, 1.0f, 0.0f, -2.0f), "trunc test");
    report (equal (vlimit (vec (-7.0f, -2.0f, 3.0f, 4.0f), -3.0f, 3.0f), -3.0f, -2.0f, 3.0f, 3.0f), "limits 1 test ");

    report (largest_hann_error() <= 0.012f, "fast_hann_pm1");

    // The count accumulates: one run makes 23 checks, so a second clean run logs 46.
    if (! error)
        log_static ("Performed " + juce::String (checks) + " SIMD checks w/o any issue.");
}

int SimdSelfTest::checks_performed() const
{
    const std::lock_guard<std::recursive_mutex> guard (lock);
    return checks;
}

//==============================================================================
bool simd_test_failed()
{
    return process_self_test().test_failed();
}
void run_simd_self_test()
{
    process_self_test().test_failed();
}
int simd_checks_performed()
{
    // Doesn't start the checks, so it gives 0 until one of the two functions above has run them.
    return process_self_test().checks_performed();
}

} // namespace tessaron
