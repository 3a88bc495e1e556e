/*
 * Runs a one-pole lowpass into a saturated loop of two more poles, whose memories supply the
 * feedback.
 */
#include "engine/filter/models/Korg1Filter.h"
#include "engine/filter/models/FilterModelParts.h"

#include "dsp/shaping/Waveshapers.h"
#include "dsp/shaping/SoftClip.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace tessaron
{

void Korg1Filter::compute (double, double g, double r) noexcept
{
    G = (double) (float) (g / (1.0 + g));
    // Runs from 0.1 at r = 0 to 0.8 at r = 1.
    K = 0.7 * r * r + 0.1;
    beta2 = K * (1.0 - G) / (1.0 + g);
    beta3 = -1.0 / (1.0 + g);
    alpha0 = 1.0 / (1.0 - K * G + K * G * G);
}

void Korg1Filter::process (float* channel, int n) noexcept
{
    run (*this, channel, n);
}

inline double Korg1Filter::tick (double x) noexcept
{
    const double y1 = one_pole (x, G, z[0]);
    // Must be read before the calls below update z[1] and z[2].
    const double S = clamp2 (beta3 * z[2]) + clamp2 (beta2 * z[1]);
    const double u = tanh_d ((y1 + S) * alpha0 * 3.2);
    const double y2 = one_pole (u, G, z[1]);
    const double w = K * y2;
    // Only the memory left in z[2] matters; the next sample's feedback uses it.
    one_pole (w, G, z[2]);
    return 4.0 * w / (8.0 * K + 0.5);
}

void Korg1Filter::clear() noexcept
{
    std::fill (std::begin (z), std::end (z), 0.0);
}

} // namespace tessaron
