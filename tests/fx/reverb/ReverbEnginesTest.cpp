#include "support/StageRobustness.h"
#include "support/StereoRun.h"

#include "fx/reverb/CloudsReverb.h"
#include "fx/FxHolder.h"
#include "fx/reverb/Shimmer2.h"
#include "fx/reverb/SimpleReverb.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <limits>
#include <vector>

namespace tessaron::test
{
namespace
{

/** Runs an engine over a stereo signal in sub-blocks, in place. */
template <typename Engine>
void run_engine (Engine& engine, std::vector<float>& l, std::vector<float>& r, int block = 32)
{
    render_blocks (l, r, block, [&] (float* a, float* b, int n) {
        auto io = StereoBuffer::view (a, b, n);
        engine.process (io, io, n);
    });
}

/** The level of a frequency in a stretch of a signal (a single DFT bin, Hann window). */
double level_at (const float* x, int n, double hz, double rate)
{
    std::complex<double> sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * M_PI * i / (n - 1));
        sum += (double) x[i] * w * std::polar (1.0, -2.0 * M_PI * hz * i / rate);
    }
    return std::abs (sum) / n;
}

/** The strongest frequency of a stretch, searched on a grid. */
double peak_frequency (const float* x, int n, double rate, double low, double high, double step = 2.0)
{
    double best = 0.0, best_hz = 0.0;
    for (double hz = low; hz <= high; hz += step)
        if (const double v = level_at (x, n, hz, rate); v > best)
            best = v, best_hz = hz;
    return best_hz;
}

//==============================================================================
// Robustness of the three engines, each run by its holder fully wet.

template <typename Engine>
StageFactory holder_stage (const char* name, std::function<void (Engine&)> setup = {})
{
    return { name, [setup] (double rate) {
                auto engine = std::make_shared<Engine>();
                if (setup)
                    setup (*engine);
                auto holder = std::make_shared<FxHolder> (engine);
                holder->params->wet = 1.0f;
                holder->set_silence_tail (2.0);
                holder->set_output_flush (1.0e-7f);
                holder->prepare (rate);
                return make_runner (holder, [engine] (FxHolder& h, float* l, float* r, int n) {
                    auto io = StereoBuffer::view (l, r, n);
                    h.process_replacing (io, n);
                });
            } };
}

std::vector<StageFactory> reverb_engines()
{
    return {
        holder_stage<SimpleReverb> (
            "SimpleReverb",
            [] (SimpleReverb& e) {
        e.size = 1.0f;
        e.gain = 0.7f;
            }),
        holder_stage<Shimmer2> (
            "ShimmerUpAnOctave",
            [] (Shimmer2& e) {
        e.size = 1.0f;
        e.semitones = 12.0f;
        e.cutoff = 20000.0f;
        e.drunk = 0.99f;
            }),
        holder_stage<Shimmer2> (
            "ShimmerDownDark",
            [] (Shimmer2& e) {
        e.semitones = -12.0f;
        e.cutoff = 100.0f;
            }),
        holder_stage<CloudsReverb> (
            "CloudsLongest",
            [] (CloudsReverb& e) {
        e.size = 1.0f;
        e.lush = 1.0f;
        e.space = 0.0f;
        e.early = 1.0f;
            }),
        holder_stage<CloudsReverb> (
            "CloudsDefaults",
            [] (CloudsReverb& e) {
        e.size = 0.7f;
        e.space = 0.3f;
            }),
        };
}

class ReverbEngineRobustness : public ::testing::TestWithParam<RobustnessParam>
{
};

TEST_P (ReverbEngineRobustness, OutputIsCleanAndProcessDoesNotAllocate)
{
    expect_clean_and_allocation_free (GetParam());
}

INSTANTIATE_TEST_SUITE_P (Engines, ReverbEngineRobustness,
                          ::testing::Combine (::testing::ValuesIn (reverb_engines()),
                                              ::testing::Values (SignalKind::silence, SignalKind::noise, SignalKind::dc,
                                                                 SignalKind::impulse)),
                          robustness_name);

class ReverbEngineBadInput : public ::testing::TestWithParam<StageFactory>
{
};

