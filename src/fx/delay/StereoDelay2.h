#pragma once

#include "dsp/core/DelayLine.h"
#include "dsp/filters/IirStep.h"
#include "dsp/core/ParamSmoother.h"
#include "fx/IFx.h"

namespace tessaron
{

/** The tempo delay's engine: two lines whose feedback passes a low-pass and a high-pass, with a
    ping-pong mode (the mono input enters the left line, each line feeds the other) and its
    symmetric variant. The output is the wet signal only. The owner writes the plain fields
    below once per sub-block on the audio thread. */
class StereoDelay2 final : public IFx
{
public:
    explicit StereoDelay2 (int max_ms);

    void process (const StereoBuffer& in, StereoBuffer& out, int n) override;
    void prepare (double rate) override;
    void reset() override;
    /** Gives back the lines; the next prepare sizes them again, whatever the rate. */
    void release_buffers();

    float ping_pong = 0.0f;
    float ping_pong_sym = 0.0f;
    float feedback = 0.0f;
    float delay_ms = 200.0f;
    float lowpass_hz = 20000.0f;
    float highpass_hz = 10.0f;
    ParamSmoother feedback_ramp { 0.0f };
    double sample_rate = -1.0;
    float max_delay_ms;
    DelayTime tap_left, tap_right;
    DelayLine line_left, line_right;
    IirStep lowpass_left, highpass_left, lowpass_right, highpass_right;
    float last_highpass_hz = -1.0f;
    float last_lowpass_hz = -1.0f;

private:
    void update_filters() noexcept;
};

} // namespace tessaron
