#include "fx/SimpleReverb.h"

#include "fx/FxSamples.h"

namespace tessaron
{

void SimpleReverb::process (const StereoBuffer& in, StereoBuffer& out, int n)
{
    juce::Reverb::Parameters p;
    p.roomSize = size;
    p.damping = damp;
    p.wetLevel = wet_level;
    p.dryLevel = 0.0f;
    p.width = width;
    p.freezeMode = 0.0f;
    reverb.setParameters (p);

    if (out.l != in.l)
        copy_samples (in.l, out.l, n);
    if (out.r != in.r)
        copy_samples (in.r, out.r, n);

    zero_non_finite (out.l, n);
    zero_non_finite (out.r, n);
    dc_left.process_in_place (out.l, n);
    dc_right.process_in_place (out.r, n);
    reverb.processStereo (out.l, out.r, n);

    if (gain != 1.0f)
    {
        Buffer::apply_gain (out.l, gain, n);
        Buffer::apply_gain (out.r, gain, n);
    }
}

void SimpleReverb::prepare (double rate)
{
    sample_rate = rate;
    reverb.setSampleRate (rate);
}

} // namespace tessaron
