/*
 * Measures what the distortion blocks do to known signals: levels, spectra, latencies and, where
 * the result must be exact, single samples. Block tests set parameters on the fixture's chain,
 * prepare a block for a rate, render a signal and hand the output to the helpers below, which
 * reduce it to an RMS level, a power spectrum, its strongest frequency or its inharmonic share.
 * The oversampler, the curves, the noise generator and the phase function are also tested
 * directly, without a chain. Level and spectrum checks read a late stretch of the render, so that
 * start-up transients have died away.
 */
#include "DistortFixture.h"

#include "dsp/filters/HilbertTransformer.h"
#include "dsp/shaping/SaturationCurves.h"

#include <juce_dsp/juce_dsp.h>

namespace tessaron::test
{
namespace
{

using DistortSound = DistortFixture;

// Covers the half-open range from..to, so to must be greater than from: an empty range would
// divide by zero.
double rms (const std::vector<float>& x, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return std::sqrt (sum / (to - from));
}

/** Power spectrum (Blackman-Harris window) of 2^order samples from start. */
std::vector<double> power_spectrum (const std::vector<float>& x, int start, int order)
{
    const int n = 1 << order;
    // The JUCE transform works in place and needs room for 2n floats. Only the first n carry
    // windowed samples; afterwards the first n / 2 are read as magnitudes, without the Nyquist
    // bin.
    std::vector<float> data ((size_t) (2 * n), 0.0f);
    for (int i = 0; i < n; ++i)
    {
        const double t = 2.0 * M_PI * i / n;
        const double w = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t) - 0.01168 * std::cos (3 * t);
        data[(size_t) i] = (float) (w * x[(size_t) (start + i)]);
    }
    juce::dsp::FFT fft (order);
    fft.performFrequencyOnlyForwardTransform (data.data());
    std::vector<double> p ((size_t) n / 2);
    for (int k = 0; k < n / 2; ++k)
        p[(size_t) k] = (double) data[(size_t) k] * data[(size_t) k];
    return p;
}

/** The frequency of the strongest bin. */
double peak_hz (const std::vector<double>& p, double rate)
{
    // The search starts at bin 1 so that an offset in the signal cannot win. The spectrum holds
    // half the transform's bins, hence the factor 2 below: 16384 samples at 44.1 kHz give steps of
    // 2.69 Hz.
    const auto k = std::max_element (p.begin() + 1, p.end()) - p.begin();
    return (double) k * rate / (2.0 * (double) p.size());
}

/** The share (dB) of the power that lies away from the harmonics of f. */
double inharmonic_db (const std::vector<double>& p, double f, double rate)
{
    const double bin_hz = rate / (2.0 * (double) p.size());
    double harmonic = 0.0, other = 0.0;
    for (size_t k = 1; k < p.size(); ++k)
    {
        const double hz = (double) k * bin_hz;
        // Power within 8 bins of a multiple of f counts as harmonic, which leaves room for the
        // window's wide main lobe. With f = 5000 at 48 kHz, the fifth harmonic at 25 kHz folds to
        // 23 kHz; its nearest multiple is 25000, 2 kHz away, so it counts as other. Bins that
        // round to multiple 0 count as other too.
        const double nearest = std::round (hz / f) * f;
        (std::abs (hz - nearest) <= 8.0 * bin_hz && nearest > 0.0 ? harmonic : other) += p[k];
    }
    // The floor keeps the logarithm finite when nothing lies off the harmonics. A result of -30 dB
    // means a thousandth of the total power.
    return 10.0 * std::log10 (std::max (other, 1.0e-30) / (harmonic + other));
}

//==============================================================================
// The oversampler runs at the order its rate allows, and its filter is built at that order.
struct WorkingOrderCase
{
    double rate;
    int order;
};

class SaturatorOversampling : public ::testing::TestWithParam<WorkingOrderCase>
{
};

// Order 3 is requested before the rate is known, so set_sample_rate has to work out the order
// actually used. The delay is then measured on a signal instead of being taken from the
// oversampler's own report.
TEST_P (SaturatorOversampling, WorkingOrderFollowsTheRateAndTheLatencyIsTheImpulsesDelay)
{
    const auto c = GetParam();
    Oversampler os;
    os.set_order (3, true);
    os.set_sample_rate (c.rate);
    EXPECT_EQ (os.get_order(), c.order);
    EXPECT_DOUBLE_EQ (os.get_oversampled_rate(), c.rate * (1 << c.order));

    std::vector<float> x (32, 0.0f);
    // The returned block's size shows the order the filter really runs at: 32 samples become 256
    // at order 3 and stay 32 at order 0.
    EXPECT_EQ (os.process_up (x.data(), 32).size, 32 << c.order) << "the filter runs at the working order";

    // A short smooth pulse (its spectrum within the band the filter passes flat) comes out
    // delayed by the reported latency: the lag of the largest cross-correlation.
    os.reset();
    std::vector<float> pulse (512, 0.0f);
    for (int i = 0; i < 48; ++i)
        pulse[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * M_PI * i / 48.0));
    auto y = pulse;
    // Up and down run in place on successive pieces of 32, and the filter memories carry over
    // between calls, so the 16 pieces form one continuous stream.
    for (size_t i = 0; i < y.size(); i += 32)
    {
        os.process_up (y.data() + i, 32);
        os.process_down (y.data() + i, 32);
    }
    int best_lag = 0;
    double best = -1.0;
    // The search covers lags 0 to 63, so a latency of 64 or more could not be found. The strict
    // comparison keeps the smallest lag on a tie.
    for (int lag = 0; lag < 64; ++lag)
    {
        double sum = 0.0;
        for (int i = 0; i + lag < (int) y.size(); ++i)
            sum += (double) pulse[(size_t) i] * y[(size_t) (i + lag)];
        if (sum > best)
        {
            best = sum;
            best_lag = lag;
        }
    }
    // The impulse's peak is only printed for comparison. The assertion rests on the smooth pulse,
    // and the reset clears what that pulse left in the filters.
    const auto impulse_peak = [&] {
        os.reset();
        auto imp = make_signal (SignalKind::impulse, 256);
        for (size_t i = 0; i < imp.size(); i += 32)
        {
            os.process_up (imp.data() + i, 32);
            os.process_down (imp.data() + i, 32);
        }
        return std::max_element (imp.begin(), imp.end()) - imp.begin();
    }();
    std::printf ("rate %.0f: latency %.2f, pulse delay %d, impulse peak at %ld\n", c.rate, os.get_latency_samples(), best_lag,
                 (long) impulse_peak);
    // The reported latency may be fractional while the lag is a whole number of samples, so the
    // latency is rounded first.
    EXPECT_EQ (best_lag, (int) std::lround (os.get_latency_samples()));
}