TEST_P (ReverbEngineBadInput, ANonFiniteSampleDoesNotPoisonTheMemories)
{
    auto render = [] (const StageFactory& factory, bool bad) {
        auto runner = factory.make (48000.0);
        auto l = make_signal (SignalKind::noise, 48000, 21), r = make_signal (SignalKind::noise, 48000, 22);
        if (bad)
        {
            l[100] = std::numeric_limits<float>::quiet_NaN();
            r[200] = std::numeric_limits<float>::infinity();
        }
        render_blocks (l, r, 32, [&] (float* a, float* b, int n) { runner->process (a, b, n); });
        return std::pair { l, r };
    };
    const auto [l, r] = render (GetParam(), true);
    const auto [clean_l, clean_r] = render (GetParam(), false);

    // The holder's dry path passes the bad samples themselves; everything after their block is
    // clean, and the effect still sounds as it does without them.
    const std::vector<float> later_l (l.begin() + 256, l.end()), later_r (r.begin() + 256, r.end());
    EXPECT_EQ (count_unclean (later_l), 0);
    EXPECT_EQ (count_unclean (later_r), 0);

    auto rms_of_end = [] (const std::vector<float>& x) {
        double sum = 0.0;
        for (size_t i = x.size() / 2; i < x.size(); ++i)
            sum += (double) x[i] * x[i];
        return std::sqrt (sum / (double) (x.size() / 2));
    };
    EXPECT_NEAR (rms_of_end (l), rms_of_end (clean_l), 0.1 * rms_of_end (clean_l));
    EXPECT_NEAR (rms_of_end (r), rms_of_end (clean_r), 0.1 * rms_of_end (clean_r));
}

INSTANTIATE_TEST_SUITE_P (Engines, ReverbEngineBadInput, ::testing::ValuesIn (reverb_engines()),
                          [] (const auto& info) { return info.param.name; });

// Start phases and grain jitter come from each engine's own generator: the process's shared
// one is left alone, and two engines given the same input sound the same.
template <typename Engine>
std::vector<float> render_fresh (int seed_shared_generator)
{
    std::srand ((unsigned) seed_shared_generator);
    Engine engine;
    engine.prepare (48000.0);
    auto l = make_signal (SignalKind::noise, 24000, 61), r = make_signal (SignalKind::noise, 24000, 62);
    run_engine (engine, l, r);
    return l;
}

template <typename Engine>
void expect_own_generator()
{
    std::srand (77);
    const int expected_next = std::rand();
    const auto first = render_fresh<Engine> (77);
    EXPECT_EQ (std::rand(), expected_next) << "the shared generator was drawn from";
    EXPECT_EQ (render_fresh<Engine> (12345), first);
}

TEST (ReverbEngineRandomness, CloudsDrawsFromItsOwnGenerator)
{
    expect_own_generator<CloudsReverb>();
}
TEST (ReverbEngineRandomness, ShimmerDrawsFromItsOwnGenerator)
{
    expect_own_generator<Shimmer2>();
}

//==============================================================================
// REVERB

TEST (SimpleReverbEngine, IsTheFrameworkReverbWetOnlyBehindDcBlockersTimesItsGain)
{
    constexpr double rate = 48000.0;
    SimpleReverb engine;
    engine.prepare (rate);
    engine.size = 0.8f;
    engine.width = 0.3f;
    engine.damp = 0.6f;
    engine.gain = 0.7f;

    juce::Reverb reference;
    reference.setSampleRate (rate);
    juce::Reverb::Parameters p;
    p.roomSize = 0.8f;
    p.width = 0.3f;
    p.damping = 0.6f;
    p.wetLevel = 0.66f;
    p.dryLevel = 0.0f;
    reference.setParameters (p);

    auto l = make_signal (SignalKind::noise, 9600, 3), r = make_signal (SignalKind::noise, 9600, 4);
    auto rl = l, rr = r;
    run_engine (engine, l, r);

    // The reference: the same DC blockers by hand, then the reverb, then the gain.
    float xl = 0, yl = 0, xr = 0, yr = 0;
    for (size_t i = 0; i < rl.size(); ++i)
    {
        const float a = rl[i] - xl + 0.995f * yl;
        xl = rl[i];
        yl = a;
        rl[i] = a;
        const float b = rr[i] - xr + 0.995f * yr;
        xr = rr[i];
        yr = b;
        rr[i] = b;
    }
    render_blocks (rl, rr, 32, [&] (float* a, float* b, int n) { reference.processStereo (a, b, n); });

    float worst = 0.0f, loudest = 0.0f;
    for (size_t i = 0; i < l.size(); ++i)
    {
        worst = std::max ({ worst, std::abs (l[i] - 0.7f * rl[i]), std::abs (r[i] - 0.7f * rr[i]) });
        loudest = std::max (loudest, std::abs (l[i]));
    }
    EXPECT_GT (loudest, 0.05f);
    EXPECT_LT (worst, 1.0e-5f);
}

/** Seconds a 3 kHz tone's tail takes to fall by 60 dB in the reverb at a rate: its energy still
    to come (summed backwards from the end, which smooths the combs' beats) from 5 to 35 dB below
    the tail's whole, times two. */
