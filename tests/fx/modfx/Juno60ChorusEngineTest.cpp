/*
 * Checks the engine's modes by watching its modulated delays and its triangle LFO, and then its
 * sound by level, timing and peak. The engine works in place on two channel pointers. Delays,
 * centres and spans are in samples, so they scale with the rate given to prepare, and a mode may
 * be set before or after that call. The sweep test goes one sample at a time to see every delay,
 * while the audio tests mostly use blocks of 32.
 */
#include "fx/modfx/Juno60ChorusEngine.h"
#include "support/AllocationGuard.h"
#include "support/DspTestSignals.h"
#include "support/StereoRun.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessaron::test
{
namespace
{

// The bounds start crossed over, so the first value added becomes both the lowest and the highest.
struct Range
{
    float lo = 1.0e9f, hi = -1.0e9f;
    void add (float x)
    {
        lo = std::min (lo, x);
        hi = std::max (hi, x);
    }
};

// The delay limits are samples at 44.1 kHz: 67.914 is 1.54 ms and 238.14 is 5.4 ms. The last field
// says whether both channels' delays rise and fall together.
struct SweepCase
{
    int mode;
    float left_lo, left_hi, right_lo, right_hi;
    double hz;
    bool together;
};

class Juno60Sweep : public ::testing::TestWithParam<SweepCase>
{
};

TEST_P (Juno60Sweep, EachModeSweepsTheDelaysOverItsRangesAtItsRate)
{
    const auto& c = GetParam();
    constexpr double rate = 44100.0;
    Juno60ChorusEngine engine;
    engine.prepare (rate);
    engine.reset();
    engine.set_mode (c.mode);
    engine.set_amount (0.5f);

    Range left, right;
    std::vector<float> l (32, 0.1f), r (32, 0.1f);
    // Two and a half LFO cycles, rounded up to whole blocks. The triangle turns twice a cycle, so
    // the three turns needed below occur wherever the LFO starts.
    const int blocks = (int) (2.5 * rate / c.hz / 32.0) + 1;
    double product = 0.0;
    std::vector<int> turns;
    float previous = engine.get_lfo_increment();

    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < 32; ++i)
        {
            engine.process (l.data() + i, r.data() + i, 1);
            left.add (engine.get_delay (0));
            right.add (engine.get_delay (1));
            // Both factors are distances from the channel's centre, so the sum grows positive when
            // the delays move together and negative when one is long while the other is short.
            product += (engine.get_delay (0) - engine.channels[0].centre) * (engine.get_delay (1) - engine.channels[1].centre);
            // The increment's sign is the triangle's direction, so a change of sign marks a turn.
            if ((engine.get_lfo_increment() > 0.0f) != (previous > 0.0f))
                turns.push_back (b * 32 + i);
            previous = engine.get_lfo_increment();
        }
    }

    EXPECT_NEAR (left.lo, c.left_lo, 0.15f);
    EXPECT_NEAR (left.hi, c.left_hi, 0.15f);
    EXPECT_NEAR (right.lo, c.right_lo, 0.15f);
    EXPECT_NEAR (right.hi, c.right_hi, 0.15f);
    EXPECT_EQ (product > 0.0, c.together);

    // A full triangle cycle is two turns.
    ASSERT_GE (turns.size(), 3u);
    // Measuring from the first turn to the third leaves out the partial ramp at the start. In mode
    // 2 that is 44100 / 8.75 = 5040 samples, give or take 2.5.
    EXPECT_NEAR ((double) (turns[2] - turns[0]), rate / c.hz, rate / c.hz * 5.0e-4);
}

INSTANTIATE_TEST_SUITE_P (Modes, Juno60Sweep,
                          ::testing::Values (SweepCase { 0, 67.914f, 227.115f, 66.591f, 238.14f, 0.513, false },
                                             SweepCase { 1, 67.914f, 227.115f, 66.591f, 238.14f, 0.863, false },
                                             SweepCase { 2, 142.002f, 156.996f, 149.058f, 165.375f, 8.75, true }));

TEST (Juno60ChorusEngine, AtAmountZeroFromAResetTheOutputIsTheInput)
{
    Juno60ChorusEngine engine;
    engine.prepare (48000.0);
    engine.reset();
    engine.set_mode (1);
    engine.set_amount (0.0f);
    auto l = make_signal (SignalKind::noise, 9600, 1), r = make_signal (SignalKind::noise, 9600, 2);
    const auto in_l = l, in_r = r;
    for (int pos = 0; pos < 9600; pos += 32)
        engine.process (l.data() + pos, r.data() + pos, 32);
    EXPECT_EQ (l, in_l);
    EXPECT_EQ (r, in_r);
}

TEST (Juno60ChorusEngine, ModeChangesKeepTheLfoAndOnlyValidModesApply)
{
    Juno60ChorusEngine engine;
    engine.prepare (44100.0);
    engine.set_mode (0);
    std::vector<float> l (1000, 0.0f), r (1000, 0.0f);
    engine.process (l.data(), r.data(), 1000);
    const float lfo = engine.get_lfo();
    const bool rising = engine.get_lfo_increment() > 0.0f;

    engine.set_mode (2);
    EXPECT_EQ (engine.get_lfo(), lfo);
    EXPECT_EQ (engine.get_lfo_increment() > 0.0f, rising);
    // The triangle travels 4 units a cycle, up and back down, so its step per sample is 4 times
    // the frequency over the rate. Only the size is compared, because the sign depends on the
    // direction it was moving.
    EXPECT_NEAR (std::abs (engine.get_lfo_increment()), 4.0f * 8.75f / 44100.0f, 1.0e-9f);
    EXPECT_NEAR (engine.channels[0].centre, 149.499f, 0.01f);

    // Valid modes are 0 to 2, so 7 must leave mode 2's speed and centre in force.
    engine.set_mode (7);
    EXPECT_NEAR (std::abs (engine.get_lfo_increment()), 4.0f * 8.75f / 44100.0f, 1.0e-9f);
    EXPECT_NEAR (engine.channels[0].centre, 149.499f, 0.01f);
}

