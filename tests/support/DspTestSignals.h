/*
 * Makes input signals for audio tests, feeds them through a stereo process in blocks and measures
 * the result as level, sine amplitude or magnitude at one frequency. The functions keep no state
 * between calls, so equal arguments give equal signals.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tessaron::test
{

enum class SignalKind { silence, noise, dc, impulse };

inline std::string signal_name (SignalKind k)
{
    switch (k)
    {
        case SignalKind::silence: return "Silence";
        case SignalKind::noise: return "FullScaleNoise";
        case SignalKind::dc: return "Dc";
        case SignalKind::impulse: return "Impulse";
    }
    return "Unknown";
}

inline std::vector<float> make_signal (SignalKind kind, int n, std::uint32_t seed = 1)
{
    std::vector<float> x ((size_t) n, 0.0f);
    // The generator is seeded anew on each call: two channels that need different noise must pass
    // different seeds.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    for (int i = 0; i < n; ++i)
    {
        switch (kind)
        {
            case SignalKind::silence: break;
            case SignalKind::noise: x[(size_t) i] = dist (rng); break;
            case SignalKind::dc: x[(size_t) i] = 1.0f; break;
            case SignalKind::impulse: x[(size_t) i] = i == 0 ? 1.0f : 0.0f; break;
        }
    }
    return x;
}

inline std::vector<float> make_sine (double hz, double rate, float amplitude, int n)
{
    std::vector<float> x ((size_t) n);
    // The phase comes from the index, not from a running sum, so rounding errors do not build up
    // over long signals.
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = amplitude * (float) std::sin (2.0 * M_PI * hz * i / rate);
    return x;
}

// Finite and not denormal (zero is fine).
inline bool is_clean (float x)
{
    return std::isfinite (x) && std::fpclassify (x) != FP_SUBNORMAL;
}

inline int count_unclean (const std::vector<float>& x)
{
    return (int) std::count_if (x.begin(), x.end(), [] (float v) { return ! is_clean (v); });
}

// Runs `process (left, right, n)` over the whole signal in sub-blocks of `block` samples.
template <typename Process>
void render_blocks (std::vector<float>& left, std::vector<float>& right, int block, Process&& process)
{
    // The left length rules, so right must be at least as long; block must be above zero or the
    // loop never advances.
    const int total = (int) left.size();
    for (int start = 0; start < total; start += block)
    {
        // The last block may be shorter: 100 samples in blocks of 32 run as 32, 32, 32 and 4.
        const int n = std::min (block, total - start);
        process (left.data() + start, right.data() + start, n);
    }
}

inline double to_db (double x)
{
    // The floor keeps silence finite: 0.0 gives -600 dB.
    return 20.0 * std::log10 (std::max (x, 1.0e-30));
}

inline double db_to_gain (double db)
{
    return std::pow (10.0, db / 20.0);
}

// Peak amplitude of a steady sine from the RMS of [from, to).
inline double sine_amplitude (const std::vector<float>& x, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    // A sine's mean square is half its squared peak, hence the factor 2. The range must not be
    // empty and should span whole periods, or many of them.
    return std::sqrt (2.0 * sum / (to - from));
}

// |H(f)| of an impulse response, by a direct DFT at one frequency.
inline double magnitude_at (const std::vector<float>& h, double hz, double rate)
{
    std::complex<double> acc = 0.0;
    const double w = -2.0 * M_PI * hz / rate;
    for (size_t i = 0; i < h.size(); ++i)
        acc += (double) h[i] * std::polar (1.0, w * (double) i);
    return std::abs (acc);
}

} // namespace tessaron::test
