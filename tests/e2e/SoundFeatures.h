#pragma once

// What can be told of a rendered sound without listening: its level over time, where its
// spectrum lies (centroid and spread), how noise-like it is (flatness), how wide, and how far its
// partials lie from a harmonic series. Used to check that factory sounds are what their tags say.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tessaron::test
{

inline double to_db (double linear) { return 20.0 * std::log10 (std::max (linear, 1.0e-9)); }

/** One analysis frame of a stereo render. */
struct FeatureFrame
{
    double level_db = -180.0;   // RMS of mid, dBFS
    double centroid = 0.0;      // Hz, of the mid's power spectrum
    double spread = 0.0;        // Hz, standard deviation around the centroid
    double flatness = 0.0;      // geometric over arithmetic mean of the power, 50 Hz .. 16 kHz
    double width = 0.0;         // side RMS over mid RMS
};

struct SoundFeatures
{
    static constexpr int fft_order = 11;
    static constexpr int frame = 1 << fft_order;

    std::vector<FeatureFrame> frames;
    double rms_db = -180.0;      // over the whole render, both channels
    double peak = 0.0;           // largest sample magnitude
    bool finite = true;

    /** Level-weighted mean over the frames that sound (within 40 dB of the loudest). */
    double mean (double FeatureFrame::*field) const
    {
        double loudest = -180.0;
        for (const auto& f : frames)
            loudest = std::max (loudest, f.level_db);
        double sum = 0.0, weights = 0.0;
        for (const auto& f : frames)
            if (f.level_db > loudest - 40.0)
            {
                const double w = std::pow (10.0, f.level_db / 20.0);
                sum += w * (f.*field);
                weights += w;
            }
        return weights > 0.0 ? sum / weights : 0.0;
    }
};

inline SoundFeatures analyse (const juce::AudioBuffer<float>& out, double rate)
{
    SoundFeatures result;
    const int n = out.getNumSamples();
    const float* l = out.getReadPointer (0);
    const float* r = out.getReadPointer (1);

    double energy = 0.0;
    for (int i = 0; i < n; ++i)
    {
        if (! std::isfinite (l[i]) || ! std::isfinite (r[i]))
        {
            result.finite = false;
            return result;
        }
        energy += (double) l[i] * l[i] + (double) r[i] * r[i];
        result.peak = std::max ({ result.peak, (double) std::abs (l[i]), (double) std::abs (r[i]) });
    }
    result.rms_db = to_db (std::sqrt (energy / std::max (1, 2 * n)));

    juce::dsp::FFT fft (SoundFeatures::fft_order);
    std::vector<float> data ((size_t) SoundFeatures::frame * 2);
    std::vector<float> window ((size_t) SoundFeatures::frame);
    for (int i = 0; i < SoundFeatures::frame; ++i)
        window[(size_t) i] = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / SoundFeatures::frame);

    const double bin_hz = rate / SoundFeatures::frame;
    const int low_bin = (int) (50.0 / bin_hz), high_bin = std::min (SoundFeatures::frame / 2, (int) (16000.0 / bin_hz));

    for (int start = 0; start + SoundFeatures::frame <= n; start += SoundFeatures::frame)
    {
        FeatureFrame f;
        double mid_energy = 0.0, side_energy = 0.0;
        std::fill (data.begin(), data.end(), 0.0f);
        for (int i = 0; i < SoundFeatures::frame; ++i)
        {
            const double mid = 0.5 * ((double) l[start + i] + r[start + i]);
            const double side = 0.5 * ((double) l[start + i] - r[start + i]);
            mid_energy += mid * mid;
            side_energy += side * side;
            data[(size_t) i] = (float) mid * window[(size_t) i];
        }
        f.level_db = to_db (std::sqrt (mid_energy / SoundFeatures::frame));
        f.width = mid_energy > 0.0 ? std::sqrt (side_energy / mid_energy) : 0.0;

        fft.performFrequencyOnlyForwardTransform (data.data());
        double power = 0.0, moment = 0.0, log_sum = 0.0;
        for (int b = low_bin; b < high_bin; ++b)
        {
            const double p = (double) data[(size_t) b] * data[(size_t) b] + 1.0e-20;
            power += p;
            moment += p * b * bin_hz;
            log_sum += std::log (p);
        }
        if (power > 1.0e-12)
        {
            f.centroid = moment / power;
            double variance = 0.0;
            for (int b = low_bin; b < high_bin; ++b)
            {
                const double p = (double) data[(size_t) b] * data[(size_t) b];
                variance += p * (b * bin_hz - f.centroid) * (b * bin_hz - f.centroid);
            }
            f.spread = std::sqrt (variance / power);
            const int bins = high_bin - low_bin;
            f.flatness = std::exp (log_sum / bins) / (power / bins);
        }
        result.frames.push_back (f);
    }
    return result;
}

/** The magnitudes of a Hann-windowed transform of the first 2^14 samples of a stretch (bins up to
    half the size hold the spectrum); empty when the stretch is shorter. */
inline std::vector<float> long_spectrum (const float* x, int n)
{
    constexpr int order = 14, size = 1 << order;
    if (n < size)
        return {};
    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) size * 2, 0.0f);
    for (int i = 0; i < size; ++i)
        data[(size_t) i] = x[i] * (0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / size));
    fft.performFrequencyOnlyForwardTransform (data.data());
    return data;
}

/** How much of the spectral energy of a held note's stretch lies in peaks away from the harmonic
    series of f0 (more than a quarter of f0 from the nearest multiple): 0 for a harmonic tone.
    Only peaks within 40 dB of the strongest count. */
inline double inharmonic_share (const float* x, int n, double rate, double f0)
{
    constexpr int size = 1 << 14;
    const auto data = long_spectrum (x, n);
    if (data.empty())
        return 0.0;

    const double bin_hz = rate / size;
    const int top = std::min (size / 2 - 1, (int) (12000.0 / bin_hz));
    float strongest = 0.0f;
    for (int b = 2; b < top; ++b)
        strongest = std::max (strongest, data[(size_t) b]);

    double off = 0.0, all = 0.0;
    for (int b = 2; b < top; ++b)
    {
        const float m = data[(size_t) b];
        if (m < strongest * 0.01f || m < data[(size_t) b - 1] || m < data[(size_t) b + 1])
            continue;
        const double hz = b * bin_hz;
        const double harmonic = std::max (1.0, std::round (hz / f0));
        const double energy = (double) m * m;
        all += energy;
        if (std::abs (hz - harmonic * f0) > 0.25 * f0)
            off += energy;
    }
    return all > 0.0 ? off / all : 0.0;
}

/** The frequency of the strongest partial between 150 and 700 Hz of a stretch (the lowest few of
    a note near 220 Hz, below where formants sit), refined between
    its neighbouring bins; 0 for silence. */
inline double strongest_partial (const float* x, int n, double rate)
{
    constexpr int size = 1 << 14;
    const auto data = long_spectrum (x, n);
    if (data.empty())
        return 0.0;
    const double bin_hz = rate / size;
    int best = 0;
    for (int b = (int) (150.0 / bin_hz); b < (int) (700.0 / bin_hz); ++b)
        if (data[(size_t) b] > (best > 0 ? data[(size_t) best] : 1.0e-6f))
            best = b;
    if (best == 0)
        return 0.0;
    const double a = data[(size_t) best - 1], c = data[(size_t) best + 1], m = data[(size_t) best];
    const double denominator = a - 2.0 * m + c;
    return (best + (denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0)) * bin_hz;
}

} // namespace tessaron::test
