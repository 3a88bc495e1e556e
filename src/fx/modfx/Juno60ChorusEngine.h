#pragma once

#include "dsp/core/ParamSmoother.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tessaron
{

/** A second-order section run one sample at a time in transposed direct form II; an output of
    magnitude 1e-8 or less becomes 0 before it reaches the state. */
struct RawBiquad
{
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;
    bool active = false;

    /** The framework's normalised coefficients (b0, b1, b2, a1, a2). */
    void set (const float (&c)[5]) noexcept;
    void clear() noexcept { s1 = s2 = 0.0f; }

    float step (float x) noexcept
    {
        float y = b0 * x + s1;
        if (std::abs (y) <= 1.0e-8f)
            y = 0.0f;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

/** The bucket-brigade style stereo chorus: one short delay line per channel swept by a triangle
    LFO, a saturated and low-passed write path, a low boost and a low-pass on the read path; the
    wet signal is added to the dry one by the amount. Three modes set the LFO rate and the delay
    ranges. */
class Juno60ChorusEngine
{
public:
    struct Mode
    {
        float rate_hz, left_min, left_max, right_min, right_max;
    };

    static constexpr Mode modes[3] = {
        { 0.513f, 0.00154f, 0.00515f, 0.00151f, 0.0054f },
        { 0.863f, 0.00154f, 0.00515f, 0.00151f, 0.0054f },
        { 8.75f, 0.00322f, 0.00356f, 0.00338f, 0.00375f },
    };

    Juno60ChorusEngine();

    void prepare (double rate);
    void reset() noexcept;
    /** Applies a mode (0, 1 or 2) when it differs from the one in use; other values are kept as
        the stored mode but change nothing else. */
    void set_mode (int new_mode) noexcept;
    void configure (float rate_hz, float left_min, float left_max, float right_min, float right_max) noexcept;
    void set_amount (float x) noexcept { amount.update (x); }
    void process (float* left, float* right, int n) noexcept;

    int get_mode() const noexcept { return mode; }
    float get_delay (int channel) const noexcept { return channels[(size_t) channel].delay; }
    int line_size() const noexcept { return (int) channels[0].line.size(); }
    float get_lfo() const noexcept { return (float) lfo; }
    float get_lfo_increment() const noexcept { return (float) lfo_increment; }
    /** The LFO and the amount's ramp move on by n samples, as processing them would move them;
        the lines keep what they hold. Half a cycle of the triangle per step; whole cycles
        after the first measured one are dropped (at most about five steps). */
    void skip (std::int64_t n) noexcept;

    /** tanh from a table (the write path's saturation), exact to about 1e-6. */
    static float table_tanh (float x) noexcept;

    struct Channel
    {
        std::vector<float> line = std::vector<float> (4, 0.0f);
        int mask = 3;
        int write = 0;
        float delay = 0.0f;
        int whole = 0;
        float frac = 0.0f;
        RawBiquad write_filter, out_filter, read_filter;
        float centre = -1.0f, half_span = -1.0f;
    };

    std::array<Channel, 2> channels;
    double sample_rate = -1.0;
    int mode = -1;
    // In double precision: a skip over a rest lands where as many steps land.
    double lfo_increment = -1.0;
    double lfo = 0.0;
    ParamSmoother amount { 0.02f };
};

} // namespace tessaron
