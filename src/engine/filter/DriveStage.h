#pragma once

#include "dsp/core/Buffer.h"
#include "dsp/core/LastResult.h"
#include "dsp/core/Smoother.h"
#include "dsp/filters/Oversampler.h"

namespace tessaron
{

// Stereo saturation at twice the rate below 88 kHz, five curves normalised so that a
// full-scale input stays at full scale.
class DriveStage
{
public:
    enum Type { subtle = 0, warm, soft, strong, digital };

    void prepare (double rate);
    void reset() noexcept;
    void set_amount (float amount) noexcept { amount_smoother.set_target (amount); }
    void process (StereoBuffer& io, int n) noexcept;
    // process on io and other.process on otherIo (another voice's stage), the two oversamplers'
    // ways up and down in one loop: each voice's samples as process alone gives them.
    void process_two (DriveStage& other, StereoBuffer& io, StereoBuffer& otherIo, int n) noexcept;
    // process, where the amount has settled on a tanh curve: its ways up and down pipelined in
    // one vector (Oversampler::process_tanh_alone) or, where that loop is not built, run as the
    // first voice of the two-voice loop beside `silent` (a stage made by make_silent, fed silence
    // on silentIo, which is cleared either way): the same samples.
    void process_beside (DriveStage& silent, StereoBuffer& silentIo, StereoBuffer& io, int n) noexcept;
    // Prepares this stage as the silent partner of process_beside: its amount settled on a tanh curve.
    void make_silent (double rate);
    int get_latency_samples() const noexcept;
    // Whether the calls that follow end a cell of the grid (Oversampler::set_ends_cell).
    void set_ends_cell (bool ends) noexcept { oversampler.set_ends_cell (ends); }

    // y = shape(k d x) / shape(k d) for the given type and amount d.
    static float shape (int type, float d, float x, bool ramping) noexcept;

    int type = subtle;

private:
    // The curve on the oversampled block, at this stage's type and amount.
    void shape_block (StereoBuffer& up) noexcept;
    // The same on m samples of a pair at left[stride i] and right[stride i].
    void shape_pair (float* left, float* right, int stride, int m) noexcept;
    // Both stages' curves on frames of four (this stage's left and right, the other's) where both
    // amounts have settled on a tanh curve; false (nothing done) otherwise.
    bool shape_frames_settled (DriveStage& other, float* frames, int m) noexcept;
    // Where both amounts have settled on a tanh curve, the four channels' gains and divisors of
    // that curve (this stage's left and right, the other's); false otherwise.
    bool settled_tanh (DriveStage& other, float (&gain)[4], float (&divisor)[4]) noexcept;
    // curve (t, kd), kept from the last call with the same type and kd.
    float settled_norm (int t, float kd) noexcept;

    double sample_rate = -1.0;
    Oversampler oversampler { 1, true, 2 };
    int requested_order = 1;
    Smoother amount_smoother { 0.02f };
    int norm_type = -1; // the curve norm_of was last found for
    LastResult norm_of;
};

} // namespace tessaron
