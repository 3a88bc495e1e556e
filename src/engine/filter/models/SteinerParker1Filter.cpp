/*
 * Computes a driven two-state filter one sample at a time. compute turns the cutoff's tangent and
 * the resonance into coefficients; tick applies them to the memories s1 and s2, which clear sets
 * to zero.
 */
#include "engine/filter/models/SteinerParker1Filter.h"
#include "engine/filter/models/FilterModelParts.h"

#include "dsp/shaping/Waveshapers.h"
#include "dsp/shaping/SoftClip.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace tessaron
{

void SteinerParker1Filter::compute (double, double g, double r) noexcept
{
    const double w = g;
    k = 2.0 * 0.99 * r;
    const double f = w + 1.0;
    const double d = 1.0 / (f * f - k * w);
    c1 = k * d;
    c2 = f * d;
    c3 = d * w;
    c4 = d * w * w;
    c5 = f * d * w;
}

void SteinerParker1Filter::process (float* channel, int n) noexcept
{
    run (*this, channel, n);
}

inline double SteinerParker1Filter::tick (double x) noexcept
{
    const double u = tanh_d (4.0 * x);
    const double y = c2 * s2 + c3 * s1 + c4 * u;
    // Reads the old s2, so s1 has to be updated before s2.
    s1 = 2.0 * (c2 * s1 + c1 * s2 + c5 * u - k * y) - s1;
    s2 = 2.0 * y - s2;
    // Undoes the drive of 4 for small signals.
    return 0.25 * y;
}

void SteinerParker1Filter::clear() noexcept
{
    s1 = s2 = 0.0;
}

} // namespace tessaron
