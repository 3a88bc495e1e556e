/*
 * Splits a stereo buffer into up to three bands, runs dynamics on each and sums them back in
 * place. The low band is taken out first and the high band out of what remains, so the buffer
 * itself carries the mid band. A split that is off leaves its range in the mid band.
 */
#include "engine/dsp/MultibandDynamics.h"

#include "fx/SoftClip.h"

namespace tessaron
{

namespace
{
    void prepare_crossover (juce::dsp::LinkwitzRileyFilter<float>& f, double rate, float hz)
    {
        // The type does not affect `split`, which uses the form of processSample that returns both
        // outputs. Each filter is prepared for one channel, so left and right need their own.
        f.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
        f.setCutoffFrequency (hz);
        f.prepare ({ rate, (juce::uint32) kSubBlockSize, 1 });
    }

    // The crossover's low or high output goes to `band`, the other one replaces the sample.
    void split (juce::dsp::LinkwitzRileyFilter<float>& f, float* io, float* band, int n, bool bandIsLow) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            float lo = 0.0f, hi = 0.0f;
            f.processSample (0, io[i], lo, hi);
            band[i] = bandIsLow ? lo : hi;
            io[i] = bandIsLow ? hi : lo;
        }
        // Flushes tiny leftovers in the filter state once per block, as denormals would slow later
        // processing.
        f.snapToZero();
    }
}

MultibandDynamics::MultibandDynamics()
{
    // Valid filter state before the first prepare.
    prepare_crossover (low_left, 44100.0, low_crossover);
    prepare_crossover (low_right, 44100.0, low_crossover);
    prepare_crossover (high_left, 44100.0, high_crossover);
    prepare_crossover (high_right, 44100.0, high_crossover);
}

void MultibandDynamics::prepare (double rate)
{
    for (auto* b : { &low, &mid, &high })
        b->set_sample_rate (rate);
    prepare_crossover (low_left, rate, low_crossover);
    prepare_crossover (low_right, rate, low_crossover);
    prepare_crossover (high_left, rate, high_crossover);
    prepare_crossover (high_right, rate, high_crossover);
}

void MultibandDynamics::reset() noexcept
{
    // Clears signal memory only; cutoffs, controls and split choices stay.
    for (auto* f : { &low_left, &low_right, &high_left, &high_right })
        f->reset();
    for (auto* b : { &low, &mid, &high })
        b->reset();
}

void MultibandDynamics::process (StereoBuffer& io, int n) noexcept
{
    if (low_split)
    {
        low.control = low_control;
        split (low_left, io.l, low_band.l, n, true);
        split (low_right, io.r, low_band.r, n, true);
        low.process (low_band, n);
    }

    if (high_split)
    {
        high.control = high_control;
        split (high_left, io.l, high_band.l, n, false);
        split (high_right, io.r, high_band.r, n, false);
        high.process (high_band, n);
    }

    // With both splits off, `io` is still the full signal here.
    mid.control = mid_control;
    mid.process (io, n);

    // The splits removed these bands from `io`, so they are added back under the same conditions
    // that took them out.
    if (high_split)
    {
        add_buffer_into (io.l, high_band.l, n);
        add_buffer_into (io.r, high_band.r, n);
    }
    if (low_split)
    {
        add_buffer_into (io.l, low_band.l, n);
        add_buffer_into (io.r, low_band.r, n);
    }

    // Clipping follows the sum, because bands that are moderate on their own can add up to a high
    // peak.
    if (output_clip)
    {
        soft_clip_sine (io.l, n);
        soft_clip_sine (io.r, n);
    }
}

} // namespace tessaron
