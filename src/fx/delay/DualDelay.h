#pragma once

#include "dsp/core/DelayLine.h"
#include "dsp/filters/IirStep.h"
#include "dsp/core/ParamSmoother.h"
#include "dsp/core/Buffer.h"

namespace tessaron
{

/** A range whose middle sits at the geometric mean of its ends: p in 0..1 maps to
    start + (end - start) x p^(1 / skew). */
struct GeometricRange
{
    GeometricRange (float start, float end);
    float from01 (float p) const noexcept;

    float start, end, skew;
};

/** The tone of one feedback path: below the centre a low-pass darkens it, above a high-pass
    thins it; the filtered share fades in over the first 0.15 of the knob on either side. The
    cutoffs glide; coefficients are made only while they move. */
class ToneFilter
{
public:
    ToneFilter();

    void set_lowpass_range (float start, float end) { lowpass_range = GeometricRange (start, end); }
    /** -1 (darkest) .. 1 (thinnest); 0 is neutral. */
    void set_tone (float tone) noexcept;
    /** Once per chunk of n samples, before its samples. */
    void update (int n) noexcept;
    float process (float x) noexcept
    {
        const float y = lowpass.process (highpass.process (x));
        const float c = mix_ramp.next();
        return (1.0f - c) * x + c * y;
    }
    void prepare (double rate) noexcept;
    void reset() noexcept;

    IirStep lowpass, highpass;
    ParamSmoother highpass_ramp { 0.02f };
    ParamSmoother lowpass_ramp { 0.02f };
    ParamSmoother mix_ramp { 0.02f };
    double sample_rate = -1.0;
    float full_mix_at = 0.15f;
    GeometricRange lowpass_range { 600.0f, 20000.0f };
    GeometricRange highpass_range { 20.0f, 400.0f };
    float last_tone = -20.0f;
    bool coefficients_set = false;

private:
    void make_coefficients (bool low, bool high) noexcept;
};

/** Two independent feedback delays, one per channel, each through a tone filter, with a spill
    of each channel's feedback into the other line. Works in place and leaves the wet signal. */
class DualDelay
{
public:
    explicit DualDelay (int max_ms);

    void set_feedback (float left, float right, bool linked) noexcept;
    void set_spill (float spill) noexcept;
    void set_times (float left_ms, float right_ms) noexcept;
    void set_tone (float tone) noexcept;
    void prepare (double rate);
    /** Frees the lines; prepare sizes them again (message thread, while nothing processes). */
    void release_buffers();
    void reset() noexcept;
    /** The tone filters take new coefficients on a grid of their own within the instance's
        32-sample cells (every 16 samples while the high-pass glides, else every 32), so that
        they move on the same samples however the host's blocks cut the cells. */
    void process (StereoBuffer& buffer, int n) noexcept;
    /** Whether either line was fed sound above the floor within its length. */
    bool holds_sound() const noexcept { return line_left.holds_sound() || line_right.holds_sound(); }

    ParamSmoother feedback_left_ramp { 0.02f };
    ParamSmoother feedback_right_ramp { 0.02f };
    ParamSmoother spill_ramp { 0.04f };
    float delay_left_ms = 5.0f;
    float delay_right_ms = 5.0f;
    double sample_rate = -1.0;
    float max_delay_ms;
    DelayTime tap_left;
    DelayLine line_left;
    ToneFilter tone_left;
    DelayTime tap_right;
    DelayLine line_right;
    ToneFilter tone_right;
    /** Where the next sample falls in its 32-sample grid cell; the owner sets it before a call
        when it knows the grid, process counts it on. */
    int grid_phase = 0;

private:
    // Where the tone filters' current stretch ends in the cell, and whether one is under way
    // (none after a prepare or reset: the next sample starts one wherever it falls).
    int tone_stretch_end = 0;
    bool tone_stretch_open = false;
};

} // namespace tessaron
