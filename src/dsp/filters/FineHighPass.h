#pragma once

#include "dsp/shaping/Waveshapers.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{

/** A stereo Butterworth high-pass (the bilinear section of Biquad::make_butterworth_highpass)
    with double coefficients and memories, for a corner far below the rate: at 384 kHz a 10 Hz
    section's 1 + a1 + a2 is about 1.3e-8, below a float's step, and float sections there passed a
    65 Hz tone 2.3 % low by their coefficients and moved a held tone's level further by their
    memories. With `clip` set the output (not the memories) passes the parabolic soft clipper, as
    Biquad's does. */
class FineHighPass
{
public:
    explicit FineHighPass (bool clip_output = false)
        : clip (clip_output)
    {
    }

    void prepare (double rate, double cutoff) noexcept
    {
        const double fc = std::clamp (cutoff, 1.0e-3, 0.499 * rate);
        const double k = std::tan (3.14159265358979323846 * fc / rate);
        const double sqrt2 = std::sqrt (2.0);
        const double c = 1.0 / (1.0 + sqrt2 * k + k * k);
        b0 = c;
        b1 = -2.0 * c;
        b2 = c;
        a1 = 2.0 * c * (k * k - 1.0);
        a2 = c * (1.0 - sqrt2 * k + k * k);
        reset();
    }

    void reset() noexcept { s1[0] = s1[1] = s2[0] = s2[1] = 0.0; }

    /** Filters both channels in place; where the call ends a cell of the 32-sample grid a memory
        far below any float the output can hold is cleared to silence. */
    void process (float* l, float* r, int n, bool ends_cell) noexcept
    {
        float* const channels[2] = { l, r };
        for (int c = 0; c < 2; ++c)
        {
            float* x = channels[c];
            double z1 = s1[c], z2 = s2[c];
            for (int i = 0; i < n; ++i)
            {
                const double in = x[i];
                const double y = b0 * in + z1;
                z1 = b1 * in - a1 * y + z2;
                z2 = b2 * in - a2 * y;
                x[i] = clip ? soft_clip_parabolic ((float) y) : (float) y;
            }
            if (ends_cell)
            {
                if (std::abs (z1) < 1.0e-30)
                    z1 = 0.0;
                if (std::abs (z2) < 1.0e-30)
                    z2 = 0.0;
            }
            s1[c] = z1;
            s2[c] = z2;
        }
    }

private:
    bool clip = false;
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1[2] {}, s2[2] {};
};

} // namespace tessaron
