#pragma once

#include <algorithm>
#include <cmath>

namespace tessaron
{

/** The length of every linear parameter ramp in samples: floor (seconds x rate), the float
    time widened to double. 0.02f is a hair below 0.02, so 0.02 s lasts 959 samples at 48 kHz
    and 19 at 1000 Hz. */
inline int ramp_steps_for (float seconds, double rate) noexcept
{
    const double steps = std::floor ((double) seconds * rate);
    return steps > 0.0 && steps < 2147483647.0 ? (int) steps : 0;
}

// Linear parameter smoother. The first target after construction (or after set_jump) is taken
// at once; later targets ramp over ramp_steps samples.
class Smoother
{
public:
    Smoother() = default;
    explicit Smoother (float rampSeconds)
        : ramp_seconds (rampSeconds)
    {
    }

    void set_target (float x) noexcept
    {
        // The usual call, every block: the target it has already.
        if (x == target && ! jump)
            return;
        retarget (x);
    }

    float next() noexcept
    {
        if (steps_left <= 0)
            return target;

        --steps_left;
        current = steps_left > 0 ? current + step : target;
        return current;
    }

    // n values of next() in a row, into out.
    void next_block (float* out, int n) noexcept
    {
        // In locals: out may point anywhere for all the compiler knows.
        const float t = target, d = step;
        float c = current;
        int left = steps_left, i = 0;
        for (const int ramp = std::min (n, std::max (left, 0)); i < ramp; ++i)
        {
            --left;
            c = left > 0 ? c + d : t;
            out[i] = c;
        }
        for (; i < n; ++i)
            out[i] = t;
        if (steps_left > 0)
            current = c, steps_left = left;
    }

    void skip (int n) noexcept
    {
        if (n < steps_left)
        {
            current += (float) n * step;
            steps_left -= n;
        }
        else
        {
            current = target;
            steps_left = 0;
        }
    }

    void prepare (double rate) noexcept
    {
        ramp_steps = ramp_steps_for (ramp_seconds, rate);
        steps_left = 0;
        current = target;
        sample_rate = rate;
    }

    void set_ramp_seconds (float seconds) noexcept { ramp_seconds = seconds; }
    void set_jump() noexcept { jump = true; }

    float get_current() const noexcept { return current; }
    float get_target() const noexcept { return target; }
    bool is_smoothing() const noexcept { return steps_left > 0; }
    int get_ramp_steps() const noexcept { return ramp_steps; }

    static bool nearly_equal (float a, float b) noexcept
    {
        const float diff = std::abs (a - b);
        return diff <= 1.17549435e-38f || diff <= 1.1920929e-7f * std::max (std::abs (a), std::abs (b));
    }

private:
    // Out of line, so that the usual call stays small enough to be inlined wherever it is made,
    // whatever else its translation unit holds.
    [[gnu::noinline]] void retarget (float x) noexcept
    {
        if (jump)
        {
            current = target = x;
            steps_left = 0;
            jump = false;
            return;
        }

        if (nearly_equal (x, target))
            return;

        target = x;
        if (ramp_steps > 0)
        {
            steps_left = ramp_steps;
            step = (target - current) / (float) steps_left;
        }
        else
        {
            current = x;
            steps_left = 0;
        }
    }

public:
    float current = 0.0f;
    float target = 0.0f;
    int steps_left = 0;
    float step = 0.0f;
    int ramp_steps = 0;
    bool jump = true;
    float ramp_seconds = 0.02f;
    double sample_rate = -1.0;
};

} // namespace tessaron
