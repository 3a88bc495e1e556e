/*
 * Runs a wet-only stereo delay with a low-pass and a high-pass inside the feedback loop, so each
 * further repeat is filtered again. Each block first takes up the feedback, cutoffs and delay
 * time, then every sample reads both lines, routes them straight or as a ping-pong and writes the
 * filtered input minus feedback. Without a prior prepare there is no valid rate for the delay time
 * or the filters.
 */
#include "fx/delay/StereoDelay2.h"

#include <algorithm>

namespace tessaron
{

StereoDelay2::StereoDelay2 (int max_ms)
    : max_delay_ms ((float) max_ms)
{
    feedback_ramp.jump = false;
}

void StereoDelay2::prepare (double rate)
{
    if (rate == sample_rate)
        return;

    sample_rate = rate;
    line_left.prepare (rate, max_delay_ms);
    line_right.prepare (rate, max_delay_ms);
    feedback_ramp.ramp_time = 0.01f;
    feedback_ramp.retime (rate);
    // Coefficients made for the old rate would put the cutoffs elsewhere: make them again.
    last_highpass_hz = last_lowpass_hz = -1.0f;
    reset();
}

void StereoDelay2::release_buffers()
{
    line_left = DelayLine();
    line_right = DelayLine();
    // Forgetting the rate makes the next prepare allocate the lines again, even at the same rate,
    // instead of returning early.
    sample_rate = -1.0;
}

void StereoDelay2::reset()
{
    line_left.clear();
    line_right.clear();

    for (auto* f : { &lowpass_left, &highpass_left, &lowpass_right, &highpass_right })
        f->reset();
}

void StereoDelay2::update_filters() noexcept
{
    if (sample_rate <= 0.0)
        return;

    // Coefficients are made anew only when the cutoff changes, which spares the work on other
    // blocks.
    if (highpass_hz != last_highpass_hz)
    {
        const auto c = juce::IIRCoefficients::makeHighPass (sample_rate, clamp_cutoff (highpass_hz, sample_rate, 20.0));
        highpass_left.set (c);
        highpass_right.set (c);
        last_highpass_hz = highpass_hz;
    }

    if (lowpass_hz != last_lowpass_hz)
    {
        const auto c = juce::IIRCoefficients::makeLowPass (sample_rate, clamp_cutoff (lowpass_hz, sample_rate, 20000.0));
        lowpass_left.set (c);
        lowpass_right.set (c);
        last_lowpass_hz = lowpass_hz;
    }
}

void StereoDelay2::process (const StereoBuffer& in, StereoBuffer& out, int n)
{
    feedback_ramp.set_target (feedback);
    update_filters();

    const float t = delay_ms < 1.0f ? 1.0f : std::min (delay_ms, max_delay_ms);
    const float samples = (float) sample_rate * t * 0.001f;
    // Lines that hold nothing have nothing to glide over: a new time is taken at once, the same
    // whether the silence was rendered or the instance rested through it.
    if (! line_left.holds_sound() && ! line_right.holds_sound())
    {
        tap_left.reset();
        tap_right.reset();
    }
    tap_left.set_target (samples);
    tap_right.set_target (samples);

    const bool pong = ping_pong > 0.5f;
    const bool symmetric = ping_pong_sym > 0.5f;

    for (int i = 0; i < n; ++i)
    {
        const float g = feedback_ramp.next();
        float xl = in.l[i], xr = in.r[i];

        tap_left.step();
        tap_right.step();

        float a = line_left.read (tap_left.whole, tap_left.frac);
        float b = line_right.read (tap_right.whole, tap_right.frac);
        float gl = g, gr = g;

        if (pong)
        {
            // Ping-pong feeds the mono sum to the left line alone. The swap sends each line's
            // output to the other, so the first repeat sounds on the right and the next on the
            // left.
            xl = (xl + xr) * 0.7f;
            xr = 0.0f;
            std::swap (a, b);

            if (symmetric)
            {
                // Makes the two sides of a bounce equally loud. Before filtering, with g = 0.8,
                // repeats of 1, -0.8, 0.64 become 1, -1, 0.4.
                gl = g * 0.5f;
                gr = 1.0f;
            }
        }

        line_left.write (highpass_left.process (lowpass_left.process (xl - a * gl)));
        line_right.write (highpass_right.process (lowpass_right.process (xr - b * gr)));

        out.l[i] = a;
        out.r[i] = b;
    }
}

} // namespace tessaron
