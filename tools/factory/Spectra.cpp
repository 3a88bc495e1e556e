#include "Spectra.h"

#include <algorithm>
#include <cmath>

namespace tessaron::factory
{
namespace
{

constexpr double pi = 3.14159265358979323846;
using Complex = std::complex<double>;

/** An in-place radix-2 transform, forward (e^-i) or inverse (e^+i, unscaled). The twiddles of
    each size are computed once per thread, each from its own angle. */
void transform (std::vector<Complex>& a, bool inverse)
{
    const size_t n = a.size();
    thread_local std::vector<Complex> twiddles;
    if (twiddles.size() != n / 2)
    {
        twiddles.resize (n / 2);
        for (size_t k = 0; k < n / 2; ++k)
            twiddles[k] = std::polar (1.0, -2.0 * pi * (double) k / (double) n);
    }

    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1)
    {
        const size_t stride = n / length;
        for (size_t i = 0; i < n; i += length)
            for (size_t k = 0; k < length / 2; ++k)
            {
                const Complex w = inverse ? std::conj (twiddles[k * stride]) : twiddles[k * stride];
                const Complex u = a[i + k], v = a[i + k + length / 2] * w;
                a[i + k] = u + v;
                a[i + k + length / 2] = u - v;
            }
    }
}

// sin (h t) = Re (-i e^(i h t))
Complex sine_term (double amplitude)
{
    return Complex (0.0, -amplitude);
}

void add_sine (Spectrum& s, int harmonic, double amplitude)
{
    if (harmonic < 0)
    {
        harmonic = -harmonic;
        amplitude = -amplitude;
    }
    if (harmonic >= 1 && harmonic <= highest_harmonic)
        s[(size_t) harmonic] += sine_term (amplitude);
}

double bessel (int order, double x)
{
    if (order < 0)
        return (order % 2 == 0 ? 1.0 : -1.0) * std::cyl_bessel_j ((double) -order, x);
    return std::cyl_bessel_j ((double) order, x);
}

} // namespace

Spectrum silence()
{
    return Spectrum ((size_t) highest_harmonic + 1, Complex {});
}

Spectrum sines (const std::function<double (int)>& amplitude)
{
    Spectrum s = silence();
    for (int h = 1; h <= highest_harmonic; ++h)
        s[(size_t) h] = sine_term (amplitude (h));
    return s;
}

Spectrum piecewise_linear (const std::vector<Corner>& corners)
{
    // For a periodic cycle that is linear between corners, integrating by parts twice leaves only
    // the jumps J (in value) and K (in slope) at the corners: the coefficient of e^(i w t) is
    // sum e^(-i w t_j) (J_j / (i w) + K_j / (i w)^2), w = 2 pi h. A segment shorter than
    // `instant` is a jump: its slope counts as none, and the corner it ends at jumps.
    constexpr double instant = 1.0e-9;
    const size_t n = corners.size();
    const auto length_after = [&] (size_t j) {
        const double dt = corners[(j + 1) % n].t - corners[j].t;
        return j + 1 == n ? dt + 1.0 : dt;
    };

    std::vector<double> slope_after (n), jump (n), kink (n);
    for (size_t j = 0; j < n; ++j)
    {
        const double dt = length_after (j);
        slope_after[j] = dt > instant ? (corners[(j + 1) % n].value - corners[j].value) / dt : 0.0;
    }
    for (size_t j = 0; j < n; ++j)
    {
        const size_t before = (j + n - 1) % n;
        // Segments run from corner to corner, so only a jump segment arrives at another value.
        jump[j] = length_after (before) > instant ? 0.0 : corners[j].value - corners[before].value;
        kink[j] = slope_after[j] - slope_after[before];
    }

    Spectrum s = silence();
    for (int h = 1; h <= highest_harmonic; ++h)
    {
        const Complex iw (0.0, 2.0 * pi * h);
        Complex c {};
        for (size_t j = 0; j < n; ++j)
            c += std::exp (-iw * corners[j].t) * (jump[j] / iw + kink[j] / (iw * iw));
        s[(size_t) h] = 2.0 * c;
    }
    return s;
}

