#pragma once

#include "dsp/core/Smoother.h"

namespace tessaron
{

// A periodic raised-cosine gain window (a tremolo), mixed into the dry signal by `mix`.
class GainModulator
{
public:
    void set (float periodExponent, float riseAmount, float tailAmount, float mix) noexcept;
    void set_rate (float hz) noexcept;
    void prepare (double rate);
    void reset() noexcept;
    void process (float* channel, int n) noexcept;

    double sample_rate = -1.0;
    float increment = 0.0f;
    float phase = 0.0f;
    float rate = 0.0f;
    float period_exponent = 0.0f;
    float rise = 0.0f;
    float tail = 0.0f;
    Smoother mix { 0.02f };
};

} // namespace tessaron
