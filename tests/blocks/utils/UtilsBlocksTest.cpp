#include "blocks/distort/DistortFixture.h"

#include "blocks/utils/DynamicsBlocks.h"
#include "blocks/utils/UtilityBlocks.h"
#include "fx/utils/ChannelEQ.h"
#include "fx/utils/MagicEq.h"

#include <complex>

namespace tessaron::test
{
namespace
{

constexpr double rate = 48000.0;

class UtilsBlocks : public DistortFixture
{
protected:
    /** The block's impulse response over n samples, its parameters taken at once. */
    static std::vector<float> impulse_response (VoiceBlock& b, int n = 1 << 16)
    {
        std::vector<float> l ((size_t) n, 0.0f), r ((size_t) n, 0.0f);
        l[0] = r[0] = 1.0f;
        run (b, l, r);
        return l;
    }

    /** The amplitude of a steady 1 kHz sine through the block, over the second half second. */
    static double settled_amplitude (VoiceBlock& b, float left_amplitude, float right_amplitude, bool right_channel = false)
    {
        const int n = 48000;
        auto l = make_sine (1000.0, rate, left_amplitude, n);
        auto r = make_sine (1000.0, rate, right_amplitude, n);
        run (b, l, r);
        return sine_amplitude (right_channel ? r : l, n / 2, n);
    }
};

/** |H(f)| of one second-order section of the framework's coefficient makers. */
double section_magnitude (const juce::IIRCoefficients& k, double hz, double sample_rate)
{
    const auto z = std::polar (1.0, -2.0 * M_PI * hz / sample_rate);
    const auto* c = k.coefficients;
    return std::abs (((double) c[0] + (double) c[1] * z + (double) c[2] * z * z)
                     / (1.0 + (double) c[3] * z + (double) c[4] * z * z));
}

//==============================================================================
// GAIN's stereo matrix: mid = L + R, side = (L - R) x wide, both over (wide + 1), and the pan
// turns down only the side away from its direction.
struct GainCase
{
    float gain_db, pan, wide, left_in, right_in, left_out, right_out;
};

class GainMatrix : public UtilsBlocks, public ::testing::WithParamInterface<GainCase>
{
};

TEST_P (GainMatrix, WidthPanAndGainAsTheTable)
{
    const auto c = GetParam();
    set ("GainBlock", "Gain", c.gain_db);
    set ("GainBlock", "Pan", c.pan);
    set ("GainBlock", "Wide", c.wide);
    auto& b = block<GainBlock> ("GainBlock_1");
    ready (b, rate);
    b.jump_all_smoothers();

    std::vector<float> l (64, c.left_in), r (64, c.right_in);
    run (b, l, r);
    EXPECT_NEAR (l.back(), c.left_out, 1.0e-6f);
    EXPECT_NEAR (r.back(), c.right_out, 1.0e-6f);
}

INSTANTIATE_TEST_SUITE_P (Table, GainMatrix,
                          ::testing::Values (GainCase { 0.0f, 0.0f, 1.0f, 0.3f, -0.2f, 0.3f, -0.2f }, // defaults: unchanged
                                             GainCase { 0.0f, 0.0f, 0.0f, 0.3f, -0.2f, 0.1f, 0.1f },  // mono sum, not halved
                                             GainCase { 0.0f, 0.0f, 2.0f, 0.3f, -0.2f, 0.3f + 0.2f / 3.0f,
                                                        -0.2f - 0.1f },                                // L - R/3, R - L/3
                                             GainCase { 0.0f, 1.0f, 1.0f, 0.3f, -0.2f, 0.0f, -0.2f },  // hard right
                                             GainCase { 0.0f, -1.0f, 1.0f, 0.3f, -0.2f, 0.3f, 0.0f },  // hard left
                                             GainCase { 0.0f, 0.5f, 1.0f, 0.3f, -0.2f, 0.15f, -0.2f }, // linear in between
                                             GainCase { -6.0f, 0.0f, 1.0f, 0.5f, 0.5f, 0.5f * 0.5011872f, 0.5f * 0.5011872f },
                                             GainCase { -100.0f, 0.0f, 1.0f, 0.5f, 0.5f, 0.0f, 0.0f },
                                             GainCase { -120.0f, 0.0f, 1.0f, 0.5f, 0.5f, 0.0f, 0.0f }));

TEST_F (UtilsBlocks, GainAtItsMinimumGivesExactZerosAndChangesRampOverFiveMilliseconds)
{
    auto& b = block<GainBlock> ("GainBlock_1");
    ready (b, rate);

    std::vector<float> l (480, 0.5f), r (480, 0.5f);
    run (b, l, r);
    EXPECT_EQ (l.back(), 0.5f);

    // To the minimum: the factor ramps to exactly 0 over 0.005 s (240 samples) and stays there.
    set ("GainBlock", "Gain", -120.0f);
    std::fill (l.begin(), l.end(), 0.5f);
    std::fill (r.begin(), r.end(), 0.5f);
    run (b, l, r);
    EXPECT_GT (l[100], 0.1f);
    for (size_t i = 240; i < l.size(); ++i)
        ASSERT_EQ (l[i], 0.0f) << i;

    // A note start takes the gain at once.
    set ("GainBlock", "Gain", 0.0f);
    b.start_note (1.0f);
    std::fill (l.begin(), l.end(), 0.5f);
    std::fill (r.begin(), r.end(), 0.5f);
    run (b, l, r);
    EXPECT_EQ (l.front(), 0.5f);
}

//==============================================================================
// EQ: the band gains map to a +-24 dB low shelf at 200 Hz, +-12 dB peak at 500 Hz and +-12 dB
// high shelf at 2 kHz, all with Q 0.2, and the output is 0.9 times the equalised signal.
struct EqCase
{
    float low, mid, high;
};

class EqResponse : public UtilsBlocks, public ::testing::WithParamInterface<EqCase>
{
};

TEST_P (EqResponse, MatchesItsThreeSectionsAndTheOutputTrim)
{
    const auto c = GetParam();
    set ("EQBlock", "band1", c.low);
    set ("EQBlock", "band2", c.mid);
    set ("EQBlock", "band3", c.high);
    auto& b = block<EQBlock> ("EQBlock_1");
    ready (b, rate);
    b.jump_all_smoothers();
    const auto h = impulse_response (b);

    const auto shelf = juce::IIRCoefficients::makeLowShelf (rate, 200.0, 0.2, (float) db_to_gain (24.0 * c.low));
    const auto peak = juce::IIRCoefficients::makePeakFilter (rate, 500.0, 0.2, (float) db_to_gain (12.0 * c.mid));
    const auto high = juce::IIRCoefficients::makeHighShelf (rate, 2000.0, 0.2, (float) db_to_gain (12.0 * c.high));

    for (double hz : { 20.0, 60.0, 200.0, 500.0, 1000.0, 2000.0, 8000.0, 16000.0 })
    {
        const double expected = 0.9 * section_magnitude (shelf, hz, rate) * section_magnitude (peak, hz, rate)
                              * section_magnitude (high, hz, rate);
        EXPECT_NEAR (to_db (magnitude_at (h, hz, rate)), to_db (expected), 0.5) << hz << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (Bands, EqResponse,
                          ::testing::Values (EqCase { 0.0f, 0.0f, 0.0f }, EqCase { 1.0f, 0.0f, 0.0f },
                                             EqCase { -1.0f, 0.0f, 0.0f }, EqCase { 0.0f, -1.0f, 0.0f },
                                             EqCase { 0.0f, 0.0f, 1.0f }, EqCase { 0.5f, -0.5f, -1.0f }));

TEST_F (UtilsBlocks, EqAtZeroIsFlatAtNineTenthsOfTheInput)
{
    auto& b = block<EQBlock> ("EQBlock_1");
    ready (b, rate);
    const auto h = impulse_response (b);
    for (double hz : { 30.0, 200.0, 500.0, 2000.0, 12000.0 })
        EXPECT_NEAR (magnitude_at (h, hz, rate), 0.9, 1.0e-3) << hz << " Hz";
}

// A call of 70 samples runs as 32, 32 and 6, each part with coefficients of its own.
TEST (ChannelEQ, LongCallsRunInChunksOfThirtyTwo)
{
    auto make = [] {
        auto eq = std::make_unique<ChannelEQ>();
        eq->prepare (rate);
        eq->low_shelf_on = 1.0f;
        eq->low_shelf_hz = 200.0f;
        eq->peak1_on = 1.0f;
        return eq;
    };
    auto whole = make();
    auto parts = make();
    auto noise = make_signal (SignalKind::noise, 70);

    // The first call settles the gains at 0 dB; the second asks for a boost, which glides.
    std::vector<float> l (70, 0.0f), r (70, 0.0f);
    for (auto* eq : { whole.get(), parts.get() })
    {
        auto buffer = StereoBuffer::view (l.data(), r.data(), 70);
        eq->process (buffer, buffer, 70);
        eq->low_shelf_db = 18.0f;
        eq->peak1_db = -12.0f;
    }

    auto wl = noise, wr = noise, pl = noise, pr = noise;
    auto w = StereoBuffer::view (wl.data(), wr.data(), 70);
    whole->process (w, w, 70);
    for (int o : { 0, 32, 64 })
    {
        const int c = std::min (32, 70 - o);
        auto p = StereoBuffer::view (pl.data() + o, pr.data() + o, c);
        parts->process (p, p, c);
    }
    EXPECT_EQ (wl, pl);
    EXPECT_EQ (wr, pr);

    // The gains were still gliding, so each part had coefficients of its own.
    EXPECT_TRUE (whole->ramps[ChannelEQ::low_shelf_db_ramp].is_smoothing());
}

// The presence and air corners (4 and 12 kHz) lie at or above half of the low rates: there they
// are held below it, and a tone through every stage keeps near its 48 kHz level (at 11.025 kHz an
// air shelf left at 12 kHz folds down below 1 kHz and lifts 2 kHz by 7 dB).
TEST (MagicEq, EveryStageAtLowRatesKeepsTheLevelOfFortyEightKilohertz)
{
    auto level = [] (double sr, double hz) {
        MagicEq eq;
        eq.prepare (sr);
        eq.reset();
        eq.set_amounts (1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
        const int n = (int) sr;
        std::vector<float> x ((size_t) n);
        for (int i = 0; i < n; ++i)
            x[(size_t) i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / sr);
        for (int o = 0; o < n; o += 32)
            eq.process (x.data() + o, std::min (32, n - o));
        double sum = 0.0;
        for (int i = n / 2; i < n; ++i)
            sum += (double) x[(size_t) i] * x[(size_t) i];
        return 10.0 * std::log10 (sum / (n - n / 2));
    };

    for (double hz : { 220.0, 1000.0, 2000.0, 3000.0 })
    {
        const double reference = level (48000.0, hz);
        for (double sr : { 8000.0, 11025.0, 44100.0, 192000.0 })
        {
            const double db = level (sr, hz);
            ASSERT_TRUE (std::isfinite (db)) << sr;
            EXPECT_NEAR (db, reference, 2.5) << hz << " Hz at " << sr;
        }
    }
}

//==============================================================================
// SMART EQ: each amount crossfades between the signal before and after its fixed filter.
TEST_F (UtilsBlocks, SmartEqWithEveryAmountAtZeroIsTheInputExactly)
{
    for (auto* id : { "unrumble", "unmud", "warmth", "presence", "air" })
        set ("MagicEq", id, 0.0f);
    auto& b = block<MagicEqBlock> ("MagicEq_1");
    ready (b, rate);
    auto x = make_signal (SignalKind::noise, 4800);
    EXPECT_EQ (run_mono (b, x), x);
}

TEST_F (UtilsBlocks, SmartEqDefaultsColourTheSoundFromTheFirstBlock)
{
    auto& b = block<MagicEqBlock> ("MagicEq_1");
    ready (b, rate);
    auto x = make_signal (SignalKind::noise, 32);
    EXPECT_NE (run_mono (b, x), x);
}

struct SmartEqCase
{
    const char* amount;
    float value;
    double hz;
    double expected_db;
};

class SmartEqResponse : public UtilsBlocks, public ::testing::WithParamInterface<SmartEqCase>
{
};

TEST_P (SmartEqResponse, OneAmountGivesItsStagesLevel)
{
    const auto c = GetParam();
    for (auto* id : { "unrumble", "unmud", "warmth", "presence", "air" })
        set ("MagicEq", id, juce::String (id) == c.amount ? c.value : 0.0f);
    auto& b = block<MagicEqBlock> ("MagicEq_1");
    ready (b, rate);
    const auto h = impulse_response (b, 1 << 17);
    EXPECT_NEAR (to_db (magnitude_at (h, c.hz, rate)), c.expected_db, 0.5) << c.amount << " at " << c.hz << " Hz";
}

double mix_db (const juce::IIRCoefficients& k, double amount, double hz)
{
    // (1 - a) + a H at one frequency, with H's phase.
    const auto z = std::polar (1.0, -2.0 * M_PI * hz / rate);
    const auto* c = k.coefficients;
    const auto h = ((double) c[0] + (double) c[1] * z + (double) c[2] * z * z)
                 / (1.0 + (double) c[3] * z + (double) c[4] * z * z);
    return to_db (std::abs ((1.0 - amount) + amount * h));
}

INSTANTIATE_TEST_SUITE_P (Stages, SmartEqResponse,
                          ::testing::Values (
                              // The fourth-order Butterworth high-pass at 40 Hz: -6 dB there, 24 dB per octave below.
                              SmartEqCase { "unrumble", 1.0f, 40.0, -6.02 },
                              SmartEqCase { "unrumble", 1.0f, 20.0, 2.0 * 10.0 * std::log10 (0.0625 / 1.0625) },
                              SmartEqCase { "unrumble", 1.0f, 1000.0, 0.0 },
                              // Half the amount at 40 Hz: the filtered half lies at -0.5 (180 degrees), so 0.25 remains.
                              SmartEqCase { "unrumble", 0.5f, 40.0, -12.04 }, SmartEqCase { "warmth", 1.0f, 150.0, 6.0 },
                              SmartEqCase { "presence", 1.0f, 4000.0, 6.0 },
                              SmartEqCase { "presence", 0.5f, 4000.0,
                                            mix_db (juce::IIRCoefficients::makePeakFilter (rate, 4000.0, (double) 2.11f,
                                                                                           std::pow (10.0f, 0.3f)),
                                                    0.5, 4000.0) },
                              SmartEqCase { "air", 1.0f, 20000.0, 8.0 }, SmartEqCase { "air", 1.0f, 100.0, 0.0 }));

TEST_F (UtilsBlocks, SmartEqMudCutsAround250AndLiftsAround80)
{
    for (auto* id : { "unrumble", "warmth", "presence", "air" })
        set ("MagicEq", id, 0.0f);
    set ("MagicEq", "unmud", 1.0f);
    auto& b = block<MagicEqBlock> ("MagicEq_1");
    ready (b, rate);
    const auto h = impulse_response (b, 1 << 17);
    const auto cut = juce::IIRCoefficients::makePeakFilter (rate, 250.0, (double) 1.65f, std::pow (10.0f, -0.3f));
    const auto boost = juce::IIRCoefficients::makePeakFilter (rate, 80.0, (double) 0.89f, std::pow (10.0f, 0.2f));
    for (double hz : { 80.0, 250.0 })
        EXPECT_NEAR (to_db (magnitude_at (h, hz, rate)),
                     to_db (section_magnitude (cut, hz, rate) * section_magnitude (boost, hz, rate)), 0.5)
            << hz;
    EXPECT_LT (to_db (magnitude_at (h, 250.0, rate)), -4.0);
    EXPECT_GT (to_db (magnitude_at (h, 80.0, rate)), 2.0);
}

//==============================================================================
// The dynamics blocks on a steady sine.
struct CompCase
{
    float threshold, ratio, knee;
    float expected_db; // of a 0 dBFS sine
};

class CompressorLevels : public UtilsBlocks, public ::testing::WithParamInterface<CompCase>
{
};

TEST_P (CompressorLevels, ASineAtFullScaleSettlesWhereTheCurveAndTheMakeUpPutIt)
{
    const auto c = GetParam();
    set ("CmprBlk", "Threshold", c.threshold);
    set ("CmprBlk", "Ratio", c.ratio);
    set ("CmprBlk", "Knee", c.knee);
    auto& b = block<CompressorBlock> ("CmprBlk_1");
    ready (b, rate);
    EXPECT_NEAR (to_db (settled_amplitude (b, 1.0f, 1.0f)), c.expected_db, 0.3);
    EXPECT_EQ (b.get_latency_samples(), 0);
}

// Over = -threshold; reduction = over (1 - 1/ratio); make-up = -((T + 6) - (T + 6)/R).
INSTANTIATE_TEST_SUITE_P (
    Settings, CompressorLevels,
    ::testing::Values (CompCase { -6.0f, 2.9f, 0.0f, -6.0f * (1.0f - 1.0f / 2.9f) }, // the defaults: no make-up
                       CompCase { -20.0f, 4.0f, 0.0f, -15.0f + 10.5f }, CompCase { -12.0f, 20.0f, 0.0f, -11.4f + 5.7f },
                       CompCase { -3.0f, 1.0f, 0.0f, 0.0f }));

TEST_F (UtilsBlocks, CompressorDefaultsAreTheTablesOnes)
{
    auto& b = block<CompressorBlock> ("CmprBlk_1");
    EXPECT_NEAR (b.get_param (CompressorBlock::threshold).get_modulated_value(), -6.0f, 1.0e-4f);
    EXPECT_NEAR (b.get_param (CompressorBlock::ratio).get_modulated_value(), 2.9f, 1.0e-4f);
    EXPECT_NEAR (b.get_param (CompressorBlock::attack).get_modulated_value(), 0.0667f, 1.0e-3f);
    EXPECT_NEAR (b.get_param (CompressorBlock::release).get_modulated_value(), 28.01f, 0.01f);
    EXPECT_NEAR (b.get_param (CompressorBlock::attack).to_real (0.5f), 20.0f, 1.0e-3f);
    EXPECT_NEAR (b.get_param (CompressorBlock::release).to_real (0.5f), 160.0f, 1.0e-3f);
    auto& lim = block<LimiterBlock> ("LimiterBlock_1");
    EXPECT_NEAR (lim.get_param (LimiterBlock::threshold).get_modulated_value(), -1.2f, 1.0e-4f);
    EXPECT_NEAR (lim.get_param (LimiterBlock::release).get_modulated_value(), 10.76f, 0.01f);
    EXPECT_NEAR (lim.get_param (LimiterBlock::release).to_real (0.5f), 80.0f, 1.0e-3f);
    auto& gain = block<GainBlock> ("GainBlock_1");
    EXPECT_NEAR (gain.get_param (GainBlock::gain).to_real (0.5f), 0.0f, 1.0e-3f);
}

// Both blocks follow the louder channel: a peak on the right alone is caught as well.
TEST_F (UtilsBlocks, CompressorAndLimiterCatchAPeakOnTheRightChannelAlone)
{
    auto& comp = block<CompressorBlock> ("CmprBlk_1");
    ready (comp, rate);
    EXPECT_NEAR (to_db (settled_amplitude (comp, 0.0f, 1.0f, true)), -6.0 * (1.0 - 1.0 / 2.9), 0.3);

    set ("LimiterBlock", "Threshold", -6.0f);
    auto& lim = block<LimiterBlock> ("LimiterBlock_1");
    ready (lim, rate);
    EXPECT_NEAR (to_db (settled_amplitude (lim, 0.0f, 1.0f, true)), -6.0 + 6.0 / 40.0, 0.3);
}

struct LatencyCase
{
    double rate;
    int samples;
};

class LimiterLatency : public UtilsBlocks, public ::testing::WithParamInterface<LatencyCase>
{
};

TEST_P (LimiterLatency, OneMillisecondRoundedAndTheDryPathAlignedWithIt)
{
    const auto c = GetParam();
    set ("LimiterBlock", "Wet", 0.5f);
    auto& b = block<LimiterBlock> ("LimiterBlock_1");
    ready (b, c.rate);
    EXPECT_EQ (b.get_latency_samples(), c.samples);
    EXPECT_GE (b.dry_left->capacity(), c.samples + 1);

    // Below the threshold half wet, half dry: the input delayed by the latency, no combing.
    auto x = make_signal (SignalKind::noise, 4096);
    for (auto& v : x)
        v *= 0.1f;
    const auto y = run_mono (b, x);
    for (size_t i = (size_t) c.samples; i < x.size(); ++i)
        ASSERT_NEAR (y[i], x[i - (size_t) c.samples], 1.0e-4f) << i;
}

INSTANTIATE_TEST_SUITE_P (Rates, LimiterLatency,
                          ::testing::Values (LatencyCase { 44100.0, 44 }, LatencyCase { 48000.0, 48 },
                                             LatencyCase { 32000.0, 32 }, LatencyCase { 352800.0, 353 }));

TEST_F (UtilsBlocks, LimiterHoldsASineAtSixDecibelsOverFullScaleNearItsThreshold)
{
    auto& b = block<LimiterBlock> ("LimiterBlock_1");
    ready (b, rate);
    // 7.2 dB over the -1.2 dB threshold at 40:1 leaves 0.18 dB of it.
    EXPECT_NEAR (to_db (settled_amplitude (b, 2.0f, 2.0f)), -1.2 + 7.2 / 40.0, 0.3);
}

TEST_F (UtilsBlocks, LimiterTurnsDownBeforeTheBurstComesOut)
{
    auto& b = block<LimiterBlock> ("LimiterBlock_1");
    ready (b, rate);
    const int d = b.get_latency_samples();
    std::vector<float> x (9600, 0.0f);
    const int start = 4800;
    for (int i = start; i < (int) x.size(); ++i)
        x[(size_t) i] = 4.0f * (float) std::sin (2.0 * M_PI * 1000.0 * (i - start) / rate + 0.5);
    const auto y = run_mono (b, x);
    for (int i = 0; i < start + d; ++i)
        ASSERT_EQ (y[(size_t) i], 0.0f) << i;
    // The burst's first samples come out already turned down: the detector has seen a whole
    // lookahead of it (without one, the 1 ms attack would let them pass almost unchanged).
    double worst = 0.0;
    for (int i = start + d; i < start + d + 2; ++i)
        worst = std::max (worst, std::abs ((double) y[(size_t) i] / x[(size_t) (i - d)]));
    EXPECT_LT (to_db (worst), -6.0);
}

// Transients through the limiter: a sudden onset leaves it at the curve's level for its peak,
// not above it (a one-pole attack as long as the lookahead would let 3-4 dB through), and not
// far below it either.
struct TransientCase
{
    const char* what;
    float threshold, knee;
    double hz;       // 0: a single-sample click
    float amplitude; // the onset's peak, left; the right carries `right` times it
    float right;
};

void PrintTo (const TransientCase& c, std::ostream* os)
{
    *os << c.what;
}

class LimiterTransients : public UtilsBlocks, public ::testing::WithParamInterface<TransientCase>
{
};

TEST_P (LimiterTransients, AnOnsetLeavesAtTheCurvesLevelForItsPeak)
{
    const auto c = GetParam();
    set ("LimiterBlock", "Threshold", c.threshold);
    set ("LimiterBlock", "Knee", c.knee);
    auto& b = block<LimiterBlock> ("LimiterBlock_1");
    ready (b, rate);

    // Quiet below the threshold, then a hit that decays over 50 ms, twice, 0.2 s apart.
    const int n = 24000;
    std::vector<float> l ((size_t) n, 0.0f), r ((size_t) n, 0.0f);
    double peak_in = 0.0;
    for (const int onset : { 4800, 14400 })
        for (int i = onset; i < n; ++i)
        {
            const double t = (i - onset) / rate;
            const double wave = c.hz > 0.0 ? std::cos (2.0 * M_PI * c.hz * t) : (i == onset ? 1.0 : 0.0);
            const double v = c.amplitude * std::exp (-t / 0.05) * wave;
            l[(size_t) i] += (float) v;
            r[(size_t) i] += (float) (v * c.right);
        }
    for (int i = 0; i < n; ++i)
        peak_in = std::max ({ peak_in, (double) std::abs (l[(size_t) i]), (double) std::abs (r[(size_t) i]) });
    run (b, l, r);
    double peak_out = 0.0;
    for (int i = 0; i < n; ++i)
        peak_out = std::max ({ peak_out, (double) std::abs (l[(size_t) i]), (double) std::abs (r[(size_t) i]) });

    // Past half the knee the curve leaves a fortieth of the overshoot.
    const double over = to_db (peak_in) - c.threshold;
    ASSERT_GE (over, c.knee / 2.0);
    const double ceiling = c.threshold + over / 40.0;
    EXPECT_LE (to_db (peak_out), ceiling + 0.05);
    EXPECT_GE (to_db (peak_out), ceiling - 1.0);
}

INSTANTIATE_TEST_SUITE_P (Onsets, LimiterTransients,
                          ::testing::Values (TransientCase { "a 1 kHz hit 12 dB over", -1.2f, 0.0f, 1000.0, 4.0f, 1.0f },
                                             TransientCase { "a 60 Hz thump, where the detector's all-pass lags most", -6.0f,
                                                             0.0f, 60.0, 1.0f, 1.0f },
                                             TransientCase { "a click", -6.0f, 0.0f, 0.0, 2.0f, 1.0f },
                                             TransientCase { "a hit louder on the right", -3.0f, 0.0f, 2500.0, 0.5f, 3.0f },
                                             TransientCase { "a hit past a 6 dB knee", -1.2f, 6.0f, 440.0, 2.0f, 1.0f }));

//==============================================================================
class OttLatency : public UtilsBlocks, public ::testing::WithParamInterface<LatencyCase>
{
};

TEST_P (OttLatency, WetZeroIsTheDrySignalDelayedByTheLatency)
{
    const auto c = GetParam();
    set ("OttBlock", "Wet", 0.0f);
    set ("OttBlock", "band2", 1.0f);
    auto& b = block<OTT2Block> ("OttBlock_1");
    ready (b, c.rate);
    b.jump_all_smoothers();
    EXPECT_EQ (b.get_latency_samples(), c.samples);

    auto x = make_signal (SignalKind::noise, 4096);
    const auto y = run_mono (b, x);
    for (size_t i = (size_t) c.samples; i < x.size(); ++i)
        ASSERT_EQ (y[i], x[i - (size_t) c.samples]) << i;
}

INSTANTIATE_TEST_SUITE_P (Rates, OttLatency, ::testing::Values (LatencyCase { 44100.0, 44 }, LatencyCase { 48000.0, 48 }));

TEST_F (UtilsBlocks, OttFullyWetIsTheThreeBandCompressorsOutput)
{
    set ("OttBlock", "band2", 0.6f);
    auto& b = block<OTT2Block> ("OttBlock_1");
    ready (b, rate);
    b.jump_all_smoothers();

    OTT2 engine;
    engine.prepare (rate);
    engine.mid_amount = 0.6f;
    auto x = make_sine (1000.0, rate, 1.0f, 9600);
    auto el = x, er = x;
    render_blocks (el, er, kSubBlockSize, [&engine] (float* l, float* r, int n) {
        auto io = StereoBuffer::view (l, r, n);
        engine.process (io, n);
    });
    const auto y = run_mono (b, x);
    EXPECT_EQ (y, el);

    // The depth is heard: 0.6 lies well away from the neutral depth 0.
    set ("OttBlock", "band2", 0.0f);
    b.reset();
    const auto flat = run_mono (b, x);
    EXPECT_GT (std::abs (to_db (sine_amplitude (y, 4800, 9600) / sine_amplitude (flat, 4800, 9600))), 0.5);
}

TEST_F (UtilsBlocks, OttLowBandRunsOnlyWhileSwitchedOnAndDepthsGlideInOneStepPerBlock)
{
    set ("OttBlock", "band1", 1.0f);
    auto& b = block<OTT2Block> ("OttBlock_1");
    ready (b, rate);
    b.jump_all_smoothers();
    auto x = make_sine (100.0, rate, 0.5f, 9600);
    const auto off = run_mono (b, x);
    EXPECT_FALSE (b.ott.low_split);

    b.find_param (b.to_specific_id ("use_low"))->set_value (1.0f);
    b.reset();
    const auto on = run_mono (b, x);
    EXPECT_TRUE (b.ott.low_split);
    EXPECT_GT (std::abs (to_db (sine_amplitude (on, 4800, 9600) / sine_amplitude (off, 4800, 9600))), 1.0);

    // 0 to 1 over 0.05 s (2400 steps), n + 1 = 33 steps per block of 32, the depth taken after the
    // first step of each: it arrives in the 74th block, 73 x 32 samples (0.049 s) after the change.
    set ("OttBlock", "band2", 0.0f);
    b.reset();
    run_mono (b, std::vector<float> (32, 0.0f));
    set ("OttBlock", "band2", 1.0f);
    int blocks = 0;
    while (b.ott.mid_amount < 1.0f && blocks < 1000)
    {
        run_mono (b, std::vector<float> (32, 0.0f));
        ++blocks;
    }
    EXPECT_EQ (blocks, 74);
}

} // namespace
} // namespace tessaron::test
