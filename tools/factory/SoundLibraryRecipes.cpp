// The recipes of the factory sound library: every wavetable (its family, its name, its frames as
// a function of the position along the table) and every resonator body (its mode series). The
// names are the files' stems; presets refer to the files by them, so a name stays once shipped.

#include "SoundLibrary.h"
#include "ModeSeries.h"

#include <cmath>

namespace tessaron::factory
{
namespace
{

double lerp (double a, double b, double x)
{
    return a + (b - a) * x;
}
/** From a to b (both above 0) at an even pace in log scale: what sweeps of frequency want. */
double sweep (double a, double b, double x)
{
    return a * std::pow (b / a, x);
}
constexpr double pi = 3.14159265358979323846;

// A triangle folder: reflects everything outside -1 .. 1 back into it.
double fold (double v)
{
    v = std::fmod (v + 1.0, 4.0);
    if (v < 0.0)
        v += 4.0;
    return v < 2.0 ? v - 1.0 : 3.0 - v;
}

// A drawbar registration: nine digits 0..8 for the footages 16', 5 1/3', 8', 4', 2 2/3', 2',
// 1 3/5', 1 1/3', 1', that is harmonics 1, 3, 2, 4, 6, 8, 10, 12, 16 of the 16' pitch. Each step
// of a drawbar is 3 dB.
Spectrum drawbars (const char* setting)
{
    static constexpr int harmonic_of[9] = { 1, 3, 2, 4, 6, 8, 10, 12, 16 };
    Spectrum s = silence();
    for (int i = 0; i < 9; ++i)
    {
        const int step = setting[i] - '0';
        if (step > 0)
            s[(size_t) harmonic_of[i]] += std::complex<double> (0.0, -std::pow (10.0, 3.0 * (step - 8) / 20.0));
    }
    return s;
}

Spectrum drawbar_path (const std::vector<const char*>& settings, double x)
{
    std::vector<Spectrum> path;
    for (auto* s : settings)
        path.push_back (drawbars (s));
    return blend_path (path, x);
}

// Partials placed on harmonics of a low common pitch: (harmonic, level, how fast it fades with x).
struct Partial
{
    int harmonic;
    double level;
    double fade;
};

Spectrum partials (const std::vector<Partial>& list, double x)
{
    Spectrum s = silence();
    for (const auto& p : list)
        s[(size_t) p.harmonic] += std::complex<double> (0.0, -p.level * std::exp (-p.fade * x));
    return s;
}

// Vowels of our own: five resonances each, bandwidths growing with frequency; `widen` opens them
// for a softer, more covered vowel.
std::vector<Formant> vowel (double f1, double f2, double f3, double f4, double f5, double widen = 1.0)
{
    return { { f1, 60.0 * widen }, { f2, 90.0 * widen }, { f3, 120.0 * widen }, { f4, 180.0 * widen }, { f5, 250.0 * widen } };
}

// A low voice's five.
const auto vowel_a = vowel (730, 1090, 2440, 3400, 4200);
const auto vowel_e = vowel (530, 1840, 2480, 3500, 4300);
const auto vowel_i = vowel (270, 2290, 3010, 3700, 4400);
const auto vowel_o = vowel (570, 840, 2410, 3300, 4100);
const auto vowel_u = vowel (300, 870, 2240, 3300, 4100);

/** The formants along a list of vowels, x = 0 the first, x = 1 the last. */
std::vector<Formant> vowel_path (const std::vector<std::vector<Formant>>& path, double x)
{
    const double at = x * (double) (path.size() - 1);
    const auto i = std::min ((size_t) at, path.size() - 2);
    return blend_formants (path[i], path[i + 1], at - (double) i);
}

/** A sung journey: the vowels in turn, at its own pitch, its source tilt going from `tilt_from`
    to `tilt_to` dB per octave. An open vowel is sung pressed (a flatter tilt), a closed one
    softly (a steeper one), so each table's ends differ in their vowel and in their voice. */
Spectrum sung (double f0, const std::vector<std::vector<Formant>>& path, double tilt_from, double tilt_to, double x)
{
    return voice (f0, vowel_path (path, x), lerp (tilt_from, tilt_to, x));
}

// Hard sync: a slave cycle restarted at every master cycle, its own frequency `ratio` times the
// master's. The slave shape is given by its corners over one of its own cycles.
Spectrum synced (const std::vector<Corner>& slave, double ratio)
{
    std::vector<Corner> corners;
    for (int k = 0; (double) k < ratio; ++k)
        for (const auto& c : slave)
        {
            const double t = ((double) k + c.t) / ratio;
            if (t >= 1.0)
                break;
            corners.push_back ({ t, c.value });
        }
    // The slave is cut where the master restarts: close the cycle with the slave's value there.
    const double phase = ratio - std::floor (ratio);
    if (phase > 1.0e-9)
    {
        double value = slave.back().value;
        for (size_t i = 0; i + 1 < slave.size(); ++i)
            if (phase >= slave[i].t && phase <= slave[i + 1].t && slave[i + 1].t > slave[i].t)
            {
                const double f = (phase - slave[i].t) / (slave[i + 1].t - slave[i].t);
                value = lerp (slave[i].value, slave[i + 1].value, f);
                break;
            }
        corners.push_back ({ 1.0 - 1.0e-12, value });
    }
    return piecewise_linear (corners);
}

const std::vector<Corner> saw_corners { { 0.0, -1.0 }, { 1.0 - 1.0e-12, 1.0 } };
const std::vector<Corner> triangle_corners { { 0.0, -1.0 }, { 0.5, 1.0 }, { 1.0 - 1.0e-12, -1.0 } };
const std::vector<Corner> square_corners { { 0.0, 1.0 }, { 0.5 - 1.0e-12, 1.0 }, { 0.5, -1.0 }, { 1.0 - 1.0e-12, -1.0 } };

// A staircase of `steps` equal steps over the cycle holding the shape's value at each step's
// start: sample-rate reduction, exactly.
Spectrum held (const std::function<double (double)>& shape, int steps)
{
    std::vector<Corner> corners;
    for (int k = 0; k < steps; ++k)
    {
        const double t0 = (double) k / steps;
        const double t1 = (double) (k + 1) / steps;
        const double v = shape (t0);
        corners.push_back ({ t0, v });
        corners.push_back ({ t1 - 1.0e-12, v });
    }
    return piecewise_linear (corners);
}

// The Walsh functions in sequency order, as corner lists.
Spectrum walsh (int index)
{
    std::vector<Corner> corners;
    constexpr int cells = 16;
    for (int k = 0; k < cells; ++k)
    {
        // Sequency order: the Gray code of the index picks the Rademacher functions multiplied.
        const int gray = index ^ (index >> 1);
        int sign = 1;
        for (int bit = 0; bit < 4; ++bit)
            if (((gray >> bit) & 1) != 0 && ((k >> (3 - bit)) & 1) != 0)
                sign = -sign;
        corners.push_back ({ (double) k / cells, (double) sign });
        corners.push_back ({ (double) (k + 1) / cells - 1.0e-12, (double) sign });
    }
    return piecewise_linear (corners);
}

/** A reduction by a whole number of steps (levels, samples) at a place between two of them: the
    two neighbouring reductions blended, so the table moves smoothly where the count cannot. */
Spectrum between_steps (double count, const std::function<Spectrum (int)>& reduced)
{
    const int low = (int) std::floor (count);
    const double f = count - low;
    if (f < 1.0e-9)
        return reduced (low);
    return blend (reduced (low), reduced (low + 1), f);
}

bool is_prime (int n)
{
    if (n < 2)
        return false;
    for (int d = 2; d * d <= n; ++d)
        if (n % d == 0)
            return false;
    return true;
}

/** Keyframes of random magnitudes (shaped by `shape`), blended along the table. */
Spectrum random_keyframes (std::uint64_t seed, int keyframes, const std::function<double (int, double)>& shape, double x)
{
    std::vector<Spectrum> path;
    for (int k = 0; k < keyframes; ++k)
    {
        Random random (seed * 131 + (std::uint64_t) k);
        Spectrum s = silence();
        for (int h = 1; h <= highest_harmonic; ++h)
        {
            const double magnitude = shape (h, random.uniform());
            s[(size_t) h] = std::polar (magnitude, 2.0 * pi * random.uniform());
        }
        path.push_back (std::move (s));
    }
    return blend_path (path, x);
}

/** A chord in one cycle: each of its notes a harmonic of a pitch below its root (4, 5, 6 is the
    major triad two octaves above it), sounding with its own overtones, whose slope goes from
    steep (each note near a sine) to a saw's as x rises. */
Spectrum chord (const std::vector<int>& notes, double x)
{
    const double slope = lerp (3.0, 1.0, x);
    Spectrum s = silence();
    for (const int note : notes)
        for (int k = 1; k * note <= highest_harmonic; ++k)
            s[(size_t) (k * note)] += std::complex<double> (0.0, -std::pow ((double) k, -slope) / (double) notes.size());
    return s;
}

} // namespace

const std::vector<WavetableRecipe>& wavetable_recipes()
{
    static const std::vector<WavetableRecipe> recipes {
        //=== Classic shapes and their blends ===================================================
        { "Classic", "Sine to Triangle", 64, [] (double x) { return blend (sine(), triangle(), x); } },
        { "Classic", "Triangle to Square", 64, [] (double x) { return blend (triangle(), square(), x); } },
        { "Classic", "Square to Saw", 64, [] (double x) { return blend (square(), saw(), x); } },
        { "Classic", "Four Shapes", 64,
          [] (double x) {
        return blend_path ({ sine(), triangle(), square(), saw() }, x);
         } },
        { "Classic", "Saw Opening", 64, [] (double x) { return low_pass (saw(), sweep (1.0, 300.0, x), 24.0); } },
        { "Classic", "Resonant Saw Sweep", 64, [] (double x) { return low_pass (saw(), sweep (2.0, 120.0, x), 36.0, 18.0); } },
        { "Classic", "Square Opening", 64, [] (double x) { return low_pass (square(), sweep (1.0, 200.0, x), 24.0, 13.5); } },
        { "Classic", "Skewed Triangle", 64, [] (double x) { return skewed_triangle (lerp (0.5, 0.995, x)); } },
        { "Classic", "Sine to Square", 64,
          [] (double x) {
        const double count = sweep (1.0, 400.0, x);
        return sines ([count] (int h) { return h % 2 == 1 ? std::clamp (count - h + 1.0, 0.0, 1.0) / h : 0.0; });
         } },

        //=== Additive spectra ==================================================================
        { "Additive", "Odd Harmonics Rise", 64,
          [] (double x) {
        return sines ([x] (int h) { return h == 1 ? 1.0 : (h % 2 == 1 ? std::pow (h, -lerp (4.0, 0.8, x)) : 0.0); });
         } },
        { "Additive", "Even Harmonics Rise", 64,
          [] (double x) {
        return sines ([x] (int h) { return h == 1 ? 1.0 : (h % 2 == 0 ? std::pow (h, -lerp (4.0, 0.8, x)) : 0.0); });
         } },
        { "Additive", "Odd to Even", 64,
          [] (double x) { return sines ([x] (int h) { return h == 1 ? 1.0 : (h % 2 == 1 ? 1.0 - x : x) / h; }); } },
        { "Additive", "Drawbars Flute to Full", 64,
          [] (double x) {
        return drawbar_path ({ "008000000", "008800000", "008806000", "868868868" }, x);
         } },
        { "Additive", "Drawbars Jazz to Gospel", 64,
          [] (double x) {
        return drawbar_path ({ "888000000", "888400000", "838000008", "888800808" }, x);
         } },
        { "Additive", "Bell Partials Decay", 64,
          [] (double x) {
        // A church bell's hum, prime, tierce, quint, nominal and upper partials on harmonics
        // of a pitch five times below the hum: the upper partials fade first.
        return partials ({ { 5, 0.6, 0.2 },
                           { 10, 1.0, 0.8 },
                           { 12, 0.8, 1.2 },
                           { 15, 0.4, 1.6 },
                           { 20, 0.9, 2.0 },
                           { 25, 0.3, 2.6 },
                           { 30, 0.35, 3.0 },
                           { 40, 0.25, 3.6 },
                           { 50, 0.15, 4.2 },
                           { 60, 0.1, 4.8 } },
                         x);
         } },
        { "Additive", "Glass Partials", 64,
          [] (double x) {
        // The bending modes of a thin ring (a glass's rim), on harmonics of an eighth of
        // its lowest mode: a soft strike, the lowest mode nearly alone, grows into a hard
        // one whose upper modes ring over it.
        return partials ({ { 8, 1.0, 0.0 },
                           { 23, 0.25, -2.2 },
                           { 43, 0.12, -3.2 },
                           { 70, 0.06, -4.0 },
                           { 103, 0.035, -4.6 },
                           { 142, 0.02, -5.2 } },
                         x);
         } },
        { "Additive", "Harmonic Peak Sweep", 64,
          [] (double x) {
        const double centre = std::log (sweep (1.0, 64.0, x));
        return sines ([centre] (int h) {
            const double d = std::log ((double) h) - centre;
            return 0.15 / ((double) h * h) + std::exp (-d * d / (2.0 * 0.2 * 0.2));
        });
         } },
        { "Additive", "Spectral Tilt", 64,
          [] (double x) { return low_crest (sines ([x] (int h) { return std::pow ((double) h, -lerp (3.0, 0.3, x)); })); } },
        { "Additive", "Prime Harmonics", 64,
          [] (double x) {
        const double count = sweep (2.0, 300.0, x);
        return sines ([count] (int h) { return h == 1 || (is_prime (h) && h <= count) ? 1.0 / std::sqrt ((double) h) : 0.0; });
         } },

        //=== Vocal formants ====================================================================
        { "Vocal", "Vowel A to E", 64,
          [] (double x) {
        return sung (98.0, { vowel_a, vowel (420, 2100, 2700, 3600, 4400, 1.3) }, -2.0, -10.0, x);
         } },
        { "Vocal", "Vowel E to I", 64,
          [] (double x) {
        return sung (146.8, { vowel_e, vowel (260, 2400, 3150, 3800, 4500, 1.3) }, -4.0, -10.0, x);
         } },
        { "Vocal", "Vowel I to O", 64,
          [] (double x) {
        return sung (123.5, { vowel_i, vowel_o }, -4.0, -9.0, x);
         } },
        { "Vocal", "Vowel O to U", 64,
          [] (double x) {
        return sung (82.4, { vowel_o, vowel (300, 870, 2240, 3300, 4100, 1.6) }, -6.0, -12.0, x);
         } },
        { "Vocal", "Vowel U to A", 64,
          [] (double x) {
        return sung (110.0, { vowel (300, 870, 2240, 3300, 4100, 1.4), vowel_a }, -10.0, -3.0, x);
         } },
        { "Vocal", "Vowel Cycle", 64,
          [] (double x) {
        return sung (130.8, { vowel_a, vowel_e, vowel_i, vowel_o, vowel_u }, -3.0, -10.0, x);
         } },
        { "Vocal", "High Voice A to I", 64,
          [] (double x) {
        return sung (261.6, { vowel (850, 1220, 2810, 4000, 4900, 1.2), vowel (310, 2790, 3310, 4300, 5000, 1.2) }, -2.0, -11.0,
                     x);
         } },
        { "Vocal", "Choir O to A", 64,
          [] (double x) {
        // The singers' formant: the upper three drawn together near 3 kHz.
        return sung (146.8, { vowel (450, 800, 2700, 3000, 3300), vowel (780, 1150, 2750, 3050, 3350) }, -10.0, -4.0, x);
         } },
        { "Vocal", "Overtone Singer", 64,
          [] (double x) {
        // A narrow second formant picks single harmonics out of a low drone.
        auto formants = vowel (420, sweep (650.0, 2100.0, x), 3100, 3800, 4500);
        formants[1].bandwidth = 25.0;
        return voice (110.0, formants, -6.0);
         } },

        //=== Chords: a whole chord from one key ===============================================
        { "Chords", "Major Triad", 64,
          [] (double x) {
        return chord ({ 4, 5, 6 }, x);
         } },
        { "Chords", "Major Seventh", 64,
          [] (double x) {
        return chord ({ 8, 10, 12, 15 }, x);
         } },
        { "Chords", "Open Fifths", 64,
          [] (double x) {
        return chord ({ 4, 6, 8, 12 }, x);
         } },

        //=== FM: index and ratio sweeps ========================================================
        { "FM", "FM 1 to 1 Index", 64, [] (double x) { return fm (1, 1, lerp (0.0, 6.0, x)); } },
        { "FM", "FM 1 to 2 Index", 64, [] (double x) { return fm (1, 2, lerp (0.0, 5.0, x)); } },
        { "FM", "FM 1 to 3 Index", 64, [] (double x) { return fm (1, 3, lerp (0.0, 5.0, x)); } },
        { "FM", "FM 2 to 1 Index", 64, [] (double x) { return fm (2, 1, sweep (0.3, 9.0, x)); } },
        { "FM", "FM 1 to 7 Bright", 64, [] (double x) { return fm (1, 7, lerp (0.0, 4.0, x)); } },
        { "FM", "FM Ratio Sweep", 64,
          [] (double x) {
        const double r = lerp (1.0, 8.0, x);
        const int low = std::min ((int) r, 7);
        return blend (fm (1, low, 2.0), fm (1, low + 1, 2.0), r - low);
         } },
        { "FM", "FM Feedback", 64, [] (double x) { return feedback_fm (lerp (0.0, 0.97, x)); } },
        { "FM", "FM Bell Decay", 64, [] (double x) { return fm (5, 7, lerp (4.0, 0.3, x)); } },
        { "FM", "FM Two Modulators", 64, [] (double x) { return fm_pair (1, lerp (2.3, 0.3, x), 4, lerp (0.0, 3.0, x)); } },

        //=== Hard sync and pulse width =========================================================
        { "Sync and PWM", "Saw Sync Sweep", 256, [] (double x) { return synced (saw_corners, lerp (1.0, 8.0, x)); } },
        { "Sync and PWM", "Triangle Sync Sweep", 64, [] (double x) { return synced (triangle_corners, lerp (1.0, 6.0, x)); } },
        { "Sync and PWM", "Square Sync Sweep", 128, [] (double x) { return synced (square_corners, lerp (1.0, 7.0, x)); } },
        { "Sync and PWM", "Sine Sync Sweep", 64,
          [] (double x) {
        const double r = lerp (1.0, 4.6, x);
        return sampled ([r] (double t) { return std::sin (2.0 * pi * r * t); }, 64);
         } },
        { "Sync and PWM", "Windowed Sync", 128,
          [] (double x) {
        const double r = lerp (1.0, 10.0, x);
        return sampled ([r] (double t) { return (1.0 - t) * (2.0 * (r * t - std::floor (r * t)) - 1.0); }, 64);
         } },
        { "Sync and PWM", "Pulse Width Sweep", 64, [] (double x) { return pulse (lerp (0.5, 0.03, x)); } },
        { "Sync and PWM", "Double Pulse", 64,
          [] (double x) {
        const double at = lerp (0.5, 0.12, x);
        return piecewise_linear ({ { 0.0, 1.0 },
                                   { 0.1 - 1.0e-12, 1.0 },
                                   { 0.1, -1.0 },
                                   { at - 1.0e-12, -1.0 },
                                   { at, 1.0 },
                                   { at + 0.1 - 1.0e-12, 1.0 },
                                   { at + 0.1, -1.0 },
                                   { 1.0 - 1.0e-12, -1.0 } });
         } },
        { "Sync and PWM", "Saw and Pulse", 64, [] (double x) { return blend (saw(), pulse (lerp (0.5, 0.06, x)), 0.5); } },
        { "Sync and PWM", "Sync Pair", 128,
          [] (double x) {
        const double r = lerp (1.0, 4.0, x);
        return blend (synced (saw_corners, r), synced (saw_corners, r * 1.5), 0.5);
         } },

        //=== Phase distortion and wavefolding ==================================================
        { "Phase and Fold", "Phase Bend Saw", 64,
          [] (double x) {
        const double d = lerp (0.5, 0.02, x);
        return sampled ([d] (double t) {
            const double phase = t < d ? 0.5 * t / d : 0.5 + 0.5 * (t - d) / (1.0 - d);
            return std::cos (2.0 * pi * phase);
        });
         } },
        { "Phase and Fold", "Phase Bend Square", 64,
          [] (double x) {
        const double d = lerp (0.25, 0.02, x);
        return sampled ([d] (double t) {
            double phase;
            if (t < d)
                phase = 0.5 * t / d;
            else if (t < 0.5)
                phase = 0.5;
            else if (t < 0.5 + d)
                phase = 0.5 + 0.5 * (t - 0.5) / d;
            else
                phase = 1.0;
            return std::cos (2.0 * pi * phase);
        });
         } },
        { "Phase and Fold", "Phase Resonance", 64,
          [] (double x) {
        const double r = lerp (1.0, 12.0, x);
        return sampled ([r] (double t) { return (1.0 - t) * std::sin (2.0 * pi * r * t); }, 32);
         } },
        { "Phase and Fold", "Phase Power", 64,
          [] (double x) {
        const double p = lerp (1.0, 5.0, x);
        return sampled ([p] (double t) { return std::sin (2.0 * pi * std::pow (t, p)); }, 32);
         } },
        { "Phase and Fold", "Sine Folder", 64,
          [] (double x) {
        const double g = lerp (1.0, 8.0, x);
        return sampled ([g] (double t) { return std::sin (0.5 * pi * g * std::sin (2.0 * pi * t)); });
         } },
        { "Phase and Fold", "Triangle Folder", 64,
          [] (double x) {
        const double g = lerp (1.0, 6.0, x);
        return sampled ([g] (double t) { return fold (g * std::sin (2.0 * pi * t)); });
         } },
        { "Phase and Fold", "Asymmetric Fold", 64,
          [] (double x) {
        const double offset = lerp (0.0, 0.7, x);
        return sampled ([offset] (double t) { return fold (3.0 * std::sin (2.0 * pi * t) + offset); });
         } },
        { "Phase and Fold", "Saw Folder", 64,
          [] (double x) {
        // A dark saw (its first sixteen harmonics) folded harder and harder: the fold adds
        // no jump of its own, so the top grows smoothly.
        static const auto dark_saw = [] {
            std::vector<double> v ((size_t) frame_length * 16);
            for (size_t k = 0; k < v.size(); ++k)
                for (int h = 1; h <= 16; ++h)
                    v[k] += (h % 2 == 1 ? 1.0 : -1.0) * 2.0 / (pi * h) * std::sin (2.0 * pi * h * (double) k / (double) v.size());
            return v;
        }();
        const double g = lerp (0.9, 5.0, x);
        return sampled ([g] (double t) {
            return fold (g * dark_saw[(size_t) std::lround (t * (double) dark_saw.size()) % dark_saw.size()]);
        });
         } },
        { "Phase and Fold", "Soft Clip Drive", 64,
          [] (double x) {
        // Driven off centre, as a tube is: the clip flattens one half-wave before the other,
        // so even harmonics grow beside the odd ones.
        const double g = sweep (0.5, 24.0, x);
        return sampled ([g] (double t) { return std::tanh (g * std::sin (2.0 * pi * t) + 0.6) - std::tanh (0.6); });
         } },

        //=== Digital: bit and sample reduction, sharp spectra ===================================
        { "Digital", "Bit Crush Sine", 64,
          [] (double x) {
        return between_steps (sweep (64.0, 2.0, x), [] (int levels) {
            const double q = 2.0 / levels;
            return sampled ([q] (double t) { return q * std::round (std::sin (2.0 * pi * t) / q); }, 64);
        });
         } },
        { "Digital", "Bit Crush Saw", 64,
          [] (double x) {
        return between_steps (sweep (32.0, 2.0, x),
                              [] (int steps) { return held ([] (double t) { return 2.0 * t - 1.0; }, steps); });
         } },
        { "Digital", "Sample Rate Drop", 64,
          [] (double x) {
        return between_steps (sweep (64.0, 3.0, x),
                              [] (int steps) { return held ([] (double t) { return std::sin (2.0 * pi * t); }, steps); });
         } },
        { "Digital", "Walsh Steps", 64,
          [] (double x) {
        std::vector<Spectrum> path;
        for (int i : { 1, 2, 3, 5, 7, 10, 13, 15 })
            path.push_back (walsh (i));
        return blend_path (path, x);
         } },
        { "Digital", "Binary Harmonics", 64,
          [] (double x) {
        return sines ([x] (int h) {
            if ((h & (h - 1)) != 0)
                return 0.0;
            const double octave = std::log2 ((double) h);
            const double d = octave - lerp (0.0, 9.0, x);
            return std::exp (-d * d / 4.0);
        });
         } },
        { "Digital", "Brickwall Pulse", 64,
          [] (double x) {
        const double top = sweep (3.0, 1000.0, x);
        return low_crest (sines ([top] (int h) { return h <= top ? 1.0 : std::clamp (top + 1.0 - h, 0.0, 1.0); }));
         } },
        { "Digital", "Comb Spectrum", 64,
          [] (double x) {
        const double spacing = lerp (1.0, 9.0, x);
        const int low = std::min ((int) spacing, 8);
        const auto comb = [] (int k) { return sines ([k] (int h) { return h == 1 || (h % k == 0 && h <= 240) ? 1.0 : 0.0; }); };
        return low_crest (blend (comb (low), comb (low + 1), spacing - low));
         } },
        { "Digital", "Ring Mod Square", 128,
          [] (double x) {
        const double m = lerp (1.0, 16.0, x);
        const int low = std::min ((int) m, 15);
        const auto ring = [] (int k) {
            return sampled ([k] (double t) { return (t < 0.5 ? 1.0 : -1.0) * std::sin (2.0 * pi * k * t); }, 64);
        };
        return blend (ring (low), ring (low + 1), m - low);
         } },
        { "Digital", "Bit Crush Triangle", 64,
          [] (double x) {
        return between_steps (sweep (32.0, 2.0, x), [] (int levels) {
            const double q = 2.0 / levels;
            return sampled (
                [q] (double t) {
                const double tri = t < 0.5 ? 4.0 * t - 1.0 : 3.0 - 4.0 * t;
                return q * std::round (tri / q);
                },
                64);
        });
         } },

        //=== Noise and spectral textures =======================================================
        { "Noise and Texture", "Pink to White", 64,
          [] (double x) { return random_phases ([x] (int h) { return std::pow ((double) h, -lerp (1.0, 0.0, x)); }, 101); } },
        { "Noise and Texture", "Noise Band Sweep", 64,
          [] (double x) {
        const double centre = std::log (sweep (3.0, 400.0, x));
        return random_phases (
            [centre] (int h) {
            const double d = std::log ((double) h) - centre;
            return 0.02 + std::exp (-d * d / (2.0 * 0.3 * 0.3));
            },
            102);
         } },
        { "Noise and Texture", "Phase Scatter Saw", 64,
          [] (double x) {
        // The saw's partials leave their common phase, and its top grows as they scatter.
        Random random (103);
        Spectrum s = saw();
        for (int h = 1; h <= highest_harmonic; ++h)
            s[(size_t) h] *= std::polar (std::pow ((double) h, 0.6 * x), std::min (1.0, 3.0 * x) * 2.0 * pi * random.uniform());
        return s;
         } },
        { "Noise and Texture", "Random Spectra", 64,
          [] (double x) {
        return random_keyframes (
            104, 5, [] (int h, double u) { return u * u / h; }, x);
         } },
        { "Noise and Texture", "Sparse Dust", 64,
          [] (double x) {
        return random_keyframes (
            105, 6, [] (int h, double u) { return u > 0.985 ? 1.0 / std::sqrt ((double) h) : (h == 1 ? 0.3 : 0.0); }, x);
         } },
        { "Noise and Texture", "Breath", 64,
          [] (double x) {
        const double f1 = sweep (6.0, 14.0, x), f2 = sweep (30.0, 18.0, x);
        return random_phases (
            [f1, f2] (int h) {
            const double a = std::log (h / f1), b = std::log (h / f2);
            return 0.05 / std::sqrt ((double) h) + std::exp (-a * a * 8.0) + 0.7 * std::exp (-b * b * 12.0);
            },
            106);
         } },
        { "Noise and Texture", "Metallic Shimmer", 64,
          [] (double x) {
        // Clusters of partials around a few centres that widen into bands.
        const double width = lerp (0.5, 12.0, x);
        return random_phases (
            [width] (int h) {
            double m = h == 1 ? 0.5 : 0.0;
            for (double centre : { 17.0, 41.0, 73.0, 131.0, 227.0 })
            {
                const double d = (h - centre) / width;
                m += std::exp (-d * d) * std::sqrt (17.0 / centre);
            }
            return m;
            },
            107);
         } },
        { "Noise and Texture", "Spectral Smear", 64,
          [] (double x) {
        Random random (108);
        return sines ([x, random] (int h) mutable {
            const double jitter = random.uniform();
            return std::pow ((double) h, -1.2) * std::exp (x * 3.0 * (jitter - 0.5));
        });
         } },
        { "Noise and Texture", "Grit", 64,
          [] (double x) {
        // Noise rises over the saw's top from the 24th harmonic up, where it is heard.
        return random_phases ([x] (int h) { return 1.0 / h + (h > 24 ? x * 0.06 : 0.0); }, 109);
         } },
        };
    return recipes;
}

const std::vector<ResonatorRecipe>& resonator_recipes()
{
    using E = ResonatorRecipe::Excitation;
    static const std::vector<ResonatorRecipe> recipes {
        { "Free Bar Struck", 330.0, E::struck, [] { return modes::free_free_bar (0.38, 0.1, 0.33, 5.0, 27.0); } },
        { "Free Bar Bowed", 330.0, E::bowed, [] { return modes::free_free_bar (0.5, 0.1, 0.33, 5.0, 12.0); } },
        { "Marimba Bar Struck", 220.0, E::struck,
          [] {
        return modes::tuned_bar ({ 1.0, 3.99, 9.92, 17.9, 27.6 }, 4.5, 18.0);
         } },
        { "Marimba Bar Bowed", 220.0, E::bowed,
          [] {
        return modes::tuned_bar ({ 1.0, 3.99, 9.92, 17.9, 27.6 }, 4.5, 5.0);
         } },
        { "Xylophone Bar", 523.25, E::struck,
          [] {
        return modes::tuned_bar ({ 1.0, 3.0, 5.96, 9.77, 14.3 }, 3.5, 17.0);
         } },
        { "Kalimba Tine", 392.0, E::struck, [] { return modes::clamped_free_bar (0.45, 5.0); } },
        { "Tubular Bell", 196.0, E::struck, [] { return modes::tubular_bell(); } },
        { "Wine Glass", 660.0, E::struck, [] { return modes::ring (1.0, 6.0); } },
        { "Glass Bowl Bowed", 520.0, E::bowed, [] { return modes::hemisphere(); } },
        { "Steel Plate", 140.0, E::struck, [] { return modes::rectangular_plate (1.37, 0.31, 0.43, 4.5); } },
        { "Brass Plate", 180.0, E::struck, [] { return modes::rectangular_plate (1.9, 0.23, 0.61, 3.0); } },
        { "Gong", 110.0, E::struck, [] { return modes::circular_plate(); } },
        { "Drum Membrane", 160.0, E::struck, [] { return modes::circular_membrane (0.32, 3.5); } },
        { "Timpani Head", 130.0, E::struck, [] { return modes::timpani(); } },
        { "Piano String", 196.0, E::struck, [] { return modes::stiff_string (0.0004, 1.0 / 7.0, 3.0); } },
        { "Stiff Wire", 164.8, E::struck, [] { return modes::stiff_string (0.006, 0.21, 2.0); } },
        { "Wood Box", 180.0, E::struck, [] { return modes::orthotropic_plate(); } },
        { "Metal Can", 420.0, E::struck, [] { return modes::cylinder_shell(); } },
        };
    return recipes;
}

} // namespace tessaron::factory
