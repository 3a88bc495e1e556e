#include "dsp/Biquad.h"

#include "dsp/Waveshapers.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{

void Biquad::make_butterworth_highpass (double rate) noexcept
{
    // At or above Nyquist tan() runs off to infinity, and at 0 Hz both poles sit on the unit
    // circle; keep the cutoff strictly inside the band.
    const double fc = std::clamp ((double) cutoff, 1.0e-3, 0.499 * rate);
    const double k = std::tan (3.14159265358979323846 * fc / rate);
    const double sqrt2 = std::sqrt (2.0);
    const double c = 1.0 / (1.0 + sqrt2 * k + k * k);
    b0 = (float) c;
    b1 = (float) (-2.0 * c);
    b2 = (float) c;
    a1 = (float) (2.0 * c * (k * k - 1.0));
    a2 = (float) (c * (1.0 - sqrt2 * k + k * k));
    sample_rate = rate;
    reset();
}

void Biquad::process (const float* input, float* output, int n) noexcept
{
    float z1 = s1, z2 = s2;
    for (int i = 0; i < n; ++i)
    {
        const float x = input[i];
        const float y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        output[i] = clip ? soft_clip_parabolic (y) : y;
    }
    s1 = std::abs (z1) <= 1.0e-8f ? 0.0f : z1;
    s2 = std::abs (z2) <= 1.0e-8f ? 0.0f : z2;
}

} // namespace tessaron
