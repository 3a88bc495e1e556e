#include "fx/reverb/SimpleReverb.h"

#include "fx/reverb/FxSamples.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{

namespace
{
bool below (const StereoBuffer& b, int n, float floor) noexcept
{
    for (int i = 0; i < n; ++i)
        if (! (std::abs (b.l[i]) < floor && std::abs (b.r[i]) < floor))
            return false;
    return true;
}
} // namespace

void SimpleReverb::process (const StereoBuffer& in, StereoBuffer& out, int n)
{
    CombReverb::Parameters p;
    p.room_size = size;
    p.damping = damping_at_rate (damp);
    p.wet_level = wet_level;
    p.dry_level = 0.0f;
    p.width = width;
    reverb.set_parameters (p);

    silent_samples = in.has_signal (n) ? 0 : std::min (silent_samples + n, 1 << 30);

    if (out.l != in.l)
        copy_samples (in.l, out.l, n);
    if (out.r != in.r)
        copy_samples (in.r, out.r, n);

    zero_non_finite (out.l, n);
    zero_non_finite (out.r, n);
    dc_left.process_in_place (out.l, n);
    dc_right.process_in_place (out.r, n);
    // Zeros into memories that hold zeros leave them zeros.
    if (cleared && out.has_signal (n))
        cleared = false;
    reverb.process_stereo (out.l, out.r, n);

    // The combs round their memories to steps of about 1e-8 on every pass, and once
    // the input stops that rounding keeps a limit cycle going near -130 dB for good. Below
    // -120 dB, with nothing come in for longer than the longest comb, the tail is over: the
    // memories are cleared (once: memories cleared that have taken only zeros since are clear).
    if (! cleared && silent_samples > (int) (0.1 * sample_rate) && below (out, n, silence_floor))
    {
        reverb.reset();
        cleared = true;
    }

    if (gain != 1.0f)
    {
        Buffer::apply_gain (out.l, gain, n);
        Buffer::apply_gain (out.r, gain, n);
    }
}

float SimpleReverb::damping_at_rate (float damping) noexcept
{
    if (sample_rate == reference_rate || ! (sample_rate > 0.0))
        return damping;
    if (damping != last_damping)
    {
        // The combs damp by a one-pole of pole 0.4 * damping a sample: the pole that
        // gives at this rate the corner it has at 48 kHz.
        const double pole = std::pow (0.4 * (double) std::clamp (damping, 0.0f, 1.0f), reference_rate / sample_rate);
        last_damping = damping;
        damping_here = (float) (pole / 0.4);
    }
    return damping_here;
}

void SimpleReverb::prepare (double rate)
{
    last_damping = -1.0f;
    sample_rate = rate;
    reverb.prepare (rate);
    dc_left.prepare (rate);
    dc_right.prepare (rate);
}

} // namespace tessaron
