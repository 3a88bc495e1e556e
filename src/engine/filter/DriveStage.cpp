#include "engine/filter/DriveStage.h"

#include "dsp/SaturationCurves.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{

namespace
{
float curve (int type, float u) noexcept { return saturation::curve (type, u); }
float curve_factor (int type, bool ramping) noexcept { return saturation::gain (type, ramping); }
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
    return curve (type, kd * x) / norm;
}

void DriveStage::prepare (double rate)
{
    sample_rate = rate;
    oversampler.prepare (rate);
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
    auto [up, otherUp] = Oversampler::process_up_two (oversampler, io.l, io.r, other.oversampler, otherIo.l, otherIo.r, n);
    shape_block (up);
    other.shape_block (otherUp);
    Oversampler::process_down_two (oversampler, io.l, io.r, other.oversampler, otherIo.l, otherIo.r, n);
}

void DriveStage::shape_block (StereoBuffer& up) noexcept
{
    auto& upL = up.left;
    auto& upR = up.right;
    const int m = up.size();

    if (amount_smoother.is_smoothing())
    {
        for (int i = 0; i < m; ++i)
        {
            const float d = amount_smoother.next();
            const bool ramping = amount_smoother.is_smoothing();
            upL.data[i] = shape (type, d, upL.data[i], ramping);
            upR.data[i] = shape (type, d, upR.data[i], ramping);
        }
    }
    else
    {
        // A settled amount: the curve's scale is found once, and the curve is chosen once per block.
        const int t = std::clamp (type, 0, 4);
        const float kd = curve_factor (t, false) * amount_smoother.get_target();
        const float norm = curve (t, kd);
        if (std::abs (norm) >= 1.0e-6f)
        {
            auto run = [&] (auto shaper) {
                for (int i = 0; i < m; ++i)
                {
                    upL.data[i] = shaper (kd * upL.data[i]) / norm;
                    upR.data[i] = shaper (kd * upR.data[i]) / norm;
                }
            };
            switch (t)
            {
                case subtle:
                case warm:
                    fast_tanh_scaled_in_place (upL.data, m, kd, norm);
                    fast_tanh_scaled_in_place (upR.data, m, kd, norm);
                    break;
                case strong: run ([] (float u) { return soft_clip_parabolic (u); }); break;
                default: run ([t] (float u) { return curve (t, u); }); break;
            }
        }
    }
}

int DriveStage::get_latency_samples() const noexcept
{
    return oversampler.get_order() > 0 ? (int) std::lround (oversampler.get_latency_samples()) : 0;
}

} // namespace tessaron
