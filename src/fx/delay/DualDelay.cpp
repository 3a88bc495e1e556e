#include "fx/delay/DualDelay.h"

#include "foundation/text/Numbers.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{

namespace
{
} // namespace

GeometricRange::GeometricRange (float start_, float end_)
    : start (start_),
      end (end_)
{
    const double mean = std::sqrt ((double) start * (double) end);
    skew = (float) (std::log (0.5) / std::log ((mean - start) / ((double) end - start)));
}

float GeometricRange::from01 (float p) const noexcept
{
    p = clamp_unit (p);
    return start + (end - start) * std::pow (p, 1.0f / skew);
}

//==============================================================================
ToneFilter::ToneFilter() = default;

void ToneFilter::set_tone (float tone) noexcept
{
    if (tone == last_tone)
        return;

    last_tone = tone;
    mix_ramp.update (std::min (std::abs (tone), full_mix_at) / full_mix_at);
    lowpass_ramp.update (tone >= 0.0f ? lowpass_range.end : lowpass_range.from01 (tone + 1.0f));
    highpass_ramp.update (tone <= 0.0f ? highpass_range.start : highpass_range.from01 (tone));
}

void ToneFilter::make_coefficients (bool low, bool high) noexcept
{
    if (sample_rate <= 0.0)
        return;

    if (low)
        lowpass.set (juce::IIRCoefficients::makeLowPass (sample_rate, clamp_cutoff (lowpass_ramp.value, sample_rate, 20000.0)));

    if (high)
        highpass.set (juce::IIRCoefficients::makeHighPass (sample_rate, clamp_cutoff (highpass_ramp.value, sample_rate, 20.0)));
}

void ToneFilter::update (int n) noexcept
{
    if (! coefficients_set)
    {
        make_coefficients (true, true);
        coefficients_set = sample_rate > 0.0;
        return;
    }

    make_coefficients (lowpass_ramp.is_ramping(), highpass_ramp.is_ramping());
    lowpass_ramp.skip (n);
    highpass_ramp.skip (n);
}

void ToneFilter::prepare (double rate) noexcept
{
    sample_rate = rate;

    for (auto* r : { &highpass_ramp, &lowpass_ramp, &mix_ramp })
        r->retime (rate);

    highpass_ramp.set_time (0.25f, rate);
    lowpass_ramp.set_time (0.25f, rate);
    // The coefficients of the old rate would put the cutoffs elsewhere.
    coefficients_set = false;
}

void ToneFilter::reset() noexcept
{
    highpass_ramp.jump = lowpass_ramp.jump = mix_ramp.jump = true;
    lowpass.reset();
    highpass.reset();
}

//==============================================================================
DualDelay::DualDelay (int max_ms)
    : max_delay_ms ((float) max_ms)
{
    tone_left.set_lowpass_range (200.0f, 20000.0f);
    tone_right.set_lowpass_range (200.0f, 20000.0f);
}

void DualDelay::set_feedback (float left, float right, bool linked) noexcept
{
    const float l = clamp_unit (left);
    feedback_left_ramp.update (l);
    feedback_right_ramp.update (linked ? l : clamp_unit (right));
}

void DualDelay::set_spill (float spill) noexcept
{
    spill_ramp.update (clamp_unit (spill));
}

void DualDelay::set_times (float left_ms, float right_ms) noexcept
{
    delay_left_ms = left_ms < 0.0f ? 0.0f : std::min (left_ms, max_delay_ms);
    delay_right_ms = right_ms < 0.0f ? 0.0f : std::min (right_ms, max_delay_ms);
}

void DualDelay::set_tone (float tone) noexcept
{
    tone_left.set_tone (tone);
    tone_right.set_tone (tone);
}

void DualDelay::release_buffers()
{
    line_left = DelayLine();
    line_right = DelayLine();
    sample_rate = -1.0;
}

void DualDelay::prepare (double rate)
{
    sample_rate = rate;

    for (auto* r : { &feedback_left_ramp, &feedback_right_ramp, &spill_ramp })
        r->retime (rate);

    line_left.prepare (rate, max_delay_ms);
    line_right.prepare (rate, max_delay_ms);
    tap_left.set_ms (rate, delay_left_ms);
    tap_right.set_ms (rate, delay_right_ms);
    tone_left.prepare (rate);
    tone_right.prepare (rate);
    tone_stretch_open = false;
}

void DualDelay::reset() noexcept
{
    feedback_left_ramp.jump = feedback_right_ramp.jump = spill_ramp.jump = true;
    tap_left.reset();
    tap_right.reset();
    line_left.clear();
    line_right.clear();
    tone_left.reset();
    tone_right.reset();
    tone_stretch_open = false;
}

void DualDelay::process (StereoBuffer& buffer, int n) noexcept
{
    auto tap_samples = [this] (float ms) {
        const float t = ms < 1.0f ? 1.0f : std::min (ms, max_delay_ms);
        return (float) sample_rate * t * 0.001f;
    };

    // Lines that hold nothing have nothing to glide over: a new time is taken at once, the same
    // whether the silence was rendered or the instance rested through it.
    if (! holds_sound())
    {
        tap_left.reset();
        tap_right.reset();
    }
    tap_left.set_target (tap_samples (delay_left_ms));
    tap_right.set_target (tap_samples (delay_right_ms));

    grid_phase %= kSubBlockSize;

    for (int start = 0; start < n;)
    {
        if (grid_phase == 0 || grid_phase == tone_stretch_end || ! tone_stretch_open)
        {
            // A stretch starts: 16 samples while the high-pass glides, else the rest of the cell.
            const int span = tone_left.highpass_ramp.is_ramping() ? 16 : kSubBlockSize;
            tone_stretch_end = std::min (kSubBlockSize, (grid_phase / span + 1) * span);
            tone_stretch_open = true;
            tone_left.update (tone_stretch_end - grid_phase);
            tone_right.update (tone_stretch_end - grid_phase);
        }

        const int end = std::min (n, start + tone_stretch_end - grid_phase);
        grid_phase = (grid_phase + end - start) % kSubBlockSize;

        for (int i = start; i < end; ++i)
        {
            const float xl = buffer.l[i], xr = buffer.r[i];
            tap_left.step();
            tap_right.step();

            const float wl = line_left.read (tap_left.whole, tap_left.frac);
            const float wr = line_right.read (tap_right.whole, tap_right.frac);
            const float tl = tone_left.process (feedback_left_ramp.next() * wl);
            const float tr = tone_right.process (feedback_right_ramp.next() * wr);
            const float s = spill_ramp.next();

            line_left.write ((1.0f - s) * tl + s * tr + xl);
            line_right.write ((1.0f - s) * tr + s * tl + xr);
            buffer.l[i] = wl;
            buffer.r[i] = wr;
        }
        start = end;
    }
}

} // namespace tessaron
