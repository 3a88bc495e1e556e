#pragma once

#include "dsp/filters/HilbertTransformer.h"

namespace tessaron
{

/** HilbertTransformer's 90-degree network with its band held in Hz: at 48 kHz and below it is
    that network itself, sample for sample; above 48 kHz every unit delay of it becomes a
    first-order allpass (z^-1 -> (z^-1 - a) / (1 - a z^-1), a = (k - 1) / (k + 1) for a rate k
    times 48 kHz), which stretches the lowest frequencies back to where they lie at 48 kHz. The
    network's own band starts near 0.0004 of the rate, 20 Hz at 48 kHz but 80 Hz at 192 kHz:
    below it the pair is no longer 90 degrees apart, its magnitude ripples with the waveform,
    and an envelope read from it follows each cycle of a bass note. Warped, the phase difference
    at every frequency up to 20 kHz is within a tenth of a degree of what it is at 48 kHz. */
class WarpedHilbert
{
public:
    static constexpr double reference_rate = 48000.0;

    /** With `below_too`, a rate below 48 kHz is warped as well (a < 0 moves the lowest
        frequencies to where they lie at 48 kHz), for a reader whose result must not depend on the
        rate, such as a detector's envelope; without it the network there is the plain one. */
    void prepare (double rate, bool below_too = false) noexcept;
    void reset() noexcept;
    // Flushes tiny histories to zero, so a decaying tail never turns into denormals.
    void snap_to_zero() noexcept;

    // The pair of x: chain 1's output one (warped) sample late, chain 2's.
    std::pair<float, float> process (float x) noexcept
    {
        if (warp == 0.0)
            return plain.process (x);
        return step (x);
    }

    // The pair of each x: chain 1's output one (warped) sample late, chain 2's. The outputs may
    // be the input.
    void process_block (const float* x, float* out_a, float* out_b, int n) noexcept;

    // process_block of `left` on xl and of `right` on xr: at 48 kHz and below the two networks
    // side by side in one vector (HilbertTransformer::process_block_pair), above it each alone.
    static void process_block_pair (WarpedHilbert& left, WarpedHilbert& right, const float* xl, const float* xr, float* al,
                                    float* bl, float* ar, float* br, int n) noexcept;
    // process_block of four networks on four channels, then with `snap` snap_to_zero of each: at
    // 48 kHz and below in the widest vectors (HilbertTransformer::process_block_four), above it
    // the four warped networks side by side in double lanes (warped_four_block).
    static void process_block_four (WarpedHilbert* const (&h)[4], const float* const (&x)[4], float* const (&a)[4],
                                    float* const (&b)[4], int n, bool snap = false) noexcept;

    // One network's block for process_blocks: process_block's arguments.
    struct Block
    {
        WarpedHilbert* hilbert;
        const float* x;
        float* a;
        float* b;
    };
    // process_block of each block's network on its n (at most max_blocks_n) samples, in any order:
    // warped networks four at a time in lanes (process_block_four, without snap), so each gives
    // the samples it gives alone. All the networks are prepared at one rate.
    static constexpr int max_blocks_n = 32;
    static void process_blocks (const Block* blocks, int count, int n) noexcept;

    // The warp's allpass coefficient: 0 at 48 kHz, and below it unless prepared `below_too`.
    double get_warp() const noexcept { return warp; }

private:
    static constexpr int sections = HilbertTransformer::sections;

    std::pair<float, float> step (float x) noexcept;

    HilbertTransformer plain;
    double warp = 0.0;
    // Per section and chain (the two chains side by side in the lanes of one vector), y = b0 (x +
    // y2) + b1 (x1 + y1) - x2: the section c (x + y2) - x2 with its delays warped.
    alignas (16) double b0[sections][2] {}, b1[sections][2] {};
    alignas (16) double x1[sections][2] {}, x2[sections][2] {}, y1[sections][2] {}, y2[sections][2] {};
    // The warped one-sample delay on chain 1's output.
    double delay_in = 0.0, delay_out = 0.0;
};

} // namespace tessaron