// The expected orders keep the oversampled rate at 352.8 or 384 kHz: 44100 * 8, 88200 * 4, 176400
// * 2 and 352800 * 1 all give 352800.
INSTANTIATE_TEST_SUITE_P (Rates, SaturatorOversampling,
                          ::testing::Values (WorkingOrderCase { 44100.0, 3 }, WorkingOrderCase { 48000.0, 3 },
                                             WorkingOrderCase { 88200.0, 2 }, WorkingOrderCase { 96000.0, 2 },
                                             WorkingOrderCase { 176400.0, 1 }, WorkingOrderCase { 192000.0, 1 },
                                             WorkingOrderCase { 352800.0, 0 }, WorkingOrderCase { 384000.0, 0 }));

// Requested orders are held to 0..4, so 7 becomes 4 and -2 becomes 0. With no rate set, process_up
// hands back the caller's own pointer, which shows that the samples were neither filtered nor
// copied.
TEST (SaturatorOversampling, OrdersAreClampedAndNoFilterIsBuiltWithoutARate)
{
    Oversampler os;
    os.set_order (7, true);
    EXPECT_EQ (os.get_requested_order(), 4);
    std::vector<float> x (32, 0.25f);
    EXPECT_EQ (os.process_up (x.data(), 32).data, x.data());
    EXPECT_EQ (os.get_latency_samples(), 0.0f);
    os.set_order (-2, true);
    EXPECT_EQ (os.get_requested_order(), 0);
}

//==============================================================================
struct CurveCase
{
    int type;
    float u, expected;
};

class SaturationCurveTable : public ::testing::TestWithParam<CurveCase>
{
};

TEST_P (SaturationCurveTable, ShapesAsTheTableGives)
{
    const auto c = GetParam();
    EXPECT_NEAR (saturation::curve (c.type, c.u), c.expected, 2.0e-4f);
    EXPECT_NEAR (saturation::curve (c.type, -c.u), -c.expected, 2.0e-4f) << "every curve is odd";
}

// With v = 1.5u, the soft values fit sin(pi * v / 2), the strong ones 1 - (1 - v)^2 and the
// digital ones 1.5v - 0.5v^3, each reaching 1 at u = 2/3. For u = 0.5, v is 0.75 and strong gives
// 1 - 0.0625 = 0.9375. The points at 0.67 and 0.7 lie just past that limit. The warm value at 2 is
// tanh(2), but at 4 the table wants 1, further from tanh(4) = 0.99933 than the tolerance allows.
INSTANTIATE_TEST_SUITE_P (
    Curves, SaturationCurveTable,
    ::testing::Values (CurveCase { saturation::subtle, 0.5f, 0.462117f }, CurveCase { saturation::warm, 2.0f, 0.964028f },
                       CurveCase { saturation::warm, 4.0f, 1.0f }, CurveCase { saturation::soft, 0.5f, 0.923880f },
                       CurveCase { saturation::soft, 0.1f, 0.233445f }, CurveCase { saturation::soft, 0.7f, 1.0f },
                       CurveCase { saturation::strong, 0.5f, 0.9375f }, CurveCase { saturation::strong, 0.2f, 0.51f },
                       CurveCase { saturation::strong, 0.7f, 1.0f }, CurveCase { saturation::digital, 0.5f, 0.914063f },
                       CurveCase { saturation::digital, 0.2f, 0.4365f }, CurveCase { saturation::digital, 0.67f, 1.0f }));

TEST (SaturationCurveTable, GainsPerType)
{
    // Indexed by the curve's type number, so a change in the order of the types must be carried
    // over here. The flag's other state is checked for strong alone.
    const float expected[] = { 0.1f, 0.5f, 0.7f, 1.2f, 3.0f };
    for (int t = 0; t < 5; ++t)
        EXPECT_FLOAT_EQ (saturation::gain (t, false), expected[t]);
    EXPECT_FLOAT_EQ (saturation::gain (saturation::strong, true), 1.1f);
}

