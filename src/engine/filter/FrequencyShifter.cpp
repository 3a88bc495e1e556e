#include "engine/filter/FrequencyShifter.h"

#include "dsp/ChainsawOscillator.h"

namespace tessaron
{

void FrequencyShifter::prepare (double rate) noexcept
{
    sample_rate = rate;
    mix_smoother.prepare (rate);
    mix_smoother.set_jump();
    if (shift != -666.0f && rate > 0.0)
        increment = shift / rate;
    phase = 0.0;
    hilbert.reset();
}

void FrequencyShifter::reset() noexcept
{
    phase = 0.0;
    hilbert.reset();
    mix_smoother.set_jump();
}

void FrequencyShifter::set (float shiftHz, float mix) noexcept
{
    if (shiftHz != shift)
    {
        shift = shiftHz;
        increment = sample_rate > 0.0 ? shift / sample_rate : 0.0;
    }
    mix_smoother.set_target (mix);
}

void FrequencyShifter::process (float* channel, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        phase += increment;
        if (phase > 1.0)
            phase -= 1.0;
        else if (phase < -1.0)
            phase += 1.0; // the cosine is even and periodic; this only keeps the phase small

        const auto [I, Q] = hilbert.process (channel[i]);
        const float C = poly_cos_cycles (phase);
        const float S = poly_cos_cycles (phase - 0.25);
        const float m = mix_smoother.next();
        channel[i] = (1.0f - m) * I + m * (C * I + S * Q);
    }
    hilbert.snap_to_zero();
}

} // namespace tessaron