Spectrum sampled (const std::function<double (double)>& f, int oversampling)
{
    const size_t n = (size_t) frame_length * (size_t) oversampling;
    std::vector<Complex> a (n);
    for (size_t k = 0; k < n; ++k)
        a[k] = f ((double) k / (double) n);
    transform (a, false);
    Spectrum s = silence();
    for (int h = 1; h <= highest_harmonic; ++h)
        s[(size_t) h] = 2.0 * a[(size_t) h] / (double) n;
    return s;
}

Spectrum sine()
{
    return sines ([] (int h) { return h == 1 ? 1.0 : 0.0; });
}

Spectrum saw()
{
    // A rising ramp from 0 at the cycle's start, its jump at the middle: (-1)^(h+1) 2 / (pi h).
    return sines ([] (int h) { return (h % 2 == 1 ? 2.0 : -2.0) / (pi * h); });
}

Spectrum square()
{
    return sines ([] (int h) { return h % 2 == 1 ? 4.0 / (pi * h) : 0.0; });
}

Spectrum triangle()
{
    return sines ([] (int h) { return h % 2 == 1 ? 8.0 / (pi * pi * h * h) * ((h / 2) % 2 == 0 ? 1.0 : -1.0) : 0.0; });
}

Spectrum pulse (double width)
{
    width = std::clamp (width, 1.0e-3, 1.0 - 1.0e-3);
    return piecewise_linear ({ { 0.0, 1.0 }, { width - 1.0e-12, 1.0 }, { width, -1.0 }, { 1.0 - 1.0e-12, -1.0 } });
}

Spectrum skewed_triangle (double rise)
{
    rise = std::clamp (rise, 1.0e-3, 1.0 - 1.0e-3);
    return piecewise_linear ({ { 0.0, -1.0 }, { rise, 1.0 } });
}

Spectrum low_crest (const Spectrum& s)
{
    // One phase law for every frame, whatever its highest harmonic: frames that share their
    // magnitudes share their waveforms, so a table stays smooth where it gains partials.
    Spectrum out = silence();
    for (int h = 1; h <= highest_harmonic; ++h)
        out[(size_t) h] = std::polar (std::abs (s[(size_t) h]), pi * (double) h * h / highest_harmonic);
    return out;
}

Spectrum blend (const Spectrum& a, const Spectrum& b, double x)
{
    Spectrum s = silence();
    for (size_t h = 0; h < s.size(); ++h)
        s[h] = (1.0 - x) * a[h] + x * b[h];
    return s;
}

Spectrum blend_path (const std::vector<Spectrum>& path, double x)
{
    if (path.size() == 1)
        return path.front();
    const double at = std::clamp (x, 0.0, 1.0) * (double) (path.size() - 1);
    const auto i = std::min ((size_t) at, path.size() - 2);
    return blend (path[i], path[i + 1], at - (double) i);
}

Spectrum scaled (Spectrum s, const std::function<double (int)>& gain)
{
    for (int h = 1; h <= highest_harmonic; ++h)
        s[(size_t) h] *= gain (h);
    return s;
}

Spectrum low_pass (Spectrum s, double cutoff_harmonic, double slope_db, double resonance_db)
{
    return scaled (std::move (s), [=] (int h) {
        const double octaves = std::log2 ((double) h / cutoff_harmonic);
        double db = octaves > 0.0 ? -slope_db * octaves : 0.0;
        // A resonant bump a third of an octave wide around the cutoff.
        db += resonance_db * std::exp (-octaves * octaves / (2.0 * 0.15 * 0.15));
        return std::pow (10.0, db / 20.0);
    });
}

Spectrum fm (int carrier, int modulator, double index)
{
    // Beyond index + 40 sidebands every Bessel term is below 1e-12.
    const int reach = (int) index + 40;
    Spectrum s = silence();
    for (int k = -reach; k <= reach; ++k)
    {
        const int h = carrier + k * modulator;
        if (std::abs (h) > highest_harmonic)
            continue;
        const double j = bessel (k, index);
        if (std::abs (j) > 1.0e-12)
            add_sine (s, h, j);
    }
    return s;
}