//==============================================================================
class SaturatorLowDrive : public DistortFixture, public ::testing::WithParamInterface<double>
{
};

// With the dry path delayed by the oversampling latency, a half-wet mix of an almost clean
// shaped signal adds up in phase: no comb filtering.
TEST_P (SaturatorLowDrive, HalfWetKeepsASineWithinATenthOfADecibel)
{
    // A misaligned dry path would show as a loss of level. At 48 kHz a 1 kHz period is 48 samples,
    // so an offset of 4 samples is 30 degrees, and two equal halves would add up to cos(15
    // degrees) = 0.966, or -0.3 dB, outside the tolerance.
    const double rate = GetParam();
    auto& sat = block<SaturationBlockOS> ("Saturate_1");
    set ("Saturate", "Drive", 0.1f);
    set ("Saturate", "Wet", 0.5f);
    ready (sat, rate);

    const int n = (int) rate / 2;
    auto y = run_mono (sat, make_sine (1000.0, rate, 0.5f, n));
    EXPECT_NEAR (to_db (sine_amplitude (y, n / 2, n) / 0.5), 0.0, 0.1) << "latency " << sat.get_latency_samples();
}

INSTANTIATE_TEST_SUITE_P (Rates, SaturatorLowDrive, ::testing::Values (44100.0, 48000.0, 96000.0, 192000.0));

TEST_F (DistortSound, SaturatorReportsTheDelayOfItsDryPath)
{
    auto& sat = block<SaturationBlockOS> ("Saturate_1");
    EXPECT_EQ (sat.factor, 8);
    set ("Saturate", "Wet", 0.0f);
    ready (sat, 48000.0);
    const int latency = sat.get_latency_samples();
    EXPECT_GT (latency, 0);

    auto y = run_mono (sat, make_signal (SignalKind::impulse, 256));
    // The comparison is exact, so the dry path must be a pure whole-sample delay: any
    // interpolation or gain would spread or scale the impulse.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (y[(size_t) i], i == latency ? 1.0f : 0.0f) << "Wet 0 is the dry signal delayed by the latency; sample " << i;

    // At 384 kHz nothing is oversampled: no latency and no delay.
    ready (sat, 384000.0);
    EXPECT_EQ (sat.get_latency_samples(), 0);
    y = run_mono (sat, make_signal (SignalKind::impulse, 64));
    EXPECT_EQ (y[0], 1.0f);
}

// The oversamplers guard their memories against denormals where a call ends its cell of the
// grid: a cell the host's blocks cut into pieces plays as the cell played whole, on a quiet tail
// that falls through the guards' limit.
TEST_F (DistortSound, SaturatorPlaysACellCutIntoPiecesAsTheWholeCell)
{
    auto& whole = block<SaturationBlockOS> ("Saturate_1");
    auto& cut = block<SaturationBlockOS> ("Saturate_2");
    for (int instance : { 1, 2 })
        set ("Saturate", "Drive", 4.0f, instance);
    ready (whole, 48000.0);
    ready (cut, 48000.0);

    // Each row must add up to kSubBlockSize, since the play loop restarts at phase 0 for every
    // cell. Cell 3 uses { 5, 9, 18 }, which start at phases 0, 5 and 14.
    const std::vector<std::vector<int>> pieces { { 1, 31 }, { 7, 25 }, { 31, 1 }, { 5, 9, 18 }, { 3, 3, 26 } };
    // Does by hand what process needs for a piece: the dry copy is filled before the in-place
    // render overwrites the input, and grid_phase gives the piece's start within its cell. A piece
    // ends its cell when phase + n reaches kSubBlockSize.
    const auto play = [] (SaturationBlockOS& b, float* l, float* r, int phase, int n) {
        Buffer::copy_from (b.dry->l, l, n);
        Buffer::copy_from (b.dry->r, r, n);
        b.grid_phase = phase;
        auto buffer = StereoBuffer::view (l, r, n);
        b.process (buffer, n);
    };
    juce::Random input (5);
    std::vector<float> l (kSubBlockSize), r (kSubBlockSize);
    for (int cell = 0; cell < 400; ++cell)
    {
        // The noise falls from a scale of 1e-5 in the first cell to about 2e-14 in the last, so
        // the filter memories sink slowly through the guard's limit instead of jumping past it.
        const float level = 1.0e-5f * std::exp (-(float) cell / 20.0f);
        for (auto& x : l)
            x = level * (input.nextFloat() - 0.5f);
        for (auto& x : r)
            x = level * (input.nextFloat() - 0.5f);
        // The copies are taken before the whole cell is rendered, because rendering replaces l and
        // r with the output.
        auto cl = l, cr = r;
        play (whole, l.data(), r.data(), 0, kSubBlockSize);
        int phase = 0;
        for (int n : pieces[(size_t) cell % pieces.size()])
        {
            play (cut, cl.data() + phase, cr.data() + phase, phase, n);
            phase += n;
        }
        for (int i = 0; i < kSubBlockSize; ++i)
        {
            // Equality is exact, and the first difference ends the test: once the two filter
            // states part, later samples would differ as well.
            ASSERT_EQ (cl[(size_t) i], l[(size_t) i]) << "cell " << cell << ", sample " << i << ", left";
            ASSERT_EQ (cr[(size_t) i], r[(size_t) i]) << "cell " << cell << ", sample " << i << ", right";
        }
    }
}

