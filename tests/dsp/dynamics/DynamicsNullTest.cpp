/*
 * Checks three stereo dynamics processors against plain per-sample loops that stand in for them. A
 * synthetic phrase is copied, one copy goes through a reference function and the other through the
 * processor in blocks, and the largest sample difference per channel must stay under the limit.
 * Both paths work in place, so the copy is taken before either runs. The reference loops carry
 * their envelope, delay and silence count from sample to sample, which makes the order of steps
 * inside them part of what is compared. A last test compares a reset band with a new one for exact
 * equality.
 */
#include "support/DspTestSignals.h"

#include "dsp/dynamics/BandDynamics.h"
#include "dsp/dynamics/Compressor.h"
#include "dsp/filters/HilbertTransformer.h"
#include "dsp/dynamics/OTT2.h"
#include "dsp/core/RingBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace tessaron
{
namespace
{

using namespace test;

// The dynamics compute their levels and gains with polynomial logarithms, powers and sines. Each
// case here renders a phrase through them and through the same equations with the library's
// functions per sample (the sound as it is meant to be), and the two may differ by at most
// -100 dBFS at any sample: well above the approximations' own error (about -120 dB relative),
// well below anything audible, and the limit the renders of the whole instrument are held to.
constexpr double kNullRate = 48000.0;
// A peak difference of 0.00001 on samples where full scale is 1.0.
constexpr double kLimitDb = -100.0;

// A stereo phrase: a loud burst on the left, a louder one on the right alone, a slow fade to
// -90 dB (where the upward stages act) and a silent stretch.
struct Phrase
{
    std::vector<float> left, right;
};

Phrase make_phrase()
{
    // 72000 samples, or 1.5 s; the stretch from 1.3 s on is silent.
    const int n = (int) kNullRate * 3 / 2;
    Phrase p { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
    for (int i = 0; i < n; ++i)
    {
        const double t = i / kNullRate;
        // The fade is linear in dB: at 0.85 s it is at -12 - 78 * 0.45 / 0.9 = -51 dB. The -300 is
        // a marker that the next line turns into exact zeros.
        const double level_db = t < 0.2 ? 0.0 : (t < 0.4 ? -12.0 : (t < 1.3 ? -12.0 - 78.0 * (t - 0.4) / 0.9 : -300.0));
        const double a = level_db < -200.0 ? 0.0 : std::pow (10.0, level_db / 20.0);
        const double s = std::sin (2.0 * M_PI * 220.0 * t) * 0.8 + std::sin (2.0 * M_PI * 1730.0 * t) * 0.2;
        p.left[(size_t) i] = (float) (a * s);
        // At -12 dB (0.25) the burst peaks near 0.63 while the left stays at or below about 0.25,
        // so a detector that hears the left alone and one that takes the louder channel give
        // different gains here.
        const double right_burst = t >= 0.25 && t < 0.35 ? 2.5 : 0.6;
        p.right[(size_t) i] = (float) (a * right_burst * std::sin (2.0 * M_PI * 330.0 * t));
    }
    return p;
}

// A case's name as a test name: its words joined by underscores.
struct CaseName
{
    // Serves the three case structs alike; a case type needs just a `name` that converts to a
    // string.
    template <typename Info>
    std::string operator() (const Info& info) const
    {
        std::string s = info.param.name;
        // GoogleTest accepts letters, digits and underscores in these names, and they must be
        // unique within a suite, so two case names may not differ in punctuation alone. The cast
        // matters because isalnum is undefined for negative char values.
        std::replace_if (
            s.begin(), s.end(), [] (char ch) { return ! std::isalnum ((unsigned char) ch); }, '_');
        return s;
    }
};

// Expects `b` to be at least as long as `a`. Identical signals return -999, which avoids the
// logarithm of zero and passes the limit.
double peak_difference_db (const std::vector<float>& a, const std::vector<float>& b)
{
    double peak = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        peak = std::max (peak, (double) std::abs (a[i] - b[i]));
    return peak > 0.0 ? 20.0 * std::log10 (peak) : -999.0;
}

//==============================================================================
struct CompressorCase
{
    const char* name;
    float threshold, ratio, knee, lookahead_ms;
    // 0 selects RMS level detection, any other value peak.
    int detector;
    // Without louder_channel the gain follows the left channel alone, though it is applied to
    // both.
    bool louder_channel, makeup;
    int block;
};

// GoogleTest finds this overload by argument type and prints the name in its messages instead of
// the raw bytes of the struct.
void PrintTo (const CompressorCase& c, std::ostream* os)
{
    *os << c.name;
}

// The compressor's equations with the library's hypot, log10 and pow.
void reference_compressor (const CompressorCase& c, std::vector<float>& left, std::vector<float>& right)
{
    // The transformer carries state between samples, so the right channel needs its own.
    HilbertTransformer hilbert, hilbert_right;
    juce::dsp::BallisticsFilter<float> detector;
    // One detector channel serves both sides: left and right get the same gain, which keeps the
    // stereo balance.
    detector.prepare ({ kNullRate, 32, 1 });
    detector.setAttackTime (1.0f);
    detector.setReleaseTime (100.0f);
    detector.setLevelCalculationType (c.detector == 0 ? juce::dsp::BallisticsFilterLevelCalculationType::RMS
                                                      : juce::dsp::BallisticsFilterLevelCalculationType::peak);
    // Milliseconds to whole samples: 5 ms gives 5 * 48000 * 0.001 = 240.
    const int delay = (int) std::nearbyint ((double) c.lookahead_ms * kNullRate * 0.001);
    RingBuffer ring_left (delay + 2, delay), ring_right (delay + 2, delay);
    // The make-up and the reduction curve come from Compressor itself, so the comparison covers
    // the level detection, the logarithm and the powers around them, not the shape of the curve.
    const float makeup = c.makeup ? std::pow (10.0f, Compressor::makeup_for (c.threshold, c.ratio) * 0.05f) : 1.0f;

    for (size_t i = 0; i < left.size(); ++i)
    {
        const auto [p, q] = hilbert.process (left[i]);
        float magnitude = std::hypot (p, q);
        if (c.louder_channel)
        {
            const auto [pr, qr] = hilbert_right.process (right[i]);
            magnitude = std::max (magnitude, std::hypot (pr, qr));
        }
        const float level = detector.processSample (0, magnitude);
        // Zero has no logarithm, so silence is given the same -100 dB floor as very low levels.
        const float level_db = level > 0.0f ? std::max (-100.0f, 20.0f * std::log10 (level)) : -100.0f;
        const float db = -Compressor::reduction_db (level_db - c.threshold, c.ratio, c.knee);
        const float g = db <= -100.0f ? 0.0f : std::pow (10.0f, db * 0.05f);
        // The input must enter the delay before the output overwrites it in place. The level above
        // was measured on the undelayed sample, so with lookahead the gain starts to move before
        // the sound it belongs to comes out.
        ring_left.push (left[i]);
        ring_right.push (right[i]);
        left[i] = ring_left.pop() * g * makeup;
        right[i] = ring_right.pop() * g * makeup;
    }
}

class CompressorNull : public ::testing::TestWithParam<CompressorCase>
{
};

TEST_P (CompressorNull, SoundsAsItsEquationsWithTheLibrarysFunctions)
{
    const auto& c = GetParam();
    auto phrase = make_phrase();
    auto expected = phrase;
    reference_compressor (c, expected.left, expected.right);

    Compressor compressor;
    compressor.set_max_lookahead_ms (10.0f);
    compressor.set_lookahead_ms (c.lookahead_ms);
    compressor.prepare (kNullRate);
    compressor.set_threshold (c.threshold);
    compressor.set_ratio (c.ratio);
    compressor.set_knee (c.knee);
    compressor.set_detector (c.detector);
    compressor.detect_louder_channel = c.louder_channel;
    compressor.automatic_makeup = c.makeup;
    render_blocks (phrase.left, phrase.right, c.block, [&] (float* l, float* r, int k) { compressor.process (l, r, k); });

    EXPECT_LT (peak_difference_db (phrase.left, expected.left), kLimitDb) << c.name;
    EXPECT_LT (peak_difference_db (phrase.right, expected.right), kLimitDb) << c.name;
}

// Together the cases cover both detectors, hard and soft knees, one and two detected channels, and
// make-up on and off. Calls of 100 frames are not a multiple of the 32 used elsewhere, so state
// must also carry across uneven blocks.
INSTANTIATE_TEST_SUITE_P (
    Settings, CompressorNull,
    ::testing::Values (CompressorCase { "hard knee", -20.0f, 4.0f, 0.0f, 0.0f, 1, false, true, 32 },
                       CompressorCase { "soft knee, louder channel", -30.0f, 8.0f, 12.0f, 0.0f, 1, true, true, 32 },
                       CompressorCase { "rms, lookahead, long calls", -10.0f, 20.0f, 6.0f, 5.0f, 0, true, false, 100 },
                       CompressorCase { "master at rest", 0.0f, 1.5f, 0.0f, 0.0f, 1, false, true, 32 }),
    CaseName {});

//==============================================================================
struct BandCase
{
    const char* name;
    // Sets both stages: the downward threshold is -60 * amount dB, and the upward stage lifts
    // levels below -120 - 120 * amount dB. At -0.5 that floor is -60 dB; at 0.5 it is -180 dB,
    // under the lowest level measured, so nothing is lifted.
    float amount;
    bool boost_limit, clip;
    int block;
};

void PrintTo (const BandCase& c, std::ostream* os)
{
    *os << c.name;
}

// The band's equations with the library's log10, pow and sin.
void reference_band (const BandCase& c, std::vector<float>& left, std::vector<float>& right)
{
    // One-pole coefficient: after `ms` milliseconds a smoothed value has covered about 63% of a
    // step.
    const auto pole = [] (float ms) { return (float) std::exp (-1.0 / (kNullRate * (double) ms * 0.001)); };
    // In each pair the first pole is used while the envelope rises and the second while it falls.
    // For the downward stage, whose values are negative, rising means recovering from reduction.
    const float uA = pole (20.0f), uB = pole (1.0f), dA = pole (20.0f), dB = pole (60.0f);
    const float w = 10.0f, ratio = 2.0f, slope = 1.0f / ratio - 1.0f;
    const auto level_db = [] (float l, float r) {
        // The floor of 0.000001 is -120 dB and keeps the logarithm finite in silence.
        return 20.0f * std::log10 (std::max ({ std::abs (l), std::abs (r), 0.000001f }));
    };
    // Zero below the knee, a parabola across it, a straight line above. With w = 10 and s = -0.5
    // the parabola gives -0.625 dB at d = 0 and -2.5 dB at d = 5, where the line s * d also gives
    // -2.5, so the pieces meet without a step.
    const auto knee = [w] (float d, float s) {
        if (d < -0.5f * w)
            return 0.0f;
        if (d <= 0.5f * w)
            return s * (d + 0.5f * w) * (d + 0.5f * w) / (2.0f * w);
        return s * d;
    };
    // The sine reaches exactly 1 at 2/3, since 2/3 * 0.75 * pi = pi/2. Small signals are raised by
    // 0.75 * pi, about 7.4 dB.
    const auto sine_clip = [] (float x) {
        return x >= 2.0f / 3.0f ? 1.0f : (x <= -2.0f / 3.0f ? -1.0f : std::sin (x * 0.75f * 3.14159265358979f));
    };

    const int delay = (int) std::nearbyint (0.001 * kNullRate);
    RingBuffer ring_left (delay + 2, delay), ring_right (delay + 2, delay);
    // One envelope serves both stages: the upward stage smooths it, the downward stage smooths
    // that result, and it carries into the next sample. Two separate envelopes would give another
    // sound.
    float e = 0.0f;
    const float t = -60.0f * c.amount;
    // At amount 1 the threshold is -60 dB and the make-up 60 / 2 - 2 = 28 dB; for negative amounts
    // it is 0.
    const float makeup = std::max (0.0f, -t / ratio - 2.0f);
    for (size_t i = 0; i < left.size(); ++i)
    {
        ring_left.push (left[i]);
        ring_right.push (right[i]);
        const float dl = ring_left.pop(), dr = ring_right.pop();
        const float boost = knee (-120.0f - level_db (left[i], right[i]) - 120.0f * c.amount, 0.95f);
        e = (1.0f - (boost > e ? uA : uB)) * boost + (boost > e ? uA : uB) * e;
        // The limit acts on the stored envelope, so it cannot build up beyond 30 dB and then take
        // time to come down.
        if (c.boost_limit)
            e = std::min (e, 30.0f);
        const float u = std::pow (10.0f, e * 0.05f);
        // The lifted and clipped signal feeds the second level measurement alone; the output is
        // made from dl and dr. Halving before the clip and doubling after it puts the ceiling at
        // 2, about 6 dB.
        const float upL = 2.0f * sine_clip (0.5f * u * dl), upR = 2.0f * sine_clip (0.5f * u * dr);
        const float reduction = knee (level_db (upL, upR) - t, slope);
        const float k = reduction > e ? dA : dB;
        e = (1.0f - k) * reduction + k * e;
        const float g = std::pow (10.0f, (e + makeup) * 0.05f);
        left[i] = c.clip ? sine_clip (g * dl) : g * dl;
        right[i] = c.clip ? sine_clip (g * dr) : g * dr;
    }
}

class OTT2BandNull : public ::testing::TestWithParam<BandCase>
{
};

TEST_P (OTT2BandNull, SoundsAsItsEquationsWithTheLibrarysFunctions)
{
    const auto& c = GetParam();
    auto phrase = make_phrase();
    auto expected = phrase;
    reference_band (c, expected.left, expected.right);

    OTT2Band band;
    band.prepare (kNullRate);
    band.set_amount (c.amount);
    band.boost_limit = c.boost_limit;
    band.clip = c.clip;
    render_blocks (phrase.left, phrase.right, c.block, [&] (float* l, float* r, int k) {
        auto io = StereoBuffer::view (l, r, k);
        band.process (io, k);
    });

    EXPECT_LT (peak_difference_db (phrase.left, expected.left), kLimitDb) << c.name;
    EXPECT_LT (peak_difference_db (phrase.right, expected.right), kLimitDb) << c.name;
}

// Negative amounts put the downward threshold at +60 and +30 dB, above the 6 dB ceiling of the
// signal it measures. That stage then asks for no reduction but still pulls the shared envelope
// toward 0.
INSTANTIATE_TEST_SUITE_P (Amounts, OTT2BandNull,
                          ::testing::Values (BandCase { "at rest", 0.0f, false, false, 32 },
                                             BandCase { "full", 1.0f, false, false, 32 },
                                             BandCase { "half, clipped, long calls", 0.5f, false, true, 100 },
                                             BandCase { "negative, boost limited", -1.0f, true, false, 32 },
                                             BandCase { "negative half", -0.5f, false, true, 32 }),
                          CaseName {});

//==============================================================================
struct BandDynamicsCase
{
    const char* name;
    // The sign picks the form: zero and above compress downward, below zero upward.
    float control;
    bool clip;
    int block;
};

void PrintTo (const BandDynamicsCase& c, std::ostream* os)
{
    *os << c.name;
}

// The band's two forms with the library's log10 and pow (and sin for the clip).
void reference_band_dynamics (const BandDynamicsCase& c, std::vector<float>& left, std::vector<float>& right)
{
    const auto pole = [] (float ms) { return (float) std::exp (-1.0 / (kNullRate * (double) ms * 0.001)); };
    const auto knee = [] (float d, float w, float s) {
        if (d < -0.5f * w)
            return 0.0f;
        // The width test avoids a division by zero when w and d are both 0; the straight line then
        // returns 0.
        if (d <= 0.5f * w && w > 0.0f)
            return s * (d + 0.5f * w) * (d + 0.5f * w) / (2.0f * w);
        return s * d;
    };
    const auto sine_clip = [] (float x) {
        return x >= 2.0f / 3.0f ? 1.0f : (x <= -2.0f / 3.0f ? -1.0f : std::sin (x * 0.75f * 3.14159265358979f));
    };
    float gain_db = 0.0f;
    int silent = 0;
    for (size_t i = 0; i < left.size(); ++i)
    {
        const float m = std::max ({ std::abs (left[i]), std::abs (right[i]), 0.000001f });
        float gain;
        if (c.control >= 0.0f)
        {
            // For control 0.8 the threshold is -48 dB and the make-up 48 / 2 - 2 = 22 dB.
            const float t = -60.0f * c.control;
            const float g = knee (20.0f * std::log10 (m) - t, 10.0f, 1.0f / 2.0f - 1.0f);
            const float k = g > gain_db ? pole (20.0f) : pole (60.0f);
            gain_db = (1.0f - k) * g + k * gain_db;
            gain = std::pow (10.0f, (gain_db + std::max (0.0f, -t / 2.0f - 2.0f)) * 0.05f);
        }
        else
        {
            // The exact comparison holds because max returns the floor constant itself when both
            // channels are at or below it.
            if (m == 0.000001f)
                silent = std::min (silent + 1, BandDynamics::kSilenceReset + 1);
            else
            {
                // The gain is dropped when sound returns, not during the silence. Silence reads as
                // -120 dB, so at control -0.6 it keeps drawing the gain toward 0.95 * 72 = 68.4
                // dB.
                if (silent > BandDynamics::kSilenceReset)
                    gain_db = 0.0f;
                silent = 0;
            }
            // At control -0.6 the floor is -48 dB: a level of -90 dB lies 42 dB below it and is
            // raised by 39.9 dB once settled.
            const float g = knee (-120.0f - 20.0f * std::log10 (m) - 120.0f * c.control, 10.0f, 0.95f);
            const float k = g > gain_db ? pole (400.0f) : pole (450.0f);
            gain_db = (1.0f - k) * g + k * gain_db;
            gain = std::pow (10.0f, gain_db * 0.05f);
        }
        left[i] = c.clip ? sine_clip (left[i] * gain) : left[i] * gain;
        right[i] = c.clip ? sine_clip (right[i] * gain) : right[i] * gain;
    }
}

class BandDynamicsNull : public ::testing::TestWithParam<BandDynamicsCase>
{
};

TEST_P (BandDynamicsNull, SoundsAsItsEquationsWithTheLibrarysFunctions)
{
    const auto& c = GetParam();
    auto phrase = make_phrase();
    auto expected = phrase;
    reference_band_dynamics (c, expected.left, expected.right);

    BandDynamics band;
    band.set_sample_rate (kNullRate);
    band.control = c.control;
    band.clip = c.clip;
    render_blocks (phrase.left, phrase.right, c.block, [&] (float* l, float* r, int k) {
        auto io = StereoBuffer::view (l, r, k);
        band.process (io, k);
    });

    EXPECT_LT (peak_difference_db (phrase.left, expected.left), kLimitDb) << c.name;
    EXPECT_LT (peak_difference_db (phrase.right, expected.right), kLimitDb) << c.name;
}

INSTANTIATE_TEST_SUITE_P (Controls, BandDynamicsNull,
                          ::testing::Values (BandDynamicsCase { "downward", 0.8f, false, 32 },
                                             BandDynamicsCase { "downward clipped, long calls", 0.3f, true, 100 },
                                             BandDynamicsCase { "upward", -0.6f, false, 32 }),
                          CaseName {});

// A band reset after a long silence plays as a fresh one: the silence it heard before the reset
// does not zero the gain a short pause after it has built up (upward compression, where the
// silence counts).
TEST (BandDynamics, AResetBandForgetsTheSilenceBeforeIt)
{
    // Takes the signal by value, so both bands hear the same untouched phrase; with equal
    // channels, returning the left is enough.
    const auto play = [] (BandDynamics& band, std::vector<float> left) {
        auto right = left;
        render_blocks (left, right, 32, [&] (float* l, float* r, int k) {
            auto io = StereoBuffer::view (l, r, k);
            band.process (io, k);
        });
        return left;
    };
    // Quiet sound the upward stage lifts, a pause shorter than its silence count, quiet sound again.
    std::vector<float> phrase (24000, 0.0f);
    // The tone peaks at -60 dB, 12 dB under the -48 dB floor for control -0.6. Half the reset
    // count leaves the pause too short to drop the gain by itself.
    for (size_t i = 0; i < phrase.size(); ++i)
        if (i < 12000 || i >= 12000 + (size_t) BandDynamics::kSilenceReset / 2)
            phrase[i] = 0.001f * (float) std::sin (2.0 * M_PI * 220.0 * (double) i / kNullRate);

    BandDynamics used, fresh;
    for (auto* band : { &used, &fresh })
    {
        band->set_sample_rate (kNullRate);
        band->control = -0.6f;
    }
    play (used, std::vector<float> (4800, 0.0f));
    used.reset();
    // Exact equality, with no tolerance: any state left over from the silence that reaches the
    // output fails here.
    EXPECT_EQ (play (used, phrase), play (fresh, phrase));
}

} // namespace
} // namespace tessaron