double decay_seconds_at_3khz (double rate, float damp)
{
    SimpleReverb engine;
    engine.prepare (rate);
    engine.size = 0.6f;
    engine.damp = damp;
    const int burst = (int) (0.3 * rate), total = (int) (3.5 * rate);
    std::vector<float> l ((size_t) total, 0.0f), r ((size_t) total, 0.0f);
    for (int i = 0; i < burst; ++i)
        l[(size_t) i] = r[(size_t) i] = 0.3f * (float) std::sin (2.0 * M_PI * 3000.0 * i / rate);
    run_engine (engine, l, r);

    std::vector<double> to_come ((size_t) (total - burst) + 1, 0.0);
    for (int i = total - 1; i >= burst; --i)
        to_come[(size_t) (i - burst)] = to_come[(size_t) (i - burst) + 1] + (double) l[(size_t) i] * l[(size_t) i]
                                      + (double) r[(size_t) i] * r[(size_t) i];
    const auto when_below = [&] (double db) {
        const double limit = to_come[0] * std::pow (10.0, -db / 10.0);
        for (size_t i = 0; i < to_come.size(); ++i)
            if (to_come[i] < limit)
                return (double) i / rate;
        return -1.0;
    };
    const double at_5 = when_below (5.0), at_35 = when_below (35.0);
    EXPECT_GT (at_35, at_5) << "the tail did not fall by 35 dB at " << rate;
    return 2.0 * (at_35 - at_5);
}

// The combs' damping is a one-pole a sample, whose corner follows the rate unless it is moved: a
// high tone's tail lasts as long at 44.1 and 192 kHz as at 48 (with the corner left to follow, at
// 192 kHz it rang on 29 % longer at half the damping and 73 % at full; at 44.1 kHz 10 % shorter at
// full). What stays (up to 5 %) is where the tone falls among the combs' modes at each rate.
TEST (SimpleReverbEngine, AHighTonesTailLastsAsLongAtEveryRate)
{
    for (const float damp : { 0.5f, 1.0f })
    {
        const double reference = decay_seconds_at_3khz (48000.0, damp);
        EXPECT_GT (reference, 0.5) << "damping " << damp;
        for (const double rate : { 44100.0, 192000.0 })
            EXPECT_NEAR (decay_seconds_at_3khz (rate, damp), reference, 0.07 * reference)
                << "damping " << damp << " at " << rate / 1000.0 << " kHz";
    }
}

TEST (SimpleReverbEngine, ConstantInputLeavesNoLastingOutput)
{
    SimpleReverb engine;
    engine.prepare (44100.0);
    std::vector<float> l (44100 * 3, 0.5f), r (44100 * 3, -0.5f);
    run_engine (engine, l, r);

    // The blockers lose 0.5 % a sample: after three seconds the reverb has nothing left to ring.
    float tail = 0.0f;
    for (size_t i = l.size() - 4410; i < l.size(); ++i)
        tail = std::max ({ tail, std::abs (l[i]), std::abs (r[i]) });
    EXPECT_LT (tail, 1.0e-4f);
}

// Bursts, each followed by silence long enough for the tail to end and the memories to be cleared:
// the next burst sounds, sample for sample, as in the same reverb whose memories are cleared by
// hand there.
TEST (SimpleReverbEngine, AfterItsTailIsClearedANewSoundStartsFromClearMemories)
{
    constexpr double rate = 48000.0;
    const auto burst_l = make_signal (SignalKind::noise, 9600, 5), burst_r = make_signal (SignalKind::noise, 9600, 6);
    SimpleReverb engines[2];
    for (auto& engine : engines)
    {
        engine.prepare (rate);
        // Twice: the memories are cleared at the end of every tail, not only of the first.
        for (int round = 0; round < 2; ++round)
        {
            auto l = burst_l, r = burst_r;
            run_engine (engine, l, r);
            std::vector<float> quiet_l (6 * 48000, 0.0f), quiet_r (6 * 48000, 0.0f);
            run_engine (engine, quiet_l, quiet_r);
            EXPECT_EQ (quiet_l.back(), 0.0f);
        }
    }
    engines[1].reset();

    auto a = burst_l, b = burst_r, c = burst_l, d = burst_r;
    run_engine (engines[0], a, b);
    run_engine (engines[1], c, d);
    for (size_t i = 0; i < a.size(); ++i)
    {
        ASSERT_EQ (a[i], c[i]) << "left, sample " << i;
        ASSERT_EQ (b[i], d[i]) << "right, sample " << i;
    }
}

// A reset in the middle of a sound (All Sound Off, a change of sound) leaves nothing to ring: zeros
// after it come out as zeros, the DC blockers before the reverb holding nothing either.
TEST (SimpleReverbEngine, AResetMidSoundLeavesDigitalSilence)
{
    SimpleReverb engine;
    engine.prepare (48000.0);
    auto l = make_signal (SignalKind::noise, 9600, 7), r = make_signal (SignalKind::noise, 9600, 8);
    run_engine (engine, l, r);
    engine.reset();

    std::vector<float> quiet_l (48000, 0.0f), quiet_r (48000, 0.0f);
    run_engine (engine, quiet_l, quiet_r);
    const auto loudest = [] (const std::vector<float>& x) {
        float m = 0.0f;
        for (float v : x)
            m = std::max (m, std::abs (v));
        return m;
    };
    EXPECT_EQ (loudest (quiet_l), 0.0f);
    EXPECT_EQ (loudest (quiet_r), 0.0f);
}

