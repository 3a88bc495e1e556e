#pragma once

#include "dsp/filters/Biquad.h"
#include "dsp/filters/DCBlocker.h"
#include "dsp/filters/Diffuser.h"
#include "dsp/core/RingBuffer.h"
#include "fx/IFx.h"
#include "fx/reverb/ShimmerStages.h"
#include "fx/delay/StereoDelay.h"

#include <memory>

namespace tessaron
{

/** The SHIMMER engine: a feedback loop of a delay, a dark low-pass, a pitch shifter, a noise
    convolution and a diffuser; a 32-sample ring per channel carries the loop's end to its start. */
class Shimmer2 final : public IFx
{
public:
    Shimmer2();

    void process (const StereoBuffer& in, StereoBuffer& out, int n) override;
    void prepare (double rate) override;
    void reset() override;
    /** The pitch shifter's grains and the diffusers' sweeps move on; the loop keeps what it
        holds. */
    void skip (std::int64_t samples) override;

    /** The dark control's cutoff: 20000 Hz at 0, 100 Hz at its top. */
    static float cutoff_for_dark (float dark) noexcept { return 20000.0f - dark; }

    float size = 0.5f;
    float cutoff = 10000.0f;
    float semitones = 0.0f;
    float drunk = 0.0f;
    double sample_rate = -1.0;
    float feedback_gain = 0.3f;
    float flush_threshold = 1.0e-6f;
    std::shared_ptr<Conv> conv;
    std::shared_ptr<PitchShift> shifter;
    std::shared_ptr<StereoDelay> delay;
    StereoDiffuser pre_diffuser { 2, 50.0f, 7218371 };
    StereoDiffuser post_diffuser { 2, 65.0f, 9321382 };
    // The dark low-pass and the loop's 30 Hz high-passes, their guards against denormals where a
    // call ends its grid cell (Biquad::ends_cell).
    Biquad dark_filter;
    float dark_cutoff = 20000.0f;
    StereoBuffer scratch { kSubBlockSize };
    RingBuffer loop_a { 64, 32 }, loop_b { 64, 32 };
    DCBlocker dc_in_right { 0.995f }, dc_in_left { 0.995f };
    Biquad hp_left, hp_right;
    DCBlocker dc_left { 0.995f }, dc_right { 0.995f };
};

} // namespace tessaron
