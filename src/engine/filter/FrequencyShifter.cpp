#include "engine/filter/FrequencyShifter.h"

#include "dsp/ChainsawOscillator.h"

#include <algorithm>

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
    // In pieces of a block: the phase and the mix step sample by sample, the Hilbert pair runs
    // over the piece and the mix of the two in vector lanes.
    constexpr int piece = 32;
    for (int done = 0; done < n; done += piece)
    {
        const int m = std::min (piece, n - done);
        float* x = channel + done;
        float I[piece], Q[piece], C[piece], S[piece], mix[piece];
        for (int i = 0; i < m; ++i)
        {
            phase += increment;
            if (phase > 1.0)
                phase -= 1.0;
            else if (phase < -1.0)
                phase += 1.0; // the cosine is even and periodic; this only keeps the phase small
            C[i] = poly_cos_cycles (phase);
            S[i] = poly_cos_cycles (phase - 0.25);
            mix[i] = mix_smoother.next();
        }
        hilbert.process_block (x, I, Q, m);
        for (int i = 0; i < m; ++i)
            x[i] = (1.0f - mix[i]) * I[i] + mix[i] * (C[i] * I[i] + S[i] * Q[i]);
    }
    hilbert.snap_to_zero();
}

} // namespace tessaron
