/*
 * Saturates stereo audio at the oversampler's rate: samples go up, through a normalised curve, and
 * back down in place. Where the drive amount has stopped moving, the curve's scale and divisor are
 * found once for the block; while it ramps, they are worked out per sample. Two stages can share
 * one vector loop, which falls back step by step to separate runs when a combined loop declines.
 * The smoother is stepped by the shaping itself, so prepare has to come before processing to give
 * it the oversampled rate.
 */
#include "engine/filter/DriveStage.h"

#include "dsp/filters/HalfbandKernel.h"
#include "dsp/shaping/SaturationCurves.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{

namespace
{
float curve (int type, float u) noexcept
{
    return saturation::curve (type, u);
}
float curve_factor (int type, bool ramping) noexcept
{
    return saturation::gain (type, ramping);
}
} // namespace

float DriveStage::shape (int type, float d, float x, bool ramping) noexcept
{
    type = std::clamp (type, 0, 4);
    const float kd = curve_factor (type, ramping) * d;
    const float norm = curve (type, kd);
    // Every curve has a non-zero slope at 0, so a vanishing amount tends to the plain input;
    // this also keeps an amount of 0 (before the first set) from dividing by zero.
    if (std::abs (norm) < 1.0e-6f)
        return x;
    // Dividing by the curve's own value at kd maps x = 1 to exactly 1. On an exact tanh with kd =
    // 2, x = 0.5 gives 0.762 / 0.964, about 0.79.
    return curve (type, kd * x) / norm;
}

void DriveStage::prepare (double rate)
{
    sample_rate = rate;
    oversampler.prepare (rate);
    // The smoother advances once per oversampled sample in shape_pair, so its ramp time is right
    // only at that rate; the plain rate stands in if the oversampler reports none.
    amount_smoother.prepare (oversampler.get_oversampled_rate() > 0.0 ? oversampler.get_oversampled_rate() : rate);
}

void DriveStage::reset() noexcept
{
    oversampler.reset();
    amount_smoother.set_jump();
}

void DriveStage::process (StereoBuffer& io, int n) noexcept
{
    auto up = oversampler.process_up (io.l, io.r, n);
    shape_block (up);
    oversampler.process_down (io.l, io.r, n);
}

void DriveStage::process_two (DriveStage& other, StereoBuffer& io, StereoBuffer& otherIo, int n) noexcept
{
    // Both settled on a tanh curve: the ways up and down with the curve between them in one loop.
    float gain[4], divisor[4];
    if (settled_tanh (other, gain, divisor)
        && Oversampler::process_tanh_frames (oversampler, io.l, io.r, other.oversampler, otherIo.l, otherIo.r, gain, divisor, n))
        return;

    float* frames = Oversampler::process_up_frames (oversampler, io.l, io.r, other.oversampler, otherIo.l, otherIo.r, n);
    if (frames == nullptr)
    {
        process (io, n);
        other.process (otherIo, n);
        return;
    }
    // Frames are at twice the input rate, four floats each: an n of 16 under the cap gives 32
    // frames, or 128 floats.
    const int m = 2 * std::min (n, kSubBlockSize);
    if (! shape_frames_settled (other, frames, m))
    {
        // Each frame is left, right, other left, other right, hence the offsets and the stride of
        // 4. Each stage uses its own type and steps its own smoother here.
        shape_pair (frames, frames + 1, 4, m);
        other.shape_pair (frames + 2, frames + 3, 4, m);
    }
    Oversampler::process_down_frames (oversampler, io.l, io.r, other.oversampler, otherIo.l, otherIo.r, n);
}

void DriveStage::process_beside (DriveStage& silent, StereoBuffer& silentIo, StereoBuffer& io, int n) noexcept
{
    jassert (n <= kSubBlockSize);
    float gain[4], divisor[4];
    if (settled_tanh (silent, gain, divisor))
    {
        // Silence stays silence through the partner's ways up and down; cleared all the same.
        silentIo.clear (n);
        // One gain and divisor suffice, since settled_tanh gives a stage's left and right the same
        // values.
        if (oversampler.process_tanh_alone (io.l, io.r, gain[0], divisor[0], n))
            return;
        if (Oversampler::process_tanh_frames (oversampler, io.l, io.r, silent.oversampler, silentIo.l, silentIo.r, gain, divisor,
                                              n))
            return;
    }
    process (io, n);
}

