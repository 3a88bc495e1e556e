#include "dsp/filters/WarpedHilbert.h"

namespace tessaron
{

void WarpedHilbert::prepare (double rate) noexcept
{
    const double k = rate > reference_rate ? rate / reference_rate : 1.0;
    warp = (k - 1.0) / (k + 1.0);
    const double a2 = warp * warp;
    for (int chain = 0; chain < 2; ++chain)
        for (int s = 0; s < sections; ++s)
        {
            const double c = chain == 0 ? HilbertTransformer::c1[s] : HilbertTransformer::c2[s];
            const double a0 = 1.0 - c * a2;
            b0[chain][s] = (c - a2) / a0;
            b1[chain][s] = 2.0 * warp * (1.0 - c) / a0;
        }
    reset();
}

void WarpedHilbert::reset() noexcept
{
    plain.reset();
    for (auto* state : { &x1, &x2, &y1, &y2 })
        for (auto& chain : *state)
            for (auto& v : chain)
                v = 0.0;
    delay_in = delay_out = 0.0;
}

void WarpedHilbert::snap_to_zero() noexcept
{
    plain.snap_to_zero();
    const auto snap = [] (double& v) {
        if (v > -1.0e-15 && v < 1.0e-15)
            v = 0.0;
    };
    for (auto* state : { &x1, &x2, &y1, &y2 })
        for (auto& chain : *state)
            for (auto& v : chain)
                snap (v);
    snap (delay_in);
    snap (delay_out);
}

void WarpedHilbert::process_block (const float* x, float* out_a, float* out_b, int n) noexcept
{
    if (warp == 0.0)
    {
        plain.process_block (x, out_a, out_b, n);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        double out[2];
        for (int chain = 0; chain < 2; ++chain)
        {
            double in = x[i];
            for (int s = 0; s < sections; ++s)
            {
                const double y = b0[chain][s] * (in + y2[chain][s]) + b1[chain][s] * (x1[chain][s] + y1[chain][s]) - x2[chain][s];
                x2[chain][s] = x1[chain][s];
                x1[chain][s] = in;
                y2[chain][s] = y1[chain][s];
                y1[chain][s] = y;
                in = y;
            }
            out[chain] = in;
        }
        // (z^-1 - a) / (1 - a z^-1)
        delay_out = delay_in - warp * out[0] + warp * delay_out;
        delay_in = out[0];
        out_a[i] = (float) delay_out;
        out_b[i] = (float) out[1];
    }
}

} // namespace tessaron
