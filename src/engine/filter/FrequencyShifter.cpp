#include "engine/filter/FrequencyShifter.h"

#include "dsp/shaping/ChainsawOscillator.h"
#include "engine/filter/ShifterKernel.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

namespace tessaron
{

void FrequencyShifter::prepare (double rate) noexcept
{
    sample_rate = rate;
    mix_smoother.prepare (rate);
    mix_smoother.set_jump();
    if (shift != -666.0f && rate > 0.0)
        increment = shift / rate;
    phase = 0.0;
    hilbert.prepare (rate, true);
    processed = false;
}

void FrequencyShifter::reset() noexcept
{
    // Unprocessed since their last clearing, the phase and the pair's histories are as a
    // clearing leaves them.
    if (processed)
    {
        phase = 0.0;
        hilbert.reset();
        processed = false;
    }
    mix_smoother.set_jump();
}

void FrequencyShifter::set (float shiftHz, float mix) noexcept
{
    if (shiftHz != shift)
    {
        shift = shiftHz;
        increment = sample_rate > 0.0 ? shift / sample_rate : 0.0;
    }
    mix_smoother.set_target (mix);
}

void FrequencyShifter::cosines (const double* phases, float* out, int n) noexcept
{
    int i = 0;
    // Two phases per double vector, the four cosines' polynomial in one float vector. The phases
    // stay within a few cycles of zero, where truncation to 32 bits is truncation to 64.
    const __m128d magnitude = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL)), half = _mm_set1_pd (0.5);
    auto centred = [&] (__m128d p) {
        const __m128d a = _mm_and_pd (p, magnitude);
        const __m128d whole = _mm_cvtepi32_pd (_mm_cvttpd_epi32 (a));
        return _mm_cvtpd_ps (_mm_sub_pd (_mm_sub_pd (a, whole), half));
    };
    for (; i + 4 <= n; i += 4)
    {
        const __m128 v = _mm_movelh_ps (centred (_mm_loadu_pd (phases + i)), centred (_mm_loadu_pd (phases + i + 2)));
        const __m128 u = _mm_mul_ps (v, v);
        const __m128 p = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (_mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_set1_ps (-55.9f), u),
                                                                                     _mm_set1_ps (59.87f)),
                                                                         u),
                                                             _mm_set1_ps (19.45375f)),
                                                 u),
                                     _mm_set1_ps (0.9975f));
        _mm_storeu_ps (out + i, _mm_xor_ps (p, _mm_set1_ps (-0.0f)));
    }
    for (; i < n; ++i)
        out[i] = poly_cos_cycles (phases[i]);
}

void FrequencyShifter::fill_mix (float* mix, int m) noexcept
{
    // A settled mix is its target all piece long.
    if (mix_smoother.is_smoothing())
        for (int i = 0; i < m; ++i)
            mix[i] = mix_smoother.next();
    else
        std::fill (mix, mix + m, mix_smoother.get_target());
}

void FrequencyShifter::oscillate (Waves& w, int m) noexcept
{
    float* C = w.C;
    float* S = w.S;
    float* mix = w.mix;
    w.constant = false;
    // A phase that does not move (no shift) and needs no wrap gives one cosine and one sine for
    // the whole piece: phase + 0 is the phase itself from the first step on.
    if (increment == 0.0 && ! (phase + increment > 1.0) && ! (phase + increment < -1.0))
    {
        phase += increment;
        const float c = poly_cos_cycles (phase), s = poly_cos_cycles (phase - 0.25);
        if (! mix_smoother.is_smoothing())
        {
            // A settled mix too: the piece is three values.
            w.constant = true;
            w.c = c;
            w.s = s;
            w.a = mix_smoother.get_target();
            return;
        }
        std::fill (C, C + m, c);
        std::fill (S, S + m, s);
        fill_mix (mix, m);
        return;
    }
    double phases[2 * piece];
    double p = phase;
    for (int i = 0; i < m; ++i)
    {
        p += increment;
        if (p > 1.0)
            p -= 1.0;
        else if (p < -1.0)
            p += 1.0; // the cosine is even and periodic; this only keeps the phase small
        phases[i] = p;
        phases[piece + i] = p - 0.25;
    }
    phase = p;
    fill_mix (mix, m);
    cosines (phases, C, m);
    cosines (phases + piece, S, m);
}