void DriveStage::make_silent (double rate)
{
    prepare (rate);
    // Reset comes before the amount is set, so its jump request is pending when the target
    // arrives; an amount still ramping would make settled_tanh refuse.
    reset();
    type = subtle;
    set_amount (1.0f);
}

bool DriveStage::settled_tanh (DriveStage& other, float (&gain)[4], float (&divisor)[4]) noexcept
{
    // Both amounts settled on a tanh curve: each lane the settled block's three steps with its
    // own voice's scale, so the same values.
    const int t = std::clamp (type, 0, 4), u = std::clamp (other.type, 0, 4);
    if (amount_smoother.is_smoothing() || other.amount_smoother.is_smoothing() || t > warm || u > warm)
        return false;
    const float kd = curve_factor (t, false) * amount_smoother.get_target();
    const float otherKd = curve_factor (u, false) * other.amount_smoother.get_target();
    const float norm = settled_norm (t, kd), otherNorm = other.settled_norm (u, otherKd);
    // A tiny divisor sends the caller to the general path, where shape_pair leaves the samples
    // unchanged instead of dividing.
    if (std::abs (norm) < 1.0e-6f || std::abs (otherNorm) < 1.0e-6f)
        return false;
    gain[0] = gain[1] = kd;
    gain[2] = gain[3] = otherKd;
    divisor[0] = divisor[1] = norm;
    divisor[2] = divisor[3] = otherNorm;
    return true;
}

float DriveStage::settled_norm (int t, float kd) noexcept
{
    if (t != norm_type)
    {
        // The stored result is looked up by kd alone, so a new curve at the same kd would
        // otherwise get the old curve's divisor.
        norm_of.forget();
        norm_type = t;
    }
    return norm_of.get (kd, [t] (float k) { return curve (t, k); });
}

bool DriveStage::shape_frames_settled (DriveStage& other, float* frames, int m) noexcept
{
    float gain[4], divisor[4];
    if (! settled_tanh (other, gain, divisor))
        return false;
    tanh_scaled_frames (frames, m, gain, divisor);
    return true;
}

void DriveStage::shape_block (StereoBuffer& up) noexcept
{
    shape_pair (up.left.data, up.right.data, 1, up.size());
}

void DriveStage::shape_pair (float* left, float* right, int stride, int m) noexcept
{
    if (amount_smoother.is_smoothing())
    {
        for (int i = 0; i < m; ++i)
        {
            const float d = amount_smoother.next();
            // Read after next(), so the factor follows the smoother's state once this step is
            // taken. Left and right share the one step, which keeps their amounts equal.
            const bool ramping = amount_smoother.is_smoothing();
            left[stride * i] = shape (type, d, left[stride * i], ramping);
            right[stride * i] = shape (type, d, right[stride * i], ramping);
        }
        return;
    }

    // A settled amount: the curve's scale is found once, and the curve is chosen once per block.
    const int t = std::clamp (type, 0, 4);
    const float kd = curve_factor (t, false) * amount_smoother.get_target();
    const float norm = settled_norm (t, kd);
    if (std::abs (norm) < 1.0e-6f)
        return;
    // Taking the shaper as a generic argument gives each curve its own loop, with no choice of
    // curve per sample.
    auto run = [&] (auto shaper) {
        for (int i = 0; i < m; ++i)
        {
            left[stride * i] = shaper (kd * left[stride * i]) / norm;
            right[stride * i] = shaper (kd * right[stride * i]) / norm;
        }
    };
    switch (t)
    {
        case subtle:
        case warm:
            if (stride == 1)
            {
                fast_tanh_scaled_in_place (left, m, kd, norm);
                fast_tanh_scaled_in_place (right, m, kd, norm);
            }
            else
                run ([] (float u) { return fast_tanh (u); });
            break;
        case strong: run ([] (float u) { return soft_clip_parabolic (u); }); break;
        // Reached by soft and digital, which go through the general curve function.
        default: run ([t] (float u) { return curve (t, u); }); break;
    }
}

int DriveStage::get_latency_samples() const noexcept
{
    // Rounded to whole samples, halves away from zero: 2.5 becomes 3.
    return oversampler.get_order() > 0 ? (int) std::lround (oversampler.get_latency_samples()) : 0;
}

} // namespace tessaron
