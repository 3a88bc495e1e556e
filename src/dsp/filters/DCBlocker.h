#pragma once

#include "dsp/filters/DCBlockerKernel.h"
#include "dsp/core/PairLanes.h"

#include <cmath>

namespace tessaron
{

// One-pole DC blocker: y = x - x[n-1] + R y[n-1], state kept across blocks.
// The pole it is built with is the one it has at 48 kHz; prepare moves it to the rate so that the
// cutoff in Hz, and the time a step takes to die away, are the same at every rate.
class DCBlocker
{
public:
    static constexpr double reference_rate = 48000.0;

    explicit DCBlocker (float pole = 0.995f)
        : R (pole),
          reference_pole (pole)
    {
    }

    /** The pole that gives at `rate` the cutoff that `pole_at_reference` gives at 48 kHz. */
    static float pole_at (float pole_at_reference, double rate) noexcept
    {
        if (! (rate > 0.0) || ! (pole_at_reference > 0.0f))
            return pole_at_reference;
        return (float) std::pow ((double) pole_at_reference, reference_rate / rate);
    }

    void prepare (double rate) noexcept { R = pole_at (reference_pole, rate); }

    void process (const float* input, float* output, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const float x = input[i];
            const float y = x - x1 + R * y1;
            x1 = x;
            y1 = y;
            output[i] = y;
        }
        // A decaying tail must not end in denormals.
        if (y1 < 1.0e-20f && y1 > -1.0e-20f)
            y1 = 0.0f;
    }

    void process_in_place (float* channel, int n) noexcept { process (channel, channel, n); }
    void reset() noexcept { x1 = y1 = 0.0f; }

    // process_in_place of `left` on l and of `right` on r, the two in the lanes of one vector:
    // the samples of each alone.
    static void process_pair (DCBlocker& left, DCBlocker& right, float* l, float* r, int n) noexcept
    {
#if defined(__SSE2__)
        const __m128 R = pair_lanes (left.R, right.R);
        __m128 x1 = pair_lanes (left.x1, right.x1), y1 = pair_lanes (left.y1, right.y1);
        run_pair_lanes (l, r, n, [&] (__m128 x) {
            const __m128 y = _mm_add_ps (_mm_sub_ps (x, x1), _mm_mul_ps (R, y1));
            x1 = x;
            y1 = y;
            return y;
        });
        split_pair_lanes (x1, left.x1, right.x1);
        split_pair_lanes (y1, left.y1, right.y1);
        if (left.y1 < 1.0e-20f && left.y1 > -1.0e-20f)
            left.y1 = 0.0f;
        if (right.y1 < 1.0e-20f && right.y1 > -1.0e-20f)
            right.y1 = 0.0f;
#else
        left.process_in_place (l, n);
        right.process_in_place (r, n);
#endif
    }

    // process_in_place of four blockers (two voices' pairs) on their channels, the four in the
    // lanes of one vector: the samples of each alone.
    static void process_four (DCBlocker* const (&four)[4], float* const (&io)[4], int n) noexcept
    {
#if defined(__SSE2__)
        // Eight samples at a time where the machine's registers hold them, the rest four at a time.
        alignas (16) float state[3][4];
        to_lanes (four, state);
        const int done = dc_block_four_wide (state, io, n);
        const __m128 R = _mm_load_ps (state[0]);
        __m128 x1 = _mm_load_ps (state[1]), y1 = _mm_load_ps (state[2]);
        auto step = [&] (__m128 x) {
            const __m128 y = _mm_add_ps (_mm_sub_ps (x, x1), _mm_mul_ps (R, y1));
            x1 = x;
            y1 = y;
            return y;
        };
        if (done < n)
        {
            float* const rest[4] = { io[0] + done, io[1] + done, io[2] + done, io[3] + done };
            run_four_lanes (rest, n - done, step);
            _mm_store_ps (state[1], x1);
            _mm_store_ps (state[2], y1);
        }
        from_lanes (state, four);
#else
        for (int k = 0; k < 4; ++k)
            four[k]->process_in_place (io[k], n);
#endif
    }

    // Four blockers side by side for a kernel that runs them in its lanes (lane k blocker k): the
    // poles, the last inputs and the last outputs; and back, the tails' guard against denormals
    // as process ends.
    static void to_lanes (DCBlocker* const (&four)[4], float (&state)[3][4]) noexcept
    {
        for (int k = 0; k < 4; ++k)
        {
            state[0][k] = four[k]->R;
            state[1][k] = four[k]->x1;
            state[2][k] = four[k]->y1;
        }
    }

    static void from_lanes (const float (&state)[3][4], DCBlocker* const (&four)[4]) noexcept
    {
        for (int k = 0; k < 4; ++k)
        {
            four[k]->x1 = state[1][k];
            four[k]->y1 = state[2][k] < 1.0e-20f && state[2][k] > -1.0e-20f ? 0.0f : state[2][k];
        }
    }

    float R;
    float reference_pole;
    float x1 = 0.0f, y1 = 0.0f;
};

} // namespace tessaron