// Outside a chain nothing builds its engine: the block shapes at the host rate, without delay.
TEST (SaturatorOutsideAChain, ShapesAtTheHostRateWithoutLatency)
{
    BlockTypeEntry::Args args;
    args.module_id = "fx1_Saturate_9";
    args.instance_id = "Saturate_9";
    SaturationBlockOS sat (args);
    EXPECT_EQ (sat.factor, 1);
    // The rate given here has to be remembered, because create_engine below is not followed by
    // another prepare.
    sat.prepare (44100.0);
    EXPECT_EQ (sat.get_latency_samples(), 0);
    EXPECT_EQ (sat.left.get_oversampled_rate(), 44100.0);

    sat.create_engine();
    EXPECT_EQ (sat.factor, 8);
    EXPECT_EQ (sat.left.get_oversampled_rate(), 8 * 44100.0) << "joining a chain rebuilds at the known rate";
    EXPECT_GT (sat.get_latency_samples(), 0);
}

TEST_F (DistortSound, SaturatorHardestCurveMakesANearSquareAndAttenuationLowersIt)
{
    auto& sat = block<SaturationBlockOS> ("Saturate_1");
    set ("Saturate", "Drive", 100.0f);
    set ("Saturate", "Type", (float) saturation::digital);
    ready (sat, 48000.0);

    const int n = 24000;
    auto y = run_mono (sat, make_sine (200.0, 48000.0, 0.5f, n));
    // Counts the samples near the rails. A true square would stay there throughout, and the share
    // lost to its edges and their ringing may be at most a tenth.
    int flat = 0;
    for (int i = n / 2; i < n; ++i)
        flat += std::abs (y[(size_t) i]) > 0.9f ? 1 : 0;
    EXPECT_GT ((double) flat / (n / 2), 0.9) << "a sine of amplitude 0.5 sits at +-1 almost all the time";
    // A square of amplitude 1 has an RMS of 1, or 0 dB, where a sine of that amplitude would read
    // -3 dB.
    EXPECT_NEAR (to_db (rms (y, n / 2, n)), 0.0, 0.5)
        << "the square's level is that of amplitude 1 (the band limit rings above it)";

    set ("Saturate", "Atten", 6.0f);
    // Only the memories are cleared, without a new prepare, so the attenuation must take effect at
    // render time. Both levels come from the same stretch of the same input, so their ratio is the
    // attenuation alone.
    sat.reset();
    auto quiet = run_mono (sat, make_sine (200.0, 48000.0, 0.5f, n));
    EXPECT_NEAR (to_db (rms (quiet, n / 2, n) / rms (y, n / 2, n)), -6.0, 0.05);
}

// Aliasing of a 5 kHz sine at full drive: what folds back below the band, for each curve,
// against the same shaping without oversampling.
TEST_F (DistortSound, SaturatorOversamplingKeepsAliasingDown)
{
    constexpr double rate = 48000.0;
    const int n = 32768;
    auto& sat = block<SaturationBlockOS> ("Saturate_1");
    auto& plain = block<SaturationBlockOS> ("Saturate_2");
    set ("Saturate", "Drive", 100.0f, 1);
    set ("Saturate", "Drive", 100.0f, 2);
    // Sets order 0 on both channels' oversamplers directly, which makes this instance the
    // reference at the host rate. The comparison needs that order to survive the ready calls in
    // the loop.
    plain.left.set_order (0, true);
    plain.right.set_order (0, true);

    for (int type = 0; type < 5; ++type)
    {
        set ("Saturate", "Type", (float) type, 1);
        set ("Saturate", "Type", (float) type, 2);
        ready (sat, rate);
        ready (plain, rate);
        const auto x = make_sine (5000.0, rate, 0.9f, n);
        // The last 16384 samples are analysed, and that number must match order 14, as 2^14 =
        // 16384.
        const double with = inharmonic_db (power_spectrum (run_mono (sat, x), n - 16384, 14), 5000.0, rate);
        const double without = inharmonic_db (power_spectrum (run_mono (plain, x), n - 16384, 14), 5000.0, rate);
        std::printf ("aliasing type %d: %.1f dB oversampled, %.1f dB at the host rate\n", type, with, without);
        // Two limits work together: the relative one shows that oversampling helps each curve, the
        // absolute one bounds what remains to about 0.3 % of the power.
        EXPECT_LT (with, without - 15.0) << "type " << type;
        EXPECT_LT (with, -25.0) << "type " << type;
    }
}

//==============================================================================
struct AsymCase
{
    float x, drive, asym, expected;
};

class AsymShape : public ::testing::TestWithParam<AsymCase>
{
};

// The shape is called on the class, without a block, so neither the high-pass nor the ramps take
// part.
TEST_P (AsymShape, FollowsTheOffsetTanhCurve)
{
    const auto c = GetParam();
    EXPECT_NEAR (AsymDriveBlock::shape (c.x, c.drive, c.asym), c.expected, 2.0e-3f);
}

