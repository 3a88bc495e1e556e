/*
 * Tests the basic building blocks of the audio code: delay ring, sample buffers, smoothers, the
 * switchable stage and the waveshapers. Most checks work out the expected sample by hand or with a
 * plain expression and compare exactly, using a tolerance only where rounding enters. Objects with
 * a sample rate are prepared first, and for the smoother and the switchable stage the first
 * setting after that jumps while later ones ramp, which several tests rely on.
 */
#include "support/AllocationGuard.h"
#include "support/DspTestSignals.h"

#include "dsp/core/Buffer.h"
#include "dsp/core/RingBuffer.h"
#include "dsp/core/Smoother.h"
#include "dsp/shaping/SwitchableStage.h"
#include "dsp/shaping/Waveshapers.h"
#include "dsp/shaping/SoftClip.h"
#include "dsp/core/ParamSmoother.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace tessaron
{
namespace
{

using test::AllocationGuard;

//==============================================================================
struct RingCase
{
    // Requested size and delay, then the expected capacity. In these cases it is the smallest
    // power of two that holds both size and delay + 1 samples: 64 with delay 64 needs 65, so 128.
    int size, delay, capacity;
};

class RingBufferOrder : public ::testing::TestWithParam<RingCase>
{
};

TEST_P (RingBufferOrder, CapacityRoundsUpAndPopReturnsTheSamplePushedDelayAgo)
{
    const auto c = GetParam();
    RingBuffer ring (c.size, c.delay);
    EXPECT_EQ (ring.capacity(), c.capacity);

    // Three laps of the ring, so wrapping of both indices is covered.
    for (int i = 1; i <= 3 * c.capacity; ++i)
    {
        // Push comes before pop, so a delay of 0 returns the sample just pushed. With delay 48,
        // push 48 still gives 0 and push 49 gives sample 1.
        ring.push ((float) i);
        const float expected = i - c.delay >= 1 ? (float) (i - c.delay) : 0.0f;
        ASSERT_EQ (ring.pop(), expected) << "push #" << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Sizes, RingBufferOrder,
                          ::testing::Values (RingCase { 1024, 1, 1024 }, RingCase { 50, 48, 64 }, RingCase { 2, 0, 2 },
                                             RingCase { 1, 0, 1 },
                                             // A delay as long as the requested size still fits.
                                             RingCase { 2, 2, 4 }, RingCase { 64, 64, 128 }));

TEST (RingBuffer, SetDelayMovesTheReadPositionAndClearKeepsIt)
{
    RingBuffer ring (64, 0);
    for (int i = 1; i <= 10; ++i)
        ring.push ((float) i);
    // No pop has happened yet, so the read position has to follow from the write position: after
    // push 11 a delay of 4 gives 11 - 4 = 7.
    ring.set_delay (4);
    ring.push (11.0f);
    EXPECT_EQ (ring.pop(), 7.0f);

    // A clear that also reset the delay to 0 would return 12 here; the kept delay of 4 reads a
    // zeroed sample.
    ring.clear();
    ring.push (12.0f);
    EXPECT_EQ (ring.pop(), 0.0f);

    // A delay beyond the ring is limited to the longest one it holds.
    ring.set_delay (1000);
    // The limit is capacity - 1, or 64 - 1 = 63.
    EXPECT_EQ (ring.get_delay(), 63);
}

//==============================================================================
TEST (Buffer, OwningBufferIsZeroFilledAndViewsShareSamples)
{
    Buffer b (32);
    EXPECT_TRUE (b.owns);
    EXPECT_EQ (b.size, 32);
    EXPECT_EQ (b.read, b.data);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (b[i], 0.0f);

    // The view starts at sample 4 of b, so its index 0 is b[4]. It does not own the memory and is
    // usable only while those samples exist.
    Buffer v = Buffer::view (b.data + 4, 8);
    EXPECT_FALSE (v.owns);
    v[0] = 3.0f;
    EXPECT_EQ (b[4], 3.0f);

    // The move hands over the samples and leaves the source pointer null, so two buffers do not
    // both own one block.
    Buffer moved = std::move (b);
    EXPECT_EQ (moved[4], 3.0f);
    EXPECT_EQ (b.data, nullptr);
}

TEST (Buffer, BlockOperations)
{
    StereoBuffer s (8);
    for (int i = 0; i < 8; ++i)
    {
        s.l[i] = (float) i;
        s.r[i] = 1.0f;
    }
    // The destination comes first. r[i] becomes 1 + i and the gain doubles it, so r[7] is 16, the
    // value that the copy then brings to l[7].
    add_buffer_into (s.r, s.l, 8);
    Buffer::apply_gain (s.r, 2.0f, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (s.r[i], 2.0f * (i + 1.0f));

    Buffer::copy_from (s.l, s.r, 8);
    EXPECT_EQ (s.l[7], 16.0f);

    float states[5] = { 1, 2, 3, 4, 5 };
    clear_filter_states (states);
    for (float v : states)
        EXPECT_EQ (v, 0.0f);
}

// A clear of n samples zeroes the first n of each side (as +0) and nothing after them, over
// lengths that end on and between groups of four.
TEST (Buffer, StereoClearZeroesExactlyTheBlock)
{
    for (int n : { 0, 1, 2, 3, 4, 5, 7, 8, 31, 32, 35 })
    {
        StereoBuffer s (40);
        // Nonzero values that differ by index show up a sample cleared too many or too few. The 40
        // samples exceed the longest clear of 35, so there is a tail to check for all lengths.
        for (int i = 0; i < 40; ++i)
            s.l[i] = s.r[i] = -1.0f - (float) i;
        s.clear (n);
        for (int i = 0; i < 40; ++i)
        {
            const float expected = i < n ? 0.0f : -1.0f - (float) i;
            ASSERT_EQ (s.l[i], expected) << "n " << n << " at " << i;
            ASSERT_EQ (s.r[i], expected) << "n " << n << " at " << i;
            // -0 compares equal to 0, so the sign bit needs its own check.
            ASSERT_FALSE (i < n && std::signbit (s.l[i])) << "n " << n << " at " << i;
        }
    }
}

class BufferMix : public ::testing::TestWithParam<int>
{
};

// Every length crosses a different mix of whole vectors and single steps.
TEST_P (BufferMix, InPlaceGivesTheBitsOfOutOfPlace)
{
    const int n = GetParam();
    std::mt19937 random ((unsigned) n + 1u);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
    // The extra element at index n is a guard against writing past the end, and it keeps the
    // vectors non-empty for n = 0.
    std::vector<float> a ((size_t) n + 1), b ((size_t) n + 1);
    for (int i = 0; i <= n; ++i)
    {
        a[(size_t) i] = sample (random);
        b[(size_t) i] = sample (random);
    }

    // The gains cover exact binary fractions, values that floats can only round, and a pair with a
    // negative gain whose sum is not 1.
    for (const auto& [ga, gb] : { std::pair { 0.25f, 0.75f }, std::pair { 0.3f, 0.7f }, std::pair { -1.7f, 0.013f } })
    {
        std::vector<float> apart ((size_t) n + 1, 99.0f);
        Buffer::mix (apart.data(), a.data(), b.data(), ga, gb, n);
        // Exact equality ties the kernel to this expression: two rounded products, then their sum.
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (apart[(size_t) i], ga * a[(size_t) i] + gb * b[(size_t) i]) << i;
        EXPECT_EQ (apart[(size_t) n], 99.0f) << "nothing past n";

        auto into_b = b;
        // The destination is the second input here and the first one below. A mix that wrote a
        // sample before reading it from the shared memory would differ from the separate result.
        Buffer::mix (into_b.data(), a.data(), into_b.data(), ga, gb, n);
        auto into_a = a;
        Buffer::mix (into_a.data(), into_a.data(), b.data(), ga, gb, n);
        EXPECT_EQ (std::memcmp (into_b.data(), apart.data(), sizeof (float) * (size_t) n), 0) << "destination = b";
        EXPECT_EQ (std::memcmp (into_a.data(), apart.data(), sizeof (float) * (size_t) n), 0) << "destination = a";
        EXPECT_EQ (into_b[(size_t) n], b[(size_t) n]);
    }
}

// Lengths sit on, just below and just above multiples of 4 and 16, and 0 covers the empty block.
INSTANTIATE_TEST_SUITE_P (Lengths, BufferMix, ::testing::Values (0, 1, 3, 4, 7, 15, 16, 17, 20, 32, 35, 100));

TEST (BufferMix, GainsOneAndZeroCopyAndAStereoCrossfadeMixesBothChannels)
{
    Buffer a (20), b (20), d (20);
    for (int i = 0; i < 20; ++i)
    {
        a[i] = (float) i;
        b[i] = 100.0f + (float) i;
    }
    Buffer::mix (d, a, b, 1.0f, 0.0f, 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (d[i], a[i]);

    // d still holds a from the mix above. Had this one run, d[5] would be 0.5 x 5 + 0.5 x 105 =
    // 55.
    Buffer::mix (d, a, b, 0.5f, 0.5f, -3);
    EXPECT_EQ (d[5], 5.0f) << "n <= 0 leaves the destination";

    // The dry copy fades out as the processed signal fades in, in place.
    StereoBuffer dry (32), wet (32);
    for (int i = 0; i < 32; ++i)
    {
        dry.l[i] = 1.0f, dry.r[i] = -1.0f;
        wet.l[i] = 0.5f, wet.r[i] = 0.25f;
    }
    // Wet is both the second input and the destination. Left gives 0.25 + 0.375 = 0.625 and right
    // -0.25 + 0.1875 = -0.0625; these fractions are exact in float, so equality can be tested.
    const float f = 0.75f;
    Buffer::mix (wet.left, dry.left, wet.left, 1.0f - f, f, 32);
    Buffer::mix (wet.right, dry.right, wet.right, 1.0f - f, f, 32);
    EXPECT_EQ (wet.l[31], 0.25f * 1.0f + 0.75f * 0.5f);
    EXPECT_EQ (wet.r[0], 0.25f * -1.0f + 0.75f * 0.25f);
}

struct ZapCase
{
    float in, out;
};

class BufferZapInvalid : public ::testing::TestWithParam<ZapCase>
{
};

TEST_P (BufferZapInvalid, KeepsOnlyNormalSamplesUpTo1024)
{
    // The sample first, amid and last in a block longer than any vector, between kept samples.
    for (int at : { 0, 1, 17, 36 })
    {
        float x[37];
        // The surrounding samples alternate in sign and peak at 0.5 x 37 = 18.5, far below the
        // 1024 limit, so they have to come through unchanged.
        for (int i = 0; i < 37; ++i)
            x[i] = (i % 2 == 0 ? 0.5f : -0.25f) * (float) (i + 1);
        x[at] = GetParam().in;
        Buffer::zap_invalid (x, 37);
        for (int i = 0; i < 37; ++i)
        {
            const float expected = i == at ? GetParam().out : (i % 2 == 0 ? 0.5f : -0.25f) * (float) (i + 1);
            // The sign bit is compared separately because == cannot tell -0 from +0, and the -0
            // case has to come out as +0.
            ASSERT_EQ (std::signbit (x[i]), std::signbit (expected)) << at << ", " << i;
            ASSERT_EQ (x[i], expected) << at << ", " << i;
        }
    }
}

// The 1024 bound is inclusive on both sides, and 1024.001 is already zeroed. At the small end the
// least normal float is kept, while its neighbour toward 0, the largest denormal, is not.
INSTANTIATE_TEST_SUITE_P (Samples, BufferZapInvalid,
                          ::testing::Values (ZapCase { std::numeric_limits<float>::quiet_NaN(), 0.0f },
                                             ZapCase { std::numeric_limits<float>::infinity(), 0.0f },
                                             ZapCase { -std::numeric_limits<float>::infinity(), 0.0f },
                                             ZapCase { std::numeric_limits<float>::denorm_min(), 0.0f },
                                             ZapCase { 1024.0f, 1024.0f }, ZapCase { -1024.0f, -1024.0f },
                                             ZapCase { 1024.001f, 0.0f }, ZapCase { -2000.0f, 0.0f },
                                             ZapCase { 1.0e-30f, 1.0e-30f },
                                             ZapCase { std::numeric_limits<float>::min(), std::numeric_limits<float>::min() },
                                             ZapCase { -std::numeric_limits<float>::min(), -std::numeric_limits<float>::min() },
                                             ZapCase { std::nextafter (std::numeric_limits<float>::min(), 0.0f), 0.0f },
                                             ZapCase { -0.0f, 0.0f }));

//==============================================================================
TEST (Smoother, FirstTargetJumpsLaterTargetsRampLinearly)
{
    Smoother s;
    s.prepare (1000.0); // 19 steps: 0.02f is a hair below 0.02
    s.set_target (1.0f);
    EXPECT_EQ (s.next(), 1.0f);

    // The ramp adds 2/19, about 0.105, per call. The final value is checked for equality, so
    // accumulated rounding must not remain after the last step.
    s.set_target (3.0f);
    for (int i = 1; i <= 19; ++i)
        EXPECT_NEAR (s.next(), 1.0f + 2.0f * i / 19.0f, 1e-5f);
    EXPECT_EQ (s.get_current(), 3.0f) << "the last step lands exactly on the target";
    EXPECT_EQ (s.next(), 3.0f);
}

TEST (Smoother, SameTargetAgainDoesNotRestartTheRamp)
{
    Smoother s;
    s.prepare (1000.0);
    s.set_target (0.0f);
    s.set_target (1.0f);
    for (int i = 0; i < 10; ++i)
        s.next();
    // 1.0e-8 is less than half a float step at 1, so the sum rounds to 1.0f and the target is the
    // same number. The 9 steps left of 19 stay, and the next value is 11/19; a restart would show
    // 19 steps.
    s.set_target (1.0f + 1.0e-8f);
    EXPECT_EQ (s.steps_left, 9);
    EXPECT_NEAR (s.next(), 11.0f / 19.0f, 1e-6f);
}

TEST (Smoother, SkipAdvancesOrLandsAndJumpFlagTakesTheNextTargetAtOnce)
{
    Smoother s;
    s.prepare (1000.0);
    s.set_target (0.0f);
    s.set_target (2.0f);
    // Five of the 19 steps of 2/19 give 10/19. Only 14 remain, so skipping 100 more has to stop on
    // the target and not run beyond it.
    s.skip (5);
    EXPECT_NEAR (s.get_current(), 10.0f / 19.0f, 1e-6f);
    s.skip (100);
    EXPECT_EQ (s.get_current(), 2.0f);
    EXPECT_FALSE (s.is_smoothing());

    // With the flag set, the next target is current as soon as set_target returns, before next is
    // called.
    s.set_jump();
    s.set_target (-4.0f);
    EXPECT_EQ (s.get_current(), -4.0f);
    EXPECT_EQ (s.next(), -4.0f);
}

// Every linear ramp of the system, the DSP smoother and the block smoother alike, lasts
// floor (seconds x rate) samples with the float time widened to double.
TEST (Smoother, RampLengthsFollowOneRuleForTheDspAndTheBlockSmoother)
{
    struct Case
    {
        float seconds;
        double rate;
        int steps;
    };
    // 0.02f is slightly below 0.02, so 0.02f x 48000 in double is 959.99998 and floors to 959; a
    // float product would round to 960. 0.1f is slightly above 0.1 and keeps its 4800. Zero
    // seconds gives a ramp of no steps.
    for (const auto& c : { Case { 0.02f, 48000.0, 959 }, Case { 0.02f, 44100.0, 881 }, Case { 0.02f, 1000.0, 19 },
                           Case { 0.1f, 48000.0, 4800 }, Case { 0.005f, 96000.0, 479 }, Case { 0.0f, 48000.0, 0 } })
    {
        Smoother dsp (c.seconds);
        dsp.prepare (c.rate);
        ParamSmoother block (c.seconds);
        block.retime (c.rate);
        EXPECT_EQ (dsp.get_ramp_steps(), c.steps) << c.seconds << " s at " << c.rate;
        EXPECT_EQ (block.ramp_length, c.steps) << c.seconds << " s at " << c.rate;
    }
}

//==============================================================================
class SwitchableStageTest : public ::testing::Test
{
protected:
    int calls = 0;
    // The step doubles the signal, so the crossfade is visible against the dry input of 1.
    SwitchableStage stage { [this] (StereoBuffer& io, int n) {
        ++calls;
        Buffer::apply_gain (io.l, 2.0f, n);
        Buffer::apply_gain (io.r, 2.0f, n);
    } };
    // One block of samples, processed in place by the tests below.
    StereoBuffer io { kSubBlockSize };

    // Refill before a block that should start from the dry level; otherwise the step doubles its
    // own earlier output.
    void fill (float v)
    {
        for (int i = 0; i < kSubBlockSize; ++i)
            io.l[i] = io.r[i] = v;
    }
};

TEST_F (SwitchableStageTest, OffNeverCallsTheStepAndOnRunsItInPlace)
{
    stage.prepare (1000.0);
    fill (1.0f);
    stage.process (io, kSubBlockSize);
    EXPECT_EQ (calls, 0);
    EXPECT_EQ (io.l[0], 1.0f);

    // The stage has not been given a setting since prepare, so this first one takes effect with no
    // fade: the first and the last sample of the block both read 2.
    stage.set_on (true); // jump flag set by prepare: on at once
    stage.process (io, kSubBlockSize);
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (io.l[31], 2.0f);
    EXPECT_EQ (io.r[0], 2.0f);
}

TEST_F (SwitchableStageTest, SwitchAtRunTimeCrossfadesLinearlyOverTheFade)
{
    constexpr double rate = 1000.0; // floor(0.05 x 1000) = 50 samples
    stage.prepare (rate);
    // This call uses up the jump from prepare. Without it the next line would switch on at once
    // and there would be no ramp to measure.
    stage.set_on (false);
    stage.set_on (true);

    std::vector<float> out;
    // Room for all three blocks is reserved before the guard exists, so the inserts in the guarded
    // loop do not allocate.
    out.reserve (3 * kSubBlockSize);
    AllocationGuard guard;
    for (int b = 0; b < 3; ++b)
    {
        fill (1.0f);
        stage.process (io, kSubBlockSize);
        out.insert (out.end(), io.l, io.l + kSubBlockSize);
    }
    EXPECT_EQ (guard.allocations(), 0u);

    // With fade f the output is (1 - f) x 1 + f x 2 = 1 + f, from 1.02 at sample 0 to 2 at sample
    // 49. The fade ends inside the second block, so its position has to carry over from one
    // process call to the next.
    for (int i = 0; i < 50; ++i)
        EXPECT_NEAR (out[(size_t) i], 1.0f + (i + 1) / 50.0f, 1e-5f) << i;
    // After the fade the value is exactly 2, with no remainder of the dry signal.
    for (int i = 50; i < 96; ++i)
        EXPECT_EQ (out[(size_t) i], 2.0f) << i;
}

//==============================================================================
struct ShaperCase
{
    const char* name;
    float (*shape) (float);
    // A tolerance of 0 demands the exact output, as used for zero and for inputs beyond a curve's
    // limit.
    float in, out, tolerance;
};

class Waveshaper : public ::testing::TestWithParam<ShaperCase>
{
};

TEST_P (Waveshaper, GivesTheCurveValue)
{
    const auto c = GetParam();
    EXPECT_NEAR (c.shape (c.in), c.out, c.tolerance) << c.name << "(" << c.in << ")";
}

// soft_clip_sine also has a form that takes a pointer and a count; this wrapper gives the table
// the one-sample form as a plain function.
float sine_clip (float x)
{
    return soft_clip_sine (x);
}

// For the sine curve, 0.5 gives sin (3 pi / 8) = 0.92388, and from 2/3 on the output is exactly 1.
// The index is added to the test name because a curve occurs several times and names have to be
// unique.
INSTANTIATE_TEST_SUITE_P (Curves, Waveshaper,
                          ::testing::Values (ShaperCase { "fast_tanh", fast_tanh, 0.0f, 0.0f, 0.0f },
                                             ShaperCase { "fast_tanh", fast_tanh, 0.5f, 0.462117f, 1e-5f },
                                             ShaperCase { "fast_tanh", fast_tanh, 3.648f, 1.0f, 0.0f },
                                             ShaperCase { "fast_tanh", fast_tanh, -100.0f, -1.0f, 0.0f },
                                             ShaperCase { "soft_clip_parabolic", soft_clip_parabolic, 0.5f, 0.9375f, 1e-6f },
                                             ShaperCase { "soft_clip_parabolic", soft_clip_parabolic, -0.5f, -0.9375f, 1e-6f },
                                             ShaperCase { "soft_clip_parabolic", soft_clip_parabolic, 0.0f, 0.0f, 0.0f },
                                             ShaperCase { "soft_clip_parabolic", soft_clip_parabolic, 0.7f, 1.0f, 0.0f },
                                             ShaperCase { "soft_clip_sine", sine_clip, 0.5f, 0.9238795f, 1e-6f },
                                             ShaperCase { "soft_clip_sine", sine_clip, 2.0f / 3.0f, 1.0f, 0.0f },
                                             ShaperCase { "soft_clip_sine", sine_clip, -5.0f, -1.0f, 0.0f }),
                          [] (const auto& info) { return std::string (info.param.name) + "_" + std::to_string (info.index); });

TEST (Waveshaper, FastTanhAtItsLimitStillEvaluatesTheFraction)
{
    // The limit comparison is strict: 3.647 itself still goes through the fraction and comes out a
    // little above 1, whereas 3.648 returns exactly 1. Callers cannot count on a magnitude of at
    // most 1.
    const float y = fast_tanh (3.647f);
    EXPECT_GT (y, 1.0f);
    EXPECT_LT (y, 1.001f);
}

// The block forms give fast_tanh's value bit for bit in their vector lanes and their tails:
// through both limits, at the limits themselves, for infinities, and a NaN stays a NaN; the
// scaled form as fast_tanh (gain x) / divisor.
TEST (Waveshaper, FastTanhOverABlockIsFastTanhBitForBit)
{
    std::vector<float> xs { 3.647f,
                            -3.647f,
                            std::nextafter (3.647f, 4.0f),
                            std::nextafter (-3.647f, -4.0f),
                            std::nextafter (3.647f, 0.0f),
                            std::nextafter (-3.647f, 0.0f),
                            0.0f,
                            -0.0f,
                            1.0e30f,
                            -1.0e30f,
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::quiet_NaN() };
    // About 13,000 further values run through both limits at a fine step, so most of them land in
    // the vector lanes.
    for (float x = -6.0f; x <= 6.0f; x += 0.000917f)
        xs.push_back (x);
    xs.push_back (3.647f); // the tail of an odd count

    struct Case
    {
        bool scaled;
        float gain, divisor;
    };
    // When scaled is false, gain and divisor are ignored and the plain block form runs. A gain of
    // -1.5 swaps the side on which each limit is met, and a divisor of 3.0e-6 enlarges results up
    // to some 333,000 times.
    for (const auto c : { Case { false, 1.0f, 1.0f }, Case { true, 1.0f, 1.0f }, Case { true, 2.7f, 0.9913f },
                          Case { true, 0.3f, 0.2913f }, Case { true, -1.5f, 3.0e-6f } })
    {
        SCOPED_TRACE (testing::Message() << "scaled " << c.scaled << ", gain " << c.gain << ", divisor " << c.divisor);
        auto block = xs;
        if (c.scaled)
            fast_tanh_scaled_in_place (block.data(), (int) block.size(), c.gain, c.divisor);
        else
            fast_tanh_in_place (block.data(), (int) block.size());
        for (size_t i = 0; i < xs.size(); ++i)
        {
            // The reference reads xs, since block already holds the results. It divides at the
            // end, so a kernel that multiplied by a rounded 1 / divisor could differ in the last
            // bit.
            const float a = c.scaled ? fast_tanh (c.gain * xs[i]) / c.divisor : fast_tanh (xs[i]), b = block[i];
            // A NaN has to stay a NaN, but its payload bits may change, so the bit comparison is
            // skipped for it.
            if (std::isnan (a))
            {
                ASSERT_TRUE (std::isnan (b)) << i;
                continue;
            }
            uint32_t ba = 0, bb = 0;
            std::memcpy (&ba, &a, 4);
            std::memcpy (&bb, &b, 4);
            ASSERT_EQ (ba, bb) << xs[i];
        }
    }
}

} // namespace
} // namespace tessaron
