#pragma once

#include "dsp/filters/Biquad.h"
#include "dsp/filters/FineHighPass.h"

namespace tessaron
{

/** A stereo Butterworth high-pass at a corner far below the rate (a block's 10 Hz guard against
    DC): float sections up to 48 kHz, the same section in double precision above, where a float's
    coefficients and memories lose the corner. With `clip` set each output passes the parabolic soft
    clipper, as Biquad's does. */
class StereoHighPass
{
public:
    explicit StereoHighPass (bool clip_output = false)
        : fine (clip_output)
    {
        left.clip = right.clip = clip_output;
    }

    void prepare (double rate) noexcept
    {
        left.make_butterworth_highpass (rate);
        right.make_butterworth_highpass (rate);
        use_fine = rate > 48000.0;
        fine.prepare (rate, (double) left.cutoff);
    }

    void reset() noexcept
    {
        left.reset();
        right.reset();
        fine.reset();
    }

    /** Filters both channels in place; `ends_cell` where the call ends its cell of the 32-sample
        grid, where the guard against denormals runs. */
    void process (float* l, float* r, int n, bool ends_cell) noexcept
    {
        if (use_fine)
        {
            fine.process (l, r, n, ends_cell);
            return;
        }
        left.ends_cell = right.ends_cell = ends_cell;
        left.process_in_place (l, n);
        right.process_in_place (r, n);
    }

private:
    Biquad left, right;
    FineHighPass fine;
    bool use_fine = false;
};

} // namespace tessaron