// With no asymmetry the curve is odd, as the mirrored pair at 0.5 shows. At drive 10 and asymmetry
// 0.5 an input of 0.3 gives 0 while -1 gives -1.8182, so the output can exceed 1 in size on one
// side.
INSTANTIATE_TEST_SUITE_P (Points, AsymShape,
                          ::testing::Values (AsymCase { 0.0f, 5.0f, 0.3f,
                                                        0.0f }, // silence stays at 0 whatever the operating point
                                             AsymCase { 0.5f, 0.1f, 0.0f, 0.2502f }, // about half the input at the lowest drive
                                             AsymCase { -0.5f, 0.1f, 0.0f, -0.2502f },
                                             AsymCase { 0.3f, 10.0f, 0.5f, 0.0f }, // the positive half is flat at the top
                                             AsymCase { -1.0f, 10.0f, 0.5f, -1.8182f }, AsymCase { 1.0f, 2.0f, 0.0f, 0.9059f }));

TEST_F (DistortSound, AsymFadesOverFourTenthsAndGlidesItsOperatingPointInAfterANote)
{
    auto& asym = block<AsymDriveBlock> ("AsymDrive_1");
    set ("AsymDrive", "Asym", 0.4f);
    set ("AsymDrive", "Drive", 5.0f);
    ready (asym, 48000.0);
    EXPECT_EQ (asym.fade.ramp_length, (int) std::floor (0.4f * 48000.0));

    asym.start_note (440.0f);
    std::vector<float> l (32, 0.0f), r (32, 0.0f);
    run (asym, l, r);
    EXPECT_TRUE (asym.asym_ramp.is_ramping());
    // After one block of 32 samples a linear ramp from 0 has covered 32 / ramp_length of the way
    // to 0.4. The value would be off if the ramp started elsewhere or moved once per block.
    EXPECT_NEAR (asym.asym_ramp.value, 0.4f * 32.0f / (float) asym.asym_ramp.ramp_length, 1.0e-4f);

    // A constant input leaves only the high-pass's decaying transient.
    auto y = run_mono (asym, std::vector<float> (48000, 0.5f));
    // The early sample must still be loud, so a block that plays nothing cannot pass; after a
    // second the constant must be gone.
    EXPECT_GT (std::abs (y[100]), 0.1f);
    EXPECT_LT (std::abs (y.back()), 1.0e-3f);
}

//==============================================================================
TEST_F (DistortSound, MalSyncDoublesA441HzSineAndReportsThreeSamples)
{
    constexpr double rate = 44100.0;
    auto& ms = block<MalSyncBlock> ("Malsync_1");
    ready (ms, rate);
    EXPECT_EQ (ms.get_latency_samples(), 3);

    const int n = 44100;
    auto y = run_mono (ms, make_sine (441.0, rate, 0.5f, n));
    const auto p = power_spectrum (y, n - 16384, 14);
    // The target lies between bins 327 and 328, which are 2.69 Hz apart, so the tolerance is about
    // one bin.
    EXPECT_NEAR (peak_hz (p, rate), 882.0, 3.0);
    // Any input tone left at 441 Hz would count as inharmonic, since its nearest multiple of 882
    // is 441 Hz away.
    EXPECT_LT (inharmonic_db (p, 882.0, rate), -30.0) << "the wet signal is a sine at twice the frequency";
    // Level matching pulls it most of the way back to the input's level.
    const double level = to_db (rms (y, n / 2, n) / (0.5 / std::sqrt (2.0)));
    EXPECT_GT (level, -1.5);
    EXPECT_LT (level, 3.0);
}

TEST_F (DistortSound, MalSyncDryIsTheAllpassedInputAndSilenceStaysSilent)
{
    auto& ms = block<MalSyncBlock> ("Malsync_1");
    set ("Malsync", "Wet", 0.0f);
    ready (ms, 48000.0);
    const auto x = make_signal (SignalKind::noise, 512, 3);
    const auto y = run_mono (ms, x);
    // A fresh transformer starts from cleared memories, as the block must after ready. Fed the
    // same samples in the same order, it has to match to the last bit.
    HilbertTransformer h;
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ (y[i], h.process (x[i]).first) << i;

    set ("Malsync", "Wet", 1.0f);
    // Clears what the noise left behind, so that the zeros which follow meet empty filters.
    ms.reset();
    const auto quiet = run_mono (ms, std::vector<float> (4800, 0.0f));
    EXPECT_EQ (*std::max_element (quiet.begin(), quiet.end()), 0.0f);
}

struct PhaseCase
{
    float q, i, cycles;
};

class MalSyncPhase : public ::testing::TestWithParam<PhaseCase>
{
};

TEST_P (MalSyncPhase, AngleInCycles)
{
    const auto c = GetParam();
    EXPECT_NEAR (MalSyncBlock::phase_cycles (c.q, c.i), c.cycles, 5.0e-5f)
        << "the arctangent polynomial is good to about 3e-5 cycles";
}

