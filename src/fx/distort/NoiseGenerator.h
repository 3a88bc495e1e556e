#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace tessaron
{

/** Noise that follows a signal: positive samples are scaled by 1 plus a mix of high-passed
    ("bright") white noise, low-passed ("dark") white noise and one-dimensional gradient noise
    that moves at a pace set by the note; negative samples pass unchanged. The filter cutoffs
    follow the note and the amounts. */
class NoiseGenerator
{
public:
    NoiseGenerator();

    /** Nothing happens when all four equal the stored values. */
    void configure (float noteHz, float bright, float dark, float perlin) noexcept;
    void set_sample_rate (double rate) noexcept;
    void randomise_phase() noexcept;
    /** n samples of silence: the gradient noise's phase moves on as the samples would have
        stepped it, in single precision (one addition a sample, where rendering them costs two
        filters and a noise), so that it lands on the same value. The white noises' draws are not
        replayed: they go on from where they stopped, a stream of the same kind (its seed is
        random for every instance), and the filters keep their states. */
    void skip (std::int64_t n) noexcept
    {
        for (std::int64_t i = 0; i < n; ++i)
        {
            phase += increment;
            if (phase >= 256.0f)
                phase -= 256.0f;
        }
    }

    float process_sample (float x) noexcept
    {
        // Both noises advance on every sample, whatever the input.
        const float dark_noise = dark_filter.run (random.nextFloat());
        const float bright_noise = bright_filter.run (random.nextFloat());

        if (x < 0.0f)
            return x;

        phase += increment;

        // The gradient noise repeats every 256 cells: wrapping there keeps every value and
        // keeps the phase small enough that the increment never drowns in its rounding.
        if (phase >= 256.0f)
            phase -= 256.0f;

        return x + x * (bright * bright_noise + dark * dark_noise + perlin * gradient_noise (phase));
    }

    /** Improved gradient noise in one dimension, -0.5 .. 0.5, 0 at every whole number. */
    static float gradient_noise (float position) noexcept;

    /** The cutoffs the last filter update used (Hz); 0 before the first. */
    float get_dark_cutoff() const noexcept { return dark_cutoff; }
    float get_bright_cutoff() const noexcept { return bright_cutoff; }
    float get_increment() const noexcept { return increment; }
    /** The amounts the last configure stored; -1 before the first. */
    float get_bright() const noexcept { return bright; }
    float get_dark() const noexcept { return dark; }
    float get_perlin() const noexcept { return perlin; }
    float get_phase() const noexcept { return phase; }
    void set_phase (float p) noexcept { phase = p; }

private:
    /** A second-order section with the framework's coefficient layout, without its lock. */
    struct Section
    {
        float c[5] {};
        float v1 = 0.0f, v2 = 0.0f;

        void set (const juce::IIRCoefficients& k) noexcept;
        float run (float in) noexcept
        {
            const float out = c[0] * in + v1;
            v1 = c[1] * in - c[3] * out + v2;
            v2 = c[2] * in - c[4] * out;
            return out;
        }
    };

    void update_filters() noexcept;

    juce::Random random;
    Section dark_filter, bright_filter;
    float note = -1.0f, dark = -1.0f, bright = -1.0f, perlin = -1.0f;
    double sample_rate = -1.0;
    float phase = 0.0f;
    float increment = 0.0f;
    float dark_cutoff = 0.0f, bright_cutoff = 0.0f;
};

} // namespace tessaron
