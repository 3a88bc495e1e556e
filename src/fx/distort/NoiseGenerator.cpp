/*
 * Sets the pace and colour of the noise and supplies its gradient part, while the per-sample work
 * is inline in the class. Rate and note may arrive in either order, since each call stores its own
 * share and then tries to renew the filters. Until both are above zero the filters keep their zero
 * coefficients and give out zeros.
 */
#include "fx/distort/NoiseGenerator.h"

#include "dsp/core/FastMath.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{

namespace
{
// The permutation of the published reference implementation of improved gradient noise.
constexpr unsigned char permutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142, 8,   99,
    37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203, 117, 35,  11,  32,
    57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165, 71,  134, 139, 48,  27,  166,
    77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,  55,  46,  245, 40,  244, 102, 143, 54,
    65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,  18,  169, 200, 196, 135, 130, 116, 188, 159, 86,
    164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250, 124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212,
    207, 206, 59,  227, 47,  16,  58,  17,  182, 189, 28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,
    221, 153, 101, 155, 167, 43,  172, 9,   129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104,
    218, 246, 97,  228, 251, 34,  242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107,
    49,  192, 214, 31,  181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,
    222, 114, 67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180
};
} // namespace

NoiseGenerator::NoiseGenerator()
{
    random.setSeedRandomly();
    random.setSeedRandomly();
}

// Replaces the coefficients only: v1 and v2 stay, so retuning a running filter does not restart
// it.
void NoiseGenerator::Section::set (const juce::IIRCoefficients& k) noexcept
{
    for (int i = 0; i < 5; ++i)
        c[i] = k.coefficients[i];
}

float NoiseGenerator::gradient_noise (float position) noexcept
{
    const float h = floor_fast (position);
    const float t = position - h;
    // The mask also wraps negative cells: -1 becomes 255.
    const int cell = (int) h & 255;
    // An odd table entry gives its whole number a slope of +1, an even one -1. Halfway from an odd
    // to an even entry g0, g1 and s are all 0.5, and so is the result, the peak.
    const float g0 = (permutation[cell] & 1) != 0 ? t : -t;
    const float g1 = (permutation[(cell + 1) & 255] & 1) != 0 ? t - 1.0f : 1.0f - t;
    const float s = t * t * t * (t * (6.0f * t - 15.0f) + 10.0f);
    return g0 + s * (g1 - g0);
}

void NoiseGenerator::configure (float noteHz, float bright_, float dark_, float perlin_) noexcept
{
    if (noteHz == note && bright_ == bright && dark_ == dark && perlin_ == perlin)
        return;

    note = noteHz;
    bright = bright_;
    dark = dark_;
    perlin = perlin_;
    // Cells per sample: note 100 and perlin 0.5 at 48000 Hz give 30 * 100 / 48000 = 0.0625, a new
    // cell every 16 samples.
    increment = sample_rate > 0.0 ? (float) ((perlin * 40.0f + 10.0f) * note / sample_rate) : 0.0f;
    update_filters();
}

void NoiseGenerator::set_sample_rate (double rate) noexcept
{
    sample_rate = rate;

    // configure returns early on unchanged values, so a new rate must renew the step here.
    if (note > 0.0f && sample_rate > 0.0)
        increment = (float) ((perlin * 40.0f + 10.0f) * note / sample_rate);

    update_filters();
}

void NoiseGenerator::randomise_phase() noexcept
{
    phase = random.nextFloat();
}

void NoiseGenerator::update_filters() noexcept
{
    if (! (sample_rate > 0.0) || ! (note > 0.0f))
        return;

    // With note 440 and both amounts 0.5, D is 9: the low-pass sits at 3960 Hz and the high-pass
    // at 440 / 14.5, about 30 Hz.
    const float D = 16.0f * dark + 1.0f;
    const float top = (float) (0.48 * sample_rate);
    const auto limit = [top] (float f) { return std::isfinite (f) ? std::clamp (f, 20.0f, top) : top; };

    dark_cutoff = limit (note * D);
    bright_cutoff = limit (note / (3.0f * bright * D + 1.0f));
    dark_filter.set (juce::IIRCoefficients::makeLowPass (sample_rate, dark_cutoff));
    bright_filter.set (juce::IIRCoefficients::makeHighPass (sample_rate, bright_cutoff));
}

} // namespace tessaron
