/*
 * Runs the shimmer loop one sub-block at a time. Input plus the fed-back signal passes cleaning
 * filters and a stereo delay, is folded to mono, darkened and pitch-shifted, then made stereo
 * again by the convolution and diffused. The clamped result goes two ways: to the output through a
 * second diffuser and DC blockers, and, soft-clipped from the left channel, into the rings that
 * later blocks pop. prepare must come before process, since it sets the rate the filters and
 * stages are made for.
 */
#include "fx/reverb/Shimmer2.h"

#include "dsp/shaping/SoftClip.h"
#include "fx/reverb/FxSamples.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{

namespace
{
// The section the framework's coefficients describe (already divided by a0), its memories kept.
void take_coefficients (Biquad& f, const juce::IIRCoefficients& c) noexcept
{
    f.b0 = c.coefficients[0], f.b1 = c.coefficients[1], f.b2 = c.coefficients[2];
    f.a1 = c.coefficients[3], f.a2 = c.coefficients[4];
}
} // namespace

Shimmer2::Shimmer2()
    : conv (std::make_shared<Conv>()),
      shifter (std::make_shared<PitchShift>()),
      delay (std::make_shared<StereoDelay> (1000))
{
}

void Shimmer2::prepare (double rate)
{
    if (rate == sample_rate)
        return;

    sample_rate = rate;
    conv->prepare (rate);
    // Full wet and full width: no dry signal gets through, and the right channel is purely the
    // left one delayed.
    conv->wet = 1.0f;
    conv->width = 1.0f;
    shifter->prepare (rate);
    shifter->set_mix (1.0f);
    delay->prepare (rate);
    delay->set_cross (1.0f);
    delay->set_tap_times (550.0f, 930.0f, 720.0f, 811.0f);
    pre_diffuser.prepare (rate);
    post_diffuser.prepare (rate);
    post_diffuser.set_params (0.31f, 0.05f, -0.26f);
    for (auto* dc : { &dc_in_left, &dc_in_right, &dc_left, &dc_right })
        dc->prepare (rate);
    take_coefficients (hp_left, juce::IIRCoefficients::makeHighPass (rate, 30.0));
    take_coefficients (hp_right, juce::IIRCoefficients::makeHighPass (rate, 30.0));
    // The dark filter is made for the new rate at the next block.
    dark_cutoff = -1.0f;
    reset();
}

void Shimmer2::reset()
{
    conv->reset();
    shifter->reset();
    delay->reset();
    pre_diffuser.reset();
    post_diffuser.reset();
    dark_filter.reset();
    scratch.clear (scratch.size());
    loop_a.clear();
    loop_b.clear();
    for (auto* dc : { &dc_in_right, &dc_in_left, &dc_left, &dc_right })
        dc->reset();
    hp_left.reset();
    hp_right.reset();
}

void Shimmer2::skip (std::int64_t samples)
{
    if (samples <= 0)
        return;

    shifter->skip (samples);
    pre_diffuser.skip (samples);
    post_diffuser.skip (samples);
}

void Shimmer2::process (const StereoBuffer& in, StereoBuffer& out, int n)
{
    const juce::ScopedNoDenormals no_denormals;
    n = std::min (n, kSubBlockSize);
    float* l = scratch.l;
    float* r = scratch.r;

    delay->set_mix_feedback ((size + 1.0f) * 0.3f, size);

    if (cutoff != dark_cutoff)
    {
        // At 44.1 kHz a request of 20000 Hz is held to 19845 Hz. dark_cutoff keeps the request,
        // not the clamped value, so the next block compares equal and does not rebuild the filter.
        const double c = std::clamp ((double) cutoff, 20.0, (double) max_stable_cutoff (sample_rate));
        take_coefficients (dark_filter, juce::IIRCoefficients::makeLowPass (sample_rate, c));
        dark_cutoff = cutoff;
    }

    pre_diffuser.set_params (0.25f, drunk, -0.25f);
    pre_diffuser.set_grid_phase (grid_phase);
    post_diffuser.set_grid_phase (grid_phase);

    // With a 32-sample cell, a call of 16 at phase 0 does not end it, and the next 16 at phase 16
    // do.
    const bool endsCell = grid_phase + n >= kSubBlockSize;
    dark_filter.ends_cell = hp_left.ends_cell = hp_right.ends_cell = endsCell;

    if (semitones != shifter->semitones)
        shifter->set_semitones (semitones);

    for (int i = 0; i < n; ++i)
    {
        // The pops come before this block's pushes, so each ring must already hold n samples.
        l[i] = in.l[i] + feedback_gain * loop_b.pop();
        r[i] = in.r[i] + feedback_gain * loop_a.pop();
    }
    // A bad input sample must not reach the loop's memories.
    zero_non_finite (l, n);
    zero_non_finite (r, n);
    dc_in_left.process_in_place (l, n);
    dc_in_right.process_in_place (r, n);

    scratch.flush_below (flush_threshold, n);
    hp_right.process_in_place (r, n);
    hp_left.process_in_place (l, n);

    delay->process (scratch, scratch, n);

    // From here to the convolution only the left channel counts; the convolution reads it alone
    // and writes the right one anew.
    for (int i = 0; i < n; ++i)
        l[i] = (l[i] + r[i]) * 0.5f;

    dark_filter.process_in_place (l, n);
    shifter->process (l, l, n);
    conv->process (scratch, scratch, n);
    pre_diffuser.process (scratch, n);

    for (int i = 0; i < n; ++i)
    {
        l[i] = std::clamp (l[i] * 2.0f, -1.0f, 1.0f);
        r[i] = std::clamp (r[i] * 2.0f, -1.0f, 1.0f);
    }
    scratch.flush_below (flush_threshold, n);

    copy_samples (l, out.l, n);
    copy_samples (r, out.r, n);

    for (int i = 0; i < n; ++i)
    {
        // std::clamp hands a NaN through, so the loop needs its own test here. Both rings take the
        // same left-channel sample.
        const float x = std::isfinite (l[i]) ? soft_clip_cubic (l[i]) : 0.0f;
        loop_a.push (x);
        loop_b.push (x);
    }

    // Works on the output copy, after the pushes, so its diffusion does not build up in the loop.
    post_diffuser.process (out, n);
    dc_left.process_in_place (out.l, n);
    dc_right.process_in_place (out.r, n);
}

} // namespace tessaron
