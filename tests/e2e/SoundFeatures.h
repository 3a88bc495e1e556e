#pragma once

// What can be told of a rendered sound without listening: its level over time, where its
// spectrum lies (centroid and spread), how noise-like it is (flatness), how wide, and how far its
// partials lie from a harmonic series. Used to check that factory sounds are what their tags say.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tessaron::test
{

inline double to_db (double linear)
{
    return 20.0 * std::log10 (std::max (linear, 1.0e-9));
}

/** One analysis frame of a stereo render. */
struct FeatureFrame
{
    double level_db = -180.0; // RMS of mid, dBFS
    double centroid = 0.0;    // Hz, of the mid's power spectrum
    double spread = 0.0;      // Hz, standard deviation around the centroid
    double flatness = 0.0;    // geometric over arithmetic mean of the power, 50 Hz .. 16 kHz
    double width = 0.0;       // side RMS over mid RMS
};

struct SoundFeatures
{
    static constexpr int fft_order = 11;
    static constexpr int frame = 1 << fft_order;

    std::vector<FeatureFrame> frames;
    double rms_db = -180.0; // over the whole render, both channels
    double peak = 0.0;      // largest sample magnitude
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

/** How far the partials of stretch `b` lie above those of stretch `a`, in semitones, between
    `lowest` and `highest` (negative: below). Both spectra are read on a grid of a twentieth of a
    semitone from 80 Hz to 5 kHz, whitened (each point's log magnitude over the mean of the
    semitone around it, only the peaks kept), and the shift whose overlap of the two is largest
    wins: every harmonic votes, so a formant that holds one partial strong in one stretch and
    another in the other does not move the answer. NaN when a stretch is too short or silent. */
inline double partial_shift_semitones (const float* a, const float* b, int n, double rate, double lowest = -2.0,
                                       double highest = 4.0)
{
    constexpr int size = 1 << 14;
    constexpr double steps_per_semitone = 20.0, low_hz = 80.0, high_hz = 5000.0;
    const auto spectrum_a = long_spectrum (a, n), spectrum_b = long_spectrum (b, n);
    if (spectrum_a.empty() || spectrum_b.empty())
        return std::numeric_limits<double>::quiet_NaN();

    const int points = (int) (12.0 * steps_per_semitone * std::log2 (high_hz / low_hz));
    const auto whitened = [&] (const std::vector<float>& spectrum) {
        std::vector<double> log_magnitude ((size_t) points), peaks ((size_t) points, 0.0);
        float strongest = 0.0f;
        for (int k = 1; k < size / 2; ++k)
            strongest = std::max (strongest, spectrum[(size_t) k]);
        if (strongest <= 1.0e-6f)
            return std::vector<double>();
        for (int i = 0; i < points; ++i)
        {
            const double bin = low_hz * std::pow (2.0, i / (12.0 * steps_per_semitone)) * size / rate;
            const int k = (int) bin;
            const double f = bin - k;
            const double m = (1.0 - f) * spectrum[(size_t) k] + f * spectrum[(size_t) k + 1];
            log_magnitude[(size_t) i] = std::log (std::max (m, 1.0e-5 * strongest));
        }
        const int half = (int) (steps_per_semitone / 2);
        for (int i = 0; i < points; ++i)
        {
            double mean = 0.0;
            int count = 0;
            for (int j = std::max (0, i - half); j <= std::min (points - 1, i + half); ++j, ++count)
                mean += log_magnitude[(size_t) j];
            peaks[(size_t) i] = std::max (0.0, log_magnitude[(size_t) i] - mean / count);
        }
        return peaks;
    };
    const auto pa = whitened (spectrum_a), pb = whitened (spectrum_b);
    if (pa.empty() || pb.empty())
        return std::numeric_limits<double>::quiet_NaN();

    double best_overlap = -1.0;
    int best_shift = 0;
    for (int shift = (int) std::floor (lowest * steps_per_semitone); shift <= (int) std::ceil (highest * steps_per_semitone);
         ++shift)
    {
        double overlap = 0.0;
        for (int i = std::max (0, -shift); i < points && i + shift < points; ++i)
            overlap += pa[(size_t) i] * pb[(size_t) (i + shift)];
        if (overlap > best_overlap)
            best_overlap = overlap, best_shift = shift;
    }
    return best_shift / steps_per_semitone;
}

} // namespace tessaron::test
