#pragma once

#include "dsp/DelayLine.h"
#include "dsp/ParamSmoother.h"
#include "fx/IFx.h"

namespace tessaron
{

/** Two delay lines with an output tap and a feedback tap each. The feedback is subtracted from
    the input; the cross switch makes feedback and outputs ping-pong between the channels. */
class StereoDelay final : public IFx
{
public:
    explicit StereoDelay (int max_ms);

    void process (const StereoBuffer& in, StereoBuffer& out, int n) override;
    void prepare (double rate) override;
    void reset() override;

    /** Times in ms, each clamped to 1 .. max_delay_ms. */
    void set_tap_times (float out_left, float out_right, float fb_left, float fb_right) noexcept;
    void set_mix_feedback (float new_mix, float feedback) noexcept;
    void set_levels (float new_mix, float feedback_l, float feedback_r) noexcept;
    void set_cross (float value) noexcept { cross = value; }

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
