/*
 * Delays two channels in separate lines and mixes the result with the dry input. The setters only
 * store values or tap targets; process ramps mix and feedback and steps the taps sample by sample.
 * Tap times are converted with the rate held at the call, and prepare does not convert them again,
 * so they are set after it.
 */
#include "fx/delay/StereoDelay.h"

#include <algorithm>

namespace tessaron
{

StereoDelay::StereoDelay (int max_ms)
    : max_delay_ms ((float) max_ms)
{
    for (auto* r : { &mix_ramp, &feedback_left_ramp, &feedback_right_ramp })
        r->ramp_time = 0.02f;
}

void StereoDelay::set_tap_times (float out_left, float out_right, float fb_left, float fb_right)
{
    auto to_samples = [this] (float t) {
        t = t < 1.0f ? 1.0f : std::min (t, max_delay_ms);
        return (float) ((double) t * sample_rate * 0.001);
    };

    out_tap_left.set_target (to_samples (out_left));
    out_tap_right.set_target (to_samples (out_right));
    fb_tap_left.set_target (to_samples (fb_left));
    fb_tap_right.set_target (to_samples (fb_right));
}

void StereoDelay::set_mix_feedback (float new_mix, float feedback)
{
    mix = new_mix;
    // Full feedback circulates at 0.95, so the repeats still die away.
    feedback_left = feedback_right = feedback * 0.95f;
}

void StereoDelay::prepare (double rate)
{
    // An unchanged rate returns before the reset, so the lines keep their sound.
    if (rate == sample_rate)
        return;

    sample_rate = rate;
    line_left.prepare (rate, max_delay_ms);
    line_right.prepare (rate, max_delay_ms);

    for (auto* r : { &mix_ramp, &feedback_left_ramp, &feedback_right_ramp })
        r->set_time (0.01f, rate);

    reset();
}

void StereoDelay::reset()
{
    line_left.clear();
    line_right.clear();

    for (auto* r : { &mix_ramp, &feedback_left_ramp, &feedback_right_ramp })
        r->jump = true;
}

void StereoDelay::process (const StereoBuffer& in, StereoBuffer& out, int n)
{
    mix_ramp.update (mix);
    feedback_left_ramp.update (feedback_left);
    feedback_right_ramp.update (feedback_right);
    const bool crossed = cross > 0.5f;

    for (int i = 0; i < n; ++i)
    {
        const float m = std::clamp (mix_ramp.next(), 0.0f, 1.0f);
        const float gl = feedback_left_ramp.next();
        const float gr = feedback_right_ramp.next();
        const float xl = in.l[i], xr = in.r[i];

        out_tap_left.step();
        out_tap_right.step();
        fb_tap_left.step();
        fb_tap_right.step();

        // Both feedback taps are read before either line is written, so crossed channels exchange
        // values of the same moment.
        const float a = line_left.read (fb_tap_left.whole, fb_tap_left.frac);
        const float b = line_right.read (fb_tap_right.whole, fb_tap_right.frac);

        // The subtraction flips the sign on each pass: uncrossed with gl = 0.5, an impulse of 1
        // returns as -0.5, then 0.25.
        line_left.write (xl - gl * (crossed ? b : a));
        line_right.write (xr - gr * (crossed ? a : b));

        // Read after the write, when the line already holds the current sample.
        const float ol = line_left.read (out_tap_left.whole, out_tap_left.frac);
        const float orr = line_right.read (out_tap_right.whole, out_tap_right.frac);

        out.l[i] = xl * (1.0f - m) + m * (crossed ? orr : ol);
        out.r[i] = xr * (1.0f - m) + m * (crossed ? ol : orr);
    }
}

} // namespace tessaron
