/*
 * Feeds impulses through three delay engines and checks where the echoes land, how loud they are
 * and which sign they carry. A fixture prepares its engine at a fixed rate, and its run takes a
 * signal by value, lets the engine overwrite that copy and returns it; the helpers turn the result
 * into positions and levels. An engine keeps its lines and taps between the runs of one test, so
 * several tests depend on the order of settings, runs and resets. The last test drives the three
 * engines together and counts allocations.
 */
#include "support/AllocationGuard.h"
#include "support/StereoRun.h"

#include "fx/delay/DualDelay.h"
#include "fx/delay/StereoDelay.h"
#include "fx/delay/StereoDelay2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tessaron::test
{
namespace
{

/** A stereo signal of n samples with one impulse per channel at the given places (-1: none). */
struct Stereo
{
    Stereo (int n, int left_at = -1, int right_at = -1)
        : l ((size_t) n, 0.0f),
          r ((size_t) n, 0.0f)
    {
        if (left_at >= 0)
            l[(size_t) left_at] = 1.0f;
        if (right_at >= 0)
            r[(size_t) right_at] = 1.0f;
    }

    std::vector<float> l, r;
};

/** The places and values of every sample of magnitude above the floor. */
std::vector<std::pair<int, float>> peaks (const std::vector<float>& x, float floor = 1.0e-3f)
{
    // The hits stay in time order, so front() is the first echo; callers that use front() or an
    // index need at least that many hits.
    std::vector<std::pair<int, float>> found;
    for (size_t i = 0; i < x.size(); ++i)
        if (std::abs (x[i]) > floor)
            found.emplace_back ((int) i, x[i]);
    return found;
}

/** The sum of the 64 samples from `at` on: an echo's level whatever the feedback filters spread. */
float burst (const std::vector<float>& x, int at)
{
    // Signed samples are summed, so an inverted echo gives a negative level, and a window that
    // runs past the end of the signal is cut short.
    float sum = 0.0f;
    for (int i = at; i < at + 64 && i < (int) x.size(); ++i)
        sum += x[(size_t) i];
    return sum;
}

int first_above (const std::vector<float>& x, float floor = 1.0e-3f)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (std::abs (x[i]) > floor)
            return (int) i;
    return -1;
}

bool all_finite (const Stereo& s)
{
    for (auto* ch : { &s.l, &s.r })
        for (float v : *ch)
            if (! std::isfinite (v))
                return false;
    return true;
}

//==============================================================================
// The shimmer's delay: output taps and feedback taps of their own, feedback subtracted.
class SeparateTaps : public ::testing::Test
{
protected:
    SeparateTaps()
    {
        delay.prepare (1000.0);
        delay.set_tap_times (10.0f, 10.0f, 10.0f, 10.0f); // 10 samples each at 1 kHz
    }

    Stereo run (Stereo s)
    {
        run_stereo (s.l, s.r, [this] (StereoBuffer& io, int n) { delay.process (io, io, n); });
        return s;
    }

    StereoDelay delay { 1000 };
};

TEST_F (SeparateTaps, MixZeroPassesTheInputExactly)
{
    delay.set_mix_feedback (1.0f, 0.9f);
    run (Stereo (200, 0, 3)); // fill the lines

    delay.set_mix_feedback (0.0f, 0.9f);
    // The wet run left an impulse in the lines and the mix at 1. The comparison below is exact
    // from sample 0 on, so neither a leftover echo nor a mix still on its way to 0 may remain.
    delay.reset();
    Stereo in (100);
    for (int i = 0; i < 100; ++i)
        in.l[(size_t) i] = std::sin (0.1f * (float) i), in.r[(size_t) i] = 0.25f;

    const auto out = run (in);
    EXPECT_EQ (out.l, in.l);
    EXPECT_EQ (out.r, in.r);
}

TEST_F (SeparateTaps, FeedbackAlternatesInSignAndCrossSendsEachEchoToTheOtherSide)
{
    const float g = 0.5f;
    // The division cancels a factor of 0.95 that the engine puts on the feedback: 0.5 / 0.95 =
    // 0.526 is set, and each echo comes out at 0.5 times the one before.
    delay.set_mix_feedback (1.0f, g / 0.95f);

    // Cross off: the output tap reads after the write (10 samples), the feedback tap before
    // it (11 samples): echoes at 10, 21, 32 ... with signs +, -, + scaled by 1, g, g^2.
    auto straight = run (Stereo (60, 0));
    EXPECT_EQ (peaks (straight.r), (std::vector<std::pair<int, float>> {}));
    const auto left = peaks (straight.l);
    // Echoes fall at 10, 21, 32, 43 and 54; a sixth at 65 would lie past the 60 samples, and the
    // smallest, 0.0625, is well above the floor of 0.001.
    ASSERT_EQ (left.size(), 5u);
    for (size_t k = 0; k < left.size(); ++k)
    {
        EXPECT_EQ (left[k].first, 10 + 11 * (int) k);
        EXPECT_NEAR (left[k].second, std::pow (-g, (float) k), 1.0e-5f);
    }

    delay.reset();
    delay.set_cross (1.0f);
    auto crossed = run (Stereo (60, 0));
    EXPECT_EQ (peaks (crossed.r).front().first, 10) << "the first echo leaves on the right";
    EXPECT_EQ (peaks (crossed.l).front().first, 21) << "the second on the left";
    EXPECT_EQ (peaks (crossed.r)[1].first, 32);
}

TEST_F (SeparateTaps, TapTimesAreClampedToOneMillisecondAndTheMaximum)
{
    delay.reset();
    // Only the left output tap forgets its place here, so it takes its new time at once, 0.5 ms
    // raised to 1, while the right one still stands at 10 and has to glide.
    delay.out_tap_left.reset();
    delay.set_tap_times (0.5f, 5000.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ (delay.out_tap_left.delay, 1.0f);
    EXPECT_FLOAT_EQ (delay.out_tap_right.target, 1000.0f);
    EXPECT_FLOAT_EQ (delay.out_tap_right.delay, 10.0f) << "a tap that was set glides; it does not jump";
    delay.out_tap_right.step();
    EXPECT_NEAR (delay.out_tap_right.delay, 10.3f, 1.0e-5f);
}

//==============================================================================
// The tempo delay's engine: wet only, filtered feedback, ping-pong.
class TempoDelayEngine : public ::testing::Test
{
protected:
    TempoDelayEngine()
    {
        engine.prepare (48000.0);
        engine.delay_ms = 500.0f;
        engine.lowpass_hz = 20000.0f;
        engine.highpass_hz = 1.0f; // the lowest cut, so that an echo's level stays readable
    }

    Stereo run (Stereo s)
    {
        run_stereo (s.l, s.r, [this] (StereoBuffer& io, int n) { engine.process (io, io, n); });
        return s;
    }

    StereoDelay2 engine { 5000 };
};

TEST_F (TempoDelayEngine, The500MillisecondEchoComesOneSampleAfterTheTapWhichIsReadBeforeTheWrite)
{
    engine.feedback = 0.0f;
    const auto out = run (Stereo (30000, 0, 0));
    EXPECT_EQ (first_above (out.l), 24001);
    EXPECT_EQ (first_above (out.r), 24001);
    EXPECT_NEAR (burst (out.l, 24001), 1.0f, 0.02f);
}

TEST_F (TempoDelayEngine, PingPongSendsTheFirstEchoRightThenLeftInvertedAndTheSymmetricVariantEvensThem)
{
    engine.delay_ms = 10.0f; // 480 samples: echoes at 481, 962, 1443 ...
    engine.feedback = 0.5f;
    engine.ping_pong = 1.0f;

    // With the impulse on the left only, the first echo is 0.7 on the right at 481, and the second
    // is 0.7 times 0.5, inverted, on the left at 962.
    auto plain = run (Stereo (2000, 0));
    EXPECT_EQ (first_above (plain.r), 481);
    EXPECT_NEAR (burst (plain.r, 481), 0.7f, 0.02f) << "the mono input at 0.7";
    EXPECT_EQ (first_above (plain.l), 962) << "nothing on the left before the second echo";
    EXPECT_NEAR (burst (plain.l, 962), -0.35f, 0.02f) << "inverted, times the feedback";

    // The reset clears the plain run's echoes, but the time, feedback and ping-pong fields keep
    // their values, so only the symmetric setting differs between the two runs.
    engine.reset();
    engine.ping_pong_sym = 1.0f;
    auto even = run (Stereo (2000, 0));
    EXPECT_NEAR (burst (even.l, 962), -burst (even.r, 481), 0.02f) << "the symmetric second echo has the first's level";
}

TEST_F (TempoDelayEngine, DelayTimesGlideAndAreClamped)
{
    run (Stereo (32));
    engine.delay_ms = 0.0f;
    run (Stereo (32));
    EXPECT_FLOAT_EQ (engine.tap_left.delay, 48.0f) << "lines that hold nothing take a changed time at once";

    engine.delay_ms = 500.0f;
    // The lines are still silent when this run starts, so the tap jumps to 24000 first; the
    // impulses then give the lines sound to hold, and the next change of time must glide.
    run (Stereo (32, 0, 0));
    engine.delay_ms = 0.0f;
    run (Stereo (32));
    EXPECT_NEAR (engine.tap_left.delay, 24000.0f - 32 * 0.3f, 0.05f) << "while they hold sound a changed time glides";
    // The lines still hold the impulses, so without these resets the tap would go on gliding and
    // not reach 48 within the block.
    engine.tap_left.reset();
    engine.tap_right.reset();
    run (Stereo (32));
    EXPECT_FLOAT_EQ (engine.tap_left.delay, 48.0f) << "1 ms at least";

    engine.delay_ms = 9000.0f;
    engine.tap_left.reset();
    run (Stereo (32));
    EXPECT_FLOAT_EQ (engine.tap_left.delay, 240000.0f) << "5000 ms at most";
}

TEST_F (TempoDelayEngine, FilterCoefficientsFollowTheSampleRateAndStayBelowHalfOfIt)
{
    engine.feedback = 0.9f;
    // This run has the filters working at 48 kHz, so there are old coefficients for the new rate
    // to replace. highpass_hz stays at 1 throughout, so only the change of rate can cause the
    // highpass to be made again.
    run (Stereo (64, 0, 0));

    engine.prepare (22050.0);
    engine.tap_left.reset();
    engine.tap_right.reset();
    engine.lowpass_hz = 20000.0f; // above half the new rate
    auto out = run (Stereo (22050, 0, 0));

    // The 20000 Hz asked for is limited to 0.49 of the rate, here 10804.5 Hz. juce keeps the
    // normalised coefficients in the order b0, b1, b2, a1, a2, so index 3 is a1.
    const auto expected = juce::IIRCoefficients::makeLowPass (22050.0, 0.49 * 22050.0);
    EXPECT_FLOAT_EQ (engine.lowpass_left.b0, expected.coefficients[0]);
    EXPECT_FLOAT_EQ (engine.lowpass_left.a1, expected.coefficients[3]);

    const auto high = juce::IIRCoefficients::makeHighPass (22050.0, 1.0);
    EXPECT_FLOAT_EQ (engine.highpass_right.b0, high.coefficients[0]) << "made again for the new rate";
    EXPECT_TRUE (all_finite (out));
    EXPECT_GT (test::peak_of (out.l), 0.5f);
}

//==============================================================================
// The dual delay: two lines, tone filters, spill.
class DualDelayEngine : public ::testing::Test
{
protected:
    DualDelayEngine()
    {
        // Feedback and spill stay unset: their first setting in a test is taken at once.
        engine.prepare (48000.0);
        engine.set_tone (0.0f);
        engine.set_times (375.0f, 500.0f);
    }

    Stereo run (Stereo s)
    {
        run_stereo (s.l, s.r, [this] (StereoBuffer& io, int n) { engine.process (io, n); });
        return s;
    }

    DualDelay engine { 5000 };
};

TEST_F (DualDelayEngine, EachSideEchoesAtItsOwnTimeOneSampleAfterItsTap)
{
    const auto out = run (Stereo (30000, 0, 0));
    EXPECT_EQ (first_above (out.l), 18001);
    EXPECT_EQ (first_above (out.r), 24001);
    EXPECT_FLOAT_EQ (out.l[18001], 1.0f);
}

TEST_F (DualDelayEngine, FeedbackOneHoldsTheEchoLevelOverTenRepeats)
{
    engine.set_times (10.0f, 10.0f); // 480 samples
    engine.set_feedback (1.0f, 1.0f, false);
    // There is room for eleven repeats, the last at 5291 of 5301 samples, and ten are checked.
    // Losses multiply from lap to lap: a gain of 0.999 would leave about 0.991 at the tenth
    // repeat, outside the tolerance.
    const auto out = run (Stereo (481 * 11 + 10, 0, 0));
    const auto left = peaks (out.l, 1.0e-2f);
    ASSERT_GE (left.size(), 10u);
    for (size_t k = 0; k < 10; ++k)
    {
        EXPECT_EQ (left[k].first, 481 * (int) (k + 1));
        EXPECT_NEAR (left[k].second, 1.0f, 1.0e-3f) << "repeat " << k + 1;
    }
}

TEST_F (DualDelayEngine, SpillOneFeedsEachLineOnlyFromTheOtherChannel)
{
    engine.set_times (10.0f, 10.0f);
    engine.set_feedback (0.5f, 0.5f, false);
    engine.set_spill (1.0f);
    const auto out = run (Stereo (1500, 0));
    EXPECT_EQ (peaks (out.l).front().first, 481);
    EXPECT_EQ (peaks (out.r).front().first, 962) << "the left echo came back on the right";
    EXPECT_EQ (peaks (out.l)[1].first, 1443);
    EXPECT_NEAR (out.r[962], 0.5f, 1.0e-4f);
}

TEST_F (DualDelayEngine, LinkMakesTheRightFeedbackFollowTheLeft)
{
    engine.set_times (10.0f, 10.0f);
    // The right side's own feedback is 0, so a second right echo at 962 can only come from the
    // link.
    engine.set_feedback (0.5f, 0.0f, true);
    const auto out = run (Stereo (1000, 0, 0));
    EXPECT_NEAR (out.r[962], 0.5f, 1.0e-4f);
}

TEST_F (DualDelayEngine, ToneEndsSetTheirCutoffsAndANewRateMakesTheCoefficientsAgain)
{
    engine.set_tone (-1.0f);
    run (Stereo (48000));
    EXPECT_NEAR (engine.tone_left.lowpass_ramp.value, 200.0f, 0.01f);
    EXPECT_FLOAT_EQ (engine.tone_left.mix_ramp.value, 1.0f);

    engine.set_tone (1.0f);
    run (Stereo (48000));
    EXPECT_NEAR (engine.tone_left.highpass_ramp.value, 400.0f, 0.01f);
    EXPECT_FLOAT_EQ (engine.tone_left.lowpass_ramp.value, 20000.0f);

    // The tone is not set again after this, so its cutoff stays at 400 Hz; the coefficients must
    // change all the same, since they depend on the cutoff relative to the rate.
    engine.prepare (96000.0);
    run (Stereo (32));
    const auto high = juce::IIRCoefficients::makeHighPass (96000.0, 400.0);
    EXPECT_FLOAT_EQ (engine.tone_left.highpass.b0, high.coefficients[0]);
    EXPECT_FLOAT_EQ (engine.tone_right.highpass.a2, high.coefficients[4]);
}

TEST_F (DualDelayEngine, AResetMakesTheNextTimesTakeEffectAtOnce)
{
    // This block makes 375 ms the tap's current place; without it the new time below would be
    // taken at once instead of gliding.
    run (Stereo (32));
    engine.set_times (100.0f, 100.0f);
    run (Stereo (32));
    EXPECT_LT (engine.tap_left.delay, 18100.0f) << "gliding from 375 ms";

    // The reset drops the place the tap had glided to but keeps the 100 ms asked for, so the next
    // block starts at 100 * 48 = 4800.
    engine.reset();
    run (Stereo (32));
    EXPECT_FLOAT_EQ (engine.tap_left.delay, 4800.0f);
}

TEST (DelayEngines, ProcessAllocatesNothing)
{
    StereoDelay2 tempo (5000);
    DualDelay dual (5000);
    StereoDelay taps (1000);
    tempo.prepare (48000.0);
    dual.prepare (48000.0);
    taps.prepare (48000.0);
    Stereo s (4096, 0, 5);

    // The engines and the signal are built and prepared before the guard exists, so the count
    // covers the processing only.
    AllocationGuard guard;
    run_stereo (s.l, s.r, [&] (StereoBuffer& io, int n) {
        tempo.highpass_hz += 1.0f; // a coefficient change on every block
        tempo.process (io, io, n);
        dual.set_tone (tempo.highpass_hz / 4096.0f);
        dual.process (io, n);
        taps.process (io, io, n);
    });
    EXPECT_EQ (guard.allocations(), 0u);
}

} // namespace
} // namespace tessaron::test
