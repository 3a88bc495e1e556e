#pragma once

// The harmonic building blocks the factory wavetables are made of. A frame is a spectrum: one
// complex amplitude per harmonic, harmonic h sounding as Re (S[h] e^(i 2 pi h t)) over one cycle
// t in [0, 1). Nothing above `highest_harmonic` is ever written, so every frame is band-limited
// by construction, and the DC term is never sounded.

#include <complex>
#include <cstdint>
#include <functional>
#include <vector>

namespace tessaron::factory
{

constexpr int frame_length = 2048;
/** The highest harmonic a frame holds: one below the frame's Nyquist bin. */
constexpr int highest_harmonic = frame_length / 2 - 1;

using Spectrum = std::vector<std::complex<double>>; // index = harmonic, size highest_harmonic + 1

Spectrum silence();

/** Harmonic h gets amplitude (h) as a sine (phase 0 at t = 0), h = 1 .. highest. */
Spectrum sines (const std::function<double (int)>& amplitude);

/** The exact spectrum of a periodic, piecewise linear cycle given by its corner points (t, value)
    on [0, 1), lines between them; a point may repeat a time to make a jump there. */
struct Corner
{
    double t;
    double value;
};
Spectrum piecewise_linear (const std::vector<Corner>& corners);

/** The spectrum of any cycle f (t), t in [0, 1), from `oversampling` x frame_length samples,
    keeping the harmonics up to the highest only. For smooth cycles, or ones whose corners and
    jumps make the truncated part negligible at the oversampling chosen. */
Spectrum sampled (const std::function<double (double)>& f, int oversampling = 16);

// Classic shapes, all band-limited and of peak about 1.
Spectrum sine();
Spectrum saw();
Spectrum square();
Spectrum triangle();
/** A pulse of duty `width` (0..1). */
Spectrum pulse (double width);
/** A triangle whose rising part takes `rise` of the cycle (0.5 a triangle, near 1 a saw). */
Spectrum skewed_triangle (double rise);

/** The same magnitudes with Schroeder's phases (pi h^2 / highest): a flat or bright spectrum
    keeps a low crest factor instead of a spike per cycle. */
Spectrum low_crest (const Spectrum& s);

Spectrum blend (const Spectrum& a, const Spectrum& b, double x);
/** Blends along a list of spectra, x = 0 the first, x = 1 the last. */
Spectrum blend_path (const std::vector<Spectrum>& path, double x);
Spectrum scaled (Spectrum s, const std::function<double (int)>& gain);
/** A low-pass over the harmonics: gain 1 up to cutoff, falling by slope_db per octave above, with
    a peak of resonance_db at the cutoff. */
Spectrum low_pass (Spectrum s, double cutoff_harmonic, double slope_db, double resonance_db = 0.0);

/** Two-operator FM: sin (carrier t + index sin (modulator t)), by its Bessel sidebands. */
Spectrum fm (int carrier, int modulator, double index);
/** sin (t + index_a sin (ratio_a t) + index_b sin (ratio_b t)): two modulators on one carrier. */
Spectrum fm_pair (int ratio_a, double index_a, int ratio_b, double index_b);
/** A sine fed back into its own phase, sin (t + beta y) = y, for beta in 0 .. 0.99. */
Spectrum feedback_fm (double beta);

/** A sung vowel at pitch f0 (Hz): a glottal source whose harmonics fall by source_tilt_db per
    octave, through the vocal tract's resonances (frequency and bandwidth in Hz) in series, each
    unity at 0 Hz with its peak Q = frequency / bandwidth above it. Above its peak a resonance
    falls by 7 dB per octave rather than the lone pole pair's 12, which stands for the tract's
    poles above the five given: the voice keeps its upper harmonics. */
struct Formant
{
    double frequency;
    double bandwidth;
};
Spectrum voice (double f0, const std::vector<Formant>& formants, double source_tilt_db = -6.0);
/** Between two vowels: each formant's frequency at an even pace in log scale, its bandwidth in
    a straight line. */
std::vector<Formant> blend_formants (const std::vector<Formant>& a, const std::vector<Formant>& b, double x);

/** A deterministic generator of the textures: the same seed gives the same table on every
    machine. */
struct Random
{
    std::uint64_t state;
    explicit Random (std::uint64_t seed)
        : state (seed * 0x9E3779B97F4A7C15ull + 1)
    {
    }
    double uniform(); // [0, 1)
};
/** Random phases (seed) on the given magnitudes. */
Spectrum random_phases (const std::function<double (int)>& magnitude, std::uint64_t seed);

/** One frame's samples from a spectrum: DC removed, peak at `peak`. */
std::vector<float> render_frame (const Spectrum& s, float peak);

} // namespace tessaron::factory