// The results run from 0 up to 1 and not from -0.5 to 0.5: the last case is an angle of -30
// degrees and must read 11/12. Both arguments at 0 have no angle, and the expected value there is
// 0.
INSTANTIATE_TEST_SUITE_P (Quadrants, MalSyncPhase,
                          ::testing::Values (PhaseCase { 0.0f, 0.0f, 0.0f }, PhaseCase { 0.0f, 1.0f, 0.0f },
                                             PhaseCase { 1.0f, 0.0f, 0.25f }, PhaseCase { 0.0f, -1.0f, 0.5f },
                                             PhaseCase { -1.0f, 0.0f, 0.75f }, PhaseCase { 1.0f, 1.0f, 0.125f },
                                             PhaseCase { 1.0f, -1.0f, 0.375f },
                                             PhaseCase { -0.5f, 0.866025f, 1.0f - 1.0f / 12.0f }));

//==============================================================================
struct CutoffCase
{
    float note, bright, dark;
    double rate;
    float dark_hz, bright_hz;
};

class NoiseCutoffs : public ::testing::TestWithParam<CutoffCase>
{
};

TEST_P (NoiseCutoffs, FollowTheNoteAndTheAmounts)
{
    const auto c = GetParam();
    NoiseGenerator g;
    g.set_sample_rate (c.rate);
    g.configure (c.note, c.bright, c.dark, 1.0f);
    EXPECT_NEAR (g.get_dark_cutoff(), c.dark_hz, 0.05f);
    EXPECT_NEAR (g.get_bright_cutoff(), c.bright_hz, 0.05f);
    // For a note of 200 Hz at 48 kHz this is 50 * 200 / 48000 = 0.2083 cells per sample.
    EXPECT_NEAR (g.get_increment(), 50.0f * c.note / (float) c.rate, 1.0e-7f);
}

// The first two rows differ only in bright, which moves the bright cutoff from 193 to 45 Hz and
// leaves the dark one at 232. In the last row the dark cutoff of 21168 Hz is 0.48 times the rate,
// just under Nyquist.
INSTANTIATE_TEST_SUITE_P (Notes, NoiseCutoffs,
                          ::testing::Values (CutoffCase { 200.0f, 0.01f, 0.01f, 48000.0, 232.0f, 193.274f },
                                             CutoffCase { 200.0f, 1.0f, 0.01f, 48000.0, 232.0f, 44.643f },
                                             CutoffCase { 2.0f, 1.0f, 1.0f, 48000.0, 34.0f, 20.0f },
                                             CutoffCase { 2000.0f, 0.01f, 1.0f, 44100.0, 21168.0f, 1324.503f }));

TEST (NoiseGeneratorTest, NegativeSamplesPassUnchanged)
{
    NoiseGenerator g;
    g.set_sample_rate (48000.0);
    g.configure (200.0f, 1.0f, 1.0f, 1.0f);
    g.randomise_phase();
    // Each value is repeated 50 times, so it meets the generator at many points of its noise and
    // must come out exactly unchanged at each.
    for (float x : { -1.0f, -0.5f, -1.0e-3f, -3.0f })
        for (int k = 0; k < 50; ++k)
            ASSERT_EQ (g.process_sample (x), x);

    int changed = 0;
    for (int k = 0; k < 200; ++k)
        changed += g.process_sample (0.5f) != 0.5f ? 1 : 0;
    EXPECT_GT (changed, 150) << "positive samples carry the noise";
}

// Ten minutes of play at 48 kHz: the gradient noise keeps moving at its pace.
TEST (NoiseGeneratorTest, GradientNoiseKeepsMovingAfterMinutesOfPlay)
{
    NoiseGenerator g;
    g.set_sample_rate (48000.0);
    g.configure (200.0f, 0.0f, 0.0f, 1.0f);
    // The 28.8 million samples advance the noise by about 6 million cells. A float phase left to
    // grow would stop at 4194304, where floats lie 0.5 apart and an increment of 0.2083 rounds
    // away.
    const long samples = 48000L * 600;
    for (long i = 0; i < samples; ++i)
        g.process_sample (1.0f);
    EXPECT_LT (g.get_phase(), 256.0f);
    EXPECT_GE (g.get_phase(), 0.0f);

    float previous = g.process_sample (1.0f);
    int moves = 0;
    for (int k = 0; k < 100; ++k)
    {
        const float y = g.process_sample (1.0f);
        moves += y != previous ? 1 : 0;
        previous = y;
    }
    EXPECT_GT (moves, 90);

    // The noise repeats every 256 cells, so the wrap changes no value.
    for (float p : { 0.3f, 17.75f, 200.5f })
        EXPECT_NEAR (NoiseGenerator::gradient_noise (p), NoiseGenerator::gradient_noise (p + 256.0f), 1.0e-4f);
}

// A rest skips the generator: its gradient noise stands where three seconds of silence would have
// left it, at each rate.
TEST (NoiseGeneratorTest, ASkipLeavesTheGradientNoiseWhereSilenceLeavesIt)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        NoiseGenerator ran, skipped;
        for (auto* g : { &ran, &skipped })
        {
            g->set_sample_rate (rate);
            g->configure (220.0f, 0.0f, 0.0f, 0.7f);
            // Starting away from 0 shows that a skip adds to the phase instead of replacing it. At
            // each rate three seconds cover 50 * 220 * 3 = 33000 cells, which is 128 wraps and 232
            // cells, so both phases should end near 235.25.
            g->set_phase (3.25f);
        }
        const auto samples = (std::int64_t) (3.0 * rate);
        for (std::int64_t i = 0; i < samples; ++i)
            ran.process_sample (0.0f);
        skipped.skip (samples);

        // The equality is exact although one side took over a hundred thousand steps and the other
        // a single one, so stepping must not gather rounding errors that the skip lacks.
        EXPECT_EQ (skipped.get_phase(), ran.get_phase()) << rate;
    }
}

