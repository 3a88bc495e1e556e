#include "support/DspTestSignals.h"

#include "dsp/dynamics/Compressor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tessaron
{
namespace
{

using namespace test;

constexpr double kRate = 48000.0;

// Renders a steady 1 kHz sine at `inputDb` and returns the settled output level in dB.
double settled_output_db (Compressor& c, double inputDb)
{
    const int n = (int) kRate;
    auto l = make_sine (1000.0, kRate, (float) db_to_gain (inputDb), n);
    auto r = l;
    render_blocks (l, r, 32, [&] (float* a, float* b, int k) { c.process (a, b, k); });
    return to_db (sine_amplitude (l, n / 2, n));
}

//==============================================================================
struct CurveCase
{
    const char* name;
    float threshold, ratio, knee;
    bool makeup;
    double inputDb, outputDb;
};

class CompressorStaticCurve : public ::testing::TestWithParam<CurveCase>
{
};

TEST_P (CompressorStaticCurve, SteadySineSettlesOnTheCurve)
{
    const auto p = GetParam();
    Compressor c;
    c.prepare (kRate);
    c.set_threshold (p.threshold);
    c.set_ratio (p.ratio);
    c.set_knee (p.knee);
    c.automatic_makeup = p.makeup;
    EXPECT_NEAR (settled_output_db (c, p.inputDb), p.outputDb, 0.15) << p.name;
}

INSTANTIATE_TEST_SUITE_P (Settings, CompressorStaticCurve,
                          ::testing::Values (
                              // Knee 0, ratio 2: 10 dB over comes out 5 dB over.
                              CurveCase { "Ratio2TenOver", -20.0f, 2.0f, 0.0f, false, -10.0, -15.0 },
                              // ... and the make-up -((T + 6) - (T + 6) / 2) = 7 dB on top.
                              CurveCase { "Ratio2TenOverWithMakeup", -20.0f, 2.0f, 0.0f, true, -10.0, -8.0 },
                              CurveCase { "Ratio4TwentyOver", -20.0f, 4.0f, 0.0f, false, 0.0, -15.0 },
                              CurveCase { "Ratio10", -30.0f, 10.0f, 0.0f, false, -10.0, -28.0 },
                              CurveCase { "BelowThreshold", -10.0f, 2.0f, 0.0f, false, -20.0, -20.0 },
                              // Inside a 10 dB knee, 3 dB over: s(h) = 0.896 of the hard-knee 1.5 dB.
                              CurveCase { "InsideKnee", -20.0f, 2.0f, 10.0f, false, -17.0, -18.344 },
                              CurveCase { "BelowKnee", -20.0f, 2.0f, 10.0f, false, -26.0, -26.0 },
                              CurveCase { "AboveKnee", -20.0f, 2.0f, 10.0f, false, -10.0, -15.0 }),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (Compressor, GainFromTheLeftChannelAppliesToBoth)
{
    Compressor c;
    c.prepare (kRate);
    c.set_threshold (-20.0f);
    c.set_ratio (2.0f);
    c.automatic_makeup = false;

    const int n = (int) kRate;
    auto l = make_sine (1000.0, kRate, (float) db_to_gain (-10.0), n);
    auto r = make_sine (700.0, kRate, (float) db_to_gain (-30.0), n);
    render_blocks (l, r, 32, [&] (float* a, float* b, int k) { c.process (a, b, k); });
    EXPECT_NEAR (to_db (sine_amplitude (r, n / 2, n)), -35.0, 0.15);
}

TEST (Compressor, ZeroLookaheadPassesTheCurrentSampleAndLookaheadDelaysIt)
{
    for (auto [ms, delay] : { std::pair { 0.0f, 0 }, std::pair { 1.0f, 48 }, std::pair { 2.5f, 120 } })
    {
        Compressor c;
        c.set_max_lookahead_ms (5.0f);
        c.set_lookahead_ms (ms);
        c.prepare (kRate);
        c.set_max_lookahead_ms (5.0f);
        c.set_lookahead_ms (ms);
        c.set_threshold (0.0f);
        c.set_ratio (1.0f); // make-up -((6) - 6) = 0: unity gain

        std::vector<float> l (256, 0.0f), r (256, 0.0f);
        l[3] = r[3] = 0.25f;
        render_blocks (l, r, 32, [&] (float* a, float* b, int k) { c.process (a, b, k); });
        EXPECT_EQ (c.get_lookahead_samples(), delay);
        EXPECT_FLOAT_EQ (l[(size_t) (3 + delay)], 0.25f) << ms << " ms";
        EXPECT_FLOAT_EQ (r[(size_t) (3 + delay)], 0.25f) << ms << " ms";
    }
}

TEST (Compressor, UnsetRatioPassesTheSignalInsteadOfDividingByZero)
{
    Compressor c; // threshold 0 dB, ratio 0 until set
    c.prepare (kRate);
    auto l = make_signal (SignalKind::noise, 4800, 3);
    auto r = make_signal (SignalKind::noise, 4800, 4);
    const auto dryL = l;
    render_blocks (l, r, 32, [&] (float* a, float* b, int k) { c.process (a, b, k); });
    EXPECT_EQ (count_unclean (l), 0);
    for (size_t i = 0; i < l.size(); ++i)
        ASSERT_FLOAT_EQ (l[i], dryL[i]) << i;
}

TEST (Compressor, ThresholdChangesRampOverTwentyMilliseconds)
{
    Compressor c;
    c.prepare (kRate);
    c.set_ratio (4.0f);
    c.set_threshold (0.0f);
    c.automatic_makeup = false;
    settled_output_db (c, -10.0);

    c.set_threshold (-30.0f);
    auto l = make_sine (1000.0, kRate, (float) db_to_gain (-10.0), (int) kRate / 10);
    auto r = l;
    render_blocks (l, r, 32, [&] (float* a, float* b, int k) { c.process (a, b, k); });

    // 20 dB over at ratio 4 once settled; the first millisecond is still near the old gain,
    // halfway through the ramp (threshold -15 dB) 5 dB over gives 3.75 dB of reduction.
    EXPECT_NEAR (to_db (sine_amplitude (l, 0, 48)), -10.0, 1.0);
    EXPECT_NEAR (to_db (sine_amplitude (l, 432, 528)), -13.75, 0.3);
    EXPECT_NEAR (to_db (sine_amplitude (l, 2400, 4800)), -25.0, 0.15);
}

TEST (Compressor, ResetClearsTheLookaheadLine)
{
    Compressor c;
    c.prepare (kRate);
    c.set_max_lookahead_ms (2.0f);
    c.set_lookahead_ms (1.0f);
    c.set_threshold (0.0f);
    c.set_ratio (1.0f);
    std::vector<float> l (32, 0.5f), r (32, 0.5f);
    c.process (l.data(), r.data(), 32);
    c.reset();
    std::fill (l.begin(), l.end(), 0.0f);
    std::fill (r.begin(), r.end(), 0.0f);
    c.process (l.data(), r.data(), 32);
    for (float v : l)
        EXPECT_EQ (v, 0.0f);
}

// A limiter as an effect row's: the louder channel's peak, held under its ceiling at 40:1 from
// -12 dB, a millisecond's attack and look-ahead, no make-up gain.
void set_up_as_a_rows_limiter (Compressor& c, double rate, float knee_db, float release_ms)
{
    c.detect_louder_channel = true;
    c.set_detector (1);
    c.set_hold_ceiling (true);
    c.set_ratio (40.0f);
    c.set_attack_ms (1.0f);
    c.set_lookahead_ms (1.0f);
    c.automatic_makeup = false;
    c.prepare (rate);
    c.set_threshold (-12.0f);
    c.set_knee (knee_db);
    c.set_release_ms (release_ms);
}

// A limiter's detector reads a bass note's envelope as smoothly at every rate: a 40 Hz sine held
// far over the threshold comes out with the gain still through each cycle, its third harmonic
// (the gain swinging with the waveform) as faint at 96, 192 and 384 kHz as at 48 kHz.
TEST (Compressor, ALimitedBassNoteIsAsCleanAtEveryRate)
{
    const auto third_harmonic_db = [] (double rate) {
        Compressor c;
        set_up_as_a_rows_limiter (c, rate, 0.0f, 10.0f);
        const int n = (int) rate;
        auto l = make_sine (40.0, rate, 4.0f, n);
        auto r = l;
        render_blocks (l, r, 32, [&] (float* a, float* b, int k) { c.process (a, b, k); });
        const std::vector<float> settled (l.begin() + n / 2, l.end());
        return to_db (magnitude_at (settled, 120.0, rate) / magnitude_at (settled, 40.0, rate));
    };
    const double at48 = third_harmonic_db (48000.0);
    for (const double rate : { 96000.0, 192000.0, 384000.0 })
        EXPECT_LT (third_harmonic_db (rate), at48 + 3.0) << rate << " Hz against " << at48 << " dB at 48 kHz";
}

// An asymmetric bass wave (a 40 Hz sine and its octave) limited as an effect row's limiter does:
// the gain, moving with the waveform, leaves a DC offset that a DC blocker downstream turns into a
// tail after the note ends. Its size, against the fundamental, is the same at every rate as at
// 48 kHz, below it as above (read through the plain network, 1.8 dB lower at 32 kHz and 0.3 dB
// at 44.1).
TEST (Compressor, ALimitedAsymmetricWaveKeepsItsOffsetAtEveryRate)
{
    const auto offset_db = [] (double rate) {
        Compressor c;
        set_up_as_a_rows_limiter (c, rate, 3.0f, 80.0f);
        const int n = (int) rate;
        std::vector<float> l ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            const double t = 2.0 * juce::MathConstants<double>::pi * 40.0 * i / rate;
            l[(size_t) i] = (float) (std::sin (t) + 0.5 * std::cos (2.0 * t));
        }
        auto r = l;
        render_blocks (l, r, 32, [&] (float* a, float* b, int k) { c.process (a, b, k); });
        // Whole cycles of the second half.
        const int from = n / 2, to = from + (int) std::lround (10.0 / 40.0 * rate);
        double sum = 0.0;
        for (int i = from; i < to; ++i)
            sum += l[(size_t) i];
        const std::vector<float> settled (l.begin() + from, l.begin() + to);
        return to_db (std::abs (sum / (to - from)) / (2.0 * magnitude_at (settled, 40.0, rate) / (to - from)));
    };
    const double at48 = offset_db (48000.0);
    ASSERT_GT (at48, -60.0) << "the fixture leaves no offset to compare";
    for (const double rate : { 32000.0, 44100.0, 96000.0, 192000.0 })
        EXPECT_NEAR (offset_db (rate), at48, 0.2) << rate << " Hz against " << at48 << " dB at 48 kHz";
}

} // namespace
} // namespace tessaron