//==============================================================================
// The cloud reverb's seeded sequences against the framework's SHA-256.

TEST (CloudSequences, AreChainedSha256DigestsOfTheSeed)
{
    for (std::int64_t seed : { (std::int64_t) 1150000000, (std::int64_t) -5, (std::int64_t) 0, ~(std::int64_t) 337000000 })
    {
        std::vector<double> values (36);
        clouds::seeded_sequence (seed, 36, values.data());

        juce::MemoryBlock message;
        for (int b = 0; b < 8; ++b)
            message.append (&(const std::uint8_t&) (std::uint8_t) ((std::uint64_t) seed >> (8 * b)), 1);

        std::vector<std::uint8_t> stream;
        for (int pass = 0; pass < 36 / 8 + 1; ++pass)
        {
            const auto digest = juce::SHA256 (message).getRawData();
            stream.insert (stream.end(), (const std::uint8_t*) digest.getData(), (const std::uint8_t*) digest.getData() + 32);
            message = juce::MemoryBlock (digest.getData(), 8);
        }

        for (int i = 0; i < 36; ++i)
        {
            const std::uint32_t word = (std::uint32_t) stream[(size_t) (4 * i)]
                                     | (std::uint32_t) stream[(size_t) (4 * i + 1)] << 8
                                     | (std::uint32_t) stream[(size_t) (4 * i + 2)] << 16
                                     | (std::uint32_t) stream[(size_t) (4 * i + 3)] << 24;
            ASSERT_EQ (values[(size_t) i], word / 4294967295.0) << "seed " << seed << ", value " << i;
        }
    }
}

TEST (CloudSequences, BlendingCrossesTowardsTheComplementedSeed)
{
    double plain[24], complement[24], none[24], full[24], half[24];
    clouds::seeded_sequence (1890000000, 24, plain);
    clouds::seeded_sequence (~(std::int64_t) 1890000000, 24, complement);
    clouds::blended_sequence (1890000000, 24, 0.0, none);
    clouds::blended_sequence (1890000000, 24, 1.0, full);
    clouds::blended_sequence (1890000000, 24, 0.5, half);
    for (int i = 0; i < 24; ++i)
    {
        EXPECT_EQ (none[i], plain[i]);
        EXPECT_EQ (full[i], complement[i]);
        EXPECT_DOUBLE_EQ (half[i], 0.5 * (plain[i] + complement[i]));
    }

    // A negative seed widens with its sign.
    double negative[8], wide[8];
    clouds::blended_sequence (-7, 8, 0.0, negative);
    clouds::seeded_sequence ((std::int64_t) 0xFFFFFFFFFFFFFFF9ull, 8, wide);
    EXPECT_EQ (negative[0], wide[0]);
}

//==============================================================================
// CLOUDS

/** The time the impulse response's energy takes to fall by 60 dB, from the slope of its
    backward-integrated energy between -5 and -25 dB. */
double decay_seconds (const std::vector<float>& l, const std::vector<float>& r, double rate)
{
    std::vector<double> energy (l.size() + 1, 0.0);
    for (size_t i = l.size(); i-- > 0;)
        energy[i] = energy[i + 1] + (double) l[i] * l[i] + (double) r[i] * r[i];

    auto time_at = [&] (double db) {
        const double level = energy[0] * std::pow (10.0, db / 10.0);
        for (size_t i = 0; i < energy.size(); ++i)
            if (energy[i] < level)
                return (double) i / rate;
        return (double) energy.size() / rate;
    };
    return (time_at (-25.0) - time_at (-5.0)) * 60.0 / 20.0;
}

std::vector<float> impulse_response (CloudsReverb& engine, double rate, double seconds, std::vector<float>& right)
{
    std::vector<float> left ((size_t) (rate * seconds), 0.0f);
    right.assign (left.size(), 0.0f);
    left[0] = right[0] = 1.0f;
    run_engine (engine, left, right);
    return left;
}

/** A middle-sized hall: size 0.7, space 0.3, early and lush 0.5. */
void prepare_a_hall (CloudsReverb& engine, double rate)
{
    engine.size = 0.7f;
    engine.space = 0.3f;
    engine.early = 0.5f;
    engine.lush = 0.5f;
    engine.prepare (rate);
}

TEST (CloudsReverbEngine, DefaultsDecayInTheirTimeAtEveryRate)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        CloudsReverb engine;
        prepare_a_hall (engine, rate);

        std::vector<float> right;
        const auto left = impulse_response (engine, rate, 6.0, right);

        const double expected = clouds::t1000 (0.7) * 59.95 + 0.05;
        EXPECT_NEAR (expected, 7.54, 0.05);
        EXPECT_NEAR (decay_seconds (left, right, rate), expected, 0.2 * expected) << rate;
        EXPECT_EQ (engine.ctrl->left.active_lines, 6);
        EXPECT_EQ (engine.ctrl->left.params[8], 258.0);
    }
}