void FrequencyShifter::mix_waves (float* x, const float* I, const float* Q, const Waves& w, int m) noexcept
{
    if (w.constant)
        shift_mix_constant (x, I, Q, w.c, w.s, w.a, m);
    else
        shift_mix_block (x, I, Q, w.C, w.S, w.mix, m);
}

bool FrequencyShifter::oscillates_as (const FrequencyShifter& other) const noexcept
{
    auto same = [] (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; };
    auto same_float = [] (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; };
    const auto &x = mix_smoother, &y = other.mix_smoother;
    return same (phase, other.phase) && same (increment, other.increment) && x.steps_left == y.steps_left
        && same_float (x.current, y.current) && same_float (x.target, y.target) && same_float (x.step, y.step);
}

void FrequencyShifter::oscillate_as (const FrequencyShifter& other) noexcept
{
    phase = other.phase;
    mix_smoother.current = other.mix_smoother.current;
    mix_smoother.steps_left = other.mix_smoother.steps_left;
}


void FrequencyShifter::process (float* channel, int n) noexcept
{
    processed = true;
    // In pieces of a block: the phase and the mix step sample by sample, the Hilbert pair runs
    // over the piece and the mix of the two in vector lanes.
    for (int done = 0; done < n; done += piece)
    {
        const int m = std::min (piece, n - done);
        float* x = channel + done;
        float I[piece], Q[piece];
        Waves w;
        oscillate (w, m);
        hilbert.process_block (x, I, Q, m);
        mix_waves (x, I, Q, w, m);
    }
    if (ends_cell)
        hilbert.snap_to_zero();
}

void FrequencyShifter::oscillate_pair (FrequencyShifter& left, FrequencyShifter& right, Waves& l, Waves& r, int m) noexcept
{
    // Shifters set alike from the same start oscillate alike: the right one takes the left one's
    // oscillator and moves on as it did.
    const bool shared = right.oscillates_as (left);
    left.oscillate (l, m);
    if (shared)
    {
        right.oscillate_as (left);
        r.use = &l;
    }
    else
    {
        right.oscillate (r, m);
        r.use = &r;
    }
    l.use = &l;
}

void FrequencyShifter::process_pair (FrequencyShifter& left, FrequencyShifter& right, float* l, float* r, int n) noexcept
{
    left.processed = right.processed = true;
    for (int done = 0; done < n; done += piece)
    {
        const int m = std::min (piece, n - done);
        float* xl = l + done;
        float* xr = r + done;
        float Il[piece], Ql[piece], Ir[piece], Qr[piece];
        Waves wl, wr;
        oscillate_pair (left, right, wl, wr, m);
        WarpedHilbert::process_block_pair (left.hilbert, right.hilbert, xl, xr, Il, Ql, Ir, Qr, m);
        mix_waves (xl, Il, Ql, *wl.use, m);
        mix_waves (xr, Ir, Qr, *wr.use, m);
    }
    if (left.ends_cell)
    {
        left.hilbert.snap_to_zero();
        right.hilbert.snap_to_zero();
    }
}

void FrequencyShifter::process_four (FrequencyShifter* const (&shifters)[4], float* const (&channels)[4], int n) noexcept
{
    for (auto* s : shifters)
        s->processed = true;
    WarpedHilbert* const networks[4] = { &shifters[0]->hilbert, &shifters[1]->hilbert, &shifters[2]->hilbert,
                                         &shifters[3]->hilbert };
    for (int done = 0; done < n; done += piece)
    {
        const int m = std::min (piece, n - done);
        float* const x[4] = { channels[0] + done, channels[1] + done, channels[2] + done, channels[3] + done };
        float I[4][piece], Q[4][piece];
        Waves waves[4];
        oscillate_pair (*shifters[0], *shifters[1], waves[0], waves[1], m);
        oscillate_pair (*shifters[2], *shifters[3], waves[2], waves[3], m);
        // The networks' tiny memories flushed after the last piece, as process does.
        WarpedHilbert::process_block_four (networks, x, { I[0], I[1], I[2], I[3] }, { Q[0], Q[1], Q[2], Q[3] }, m,
                                           shifters[0]->ends_cell && done + m >= n);
        for (int c = 0; c < 4; ++c)
            mix_waves (x[c], I[c], Q[c], *waves[c].use, m);
    }
}

} // namespace tessaron
