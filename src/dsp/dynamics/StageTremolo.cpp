/*
 * Forwards setup, parameters and audio to the gain modulator, which does the tremolo; the Hilbert
 * transformer and follower are reset here but take no part in process.
 */
#include "dsp/dynamics/StageTremolo.h"

namespace tessaron
{

StageTremolo::StageTremolo()
{
    oscillator.increment = -1.0f;
    oscillator.rate = -1.0f;
    oscillator.period_exponent = -1.0f;
    oscillator.rise = -1.0f;
    oscillator.tail = -1.0f;
}

void StageTremolo::prepare (double rate)
{
    follower.sample_rate = rate;
    oscillator.prepare (rate);
}

void StageTremolo::reset() noexcept
{
    hilbert.reset();
    // Marks the next value as the first again; the follower's sample rate and setting survive a
    // reset.
    follower.first = true;
    follower.value = 0.0f;
    oscillator.reset();
}

void StageTremolo::set (float periodExponent, float rise, float tail, float depthAmount) noexcept
{
    oscillator.set (periodExponent, rise, tail, depthAmount);
}

void StageTremolo::set_rate (float hz) noexcept
{
    oscillator.set_rate (hz);
}

void StageTremolo::process (float* channel, int n) noexcept
{
    oscillator.process (channel, n);
}

} // namespace tessaron
