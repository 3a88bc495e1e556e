#pragma once

#include "dsp/core/Smoother.h"

#include <cstdint>
#include <vector>

namespace tessaron
{

// One allpass stage with a slowly modulated fractional delay, processing one channel in place.
// The owner writes g, mod_rate and mod_depth directly. The sweep moves once per 32-sample cell
// of the instance's grid, at the cell's start, however the calls cut the cells: the stage
// counts its place in the cell on from every processed or skipped sample, and an owner that
// knows the grid sets `grid_phase` before a call.
class ModulatedAllpass
{
public:
    explicit ModulatedAllpass (float lengthMs);

    void prepare (double rate);
    void reset() noexcept;
    void process (float* channel, int n) noexcept;
    /** n samples of silence, taken as processing them would: the sweep moves on cell by cell,
        and its delay's glide, which lags the sweep, is replayed step by step over the last
        cells, at most 2048 of them (65536 steps, 1.4 s at 48 kHz). Over a longer gap the
        replay starts from the glide's value before the gap; float rounding then leaves the
        delay a few thousandths of a sample from where the steps would have put it. The ring
        keeps what it holds. */
    void skip (std::int64_t n) noexcept;

    /** Where the next sample falls in its 32-sample cell (0 after prepare and reset). */
    int grid_phase = 0;

    int get_ring_size() const noexcept { return mask + 1; }
    // Where the sweep starts after a reset, in cycles (diffusers stagger their stages).
    void set_phase (double cycles) noexcept { phase = cycles; }
    double get_phase() const noexcept { return phase; }
    float get_delay_samples() const noexcept { return cached_delay; }
    /** The delay the sweep centres on is half the span (in samples at the rate): the same time
        at every rate to the nearest whole sample, exactly the ring's size at 48 kHz. */
    static float span_at (float lengthMs, double rate) noexcept;
    float get_span() const noexcept { return span; }

    float g = 0.0f;
    float mod_rate = 0.0f;
    float mod_depth = 0.0f;

    // sin(2 pi phase) by the polynomial the frequency shifter uses.
    static float fast_sin_cycles (double phase) noexcept;

private:
    std::vector<float> ring;
    int mask = 3;
    float max_delay = 3.0f;
    float span = 4.0f;
    int write = 0;
    // How many places just behind `write` were written since the last reset (at most the ring's
    // size). A reset leaves the line as it is: places further back are read as the zeros a
    // clearing would have left there.
    int fresh = 0;

    template <bool AllFresh>
    void run (float* channel, int n) noexcept;
    /** A cell starts with `samples` of it still to come: the rate and depth step over them at
        once and the delay aims at the sweep's value at the cell's end. */
    void start_cell (int samples) noexcept;
    void step_glide (int samples) noexcept;
    // False until the first cell after a prepare or reset has started (it may start mid-cell).
    bool cell_started = false;

    float cached_delay = -1.0f;
    int delay_int = 0;
    float delay_frac = 0.0f;

    float length_ms;
    double sample_rate = -1.0;
    double phase = 0.0;
    double phase_increment = 0.0;
    float rate_in_use = 0.0f;

    Smoother rate_smoother { 0.02f }, depth_smoother { 0.1f }, delay_smoother { 0.02f };
};

} // namespace tessaron