TEST_F (DistortSound, NoisifyAtWetZeroIsTheHighPassOnly)
{
    auto& nz = block<NoisifyBlock> ("NoisifyBlk_1");
    // The three noise amounts are at full, so any noise leaking into the dry path would show. Wet
    // is not set before the first render, which therefore relies on its starting value.
    set ("NoisifyBlk", "Bright", 1.0f);
    set ("NoisifyBlk", "Dark", 1.0f);
    set ("NoisifyBlk", "Perlin", 1.0f);
    ready (nz, 48000.0);
    const auto x = make_sine (300.0, 48000.0, 0.5f, 4800);
    const auto y = run_mono (nz, x);
    Biquad hp;
    hp.cutoff = 10.0f;
    hp.make_butterworth_highpass (48000.0);
    auto expected = x;
    hp.process_in_place (expected.data(), (int) expected.size());
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR (y[i], expected[i], 1.0e-6f) << i;

    // Full wet roughens the positive half-waves only.
    set ("NoisifyBlk", "Wet", 1.0f);
    const auto noisy = run_mono (nz, x);
    // The second half holds 15 whole periods of the tone, and the noise must raise its level by at
    // least a tenth, about 0.8 dB.
    EXPECT_GT (rms (noisy, 2400, 4800), 1.1 * rms (expected, 2400, 4800));
}

// The 10 Hz high-pass after the drive and after the noise keeps its corner above 48 kHz: a bass
// tone passes at 192 and 384 kHz as at 48, to 0.05 dB. In float sections a 10 Hz corner's
// coefficients and memories lose the tone's level there (0.2 dB at 65 Hz, 0.8 at 30 Hz, 384 kHz).
TEST_F (DistortSound, TheHighPassAfterTheDriveOrTheNoisePassesABassToneAsAt48kHz)
{
    set ("AsymDrive", "Drive", 1.0f);
    set ("AsymDrive", "Asym", 0.0f);
    set ("NoisifyBlk", "Wet", 0.0f);
    // Prepares the block anew for each rate and measures the second half of a one-second tone.
    // Dividing by the level at 48 kHz cancels the drive's gain and the filter's own small cut at
    // 30 Hz.
    const auto level = [this] (VoiceBlock& b, double rate, double hz) {
        ready (b, rate);
        const int n = (int) rate;
        return rms (run_mono (b, make_sine (hz, rate, 0.3f, n)), n / 2, n);
    };
    // The casts give the list one element type; pointers to different block classes would not
    // deduce.
    for (VoiceBlock* b : { static_cast<VoiceBlock*> (&block<AsymDriveBlock> ("AsymDrive_1")),
                           static_cast<VoiceBlock*> (&block<NoisifyBlock> ("NoisifyBlk_1")) })
        for (const double hz : { 30.0, 65.4 })
        {
            const double at_48k = level (*b, 48000.0, hz);
            for (const double rate : { 192000.0, 384000.0 })
                EXPECT_NEAR (to_db (level (*b, rate, hz) / at_48k), 0.0, 0.05)
                    << b->instance_id << ", " << hz << " Hz at " << rate / 1000.0 << " kHz";
        }
}

// A cell of the 32-sample grid cut into pieces (a host's blocks) plays as the whole cell: the
// high-pass after the drive or the noise, and the orbit's networks, guard their memories against
// denormals only where a piece ends its cell. A quiet tail falls through the guard's 1e-8; the same pieces, each
// told it ends its cell, apart from the whole cells.
TEST_F (DistortSound, AGuardedBlockPlaysACellCutIntoPiecesAsTheWholeCell)
{
    constexpr int length = 96 * kSubBlockSize;
    const auto play = [this] (VoiceBlock& b, const std::vector<int>& pieces, bool every_piece) {
        // Each render starts from a newly prepared block, so one instance can serve for the whole
        // cells and for all the cuts.
        ready (b, 48000.0);
        std::vector<float> l, r;
        for (int i = 0; i < length; ++i)
        {
            // The left envelope passes 1e-8 after about 1700 samples, near cell 54 of 96, and ends
            // around 5e-11. The right side, at half the level, gets there a little earlier.
            l.push_back ((float) (1.0e-5 * std::sin (0.05 * i) * std::exp (-i / 250.0)));
            r.push_back (0.5f * l.back());
        }
        for (int start = 0, k = 0; start < length; ++k)
        {
            const int n = pieces[(size_t) k % pieces.size()];
            // For pieces of 7, 7, 7, 7 and 4 the true phases are 0, 7, 14, 21 and 28, and only the
            // last piece reaches 32. With every_piece set, a piece of 7 is given phase 25 and so
            // claims to end its cell.
            b.grid_phase = every_piece ? kSubBlockSize - n : start % kSubBlockSize;
            Buffer::copy_from (b.dry->l, l.data() + start, n);
            Buffer::copy_from (b.dry->r, r.data() + start, n);
            auto buffer = StereoBuffer::view (l.data() + start, r.data() + start, n);
            b.process (buffer, n);
            start += n;
        }
        // Joins both channels into one vector, so a single comparison covers them.
        l.insert (l.end(), r.begin(), r.end());
        return l;
    };
    set ("AsymDrive", "Asym", 0.0f);
    set ("NoisifyBlk", "Wet", 0.0f);
    for (VoiceBlock* b : { static_cast<VoiceBlock*> (&block<AsymDriveBlock> ("AsymDrive_1")),
                           static_cast<VoiceBlock*> (&block<NoisifyBlock> ("NoisifyBlk_1")),
                           static_cast<VoiceBlock*> (&block<OrbModBlock> ("OrbMod_1")) })
    {
        SCOPED_TRACE (b->instance_id.toStdString());
        const auto whole = play (*b, { kSubBlockSize }, false);
        for (const auto& pieces : std::vector<std::vector<int>> { { 1 }, { 7, 7, 7, 7, 4 }, { 25, 7 } })
            EXPECT_EQ (play (*b, pieces, false), whole) << "first piece " << pieces[0];
        // This is the control for the equalities above: guarding at each piece must change the
        // output, or those would hold even if the guard ignored the grid.
        EXPECT_NE (play (*b, { 7, 7, 7, 7, 4 }, true), whole) << "the tail never reaches the guard";
    }
}

