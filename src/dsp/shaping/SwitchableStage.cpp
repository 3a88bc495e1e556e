/*
 * Runs a supplied step on a block and, unless the fade rests at 1, blends its output with a copy
 * of the dry input.
 */
#include "dsp/shaping/SwitchableStage.h"

#include <juce_core/juce_core.h>

#include <utility>

namespace tessaron
{

SwitchableStage::SwitchableStage (Step s)
    : step (std::move (s))
{
}

void SwitchableStage::prepare (double rate)
{
    sample_rate = rate;
    fade.set_ramp_seconds (0.05f);
    fade.prepare (rate);
    fade.set_jump();
}

void SwitchableStage::run (StereoBuffer& io, int n) noexcept
{
    jassert (n <= kSubBlockSize);

    if (fade.current == 1.0f && fade.target == 1.0f)
    {
        step (io, n);
        return;
    }

    // The step overwrites io, so the dry input is copied first; the copies have room for
    // kSubBlockSize samples, which bounds n.
    Buffer::copy_from (dl, io.l, n);
    Buffer::copy_from (dr, io.r, n);
    step (io, n);

    for (int i = 0; i < n; ++i)
    {
        const float d = fade.next();
        io.l[i] = d * io.l[i] + (1.0f - d) * dl[i];
        io.r[i] = d * io.r[i] + (1.0f - d) * dr[i];
    }
}

} // namespace tessaron
