#include "dsp/shaping/ChainsawOscillator.h"
#include "dsp/shaping/ChainsawKernel.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessaron
{

void ChainsawOscillator::prepare (double rate) noexcept
{
    if (rate > 0.0)
        sample_rate = rate;
    control_smoother.prepare (sample_rate);
    recompute (control_smoother.get_current());
}

void ChainsawOscillator::reset() noexcept
{
    phase_a = phase_b = 0.0;
    control_smoother.set_jump();
}

void ChainsawOscillator::set (float control, float octaveOffset, float baseHz, float offsetHz) noexcept
{
    control_smoother.set_target (control);
    octave_offset = octaveOffset;
    base = baseHz;
    offset = offsetHz;
    recompute (control_smoother.get_current());
}

void ChainsawOscillator::recompute (float control) noexcept
{
    // The increments follow from the octave, the offsets, the base and the rate alone: the same
    // inputs again (every block of a held note) need no new power.
    const int o = (int) std::floor (control);
    if (computed && o == octave && computed_for[0] == octave_offset && computed_for[1] == base && computed_for[2] == offset
        && computed_rate == sample_rate)
        return;
    computed = true;
    computed_for[0] = octave_offset;
    computed_for[1] = base;
    computed_for[2] = offset;
    computed_rate = sample_rate;
    octave = o;
    inc_slow = std::pow (2.0, (double) octave + octave_offset) * base / sample_rate + offset / sample_rate;
    inc_fast = 2.0 * inc_slow;
    a_is_slow = (octave & 1) == 0;
}

float ChainsawOscillator::step() noexcept
{
    const float control = control_smoother.next();
    if (control < (float) octave || control >= (float) (octave + 1))
        recompute (control);

    phase_a += a_is_slow ? inc_slow : inc_fast;
    phase_b += a_is_slow ? inc_fast : inc_slow;
    // Wrapped in double precision, so a long note keeps its pitch; truncation keeps the value
    // modulo 1 (the sines read the magnitude) and costs no library call.
    phase_a -= (double) (long long) phase_a;
    phase_b -= (double) (long long) phase_b;
    return control;
}

float ChainsawOscillator::next() noexcept
{
    const float control = step();
    const double slow = a_is_slow ? phase_a : phase_b;
    const double fast = a_is_slow ? phase_b : phase_a;
    const float c = control - (float) octave;
    return c * poly_sin_cycles (fast) + (1.0f - c) * poly_sin_cycles (slow);
}

bool ChainsawOscillator::settled_increments (double& incA, double& incB) noexcept
{
    if (control_smoother.is_smoothing())
        return false;
    const float control = control_smoother.get_target();
    if (control < (float) octave || control >= (float) (octave + 1))
        recompute (control);
    incA = a_is_slow ? inc_slow : inc_fast;
    incB = a_is_slow ? inc_fast : inc_slow;
    constexpr double limit = 1073741824.0;
    return std::abs (incA) < limit && std::abs (incB) < limit && std::abs (phase_a) < limit && std::abs (phase_b) < limit;
}

void ChainsawOscillator::skip_two (ChainsawOscillator& a, ChainsawOscillator& b, int n) noexcept
{
    double incs[4];
    // Either one's settled_increments leaves it as its own skip would before its steps.
    if (n > 0 && &a != &b && a.settled_increments (incs[0], incs[1]) && b.settled_increments (incs[2], incs[3]))
    {
        double phases[4] = { a.phase_a, a.phase_b, b.phase_a, b.phase_b };
        chainsaw_phases_four (phases, incs, n);
        a.phase_a = phases[0], a.phase_b = phases[1];
        b.phase_a = phases[2], b.phase_b = phases[3];
        return;
    }
    a.skip (n);
    b.skip (n);
}

void ChainsawOscillator::skip (int n) noexcept
{
    if (control_smoother.is_smoothing())
    {
        for (int i = 0; i < n; ++i)
            step();
        return;
    }

    // A settled control is the same every sample, and the increments depend on nothing else:
    // one check of the octave serves the block, then the two phases run on by their increments.
    if (n <= 0)
        return;
    const float control = control_smoother.get_target();
    if (control < (float) octave || control >= (float) (octave + 1))
        recompute (control);
    const double inc_a = a_is_slow ? inc_slow : inc_fast, inc_b = a_is_slow ? inc_fast : inc_slow;
    double a = phase_a, b = phase_b;
#if defined(__SSE2__)
    // Both phases in one vector. They stay within an increment of [0, 1), so truncation to 32 bits
    // is truncation to 64 while the increments (and the phases) are below 2^30 in magnitude.
    constexpr double limit = 1073741824.0;
    if (std::abs (inc_a) < limit && std::abs (inc_b) < limit && std::abs (a) < limit && std::abs (b) < limit)
    {
        const __m128d inc = _mm_set_pd (inc_b, inc_a);
        __m128d p = _mm_set_pd (b, a);
        for (int i = 0; i < n; ++i)
        {
            p = _mm_add_pd (p, inc);
            p = _mm_sub_pd (p, _mm_cvtepi32_pd (_mm_cvttpd_epi32 (p)));
        }
        phase_a = _mm_cvtsd_f64 (p);
        phase_b = _mm_cvtsd_f64 (_mm_unpackhi_pd (p, p));
        return;
    }
#endif
    for (int i = 0; i < n; ++i)
    {
        a += inc_a;
        b += inc_b;
        a -= (double) (long long) a;
        b -= (double) (long long) b;
    }
    phase_a = a;
    phase_b = b;
}

} // namespace tessaron
