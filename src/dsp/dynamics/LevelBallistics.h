#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace tessaron
{

// The framework's ballistics filter (juce::dsp::BallisticsFilter) on one channel: its coefficients,
// steps and snap to zero, sample for sample, inline, so that a block of levels runs through it
// without a call each.
class LevelBallistics
{
public:
    double rate = 44100.0, exp_factor = -0.142;
    float attack = 1.0f, release = 100.0f, cte_attack = 0.0f, cte_release = 0.0f;
    bool rms = false;
    float y = 0.0f;

    LevelBallistics() noexcept
    {
        set_attack (attack);
        set_release (release);
    }
    float cte (float ms) const noexcept { return ms < 1.0e-3f ? 0.0f : (float) std::exp (exp_factor / ms); }
    void prepare (double rate) noexcept
    {
        rate = rate;
        exp_factor = -2.0 * juce::MathConstants<double>::pi * 1000.0 / rate;
        set_attack (attack);
        set_release (release);
        y = 0.0f;
    }
    void set_attack (float ms) noexcept
    {
        attack = ms;
        cte_attack = cte (ms);
    }
    void set_release (float ms) noexcept
    {
        release = ms;
        cte_release = cte (ms);
    }
    void set_rms (bool on) noexcept
    {
        rms = on;
        y = 0.0f;
    }
    void run (float* x, int n) noexcept
    {
        float v = y;
        for (int i = 0; i < n; ++i)
        {
            const float in = rms ? x[i] * x[i] : std::abs (x[i]);
            const float c = in > v ? cte_attack : cte_release;
            v = in + c * (v - in);
            x[i] = rms ? std::sqrt (v) : v;
        }
        y = v;
    }
    void snap_to_zero() noexcept { juce::dsp::util::snapToZero (y); }
};

} // namespace tessaron