//==============================================================================
struct FluxCase
{
    float flux, engine;
};

class OrbitFlux : public ::testing::TestWithParam<FluxCase>
{
};

TEST_P (OrbitFlux, IsCubedAndScaledByAHundred)
{
    EXPECT_FLOAT_EQ (OrbModBlock::flux_to_engine (GetParam().flux), GetParam().engine);
}

// The cube keeps the sign and flattens the response near zero: 0.2 gives 0.008 * 100 = 0.8, while
// 0.5 already gives 12.5.
INSTANTIATE_TEST_SUITE_P (Values, OrbitFlux,
                          ::testing::Values (FluxCase { 0.5f, 12.5f }, FluxCase { -1.0f, -100.0f }, FluxCase { 0.0f, 0.0f },
                                             FluxCase { 0.2f, 0.8f }));

TEST_F (DistortSound, OrbitModesSetTheModulatorPathAndLatencyIsThreeAtEveryRate)
{
    auto& orbit = block<OrbModBlock> ("OrbMod_1");
    // Before any mode is set, the flags must already match those of mode 0 in the tables below.
    EXPECT_FALSE (orbit.orbit.modulator_through_hilbert);
    EXPECT_TRUE (orbit.orbit.modulator_from_chainsaw);

    const bool through[] = { false, true, false }, chainsaw[] = { true, true, false };
    for (double rate : { 44100.0, 192000.0 })
    {
        ready (orbit, rate);
        EXPECT_EQ (orbit.get_latency_samples(), 3);
        for (int mode = 0; mode < 3; ++mode)
        {
            set ("OrbMod", "Mode", (float) mode);
            std::vector<float> l (32, 0.1f), r (32, 0.1f);
            // The flags are read only after a rendered block, not straight after set. The second
            // rate starts from mode 2, so the way back to mode 0 is covered too.
            run (orbit, l, r);
            EXPECT_EQ (orbit.orbit.modulator_through_hilbert, through[mode]) << mode;
            EXPECT_EQ (orbit.orbit.modulator_from_chainsaw, chainsaw[mode]) << mode;
        }
    }
}

// Char bends the input's phase vector towards a modulator at the note: sidebands at the
// input frequency plus and minus the note appear.
TEST_F (DistortSound, OrbitCharacterAddsSidebandsAtTheNote)
{
    constexpr double rate = 48000.0;
    auto& orbit = block<OrbModBlock> ("OrbMod_1");
    ready (orbit, rate);
    const int n = 32768;
    const auto x = make_sine (1000.0, rate, 0.5f, n);

    auto sideband_db = [&] {
        orbit.reset();
        const auto p = power_spectrum (run_mono (orbit, x), n - 16384, 14);
        const double bin = rate / 16384.0;
        // Sums 7 bins around a frequency, because the window spreads a tone over several bins and
        // 1200 Hz falls between two of them.
        auto at = [&] (double hz) {
            double s = 0;
            for (int k = -3; k <= 3; ++k)
                s += p[(size_t) (std::lround (hz / bin) + k)];
            return s;
        };
        // The sidebands sit 200 Hz either side of the 1 kHz input, so these frequencies must
        // follow the fixture's note. The tiny addend keeps the logarithm finite.
        return 10.0 * std::log10 ((at (800.0) + at (1200.0) + 1.0e-30) / at (1000.0));
    };

    // The render without the bend is the control: it must show almost nothing at 800 and 1200 Hz,
    // so what appears at 0.5 comes from the modulation.
    set ("OrbMod", "Amt", 0.0f);
    const double plain = sideband_db();
    set ("OrbMod", "Amt", 0.5f);
    const double bent = sideband_db();
    EXPECT_LT (plain, -60.0);
    EXPECT_GT (bent, -30.0);
}

} // namespace
} // namespace tessaron::test