TEST (Juno60ChorusEngine, ANewRateResizesTheLinesAndRescalesTheMode)
{
    Juno60ChorusEngine engine;
    // Set before any rate is known: each prepare below has to turn the mode's times into samples
    // again.
    engine.set_mode (0);

    // The longest delay, 5.4 ms, is 259 samples at 48 kHz and fits in 512, but at 96 kHz it is 518
    // and needs 1024.
    for (const auto& [rate, size] : { std::pair { 44100.0, 512 }, std::pair { 48000.0, 512 }, std::pair { 96000.0, 1024 } })
    {
        engine.prepare (rate);
        EXPECT_EQ (engine.line_size(), size) << rate;
        EXPECT_NEAR (engine.channels[0].centre, 0.003345 * rate, 0.01) << rate;
        EXPECT_NEAR (engine.channels[1].half_span, 0.001945 * rate, 0.01) << rate;
        EXPECT_NEAR (std::abs (engine.get_lfo_increment()), 4.0 * 0.513 / rate, 1.0e-9) << rate;
    }
}

// The write path's and the read path's low-passes sit at 7 and 10 kHz: at a rate whose Nyquist
// frequency lies below them the chorus stays stable and plays a low tone at the level it has at
// 48 kHz.
TEST (Juno60ChorusEngine, EveryRateFromEightKilohertzPlaysALowToneAtOneLevel)
{
    const auto level_at = [] (double rate) {
        Juno60ChorusEngine engine;
        engine.set_mode (0);
        engine.prepare (rate);
        engine.set_amount (0.6f);
        const int n = (int) rate;
        auto left = make_sine (220.0, rate, 0.5f, n), right = left;
        render_blocks (left, right, 32, [&] (float* l, float* r, int k) { engine.process (l, r, k); });
        EXPECT_EQ (count_unclean (left) + count_unclean (right), 0) << rate;
        double sum = 0.0;
        // Only the second half is measured, to leave out the start-up. Half of n samples on two
        // channels makes n values, so dividing by n gives the mean square.
        for (int i = n / 2; i < n; ++i)
            sum += (double) left[(size_t) i] * left[(size_t) i] + (double) right[(size_t) i] * right[(size_t) i];
        return to_db (std::sqrt (sum / (double) n));
    };

    const double reference = level_at (48000.0);
    for (const double rate : { 8000.0, 11025.0, 22050.0, 44100.0, 192000.0 })
        EXPECT_NEAR (level_at (rate), reference, 1.0) << rate;
}

TEST (Juno60ChorusEngine, TheWetSignalIsADelayedCopyAndProcessingIsCleanAndAllocationFree)
{
    Juno60ChorusEngine engine;
    engine.prepare (44100.0);
    engine.reset();
    // Mode 2 has the narrowest sweep, 142 to 157 samples on the left, so the place of the echo can
    // be foretold closely.
    engine.set_mode (2);
    engine.set_amount (1.0f);

    // Full wet: an impulse comes back around the centre delay, not at once.
    std::vector<float> l (1024, 0.0f), r (1024, 0.0f);
    l[0] = r[0] = 0.5f;
    engine.process (l.data(), r.data(), 1024);
    int loudest = 0;
    for (int i = 0; i < 1024; ++i)
        if (std::abs (l[(size_t) i]) > std::abs (l[(size_t) loudest]))
            loudest = i;
    EXPECT_GT (loudest, 140);
    EXPECT_LT (loudest, 170);
    EXPECT_LT (std::abs (l[0]), 1.0e-3f);

    auto a = make_signal (SignalKind::noise, 44100, 3), b = make_signal (SignalKind::dc, 44100);
    {
        AllocationGuard guard;
        // 44100 is not a multiple of 32, so the last call gets the 4 samples that remain.
        for (int pos = 0; pos < 44100; pos += 32)
            engine.process (a.data() + pos, b.data() + pos, std::min (32, 44100 - pos));
        EXPECT_EQ (guard.allocations(), 0u);
    }
    EXPECT_EQ (count_unclean (a), 0);
    EXPECT_LT (peak_of (a), 4.0f);
}

TEST (Juno60ChorusEngine, TheTableTanhFollowsTheFunction)
{
    // At 12 the true value already rounds to 1 in single precision, so the sweep covers the flat
    // ends as well as the slope.
    for (float x = -12.0f; x <= 12.0f; x += 0.0137f)
        ASSERT_NEAR (Juno60ChorusEngine::table_tanh (x), std::tanh (x), 2.0e-6f) << x;
    // A NaN has to come out as 0, where std::tanh would pass it on.
    EXPECT_EQ (Juno60ChorusEngine::table_tanh (std::nanf ("")), 0.0f);
}

} // namespace
} // namespace tessaron::test
