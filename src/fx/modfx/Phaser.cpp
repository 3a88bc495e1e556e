/*
 * Sweeps a chain of all-pass stages with a sine LFO and feeds each channel's output back into its
 * input. Cutoffs live on a logarithmic scale from 0 to 1, on which the LFO swings around the
 * centre and which indexes a table of stage coefficients. The cutoff is renewed once every
 * update_interval samples; update_counter carries that grid across blocks and skips. The outer
 * class passes on the parameters and cuts long blocks into pieces the engine accepts.
 */
#include "fx/modfx/Phaser.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessaron
{

namespace
{
constexpr float lowest_hz = 20.0f;
constexpr float start_cutoff_hz = 1000.0f; // the stages' cutoff before the first update

// Gives 0 at 20 Hz and 1 at top. With a top of 20000 Hz, 200 Hz lies at 1/3; frequencies under 20
// Hz come out negative.
float log_position (float hz, float top) noexcept
{
    return std::log10 (hz / lowest_hz) / std::log10 (top / lowest_hz);
}
} // namespace

JucePhaser::JucePhaser()
{
    for (int i = 0; i <= sine_points; ++i)
        sine_table[(size_t) i] = (float) std::sin (2.0 * juce::MathConstants<double>::pi * (double) i / (double) sine_points);

    coefficient_table.assign ((size_t) coefficient_points + 1, 0.0f);
    // Fills the table and the ramps at a default rate, so the object can run before its owner
    // prepares it.
    prepare (44100.0);
}

void JucePhaser::set_rate (float hz) noexcept
{
    rate = hz;
    lfo_frequency.setTargetValue (hz);
}

void JucePhaser::set_depth (float amount) noexcept
{
    depth = amount;
    // Half the amount, because the sine swings both ways: a depth of 1 around a centre of 0.5
    // covers the whole scale.
    lfo_amplitude.setTargetValue (amount * 0.5f);
}

void JucePhaser::set_centre_frequency (float hz) noexcept
{
    // Saves the logarithms when the value repeats. prepare must therefore work out norm_centre
    // itself, as this would return early.
    if (hz == centre)
        return;

    centre = hz;
    // The floor keeps the logarithm finite for a frequency of zero or less.
    norm_centre = log_position (std::max (hz, 1.0e-3f), top_frequency());
}

void JucePhaser::set_feedback (float amount) noexcept
{
    feedback = amount;
    // One ramp per channel, since process finishes the left channel before it starts the right and
    // each must step through the block by itself.
    for (auto& f : feedback_gain)
        f.setTargetValue (amount);
}

void JucePhaser::prepare (double rate_hz)
{
    sample_rate = rate_hz;
    const double top = top_frequency();

    // The all-pass coefficient G = g / (1 + g), g = tan (pi f / rate), over the log scale.
    for (int i = 0; i <= coefficient_points; ++i)
    {
        const double p = (double) i / (double) coefficient_points;
        const double f = lowest_hz * std::pow (top / lowest_hz, p);
        // A corner at a quarter of the rate gives g = 1 and G = 0.5. The tangent needs top to stay
        // below half the rate.
        const double g = std::tan (juce::MathConstants<double>::pi * f / rate_hz);
        coefficient_table[(size_t) i] = (float) (g / (1.0 + g));
    }

    norm_centre = log_position (std::max (centre, 1.0e-3f), (float) top);
    position = juce::jlimit (0.0f, 1.0f, log_position (start_cutoff_hz, (float) top));
    reset();
}

void JucePhaser::reset() noexcept
{
    last_output = {};
    for (auto& channel : state)
        channel.fill (0.0f);

    phase = 0.0;
    // These two ramps step once per cutoff update, so they are timed at the lower rate; the
    // feedback ramps step on every sample.
    lfo_frequency.reset (sample_rate / update_interval, 0.05);
    lfo_amplitude.reset (sample_rate / update_interval, 0.05);
    for (auto& f : feedback_gain)
        f.reset (sample_rate, 0.05);

    update_counter = 0;
}

// Takes cycles from 0 to 1. At exactly 1, which the cast to float can produce, the limit picks the
// last segment with f = 1 and reads the table's final entry.
float JucePhaser::sine_cycles (double cycles) const noexcept
{
    const float x = (float) cycles * (float) sine_points;
    const int i = std::min ((int) x, sine_points - 1);
    const float f = x - (float) i;
    return sine_table[(size_t) i] + f * (sine_table[(size_t) i + 1] - sine_table[(size_t) i]);
}

// Expects p within 0 to 1; both writers of the cutoff position clamp it for this lookup.
float JucePhaser::coefficient_at (float p) const noexcept
{
    const float x = p * (float) coefficient_points;
    const int i = std::min ((int) x, coefficient_points - 1);
    const float f = x - (float) i;
    return coefficient_table[(size_t) i] + f * (coefficient_table[(size_t) i + 1] - coefficient_table[(size_t) i]);
}

// The inverse of log_position: halfway up a scale that ends at 20000 Hz lies 20 * sqrt (1000),
// about 632 Hz.
float JucePhaser::get_cutoff_hz() const noexcept
{
    return lowest_hz * std::pow (top_frequency() / lowest_hz, position);
}

void JucePhaser::process (float* left, float* right, int n) noexcept
{
    // Samples beyond max_block are left untouched, so callers must split longer blocks.
    n = std::min (n, max_block);
    if (n <= 0)
        return;

    // The LFO runs at a quarter of the rate: one value per cutoff update in this block.
    int updates = 0;
    // Counts how often the counter stands at 0. With an interval of 4, a start at 1 and 8 samples,
    // that is twice.
    for (int i = 0, counter = update_counter; i < n; ++i)
    {
        if (counter == 0)
            ++updates;
        counter = (counter + 1) % update_interval;
    }

    const double low_rate = sample_rate / update_interval;

    for (int k = 0; k < updates; ++k)
    {
        // sin (2 pi phase - pi), the phase read before it advances.
        double shifted = phase + 0.5;
        if (shifted >= 1.0)
            shifted -= 1.0;

        const float lfo = sine_cycles (shifted);
        phase += (double) lfo_frequency.getNextValue() / low_rate;
        if (phase >= 1.0)
            phase -= 1.0; // under 100 Hz the phase moves less than a cycle per update

        // Worked out before the audio, so that both channels follow the same cutoffs and the LFO
        // advances once.
        positions[(size_t) k] = juce::jlimit (0.0f, 1.0f, lfo * lfo_amplitude.getNextValue() + norm_centre);
    }

    // Samples ahead of the first update in this block go on with the last cutoff of the previous
    // one.
    const float start_g = coefficient_at (position);
    float* channels[2] = { left, right };

    for (int ch = 0; ch < 2; ++ch)
    {
        float* x = channels[ch];
        auto& s = state[(size_t) ch];
        auto& fb = feedback_gain[(size_t) ch];
        float G = start_g;
        int counter = update_counter;
        int k = 0;

        for (int i = 0; i < n; ++i)
        {
            if (counter == 0)
                G = coefficient_at (positions[(size_t) k++]);

            float y = x[i] - last_output[(size_t) ch];

            for (int st = 0; st < stages; ++st)
            {
                // lp is the stage's low-pass and y - lp its high-pass; their difference, 2 lp - y,
                // has equal gain at all frequencies and only shifts the phase.
                const float v = G * (y - s[(size_t) st]);
                const float lp = v + s[(size_t) st];
                s[(size_t) st] = lp + v;
                y = 2.0f * lp - y;
            }

            x[i] = y;
            // Used on the next sample, so the feedback loop holds one sample of delay.
            last_output[(size_t) ch] = y * fb.getNextValue();

            if (++counter == update_interval)
                counter = 0;
        }
    }

    if (updates > 0)
        position = positions[(size_t) updates - 1];

    update_counter = (update_counter + n) % update_interval;
}

//==============================================================================
void JucePhaser::skip (std::int64_t n) noexcept
{
    if (n <= 0)
        return;

    // The cutoff is updated at every sample where the counter stands at 0.
    const std::int64_t first = (update_interval - update_counter) % update_interval;
    const std::int64_t updates = first < n ? (n - 1 - first) / update_interval + 1 : 0;
    const int update_steps = (int) std::min<std::int64_t> (updates, std::numeric_limits<int>::max());
    const int sample_steps = (int) std::min<std::int64_t> (n, std::numeric_limits<int>::max());

    for (auto& f : feedback_gain)
        f.skip (sample_steps);

    update_counter = (int) (((std::int64_t) update_counter + n) % update_interval);

    // Left before the ramps are moved, because update_steps - 1 would be negative.
    if (updates == 0)
        return;

    const double low_rate = sample_rate / update_interval;
    // Drops any number of whole cycles, as a long skip can pass many, where process needs to
    // subtract one at most.
    auto wrap = [] (double p) { return p >= 1.0 ? p - std::floor (p) : p; };

    // The ramps are settled long before a rest ends; the last update reads them where the
    // ramps left them.
    lfo_frequency.skip (update_steps - 1);
    lfo_amplitude.skip (update_steps - 1);
    const double increment = (double) lfo_frequency.getTargetValue() / low_rate;
    const double before_last = wrap (phase + (double) (updates - 1) * increment);

    double shifted = before_last + 0.5;
    if (shifted >= 1.0)
        shifted -= 1.0;

    const float lfo = sine_cycles (shifted);
    phase = wrap (before_last + (double) lfo_frequency.getNextValue() / low_rate);
    position = juce::jlimit (0.0f, 1.0f, lfo * lfo_amplitude.getNextValue() + norm_centre);
}

void Phaser::process (const StereoBuffer& in, StereoBuffer& out, int n)
{
    // Set ahead of the length check, so even an empty block hands over new parameters.
    phaser.set_rate (rate);
    phaser.set_depth (depth);
    phaser.set_centre_frequency (centre_hz);
    phaser.set_feedback (feedback);

    if (n <= 0)
        return;

    // The engine works in place on the output, so the input is copied unless both are the same
    // buffer.
    if (out.l != in.l)
        copy_samples (in.l, out.l, n);
    if (out.r != in.r)
        copy_samples (in.r, out.r, n);

    for (int offset = 0; offset < n; offset += JucePhaser::max_block)
    {
        const int count = std::min (JucePhaser::max_block, n - offset);
        phaser.process (out.l + offset, out.r + offset, count);
    }
}

void Phaser::prepare (double rate_hz)
{
    sample_rate = rate_hz;
    phaser.prepare (rate_hz);
}

} // namespace tessaron
