/*
 * Runs a second-order filter over blocks of samples, carrying two state values per filter from
 * call to call. The pair and four-filter versions compute the same recurrence with one filter per
 * SSE lane, and fall back to one filter after another when SSE2 is absent or a filter in the group
 * clips. In a group, the first filter's ends_cell decides for all whether tiny states are cleared
 * at the end.
 */
#include "dsp/filters/Biquad.h"
#include "dsp/filters/BiquadKernel.h"

#include "dsp/core/PairLanes.h"
#include "dsp/shaping/Waveshapers.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{

void Biquad::make_butterworth_highpass (double rate) noexcept
{
    // At or above Nyquist tan() runs off to infinity, and at 0 Hz both poles sit on the unit
    // circle; keep the cutoff strictly inside the band.
    const double fc = std::clamp ((double) cutoff, 1.0e-3, 0.499 * rate);
    // The tangent makes up for the bilinear transform's frequency warping, so the cutoff lands
    // where asked. At a quarter of the sample rate k = 1, giving c = 0.293, b1 = -0.586, a1 = 0
    // and a2 = 0.172. The b values sum to zero, which blocks DC.
    const double k = std::tan (3.14159265358979323846 * fc / rate);
    const double sqrt2 = std::sqrt (2.0);
    const double c = 1.0 / (1.0 + sqrt2 * k + k * k);
    b0 = (float) c;
    b1 = (float) (-2.0 * c);
    b2 = (float) c;
    a1 = (float) (2.0 * c * (k * k - 1.0));
    a2 = (float) (c * (1.0 - sqrt2 * k + k * k));
    sample_rate = rate;
    reset();
}

// Each input sample is read before its output is written, so both pointers may name the same
// array.
void Biquad::process (const float* input, float* output, int n) noexcept
{
    float z1 = s1, z2 = s2;
    for (int i = 0; i < n; ++i)
    {
        const float x = input[i];
        const float y = b0 * x + z1;
        // The feedback uses y before clipping, so the soft clip shapes the output without altering
        // the filter's state.
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        output[i] = clip ? soft_clip_parabolic (y) : y;
    }
    // With ends_cell set, a state that has decayed to 1e-8 or less is cut to zero, so a fading
    // tail can't linger into denormal numbers. The test comes once per call, after the loop.
    const bool guard = ends_cell;
    s1 = guard && std::abs (z1) <= 1.0e-8f ? 0.0f : z1;
    s2 = guard && std::abs (z2) <= 1.0e-8f ? 0.0f : z2;
}

void Biquad::process_pair (Biquad& left, Biquad& right, float* l, float* r, int n) noexcept
{
#if defined(__SSE2__)
    // The lanes have no clipping step, so one clipping filter sends both channels down the scalar
    // path.
    if (! left.clip && ! right.clip)
    {
        const __m128 b0 = pair_lanes (left.b0, right.b0), b1 = pair_lanes (left.b1, right.b1);
        const __m128 b2 = pair_lanes (left.b2, right.b2), a1 = pair_lanes (left.a1, right.a1);
        const __m128 a2 = pair_lanes (left.a2, right.a2);
        __m128 z1 = pair_lanes (left.s1, right.s1), z2 = pair_lanes (left.s2, right.s2);
        run_pair_lanes (l, r, n, [&] (__m128 x) {
            const __m128 y = _mm_add_ps (_mm_mul_ps (b0, x), z1);
            z1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (b1, x), _mm_mul_ps (a1, y)), z2);
            z2 = _mm_sub_ps (_mm_mul_ps (b2, x), _mm_mul_ps (a2, y));
            return y;
        });
        float s1[2], s2[2];
        split_pair_lanes (z1, s1[0], s1[1]);
        split_pair_lanes (z2, s2[0], s2[1]);
        Biquad* both[] = { &left, &right };
        // The left filter's flag governs both channels, as in the scalar path below, which also
        // copies it into the right filter.
        const bool guard = left.ends_cell;
        for (int c = 0; c < 2; ++c)
        {
            both[c]->s1 = guard && std::abs (s1[c]) <= 1.0e-8f ? 0.0f : s1[c];
            both[c]->s2 = guard && std::abs (s2[c]) <= 1.0e-8f ? 0.0f : s2[c];
        }
        return;
    }
#endif
    const bool guard = left.ends_cell;
    left.ends_cell = right.ends_cell = guard;
    left.process_in_place (l, n);
    right.process_in_place (r, n);
}

// The four filters must be distinct objects: all states are loaded before the run and stored after
// it, so a filter listed twice would lose one channel's result.
void Biquad::process_four (Biquad* const (&four)[4], float* const (&io)[4], int n) noexcept
{
#if defined(__SSE2__)
    if (! four[0]->clip && ! four[1]->clip && ! four[2]->clip && ! four[3]->clip)
    {
        // Eight samples at a time where the machine's registers hold them, the rest four at a time.
        alignas (16) float coefficients[5][4], state[2][4];
        for (int c = 0; c < 4; ++c)
        {
            const Biquad& f = *four[c];
            coefficients[0][c] = f.b0;
            coefficients[1][c] = f.b1;
            coefficients[2][c] = f.b2;
            coefficients[3][c] = f.a1;
            coefficients[4][c] = f.a2;
            state[0][c] = f.s1;
            state[1][c] = f.s2;
        }
        // Returns how many samples it has handled and leaves the advanced states in the array,
        // from which the narrower loop carries on. If it returns 16 for n = 20, the rest starts at
        // sample 16 and covers 4.
        const int done = biquad_four_wide (coefficients, state, io, n);
        const __m128 b0 = _mm_load_ps (coefficients[0]), b1 = _mm_load_ps (coefficients[1]), b2 = _mm_load_ps (coefficients[2]);
        const __m128 a1 = _mm_load_ps (coefficients[3]), a2 = _mm_load_ps (coefficients[4]);
        __m128 z1 = _mm_load_ps (state[0]), z2 = _mm_load_ps (state[1]);
        auto step = [&] (__m128 x) {
            const __m128 y = _mm_add_ps (_mm_mul_ps (b0, x), z1);
            z1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (b1, x), _mm_mul_ps (a1, y)), z2);
            z2 = _mm_sub_ps (_mm_mul_ps (b2, x), _mm_mul_ps (a2, y));
            return y;
        };
        // With nothing left over, the state array already holds the final values and needs no
        // store.
        if (done < n)
        {
            float* const rest[4] = { io[0] + done, io[1] + done, io[2] + done, io[3] + done };
            run_four_lanes (rest, n - done, step);
            _mm_store_ps (state[0], z1);
            _mm_store_ps (state[1], z2);
        }
        const bool guard = four[0]->ends_cell;
        for (int k = 0; k < 4; ++k)
        {
            four[k]->s1 = guard && std::abs (state[0][k]) <= 1.0e-8f ? 0.0f : state[0][k];
            four[k]->s2 = guard && std::abs (state[1][k]) <= 1.0e-8f ? 0.0f : state[1][k];
        }
        return;
    }
#endif
    for (int k = 0; k < 4; ++k)
    {
        four[k]->ends_cell = four[0]->ends_cell;
        four[k]->process_in_place (io[k], n);
    }
}

} // namespace tessaron