// A low note's reverb lasts as long at 192 kHz as at 48: the lines' feedback DC blockers keep
// their corner in Hz (kept per sample, it lies near 150 Hz at 192 kHz, and the band below 100 Hz
// fell by 60 dB in 1.3 s against 5.4 s at 48 kHz).
TEST (CloudsReverbEngine, ALowBandDecaysInItsTimeAtEveryRate)
{
    const auto low_decay = [] (double rate) {
        CloudsReverb engine;
        prepare_a_hall (engine, rate);
        std::vector<float> right;
        auto left = impulse_response (engine, rate, 6.0, right);
        // Four one-pole low-passes at 100 Hz: the band under the blockers' old corner at 192 kHz.
        const double a = std::exp (-2.0 * M_PI * 100.0 / rate);
        for (auto* channel : { &left, &right })
            for (int pass = 0; pass < 4; ++pass)
            {
                double y = 0.0;
                for (auto& v : *channel)
                    v = (float) (y = (1.0 - a) * v + a * y);
            }
        return decay_seconds (left, right, rate);
    };
    const double at_48k = low_decay (48000.0);
    EXPECT_GT (at_48k, 3.0);
    EXPECT_NEAR (low_decay (192000.0), at_48k, 0.1 * at_48k);
}

TEST (CloudsReverbEngine, ControlsReachTheirEngineValues)
{
    CloudsReverb engine;
    engine.prepare (48000.0);
    std::vector<float> l (32, 0.0f), r (32, 0.0f);

    struct Case
    {
        float early, lush, space, size;
        int lines;
        double delay_ms;
        double decay_s;
        double early_gain;
    };
    for (const auto& c :
         { Case { 0.5f, 0.0f, 1.0f, 0.0f, 1, 20.0, 0.05, 0.0909 }, Case { 1.0f, 1.0f, 0.0f, 1.0f, 12, 1000.0, 60.0, 1.0 },
           Case { 0.0f, 0.5f, 0.3f, 0.7f, 6, 258.0, 7.54, 0.0 } })
    {
        engine.early = c.early;
        engine.lush = c.lush;
        engine.space = c.space;
        engine.size = c.size;
        run_engine (engine, l, r);
        const auto& ch = engine.ctrl->right;
        EXPECT_EQ (ch.active_lines, c.lines);
        EXPECT_NEAR (ch.params[8], c.delay_ms, 1.0e-9);
        EXPECT_NEAR (ch.params[9], c.decay_s, 0.01);
        EXPECT_NEAR (ch.early_gain, c.early_gain, 1.0e-3);
    }
}

TEST (CloudsReverbEngine, BuffersHoldTheLongestDelaysAtHighRates)
{
    // One second of line delay at 192 kHz, the taps spread over 350 ms: nothing may wrap.
    CloudsReverb engine;
    engine.space = 0.0f;
    engine.lush = 1.0f;
    engine.prepare (192000.0);
    const auto& ch = engine.ctrl->left;
    for (const auto& line : ch.lines)
        EXPECT_GT ((int) line.delay_line.buffer.size(), line.delay_line.delay + (int) line.delay_line.depth + 2);
    EXPECT_GT (ch.taps.size, ch.taps.tap_positions[(size_t) ch.taps.taps - 1]);
    EXPECT_EQ (ch.taps.size, 192000);
    for (const auto& stage : ch.early.stages)
        EXPECT_GT (stage.size, stage.delay + (int) stage.depth + 1);
}

TEST (CloudsReverbEngine, ABlockLongerThanTheChunkIsTheSameAsItsPieces)
{
    auto make = [] {
        auto e = std::make_unique<CloudsReverb>();
        e->prepare (48000.0);
        return e;
    };
    auto whole = make(), pieces = make();

    auto l1 = make_signal (SignalKind::noise, 10000, 5), r1 = make_signal (SignalKind::noise, 10000, 6);
    auto l2 = l1, r2 = r1;
    run_engine (*whole, l1, r1, 10000);
    run_engine (*pieces, l2, r2, 32);
    EXPECT_EQ (l1, l2);
    EXPECT_EQ (r1, r2);
}

