#pragma once

#include "dsp/core/DelayLine.h"
#include "dsp/core/ParamSmoother.h"
#include "fx/IFx.h"

namespace tessaron
{

/** Two delay lines, one per channel, each with an output tap and a feedback tap of its own. The
    feedback is subtracted from the input; the cross switch turns feedback and outputs into a
    ping-pong between the channels; mix blends the dry input with the output taps. */
class StereoDelay final : public IFx
{
public:
    explicit StereoDelay (int max_ms);

    void process (const StereoBuffer& in, StereoBuffer& out, int n) override;
    void prepare (double rate) override;
    void reset() override;

    /** Milliseconds; each time is raised to 1 and cut to the maximum. */
    void set_tap_times (float out_left, float out_right, float fb_left, float fb_right);
    void set_mix_feedback (float mix, float feedback);
    void set_cross (float value) { cross = value; }

    float cross = 0.0f;
    float mix = 0.5f;
    float feedback_left = 0.0f;
    float feedback_right = 0.0f;
    double sample_rate = -1.0;
    float max_delay_ms;
    DelayLine line_left, line_right;
    DelayTime out_tap_left, out_tap_right, fb_tap_left, fb_tap_right;
    ParamSmoother mix_ramp, feedback_left_ramp, feedback_right_ramp;
};

} // namespace tessaron
