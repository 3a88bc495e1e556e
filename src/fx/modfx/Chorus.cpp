/*
 * Builds a fixed bank of modulated delay lines and mixes the ones that sound into a wet stereo
 * signal. Each block sets targets for the gains, depth, feedback and level first, then the sample
 * loop steps those ramps and runs the lines whose gain is not zero. A silent line stands still,
 * LFO included, and skip follows the same rule so that a rest leaves the LFOs where processing
 * would.
 */
#include "fx/modfx/Chorus.h"

#include "dsp/core/RingBuffer.h"

#include <cmath>
#include <limits>

namespace tessaron
{

// The centre equals the depth, so at full depth_scale the sweep runs from 0 to twice the depth.
ChorusDelayLine::ChorusDelayLine (float depth_milliseconds, std::shared_ptr<const SineTable> table)
    : depth_ms (depth_milliseconds),
      centre_ms (depth_milliseconds),
      lfo_table (std::move (table))
{
}

void ChorusDelayLine::prepare (double rate)
{
    sample_rate = rate;
    const float longest_ms = 2.0f * depth_ms + base_ms;
    // The 32 extra samples leave room for the two interpolated reads behind the longest delay. A
    // depth of 3 ms at 48000 Hz needs 288 + 32 = 320 slots before rounding up.
    const int n = (int) ((double) longest_ms * rate * (double) 0.001f + 32.0);
    const int size = RingBuffer::next_power_of_two (std::max (4, n));
    buffer.assign ((size_t) size, 0.0f);
    mask = size - 1;
    write = 0;
    samples_per_ms = (float) (rate / 1000.0);
    set_speed (speed);
}

// Before prepare only the speed is stored; prepare calls this again to turn it into a step.
// process wraps the phase once per sample, so the speed must stay below the sample rate.
void ChorusDelayLine::set_speed (float hz) noexcept
{
    speed = hz;
    if (sample_rate > 0.0)
        increment = (double) hz / sample_rate;
}

//==============================================================================
Chorus::Chorus()
{
    auto table = std::make_shared<ChorusDelayLine::SineTable>();
    table->initialise ([] (float x) { return std::sin (juce::MathConstants<float>::twoPi * x); }, 0.0f, 1.0f, 100);
    lfo_table = table;

    juce::Random random (seed);
    lines.reserve (line_count);

    for (int k = 0; k < line_count; ++k)
    {
        // Depth and speed come alternately from one seeded sequence: an added, dropped or
        // reordered draw changes the sound of the lines after it.
        const float depth_ms = 5.0f * random.nextFloat() + 0.2f;
        lines.push_back (std::make_unique<ChorusDelayLine> (depth_ms, lfo_table));
        pans[(size_t) k] = (k % 2) == 0 ? 1.0f : 0.0f;
        speeds[(size_t) k] = 10.0f * random.nextFloat() + 0.02f;
    }

    // c = 1 / (2 ((active - 2) / 20)^0.7 + 1) for the ten possible line counts.
    for (size_t j = 0; j < normalisers.size(); ++j)
        normalisers[j] = 1.0f / (2.0f * std::pow ((float) (2 * j) / (float) line_count, 0.7f) + 1.0f);

    for (auto& g : line_gains)
    {
        g.ramp_time = 0.02f;
        g.jump = true;
    }
}

// For example, 0.37 gives 7, then 6; 0.5 gives 10; 0 gives the minimum of 2.
int Chorus::active_lines_for (float thick) noexcept
{
    int a = (int) ((float) line_count * thick);
    a -= a & 1; // down to an even number (toward zero: negatives stay below 2 anyway)
    return a < 2 ? 2 : std::min (a, line_count);
}

void Chorus::prepare (double rate)
{
    sample_rate = rate;
    const int steps = (int) std::floor (0.01 * rate);

    for (size_t k = 0; k < lines.size(); ++k)
    {
        lines[k]->prepare (rate);

        auto& g = line_gains[k];
        g.ramp_time = 0.01f;
        g.ramp_length = steps;
        g.rate = rate;
        // A fade caught midway ends at its target, so no steps counted at the old rate carry over.
        g.value = g.target;
        g.steps_left = 0;
        g.jump = true;
    }

    depth_smoother.reset (rate, 0.01);

    for (auto* ramp : { &feedback_ramp, &normaliser_ramp })
    {
        ramp->retime (rate);
        ramp->jump = true;
    }
}

// Empties the lines and settles the ramps; the LFO phases run on from where they are.
void Chorus::reset()
{
    if (sample_rate > 0.0)
        depth_smoother.reset (sample_rate, 0.01);
    else
        depth_smoother.setCurrentAndTargetValue (depth_smoother.getTargetValue());

    for (size_t k = 0; k < lines.size(); ++k)
    {
        lines[k]->clear();
        line_gains[k].jump = true;
    }

    feedback_ramp.jump = true;
    normaliser_ramp.jump = true;
}

void Chorus::skip (std::int64_t samples)
{
    if (samples <= 0)
        return;

    const int steps = (int) std::min<std::int64_t> (samples, std::numeric_limits<int>::max());

    // A line runs its LFO only while its gain is above zero (a line fading out, 10 ms at most,
    // counts as running through the whole skip).
    for (size_t k = 0; k < lines.size(); ++k)
    {
        auto& gain = line_gains[k];
        // Tested before the gain moves on: a fade-out that ends within the skip would otherwise
        // look as if the line had never run.
        if (gain.value != 0.0f || gain.is_ramping())
            lines[k]->skip (samples);
        gain.skip (steps);
    }

    depth_smoother.skip (steps);
    feedback_ramp.skip (steps);
    normaliser_ramp.skip (steps);
}

void Chorus::process (const StereoBuffer& in, StereoBuffer& out, int n)
{
    if (n <= 0)
        return;

    depth_smoother.setTargetValue (depth);
    // The factor keeps the loop gain under 1 at full feedback, so the echoes still die away.
    feedback_ramp.update (feedback * 0.999f);
    const int active = active_lines_for (thick);

    for (int k = 0; k < line_count; ++k)
    {
        auto& line = *lines[(size_t) k];
        auto& gain = line_gains[(size_t) k];

        if (k < active)
        {
            // A line that was silent kept what it held when it faded out: it comes back empty.
            if (gain.value == 0.0f && ! gain.is_ramping())
                line.clear();

            line.set_speed (speeds[(size_t) k] * rate);
            gain.update (1.0f);
        }
        else
        {
            gain.update (0.0f);
        }
    }

    // Ten lines use entry 4, which is 1 / (2 * 0.4^0.7 + 1), about 0.49.
    normaliser_ramp.update (normalisers[(size_t) ((active - 2) / 2)]);

    for (int i = 0; i < n; ++i)
    {
        // Both inputs are read before either output is written, so in and out may share buffers.
        const float in_l = in.l[i], in_r = in.r[i];
        const float depth_scale = depth_smoother.getNextValue();
        const float fb = feedback_ramp.next();
        float left = 0.0f, right = 0.0f;

        for (int k = 0; k < line_count; ++k)
        {
            // Stepped for silent lines too, since this is what moves a fade along.
            const float g = line_gains[(size_t) k].next();

            if (g == 0.0f)
                continue;

            auto& line = *lines[(size_t) k];
            line.depth_scale = depth_scale;
            line.feedback = fb;
            const float y = line.process ((k & 1) != 0 ? in_l : in_r) * g;
            left += y * pans[(size_t) k];
            right += y * (1.0f - pans[(size_t) k]);
        }

        const float c = normaliser_ramp.next();
        out.l[i] = left * c;
        out.r[i] = right * c;
    }
}

} // namespace tessaron