Spectrum fm_pair (int ratio_a, double index_a, int ratio_b, double index_b)
{
    // sin (t + A sin (a t) + B sin (b t)) = sum over p, q of J_p (A) J_q (B) sin ((1 + p a + q b) t)
    const int reach_a = (int) index_a + 40, reach_b = (int) index_b + 40;
    std::vector<double> jq ((size_t) (2 * reach_b + 1));
    for (int q = -reach_b; q <= reach_b; ++q)
        jq[(size_t) (q + reach_b)] = bessel (q, index_b);

    Spectrum s = silence();
    for (int p = -reach_a; p <= reach_a; ++p)
    {
        const double jp = bessel (p, index_a);
        if (std::abs (jp) < 1.0e-12)
            continue;
        for (int q = -reach_b; q <= reach_b; ++q)
            if (std::abs (jq[(size_t) (q + reach_b)]) >= 1.0e-12)
                add_sine (s, 1 + p * ratio_a + q * ratio_b, jp * jq[(size_t) (q + reach_b)]);
    }
    return s;
}

Spectrum feedback_fm (double beta)
{
    // y = sin (t + beta y) is Kepler's equation E - beta sin E = t with y = sin E: one solution
    // for beta below 1, found by Newton's method from the cycle's phase.
    beta = std::clamp (beta, 0.0, 0.99);
    return sampled (
        [beta] (double t) {
        const double phase = 2.0 * pi * t;
        double e = phase;
        for (int i = 0; i < 50; ++i)
        {
            const double step = (e - beta * std::sin (e) - phase) / (1.0 - beta * std::cos (e));
            e -= step;
            if (std::abs (step) < 1.0e-14)
                break;
        }
        return std::sin (e);
        },
        32);
}

Spectrum voice (double f0, const std::vector<Formant>& formants, double source_tilt_db)
{
    return sines ([&] (int h) {
        const double f = h * f0;
        if (f > 20000.0)
            return 0.0;
        double gain = 1.0;
        for (const auto& formant : formants)
        {
            // A two-pole resonance, 1 / |1 - r^2 + i r / Q| with r = f / F, lifted by r^0.8 above
            // its peak.
            const double r = f / formant.frequency;
            const double q = formant.frequency / formant.bandwidth;
            gain *= std::pow (std::max (1.0, r), 0.8) / std::hypot (1.0 - r * r, r / q);
        }
        return gain * std::pow ((double) h, source_tilt_db / 6.0206);
    });
}

std::vector<Formant> blend_formants (const std::vector<Formant>& a, const std::vector<Formant>& b, double x)
{
    std::vector<Formant> out;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        out.push_back ({ a[i].frequency * std::pow (b[i].frequency / a[i].frequency, x),
                         a[i].bandwidth + (b[i].bandwidth - a[i].bandwidth) * x });
    return out;
}

double Random::uniform()
{
    // splitmix64
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return (double) (z >> 11) * (1.0 / 9007199254740992.0);
}

Spectrum random_phases (const std::function<double (int)>& magnitude, std::uint64_t seed)
{
    Random random (seed);
    Spectrum s = silence();
    for (int h = 1; h <= highest_harmonic; ++h)
        s[(size_t) h] = std::polar (magnitude (h), 2.0 * pi * random.uniform());
    return s;
}

std::vector<float> render_frame (const Spectrum& s, float peak)
{
    std::vector<Complex> a ((size_t) frame_length);
    // x (k) = sum Re (S_h e^(i 2 pi h k / N)): place S_h / 2 at h and its conjugate at N - h.
    for (int h = 1; h <= highest_harmonic; ++h)
    {
        a[(size_t) h] = 0.5 * s[(size_t) h];
        a[(size_t) (frame_length - h)] = std::conj (0.5 * s[(size_t) h]);
    }
    transform (a, true);

    double largest = 0.0;
    for (const auto& v : a)
        largest = std::max (largest, std::abs (v.real()));

    std::vector<float> frame ((size_t) frame_length, 0.0f);
    if (largest > 0.0)
        for (size_t k = 0; k < frame.size(); ++k)
            frame[k] = (float) (a[k].real() * peak / largest);
    return frame;
}

} // namespace tessaron::factory
