#pragma once

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace tessaron::test
{

constexpr double kTwoPi = 6.283185307179586;

inline std::vector<float> sine (double freq, double rate, int n, float amp = 1.0f)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = amp * (float) std::sin (kTwoPi * freq * i / rate);
    return v;
}

// Amplitude of the component at `freq` over [from, end), by correlation with a sine and cosine.
inline double tone_amplitude (const std::vector<float>& x, double freq, double rate, size_t from)
{
    std::complex<double> acc;
    for (size_t i = from; i < x.size(); ++i)
        acc += (double) x[i] * std::polar (1.0, -kTwoPi * freq * (double) i / rate);
    return 2.0 * std::abs (acc) / (double) (x.size() - from);
}

inline double rms (const std::vector<float>& x, size_t from = 0, size_t to = 0)
{
    if (to == 0 || to > x.size())
        to = x.size();
    double s = 0;
    for (size_t i = from; i < to; ++i)
        s += (double) x[i] * x[i];
    return to > from ? std::sqrt (s / (double) (to - from)) : 0.0;
}

inline bool all_finite (const std::vector<float>& x)
{
    for (float v : x)
        if (! std::isfinite (v))
            return false;
    return true;
}

inline double db (double ratio)
{
    return 20.0 * std::log10 (std::max (ratio, 1.0e-30));
}

// Runs a block processor over a whole signal in blocks of `block` samples.
inline void run_blocks (std::vector<float>& x, int block, const std::function<void (float*, int)>& fn)
{
    for (size_t i = 0; i < x.size(); i += (size_t) block)
        fn (x.data() + i, (int) std::min ((size_t) block, x.size() - i));
}

} // namespace tessaron::test
