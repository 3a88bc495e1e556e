#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/core/Buffer.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace tessaron::test
{

// Magnitude spectrum of a signal under a 4-term Blackman-Harris window (sidelobes near -92 dB),
// zero-padded to the next power of two.
struct Spectrum
{
    std::vector<float> mag;
    double bin_hz = 0;

    Spectrum (const std::vector<float>& x, double rate)
    {
        int order = 1;
        while ((1 << order) < (int) x.size())
            ++order;
        const int n = 1 << order;
        std::vector<float> data ((size_t) (2 * n), 0.0f);
        const double m = (double) x.size() - 1;
        for (size_t i = 0; i < x.size(); ++i)
        {
            const double t = 2.0 * juce::MathConstants<double>::pi * (double) i / m;
            const double w = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t) - 0.01168 * std::cos (3 * t);
            data[i] = (float) (x[i] * w);
        }
        juce::dsp::FFT fft (order);
        fft.performFrequencyOnlyForwardTransform (data.data());
        mag.assign (data.begin(), data.begin() + n / 2);
        bin_hz = rate / n;
    }

    // Frequency of the strongest bin, refined by a parabola through the log magnitudes.
    double peak_hz() const
    {
        size_t k = 1;
        for (size_t i = 1; i + 1 < mag.size(); ++i)
            if (mag[i] > mag[k])
                k = i;
        const double a = std::log (mag[k - 1] + 1e-20), b = std::log (mag[k] + 1e-20), c = std::log (mag[k + 1] + 1e-20);
        const double d = 0.5 * (a - c) / (a - 2 * b + c);
        return ((double) k + d) * bin_hz;
    }

    double level_at (double hz, int halfWidth = 6) const
    {
        const int k = (int) std::lround (hz / bin_hz);
        float best = 0;
        for (int i = std::max (0, k - halfWidth); i <= std::min ((int) mag.size() - 1, k + halfWidth); ++i)
            best = std::max (best, mag[(size_t) i]);
        return best;
    }

    // Strongest component that lies away from every harmonic of f (and from DC), in dB relative
    // to the strongest harmonic.
    double worst_inharmonic_db (double f, int guardBins = 8) const
    {
        std::vector<bool> masked (mag.size(), false);
        for (double h = 0; h < bin_hz * (double) mag.size(); h += f)
        {
            const int k = (int) std::lround (h / bin_hz);
            for (int i = std::max (0, k - guardBins); i <= std::min ((int) mag.size() - 1, k + guardBins); ++i)
                masked[(size_t) i] = true;
        }
        float harmonic = 0, other = 1e-20f;
        for (size_t i = 0; i < mag.size(); ++i)
            (masked[i] ? harmonic : other) = std::max (masked[i] ? harmonic : other, mag[i]);
        return 20.0 * std::log10 (other / harmonic);
    }
};

inline double cents (double f, double reference)
{
    return 1200.0 * std::log2 (f / reference);
}

/** Renders a stereo source that adds into a cleared buffer, in sub-blocks, into two vectors. */
template <typename Process>
std::pair<std::vector<float>, std::vector<float>> render_blocks (int samples, Process&& process)
{
    std::vector<float> l ((size_t) samples), r ((size_t) samples);
    StereoBuffer io (kSubBlockSize);
    for (int pos = 0; pos < samples; pos += kSubBlockSize)
    {
        const int n = std::min (kSubBlockSize, samples - pos);
        std::fill (io.l, io.l + n, 0.0f);
        std::fill (io.r, io.r + n, 0.0f);
        process (io, n);
        std::copy (io.l, io.l + n, l.begin() + pos);
        std::copy (io.r, io.r + n, r.begin() + pos);
    }
    return { l, r };
}

} // namespace tessaron::test
