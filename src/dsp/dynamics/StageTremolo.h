#pragma once

#include "dsp/dynamics/GainModulator.h"
#include "dsp/filters/HilbertTransformer.h"

namespace tessaron
{

// The tremolo of the voice's DIGITAL colouring, one per channel: the gain modulator's
// raised-cosine window, whose mix is the tremolo's depth (a 0.02 s linear ramp from 0, its first
// target taken at once). The oscillator's rate, period, rise and tail start unset (-1), and until
// they are given, at depth 0, the input passes unchanged.
class StageTremolo
{
public:
    StageTremolo();

    void prepare (double rate);
    void reset() noexcept;
    // The window's period is 2^periodExponent units of phase, rise and tail (0 .. 1) bend its
    // slopes, and depth (0 .. 1) is its share of the output.
    void set (float periodExponent, float rise, float tail, float depth) noexcept;
    void set_rate (float hz) noexcept;
    void process (float* channel, int n) noexcept;

    const Smoother& depth() const noexcept { return oscillator.mix; }

    HilbertTransformer hilbert;

    // An envelope follower of the analytic signal's magnitude, held unprepared.
    struct Follower
    {
        double sample_rate = -1.0;
        float setting = 10.0f;
        bool first = true;
        float value = 0.0f;
    };
    Follower follower;

    GainModulator oscillator;
};

} // namespace tessaron
