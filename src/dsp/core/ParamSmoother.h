#pragma once

#include "dsp/core/Smoother.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessaron
{

/** The linear smoother of every block parameter, block fade and chain fade. The ramp length is
    the DSP smoothers' rule (ramp_steps_for): a 0.02 s ramp lasts 959 samples at 48 kHz; the last
    step lands exactly on the target. */
struct ParamSmoother
{
    float value = 0.0f;
    float target = 0.0f;
    int steps_left = 0;
    float step = 0.0f;
    int ramp_length = 0;
    bool jump = true;
    float ramp_time = 0.02f;
    double rate = -1.0;

    ParamSmoother() = default;
    explicit ParamSmoother (float seconds)
        : ramp_time (seconds)
    {
    }

    static bool same_target (float a, float b) noexcept
    {
        const float diff = std::abs (a - b);
        return diff <= std::numeric_limits<float>::min()
            || diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
    }

    void set_target (float t) noexcept
    {
        if (same_target (t, target))
            return;

        target = t;

        if (ramp_length <= 0)
        {
            value = t;
            steps_left = 0;
        }
        else
        {
            steps_left = ramp_length;
            step = (t - value) / (float) ramp_length;
        }
    }

    /** A pending jump takes the target at once (and is consumed); otherwise it ramps. */
    void update (float t) noexcept
    {
        if (jump)
        {
            value = target = t;
            steps_left = 0;
            jump = false;
            return;
        }

        set_target (t);
    }

    float next() noexcept
    {
        if (steps_left <= 0)
            return target;

        --steps_left;
        value = steps_left == 0 ? target : value + step;
        return value;
    }

    void skip (int n) noexcept
    {
        if (n < steps_left)
        {
            value += (float) n * step;
            steps_left -= n;
        }
        else
        {
            value = target;
            steps_left = 0;
        }
    }

    void retime (double new_rate) noexcept
    {
        ramp_length = ramp_steps_for (ramp_time, new_rate);
        value = target;
        steps_left = 0;
        rate = new_rate;
    }

    void set_time (float seconds, double new_rate) noexcept
    {
        ramp_time = seconds;
        retime (new_rate);
        jump = true;
    }

    /** Value and target 0, no steps, no jump pending: the next target ramps up from silence. */
    void restart_from_zero() noexcept
    {
        value = target = 0.0f;
        steps_left = 0;
        jump = false;
    }

    /** Settled at the given value, nothing pending. */
    void settle_at (float v) noexcept
    {
        value = target = v;
        steps_left = 0;
        jump = false;
    }

    bool is_ramping() const noexcept { return steps_left > 0; }
};

} // namespace tessaron