TEST (CloudsReverbEngine, ASkipMovesTheModulationOnAsProcessedSilenceWould)
{
    auto make = [] {
        auto e = std::make_unique<CloudsReverb>();
        e->prepare (48000.0);
        return e;
    };
    auto awake = make(), rested = make();
    const auto sound = make_signal (SignalKind::noise, 10000, 5);
    auto l1 = sound, r1 = sound, l2 = sound, r2 = sound;
    run_engine (*awake, l1, r1, 32);
    run_engine (*rested, l2, r2, 32);

    // Three seconds and a few samples, so that the clocks stop between two of their updates;
    // both then forget their tails, as a holder does once the silence has lasted.
    const int rest = 144005;
    std::vector<float> zl ((size_t) rest, 0.0f), zr ((size_t) rest, 0.0f);
    run_engine (*awake, zl, zr, 32);
    for (const int piece : { 8192, 3, 100000 })
        rested->skip (piece);
    rested->skip (rest - 8192 - 3 - 100000);
    awake->reset();
    rested->reset();

    l1 = r1 = l2 = r2 = sound;
    run_engine (*awake, l1, r1, 32);
    run_engine (*rested, l2, r2, 32);
    float apart = 0.0f;
    for (size_t i = 0; i < l1.size(); ++i)
        apart = std::max ({ apart, std::abs (l1[i] - l2[i]), std::abs (r1[i] - r2[i]) });
    EXPECT_LT (apart, 1.0e-6f);
}

//==============================================================================
// SHIMMER's stages

TEST (PitchShiftStage, UpAnOctaveDoublesTheFrequency)
{
    constexpr double rate = 48000.0;
    for (auto [semitones, factor] : { std::pair { 12.0f, 2.0 }, std::pair { 0.0f, 1.0 }, std::pair { -12.0f, 0.5 } })
    {
        PitchShift shift;
        shift.prepare (rate);
        shift.set_mix (1.0f);
        shift.set_semitones (semitones);

        auto x = make_sine (440.0, rate, 0.5f, (int) rate);
        std::vector<float> y (x.size());
        for (size_t i = 0; i < x.size(); i += 32)
            shift.process (x.data() + i, y.data() + i, 32);

        const int start = (int) (rate * 0.5), length = 8192;
        EXPECT_NEAR (peak_frequency (y.data() + start, length, rate, 150.0, 1200.0), 440.0 * factor, 6.0) << semitones;
    }
}

TEST (PitchShiftStage, TheLineHoldsWhatTheGrainsReach)
{
    for (double rate : { 22050.0, 36000.0, 44100.0, 192000.0 })
    {
        PitchShift shift;
        shift.prepare (rate);
        const double reach = (shift.grain_ms * 2.0 + shift.jitter_ms) * rate / 1000.0;
        EXPECT_GT ((double) shift.delay.size, reach + 1.0) << rate;
    }
}

TEST (PitchShiftStage, TheLowPassFollowsTheShiftAndStaysBelowHalfTheRate)
{
    PitchShift shift;
    shift.prepare (40000.0);
    shift.set_semitones (0.0f);
    // At 40 kHz a 20 kHz low-pass sits on half the rate; it must stay stable on loud noise.
    auto x = make_signal (SignalKind::noise, 40000, 9);
    std::vector<float> y (x.size());
    shift.process (x.data(), y.data(), (int) x.size());
    EXPECT_EQ (count_unclean (y), 0);
    EXPECT_LT (*std::max_element (y.begin(), y.end()), 4.0f);
}

TEST (ConvStage, TheRightChannelIsTheLeftDelayedByTwentyMsAndASample)
{
    constexpr double rate = 44100.0;
    Conv conv;
    conv.prepare (rate);
    conv.wet = 1.0f;
    conv.width = 1.0f;

    std::vector<float> l ((size_t) rate / 2, 0.0f), r (l.size(), 0.0f);
    l[0] = 1.0f;
    render_blocks (l, r, 32, [&] (float* a, float* b, int n) {
        auto io = StereoBuffer::view (a, b, n);
        conv.process (io, io, n);
    });

    const int offset = (int) (20 * rate / 1000) + 1;
    float loudest = 0.0f, worst = 0.0f;
    for (size_t i = 0; i + (size_t) offset < l.size(); ++i)
    {
        loudest = std::max (loudest, std::abs (l[i]));
        worst = std::max (worst, std::abs (r[i + (size_t) offset] - l[i]));
    }
    EXPECT_GT (loudest, 0.01f);
    EXPECT_LT (worst, 1.0e-6f);
    for (int i = 0; i < offset; ++i)
        ASSERT_EQ (r[(size_t) i], 0.0f) << i;
}

/** The threads of this process now. */
int thread_count()
{
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/task"))
        n += entry.is_directory() ? 1 : 0;
    return n;
}

TEST (ConvStage, MakingAndPreparingStagesStartsNoThread)
{
    // The response's partitions are built where the stage is prepared: no loader runs beside it.
    const int before = thread_count();
    auto a = std::make_unique<Conv>(), b = std::make_unique<Conv>();
    a->prepare (48000.0);
    b->prepare (44100.0);
    b->prepare (96000.0);
    EXPECT_EQ (thread_count(), before);
}

/** The convolution's gain over a band of the voice range, with the stage fully wet: the level
    of a few sines through it, averaged in dB. */
