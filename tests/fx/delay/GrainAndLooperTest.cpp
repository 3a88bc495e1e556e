/*
 * Drives a granular effect and a looper of several lines, and checks them both by their output and
 * by reading or setting their internal state: rings, envelopes, ramps and the random generator.
 * State that a test sets by hand goes in after prepare and before the audio meant to use it. Most
 * tests run on one thread, but one steps a looper envelope on a second thread while the main
 * thread reads its progress. The closing tests require that processing and resets allocate nothing
 * and that a phrase dies away at several sample rates.
 */
#include "support/AllocationGuard.h"
#include "support/StereoRun.h"

#include "fx/delay/GrainFx.h"
#include "fx/delay/MicroLooper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace tessaron::test
{
namespace
{

constexpr double rate = 48000.0;

//==============================================================================
class GrainEngine : public ::testing::Test
{
protected:
    GrainEngine()
    {
        fx.prepare (rate);
        // A fixed seed gives the same grains each time the test is run, so the limits on levels
        // and counts are repeatable.
        fx.impl->random.setSeed (1234);
    }

    /** Runs n samples of `input` (0 for none) in blocks of 32; returns the left output. */
    std::vector<float> run (int n, float input = 0.0f)
    {
        std::vector<float> l ((size_t) n, input), r ((size_t) n, input);
        run_stereo (l, r, [this] (StereoBuffer& io, int k) { fx.process (io, io, k); });
        return l;
    }

    GrainFx fx { 20, 10.0f };
};

TEST_F (GrainEngine, RingsAreTenSecondsRoundedUpToAPowerOfTwo)
{
    // Ten seconds at 48 kHz are 480000 samples, and the next power of two is 2^19 = 524288. The
    // mask is one less, which lets an index wrap with a bitwise and.
    EXPECT_EQ (fx.impl->ring_left.size(), 524288u);
    EXPECT_EQ (fx.impl->ring_mask, 524287);
}

TEST_F (GrainEngine, SilenceInGivesSilenceOutWhateverTheGrainsDo)
{
    // Restless grains with every octave jump, detune, jitter and spread.
    fx.set_params (2.0f, 0.02f, 3.0f, 12.0f, -1.0f, 1.0f, 1.0f, 0.0f);
    const auto out = run ((int) rate);
    EXPECT_EQ (peak_of (out), 0.0f);
    EXPECT_GT (fx.impl->active, 0) << "grains did play";
}

TEST_F (GrainEngine, AGrainReadsBackwardsSoARisingRampPlaysFalling)
{
    auto& e = *fx.impl;
    // A recording of a rising ramp, the newest sample the highest.
    e.write_index = 20000;
    for (int k = 0; k < 20000; ++k)
        e.ring_left[(size_t) k] = e.ring_right[(size_t) k] = (float) k / 20000.0f;

    // One 50 ms grain at the unshifted pitch, starting 0.1 s behind the newest sample.
    fx.set_params (1.0f, 0.05f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.1f);
    std::vector<float> played;
    float l = 0.0f, r = 0.0f;

    // The grain lasts 2400 samples and so outlives the 2000 played here. Blocks of one sample let
    // the envelope and the normaliser be read for exactly the sample just played.
    for (int i = 0; i < 2000; ++i)
    {
        auto io = StereoBuffer::view (&l, &r, 1);
        l = r = 0.0f; // silence keeps coming in
        fx.process (io, io, 1);
        ASSERT_EQ (e.active, 1);
        // Dividing by this gain turns the output back into the recorded ramp value. The first
        // samples are skipped because the normaliser is still ramping up, and small gains because
        // the division would magnify rounding errors.
        const float gain = e.grains[0].envelope * e.normaliser.value;
        if (i > 200 && gain > 0.5f)
            played.push_back (l / gain);
    }

    ASSERT_GT (played.size(), 500u);
    for (size_t i = 1; i < played.size(); ++i)
        ASSERT_LT (played[i], played[i - 1]) << "at " << i;
    // The read position moves back one sample per sample at the unshifted pitch.
    EXPECT_NEAR (played.front() - played[1], 1.0f / 20000.0f, 1.0e-6f);
}

// The grains that spawn or finish within a cell move the normaliser's aim and leave the list only
// from the next cell on: a cell the host's blocks cut into pieces plays as the cell played whole.
TEST (GrainCells, ACellCutIntoPiecesPlaysAsTheWholeCell)
{
    GrainFx whole (20, 10.0f), cut (20, 10.0f);
    for (auto* fx : { &whole, &cut })
    {
        fx->prepare (rate);
        fx->impl->random.setSeed (77);
        // Short, restless grains: several start and finish in most cells.
        fx->set_params (8.0f, 0.004f, 0.05f, 0.0f, 0.0f, 0.5f, 1.0f, 0.0f);
    }
    const std::vector<std::vector<int>> pieces { { 1, 31 }, { 7, 25 }, { 31, 1 }, { 5, 9, 18 }, { 3, 3, 26 } };
    juce::Random input (5);
    std::vector<float> l0 (32), r0 (32), l1 (32), r1 (32);
    int changes = 0, last_active = 0;
    for (int cell = 0; cell < 1500; ++cell)
    {
        // Both engines get the same noise and started from the same seed, so any difference in the
        // output comes from how the cell was cut.
        for (int i = 0; i < 32; ++i)
            l0[(size_t) i] = l1[(size_t) i] = input.nextFloat() - 0.5f,
                        r0[(size_t) i] = r1[(size_t) i] = input.nextFloat() - 0.5f;
        auto io = StereoBuffer::view (l0.data(), r0.data(), 32);
        test::play_cell_whole_and_cut (whole, cut, io, io, l1.data(), r1.data(), pieces[(size_t) cell % pieces.size()]);
        for (int i = 0; i < 32; ++i)
        {
            ASSERT_EQ (l1[(size_t) i], l0[(size_t) i]) << "cell " << cell << ", sample " << i;
            ASSERT_EQ (r1[(size_t) i], r0[(size_t) i]) << "cell " << cell << ", sample " << i;
        }
        // Counts the cells after which the number of playing grains differs. A start and a finish
        // within one cell cancel out and are missed, so the real activity is at least this high.
        changes += whole.impl->active != last_active ? 1 : 0;
        last_active = whole.impl->active;
    }
    EXPECT_GT (changes, 500) << "grains started and finished throughout";
}

TEST (GrainLimit, AtTheLimitNoGrainStartsAndNoRandomNumberIsDrawn)
{
    // About twenty grains overlap at once; this engine may play four.
    GrainFx fx (4, 10.0f);
    fx.prepare (rate);
    fx.set_params (20.0f, 0.01f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f);
    std::vector<float> l (32, 0.1f), r (32, 0.1f);
    int most = 0;

    for (int b = 0; b < 300; ++b)
    {
        auto io = StereoBuffer::view (l.data(), r.data(), 32);
        fx.process (io, io, 32);
        most = std::max (most, fx.impl->active);
        ASSERT_LE (fx.impl->active, 4);
    }
    EXPECT_EQ (most, 4);

    auto& e = *fx.impl;
    // The state is set by hand so that a grain is due while the limit is reached. The copy of the
    // generator, taken before the call, shows by its next number whether the call drew one.
    e.active = 4;
    e.samples_to_next = 0;
    auto before = e.random;
    e.spawn_grain();
    EXPECT_EQ (e.active, 4);
    // Grains of 10 ms are 480 samples long, and twenty overlapping ones start 480 / 20 = 24
    // samples apart.
    EXPECT_EQ (e.samples_to_next, 24) << "the countdown still restarts";
    EXPECT_EQ (e.random.nextInt(), before.nextInt()) << "nothing was drawn";
}

TEST_F (GrainEngine, AfterAResetTheOutputFadesInFromSilenceOverTwoMilliseconds)
{
    fx.set_params (2.0f, 0.02f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    run ((int) rate / 2, 0.25f);
    EXPECT_GT (fx.impl->normaliser.value, 0.3f);

    fx.reset();
    EXPECT_EQ (fx.impl->normaliser.value, 0.0f);
    EXPECT_EQ (fx.impl->active, 0);

    const float last_block_first = run (32, 0.25f).front();
    const float target = fx.impl->normaliser.target;
    EXPECT_NEAR (fx.impl->normaliser.value, target * 32.0f / 96.0f, 1.0e-4f) << "a third of the 96-sample ramp";
    EXPECT_LT (std::abs (last_block_first), 0.25f * 1.2f / 96.0f) << "the first sample after the reset is near silence";
    run (256, 0.25f);
    EXPECT_FLOAT_EQ (fx.impl->normaliser.value, fx.impl->normaliser.target);
}

TEST_F (GrainEngine, AGrainTooLongForTheRingIsShortenedToFitIt)
{
    // 9.02 s grains at the unshifted pitch read at rate 2: 18 s of recording would be needed.
    fx.set_params (12.0f, 9.02f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    run (1);
    ASSERT_EQ (fx.impl->active, 1);
    const auto& g = fx.impl->grains[0];
    // The envelope climbs to its peak over half the grain in steps of rise_step, so twice the
    // inverse is the grain's length in samples.
    const float samples = 2.0f / g.rise_step;
    // At rate 2 each output sample uses up two recorded ones, so the longest grain is half the
    // ring less a margin of 20: 262144 - 20 = 262124 samples, about 5.46 s in place of the 9.02 s
    // asked for.
    EXPECT_NEAR (samples / (float) rate, (524288.0f / 2.0f - 20.0f) / (float) rate, 1.0e-3f);
    EXPECT_LT (g.offset + samples * g.rate, 524288.0f) << "the end offset stays inside the ring";
}

//==============================================================================
class Looper : public ::testing::Test
{
protected:
    Looper() { looper.prepare (rate); }

    void run (int n, float input)
    {
        std::vector<float> l ((size_t) n, input), r ((size_t) n, input);
        run_stereo (l, r, [this] (StereoBuffer& io, int k) { looper.process (io, k); });
        last = l;
    }

    MicroLooper looper { 6, 1000.0f, 1000.0f };
    std::vector<float> last;
};

TEST_F (Looper, LinesAreSizedFromTheirSeededMaximum)
{
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_GE (looper.left_lines[(size_t) i].max_ms, 3900.0f);
        EXPECT_LT (looper.left_lines[(size_t) i].max_ms, 4900.0f);
        EXPECT_EQ (looper.left_lines[(size_t) i].max_ms, looper.right_lines[(size_t) i].max_ms);
        // At 48 kHz, 3900 to 4900 ms are 187200 to 235200 samples, so whatever maximum a line
        // drew, its size rounds up to the same 2^18.
        EXPECT_EQ (looper.left_lines[(size_t) i].delay.size, 262144);
    }
}

TEST_F (Looper, EveryWindowOpensOnTheFirstSampleAndAfterAResetAGapLater)
{
    looper.set_params (0.5f, 500.0f, 1000.0f, 1.0f, false);
    run (1, 0.0f);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (looper.left_lines[(size_t) i].envelope.state, 1) << "line " << i;
        EXPECT_GT (looper.line_progress (i, 8), -1);
    }

    looper.reset();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (looper.line_progress (i, 8), -1) << "line " << i << " still shows the window the reset ended";
    const int gap = (int) ((double) looper.left_lines[0].envelope.gap_ms * rate * 0.001);
    // Stopping one sample short pins the opening to an exact sample: the state must still be 0
    // after gap - 1 samples and 1 after the next.
    run (gap - 1, 0.0f);
    EXPECT_EQ (looper.left_lines[0].envelope.state, 0);
    EXPECT_EQ (looper.line_progress (0, 8), -1) << "no window while the line waits";
    run (1, 0.0f);
    EXPECT_EQ (looper.left_lines[0].envelope.state, 1) << "opens on the gap's last sample";
    EXPECT_EQ (looper.line_progress (0, 8), 0);
}

TEST_F (Looper, WetZeroIsTheDryInputExactly)
{
    looper.set_params (1.0f, 900.0f, 700.0f, 0.0f, true);
    std::vector<float> l (4000), r (4000);
    for (size_t i = 0; i < l.size(); ++i)
        l[i] = std::sin (0.01f * (float) i), r[i] = -0.5f * l[i];
    // Processing is in place, so the input is copied first. The right channel is -0.5 times the
    // left, so swapped sides would show as well.
    auto in_l = l, in_r = r;
    run_stereo (l, r, [this] (StereoBuffer& io, int k) { looper.process (io, k); });
    EXPECT_EQ (l, in_l);
    EXPECT_EQ (r, in_r);
}

TEST_F (Looper, TheNormaliserStaysBetweenAQuarterAndOne)
{
    struct Case
    {
        float hold, gap, expected;
    };
    // The pairs cover a value in the middle, both limits and zero for both times, where a NaN
    // would fail the comparison.
    for (auto c : { Case { 946.0f, 638.0f, 0.3128f }, Case { 100.0f, 7500.0f, 1.0f }, Case { 5000.0f, 1.0f, 0.25f },
                    Case { 0.0f, 0.0f, 1.0f } })
    {
        looper.set_params (0.5f, c.hold, c.gap, 1.0f, false);
        EXPECT_NEAR (looper.norm.target, c.expected, 1.0e-3f) << c.hold << " / " << c.gap;
    }
}

TEST_F (Looper, HoldAndGapScalesChangeOnlyTheirOwnTimes)
{
    looper.set_params (0.5f, 500.0f, 1000.0f, 1.0f, false);
    const auto& e = looper.left_lines[2].envelope;
    const float hold = e.hold_ms, fade = e.fade_ms, gap = e.gap_ms, tail = e.tail_ms;
    EXPECT_EQ (looper.right_lines[2].envelope.hold_ms, hold) << "a pair shares its timing";

    looper.set_params (0.5f, 500.0f, 2000.0f, 1.0f, false);
    EXPECT_EQ (e.hold_ms, hold);
    EXPECT_EQ (e.fade_ms, fade);
    EXPECT_FLOAT_EQ (e.gap_ms, 2.0f * gap) << "the same random factor, twice the scale";
    EXPECT_FLOAT_EQ (e.tail_ms, 2.0f * tail);

    looper.set_params (0.5f, 250.0f, 2000.0f, 1.0f, false);
    EXPECT_FLOAT_EQ (e.hold_ms, 0.5f * hold);
    EXPECT_FLOAT_EQ (e.gap_ms, 2.0f * gap);
}

TEST_F (Looper, TheDisplayNeverReadsAClosingWindowAsPlayedToItsEnd)
{
    // Windows two samples long that close every eight samples, stepped as fast as a thread can:
    // the display reads the window a few million times while it closes, and a read that caught
    // the played count of a window together with the length it had before it closed would show
    // the whole line lit.
    auto& envelope = looper.left_lines[0].envelope;
    // 0.05 ms at 48 kHz is 2.4 samples, cut to 2 for each of the four stages, hence the cycle of
    // eight. The fields are written before the thread starts, so nothing changes them while it
    // steps.
    envelope.hold_ms = envelope.fade_ms = envelope.tail_ms = envelope.gap_ms = 0.05f;
    constexpr int cells = 1000;

    std::atomic<bool> stop { false };
    std::atomic<std::int64_t> steps { 0 };
    std::thread audio ([&] {
        while (! stop.load (std::memory_order_relaxed))
        {
            for (int i = 0; i < 256; ++i)
                envelope.step();
            steps.fetch_add (256, std::memory_order_relaxed);
        }
    });

    int open_reads = 0, full_reads = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (300);
    // The loop goes on until the 300 ms are over and a million samples have been stepped, so a
    // slow machine takes longer instead of testing less.
    while (std::chrono::steady_clock::now() < until || steps.load() < 1000000)
    {
        for (int i = 0; i < 1000; ++i)
        {
            const int p = looper.line_progress (0, cells);
            open_reads += p >= 0 ? 1 : 0;
            full_reads += p >= cells ? 1 : 0;
        }
    }
    // The thread holds references to locals of this test, and a std::thread still joinable when it
    // is destroyed ends the program, so it has to be stopped and joined before the test returns.
    stop = true;
    audio.join();

    EXPECT_GT (open_reads, 0) << "the windows were read while open";
    EXPECT_EQ (full_reads, 0) << "reads of a closing window as played whole, over " << steps.load() << " samples";
}

TEST (LooperLine, FeedbackOneKeepsTheLoopWithoutLossAndReverseWindowsStartAtThePlayTap)
{
    for (float feedback : { 1.0f, 0.5f })
    {
        LooperLine line;
        line.prepare (1000.0); // the loop tap: 1200 samples
        line.feedback = feedback;
        // With the loop tap at 1200 a lap takes 1201 samples, so five laps bring the impulse from
        // sample 0 to sample 6005, the last one processed. At feedback 0.5 it has shrunk to 0.5^5
        // = 0.03125.
        std::vector<float> x (1201 * 5 + 1, 0.0f);
        x[0] = 1.0f;
        line.process (x.data(), (int) x.size());
        EXPECT_FLOAT_EQ (line.delay.read (0, 0.0f), std::pow (feedback, 5.0f)) << "after five laps at feedback " << feedback;
    }

    LooperLine reversed;
    reversed.prepare (1000.0);
    // The request has to be in place before the first sample, on which the window opens and takes
    // it over; one step then moves the tap from 400 to 402.
    reversed.reverse_request = true;
    float x = 0.0f;
    reversed.process (&x, 1);
    EXPECT_TRUE (reversed.reverse.load());
    EXPECT_FLOAT_EQ (reversed.play_tap.delay, 402.0f) << "400 behind the newest sample, moving back two per sample";
}

TEST (GrainAndLooper, ProcessAllocatesNothing)
{
    GrainFx grains (20, 10.0f);
    MicroLooper looper (6, 1000.0f, 1000.0f);
    grains.prepare (rate);
    looper.prepare (rate);
    grains.set_params (20.0f, 0.01f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f);
    std::vector<float> l (8192, 0.3f), r (8192, -0.3f);

    AllocationGuard guard;
    run_stereo (l, r, [&] (StereoBuffer& io, int n) {
        grains.process (io, io, n);
        looper.set_params (1.0f, 946.0f, 638.0f, 0.5f, true);
        looper.process (io, n);
    });
    // The guard is still alive here, so the resets may not allocate either.
    grains.reset();
    looper.reset();
    EXPECT_EQ (guard.allocations(), 0u);
}

// A phrase through the looper dies away as it does at 48 kHz at every rate: its low cut (10 Hz)
// once held at 384 kHz the DC it was last given, and the loop played on at -55 dB for good.
TEST (LooperRates, APhraseDiesAwayAtEveryRateAsAtFortyEightKilohertz)
{
    for (const double host_rate : { 48000.0, 192000.0, 384000.0 })
    {
        MicroLooper looper { 6, 1000.0f, 1000.0f };
        looper.prepare (host_rate);
        const int n = (int) (host_rate * 9.0), sounding = (int) (host_rate * 2.0);
        std::vector<float> l ((size_t) n, 0.0f), r ((size_t) n, 0.0f);
        for (int i = 0; i < sounding; ++i)
            l[(size_t) i] = r[(size_t) i] = 0.3f
                                          * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / host_rate);
        for (int at = 0; at < n; at += 32)
        {
            looper.set_params (0.3f, 1.0f, 1.0f, 0.3f, false);
            auto io = StereoBuffer::view (l.data() + at, r.data() + at, std::min (32, n - at));
            looper.process (io, std::min (32, n - at));
        }
        // Only the ninth second counts, which begins six seconds after the phrase ends. A loop
        // stuck at -55 dB would stand near 0.0018, well above the 0.0001 allowed.
        float late = 0.0f;
        for (int i = (int) (host_rate * 8.0); i < n; ++i)
            late = std::max ({ late, std::abs (l[(size_t) i]), std::abs (r[(size_t) i]) });
        // 48 kHz: 1e-5 by then.
        EXPECT_LT (late, 1.0e-4f) << host_rate << " Hz";
    }
}

} // namespace
} // namespace tessaron::test