double conv_band_gain_db (double rate)
{
    Conv conv;
    conv.prepare (rate);
    conv.wet = 1.0f;
    const int n = (int) (rate * 1.5);
    double sum_db = 0.0;
    const double tones[] = { 250.0, 500.0, 1000.0, 2000.0, 4000.0 };
    for (double hz : tones)
    {
        conv.reset();
        auto l = make_sine (hz, rate, 0.1f, n), r = std::vector<float> ((size_t) n, 0.0f);
        render_blocks (l, r, 32, [&] (float* a, float* b, int k) {
            auto io = StereoBuffer::view (a, b, k);
            conv.process (io, io, k);
        });
        // Past the response's length (0.68 s) the output is a steady sine.
        const int from = (int) (rate * 0.8);
        sum_db += to_db (sine_amplitude (l, from, n) / 0.1);
    }
    return sum_db / (double) std::size (tones);
}

TEST (ConvStage, ItsGainIsTheSameAtEveryRate)
{
    const double reference = conv_band_gain_db (44100.0);
    for (double rate : { 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        EXPECT_NEAR (conv_band_gain_db (rate), reference, 0.5) << rate;
}

TEST (ShimmerEngine, TheDarkControlSetsTheLoopCutoff)
{
    EXPECT_EQ (Shimmer2::cutoff_for_dark (0.0f), 20000.0f);
    EXPECT_EQ (Shimmer2::cutoff_for_dark (19900.0f), 100.0f);
    EXPECT_EQ (Shimmer2::cutoff_for_dark (19000.0f), 1000.0f);
}

TEST (ShimmerEngine, AnOpenDarkFilterStaysStableAtLowRates)
{
    // Dark at 0 asks for 20 kHz, which is half of a 40 kHz rate.
    constexpr double rate = 40000.0;
    Shimmer2 engine;
    engine.prepare (rate);
    engine.size = 1.0f;
    engine.cutoff = Shimmer2::cutoff_for_dark (0.0f);
    auto l = make_signal (SignalKind::noise, (int) rate * 2, 31), r = make_signal (SignalKind::noise, (int) rate * 2, 32);
    for (auto& x : l)
        x *= 0.125f;
    for (auto& x : r)
        x *= 0.125f;
    run_engine (engine, l, r);

    EXPECT_EQ (count_unclean (l), 0);
    float loudest = 0.0f;
    for (size_t i = 0; i < l.size(); ++i)
        loudest = std::max ({ loudest, std::abs (l[i]), std::abs (r[i]) });
    EXPECT_GT (loudest, 0.01f);
    EXPECT_LT (loudest, 4.0f);

    // Both low-passes of the loop keep their poles clearly inside the unit circle.
    const auto& dark = engine.dark_filter;
    const auto& shifter = engine.shifter->in_lowpass;
    for (const auto& [a1, a2] : { std::pair (dark.a1, dark.a2), std::pair (shifter.a1, shifter.a2) })
    {
        EXPECT_LT (std::abs (a2), 0.99f);
        EXPECT_LT (std::abs (a1), 1.0f + a2 - 0.01f);
    }
}

// The loop's filters guard their memories against denormals where a call ends its grid cell: a
// cell the host's blocks cut into pieces plays as the cell played whole. A quiet input keeps the
// memories near the guard's limit, where it acts.
TEST (ShimmerCells, ACellCutIntoPiecesPlaysAsTheWholeCell)
{
    Shimmer2 whole, cut;
    for (auto* engine : { &whole, &cut })
    {
        engine->prepare (48000.0);
        engine->size = 0.6f;
        engine->semitones = 12.0f;
        engine->cutoff = 8000.0f;
    }
    const std::vector<std::vector<int>> pieces { { 1, 31 }, { 7, 25 }, { 31, 1 }, { 5, 9, 18 }, { 3, 3, 26 } };
    juce::Random input (9);
    std::vector<float> l0 (32), r0 (32), l1 (32), r1 (32), lo (32), ro (32);
    for (int cell = 0; cell < 1500; ++cell)
    {
        for (int i = 0; i < 32; ++i)
            l0[(size_t) i] = l1[(size_t) i] = 2.0e-5f * (input.nextFloat() - 0.5f),
                        r0[(size_t) i] = r1[(size_t) i] = 2.0e-5f * (input.nextFloat() - 0.5f);
        const auto in = StereoBuffer::view (l0.data(), r0.data(), 32);
        auto out = StereoBuffer::view (lo.data(), ro.data(), 32);
        test::play_cell_whole_and_cut (whole, cut, in, out, l1.data(), r1.data(), pieces[(size_t) cell % pieces.size()]);
        for (int i = 0; i < 32; ++i)
        {
            ASSERT_EQ (l1[(size_t) i], lo[(size_t) i]) << "cell " << cell << ", sample " << i;
            ASSERT_EQ (r1[(size_t) i], ro[(size_t) i]) << "cell " << cell << ", sample " << i;
        }
    }
}

/** The tail's level at the shifted and the unshifted frequency, after a tone burst. */
std::pair<double, double> shimmer_tail_levels (float semitones, double hz)
{
    constexpr double rate = 48000.0;
    Shimmer2 engine;
    engine.prepare (rate);
    engine.size = 0.6f;
    engine.semitones = semitones;
    engine.cutoff = 20000.0f;
    engine.drunk = 0.02f;

    const int n = (int) (rate * 4);
    auto l = make_sine (hz, rate, 0.1f, n);
    for (int i = (int) (rate * 0.3); i < n; ++i)
        l[(size_t) i] = 0.0f;
    auto r = l;
    run_engine (engine, l, r);

    const int start = (int) (rate * 2.0), length = 16384;
    return { level_at (l.data() + start, length, hz * std::pow (2.0, semitones / 12.0) * 2.0, rate),
             level_at (l.data() + start, length, hz, rate) };
}

TEST (ShimmerEngine, EachPassOfTheLoopRisesAnOctave)
{
    // Late in the tail the sound has been round the loop more than once: up an octave it
    // carries the second octave above the burst, without a shift it stays at the burst's pitch.
    const auto [up_second_octave, up_fundamental] = shimmer_tail_levels (12.0f, 300.0);
    const auto [flat_second_octave, flat_fundamental] = shimmer_tail_levels (0.0f, 300.0);
    EXPECT_GT (up_second_octave, 4.0 * up_fundamental);
    EXPECT_GT (flat_fundamental, 4.0 * flat_second_octave);
}


//==============================================================================
// The shimmer's loop and the room reverb keep their times in seconds: after a tone burst each
// tail decays in the same time, and stands at the same level against the burst, at every rate.

struct TailFigures
{
    double decay_seconds = 0.0;
    double level_db = 0.0;
};

/** A 1 s burst of middle C (its partials under 3 kHz at 1/h) into the engine, then silence: the
    tail's decay time, and the energy of its first second against the burst's. */
template <typename Engine>
TailFigures tail_after_burst (Engine& engine, double rate, double seconds)
{
    const int n = (int) (rate * seconds), burst = (int) rate;
    std::vector<float> l ((size_t) n, 0.0f);
    for (int i = 0; i < burst; ++i)
        for (int h = 1; h * 261.63 < 3000.0; ++h)
            l[(size_t) i] += (float) (0.02 / h * std::sin (2.0 * M_PI * h * 261.63 * i / rate));
    double burst_energy = 0.0;
    for (int i = 0; i < burst; ++i)
        burst_energy += 2.0 * (double) l[(size_t) i] * l[(size_t) i];
    auto r = l;
    run_engine (engine, l, r);

    const std::vector<float> tail_l (l.begin() + burst, l.end()), tail_r (r.begin() + burst, r.end());
    double first_second = 0.0;
    for (int i = 0; i < burst; ++i)
        first_second += (double) tail_l[(size_t) i] * tail_l[(size_t) i] + (double) tail_r[(size_t) i] * tail_r[(size_t) i];
    return { decay_seconds (tail_l, tail_r, rate), 10.0 * std::log10 (first_second / burst_energy) };
}

/** The engine as `make` sets it up, at 32, 44.1 and 96 kHz against 48 kHz: its decay within 5 %,
    its tail's level within 1 dB; at 48 kHz the decay lies in the range given. */
template <typename Engine>
void expect_tail_alike_at_every_rate (void (*make) (Engine&), double seconds, double shortest, double longest)
{
    const auto at = [&] (double rate) {
        Engine engine;
        make (engine);
        engine.prepare (rate);
        return tail_after_burst (engine, rate, seconds);
    };
    const auto reference = at (48000.0);
    EXPECT_GT (reference.decay_seconds, shortest);
    EXPECT_LT (reference.decay_seconds, longest);
    for (const double rate : { 32000.0, 44100.0, 96000.0 })
    {
        const auto figures = at (rate);
        EXPECT_NEAR (figures.decay_seconds, reference.decay_seconds, 0.05 * reference.decay_seconds)
            << "decay at " << rate << " Hz";
        EXPECT_NEAR (figures.level_db, reference.level_db, 1.0) << "tail level at " << rate << " Hz";
    }
}

void set_up_the_shimmer (Shimmer2& e)
{
    e.size = 0.5f;
    e.drunk = 0.25f;
    e.cutoff = Shimmer2::cutoff_for_dark (0.0f);
}

void set_up_the_room (SimpleReverb& e)
{
    e.size = 0.6f;
    e.damp = 0.5f;
}

TEST (TailsByRate, TheShimmersLoopDecaysInItsTimeAtEveryRate)
{
    expect_tail_alike_at_every_rate (set_up_the_shimmer, 9.0, 6.0, 12.0);
}

TEST (TailsByRate, TheRoomReverbDecaysInItsTimeAtEveryRate)
{
    expect_tail_alike_at_every_rate (set_up_the_room, 4.0, 1.0, 2.5);
}

} // namespace
} // namespace tessaron::test
