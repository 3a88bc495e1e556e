#include "modulation/sources/AnalogADSR.h"
#include "modulation/sources/EnvelopeKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace tessaron::test
{
namespace
{
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

/** Samples until the envelope leaves the stage it is in; -1 when it is still there after `limit`. */
int samples_in_stage (AnalogADSR& env, int limit = 10'000'000)
{
    const auto stage = env.stage;
    for (int i = 1; i <= limit; ++i)
    {
        env.next();
        if (env.stage != stage)
            return i;
    }
    return -1;
}

/** An envelope at the given rate with the parameters in force, holding its sustain. */
AnalogADSR sustaining (double rate, float sustain, float release_s, bool slow = false)
{
    AnalogADSR env;
    env.sample_rate = rate;
    env.slow = slow;
    env.set_params (32, 0.0f, 0.0f, sustain, release_s, 0.3f, 0.0001f, 1.0f);
    env.start();
    env.advance (4);
    return env;
}
} // namespace

struct EnvelopeAttackCase
{
    double samples;
    double ratio;
};

class AttackLength : public ::testing::TestWithParam<EnvelopeAttackCase>
{
};

TEST_P (AttackLength, ReachesExactlyOneOnTheLastAttackSample)
{
    const auto c = GetParam();
    AnalogADSR env;
    env.set_attack_ratio (c.ratio);
    env.set_attack_samples (c.samples);
    env.set_sustain (0.5);
    env.set_decay_samples (1000.0);
    env.start();

    env.advance ((int) c.samples - 1);
    EXPECT_EQ (env.stage, EnvelopeStage::attack);
    EXPECT_LT (env.value, 1.0);

    EXPECT_EQ (env.next(), 1.0f);
    EXPECT_EQ (env.value, 1.0);
    EXPECT_EQ (env.stage, EnvelopeStage::decay);
}

INSTANTIATE_TEST_SUITE_P (LengthsAndCurves, AttackLength,
                          ::testing::Values (EnvelopeAttackCase { 1, 0.3 }, EnvelopeAttackCase { 2, 0.3 },
                                             EnvelopeAttackCase { 100, 0.3 }, EnvelopeAttackCase { 100, 0.0001 },
                                             EnvelopeAttackCase { 100, 100 }, EnvelopeAttackCase { 4800, 0.2271 },
                                             EnvelopeAttackCase { 480000, 0.3 }, EnvelopeAttackCase { 4'800'000, 100 }));

TEST (AnalogADSR, AttackOfZeroJumpsToOneOnTheFirstSample)
{
    AnalogADSR env;
    env.sample_rate = 48000.0;
    env.set_params (32, 0.0f, 1.0f, 0.5f, 1.0f, 0.3f, 0.0001f, 1.0f);
    env.start();
    EXPECT_EQ (env.next(), 1.0f);
    EXPECT_EQ (env.stage, EnvelopeStage::decay);
}

TEST (AnalogADSR, UnpreparedRateCompletesEverySegmentAtOnce)
{
    AnalogADSR env; // sample rate still -1
    env.set_params (32, 1.0f, 1.0f, 0.25f, 1.0f, 0.3f, 0.0001f, 1.0f);
    env.start();
    EXPECT_EQ (env.next(), 1.0f);
    EXPECT_EQ (env.next(), 0.25f);
    EXPECT_EQ (env.stage, EnvelopeStage::sustain);
    env.note_off();
    EXPECT_EQ (env.next(), 0.0f);
    EXPECT_TRUE (env.is_idle());
}

struct EnvelopeReleaseCase
{
    double rate;
    bool slow;
    bool fast;
    float release_s;
    int expected_samples;
};

class ReleaseLength : public ::testing::TestWithParam<EnvelopeReleaseCase>
{
};

TEST_P (ReleaseLength, FromFullLevelEndsAfterTheReleaseTime)
{
    const auto c = GetParam();
    auto env = sustaining (c.rate, 1.0f, c.release_s, c.slow);

    if (c.fast)
        env.fast_release();
    else
        env.note_off();

    // The release time is applied by the next parameter update, as the owners do once per block.
    env.set_params (32, 0.0f, 0.0f, 1.0f, c.release_s, 0.3f, 0.0001f, 1.0f);
    EXPECT_EQ (samples_in_stage (env), c.expected_samples);
    EXPECT_TRUE (env.is_idle());
    EXPECT_EQ (env.value, 0.0);

    // The sample that ended the release is the first silent one; each step after it counts on,
    // until a new note.
    EXPECT_EQ (env.silent_samples, 1);
    env.advance (31);
    EXPECT_EQ (env.silent_samples, 32);
    env.start();
    EXPECT_EQ (env.silent_samples, 0);
}

INSTANTIATE_TEST_SUITE_P (NormalFastSlow, ReleaseLength,
                          ::testing::Values (EnvelopeReleaseCase { 48000, false, false, 0.1f, 4800 },
                                             EnvelopeReleaseCase { 48000, false, true, 2.0f, 240 },
                                             EnvelopeReleaseCase { 48000, true, true, 2.0f, 2400 },
                                             EnvelopeReleaseCase { 44100, false, true, 2.0f, 221 },
                                             EnvelopeReleaseCase { 96000, true, false, 0.01f, 9600 }));

TEST (AnalogADSR, StartAndRetriggerClearTheFastRelease)
{
    for (const bool by_start : { true, false })
    {
        auto env = sustaining (48000.0, 1.0f, 0.1f);
        env.fast_release();
        if (by_start)
            env.start();
        else
            env.retrigger();
        env.advance (10);
        env.note_off();
        env.set_params (32, 0.0f, 0.0f, 1.0f, 0.1f, 0.3f, 0.0001f, 1.0f);
        EXPECT_EQ (samples_in_stage (env), 4800) << (by_start ? "start" : "retrigger");
    }
}

// The same values applied again change nothing, so a second call may return at once; but not after
// the switches or the rate they were applied with changed, or a setter moved the envelope: each
// case's envelope must then hold what a fresh one holds after one call in the new situation.
TEST (AnalogADSR, ValuesAppliedAgainFollowWhatChangedSinceTheLastCall)
{
    struct Case
    {
        const char* name;
        void (*change) (AnalogADSR&);
    };
    const Case cases[] {
        { "slow switched on", [] (AnalogADSR& e) { e.slow = true; } },
        { "a new rate", [] (AnalogADSR& e) { e.sample_rate = 96000.0; } },
        { "a sustain set directly", [] (AnalogADSR& e) { e.set_sustain (0.2); } },
        { "an attack set directly", [] (AnalogADSR& e) { e.set_attack_samples (10.0); } },
        { "a decay set directly", [] (AnalogADSR& e) { e.set_decay_samples (10.0); } },
        { "a release set directly", [] (AnalogADSR& e) { e.set_release_samples (10.0); } },
        { "an attack curve set directly", [] (AnalogADSR& e) { e.set_attack_ratio (2.0); } },
        { "a decay curve set directly", [] (AnalogADSR& e) { e.set_decay_release_ratio (0.5); } },
        { "other values applied", [] (AnalogADSR& e) { e.set_params (32, 0.01f, 0.1f, 0.7f, 0.2f, 0.3f, 0.0001f, 1.0f); } },
        { "other values applied under another name",
          [] (AnalogADSR& e) { e.set_params (32, 0.01f, 0.1f, 0.7f, 0.2f, 0.3f, 0.0001f, 1.0f, 8); } },
        { "a fast release",
          [] (AnalogADSR& e) {
        e.start();
        e.fast_release();
         } },
        };
    // The values applied again: as they are, or under the name of their reading (taken back at
    // once when the envelope still holds that reading).
    auto apply = [] (AnalogADSR& e) { e.set_params (32, 0.05f, 0.2f, 0.5f, 0.3f, 0.3f, 0.0001f, 1.0f); };
    auto apply_named = [] (AnalogADSR& e) {
        if (! e.reapply (7, 1.0f))
            e.set_params (32, 0.05f, 0.2f, 0.5f, 0.3f, 0.3f, 0.0001f, 1.0f, 7);
    };
    for (bool named : { false, true })
        for (const auto& c : cases)
        {
            AnalogADSR again, fresh;
            for (auto* e : { &again, &fresh })
                e->sample_rate = 48000.0;
            named ? apply_named (again) : apply (again);
            c.change (again);
            c.change (fresh);
            named ? apply_named (again) : apply (again);
            apply (fresh);
            const std::string what = std::string (c.name) + (named ? ", named" : "");
            EXPECT_EQ (again.attack_samples, fresh.attack_samples) << what;
            EXPECT_EQ (again.decay_samples, fresh.decay_samples) << what;
            EXPECT_EQ (again.release_samples, fresh.release_samples) << what;
            EXPECT_EQ (again.sustain, fresh.sustain) << what;
            EXPECT_EQ (again.attack_coef, fresh.attack_coef) << what;
            EXPECT_EQ (again.decay_base, fresh.decay_base) << what;
            EXPECT_EQ (again.release_coef, fresh.release_coef) << what;
        }

    AnalogADSR named;
    named.sample_rate = 48000.0;
    EXPECT_FALSE (named.reapply (7, 1.0f)) << "nothing applied yet";
    apply_named (named);
    EXPECT_TRUE (named.reapply (7, 0.5f));
    EXPECT_EQ (named.amount, 0.5f);
    EXPECT_FALSE (named.reapply (0, 1.0f)) << "no name";
    EXPECT_FALSE (named.reapply (9, 1.0f)) << "another reading";
    named.start();
    named.retrigger();
    EXPECT_FALSE (named.reapply (7, 1.0f)) << "the attack locked since";
}

TEST (AnalogADSR, FastReleaseOfAnIdleEnvelopeDoesNothing)
{
    AnalogADSR env;
    env.fast_release();
    EXPECT_TRUE (env.is_idle());
    EXPECT_FALSE (env.fast_release_set);
}

TEST (AnalogADSR, RetriggerRisesFromThePresentLevelWithTheLockedAttack)
{
    auto env = sustaining (1000.0, 1.0f, 1.0f);
    env.set_params (32, 0.1f, 0.0f, 1.0f, 1.0f, 0.3f, 0.0001f, 1.0f); // 100-sample attack
    env.note_off();
    env.advance (300);
    const double level = env.value;
    ASSERT_GT (level, 0.05);
    ASSERT_LT (level, 0.95);

    env.retrigger();
    EXPECT_EQ (env.value, level);
    EXPECT_EQ (env.stage, EnvelopeStage::attack);

    // A new attack time does not reach the running attack...
    env.set_params (32, 5.0f, 0.0f, 1.0f, 1.0f, 0.3f, 0.0001f, 1.0f);
    EXPECT_NEAR (env.attack_samples, 100.0, 1e-3);
    EXPECT_GT (env.next(), (float) level);
    const int rest = samples_in_stage (env);
    EXPECT_GT (rest, 0);
    EXPECT_LT (rest, 100);

    // ...but applies once the attack completed.
    env.set_params (32, 5.0f, 0.0f, 1.0f, 1.0f, 0.3f, 0.0001f, 1.0f);
    EXPECT_NEAR (env.attack_samples, 5000.0, 1e-3);
}

TEST (AnalogADSR, NoteOffUnlocksTheAttackAndReleasesFromInsideIt)
{
    AnalogADSR env;
    env.sample_rate = 1000.0;
    env.set_params (32, 1.0f, 1.0f, 0.5f, 1.0f, 0.3f, 0.0001f, 1.0f);
    env.start();
    env.advance (200);
    env.retrigger();
    const double level = env.value;
    env.note_off();
    EXPECT_FALSE (env.attack_locked);
    EXPECT_EQ (env.stage, EnvelopeStage::release);
    EXPECT_LT (env.next(), (float) level);

    AnalogADSR quiet;
    quiet.note_off();
    EXPECT_TRUE (quiet.is_idle());
}

TEST (AnalogADSR, SustainEndsTheDecayAndFollowsChanges)
{
    AnalogADSR full;
    full.sample_rate = 48000.0;
    full.set_params (32, 0.0f, 1.0f, 1.0f, 1.0f, 0.3f, 0.0001f, 1.0f);
    full.start();
    full.next();
    EXPECT_EQ (samples_in_stage (full), 1); // a sustain of 1 ends the decay on its first sample
    EXPECT_EQ (full.value, 1.0);

    AnalogADSR env;
    env.sample_rate = 48000.0;
    env.set_params (32, 0.0f, 1.0f, 0.1f, 1.0f, 0.3f, 0.0001f, 1.0f);
    env.start();
    env.advance (2000);
    ASSERT_EQ (env.stage, EnvelopeStage::decay);
    const double level = env.value;
    env.set_params (32, 0.0f, 1.0f, 0.99f, 1.0f, 0.3f, 0.0001f, 1.0f);
    ASSERT_GT (0.99, level);
    EXPECT_EQ (env.next(), 0.99f);
    EXPECT_EQ (env.stage, EnvelopeStage::sustain);

    env.set_params (32, 0.0f, 1.0f, 0.4f, 1.0f, 0.3f, 0.0001f, 1.0f);
    EXPECT_EQ (env.next(), 0.4f);
}

TEST (AnalogADSR, SlowModeStretchesTimesTenfoldButNotLevels)
{
    AnalogADSR env;
    env.sample_rate = 1000.0;
    env.slow = true;
    env.set_params (32, 1.0f, 0.5f, 0.3f, 1.0f, 0.3f, 0.0001f, 1.0f);
    env.start();
    EXPECT_EQ (samples_in_stage (env), 10000);
    EXPECT_EQ (env.decay_samples, 5000.0);
    EXPECT_EQ (env.release_samples, 10000.0);
    EXPECT_EQ (env.sustain, (double) 0.3f);
    EXPECT_EQ (env.attack_ratio, (double) 0.3f);
}

struct EnvelopeCorruptCase
{
    const char* name;
    float a, d, s, r, ratio_a, ratio_dr, amount;
};

class CorruptParameters : public ::testing::TestWithParam<EnvelopeCorruptCase>
{
};

TEST_P (CorruptParameters, NeverStickInASegmentAndStayFinite)
{
    const auto c = GetParam();
    AnalogADSR env;
    env.sample_rate = 48000.0;
    env.set_params (32, c.a, c.d, c.s, c.r, c.ratio_a, c.ratio_dr, c.amount);
    env.start();

    const int attack = samples_in_stage (env, 48000 * 11);
    EXPECT_GT (attack, 0) << "stuck in attack";
    EXPECT_TRUE (std::isfinite (env.value));

    env.note_off();
    EXPECT_GT (samples_in_stage (env, 48000 * 21), 0) << "stuck in release";
    EXPECT_TRUE (env.is_idle());
    EXPECT_TRUE (std::isfinite (env.amount));
}

INSTANTIATE_TEST_SUITE_P (NaNNegativeInfinite, CorruptParameters,
                          ::testing::Values (EnvelopeCorruptCase { "nan_attack", nan, 1, 0.5f, 1, 0.3f, 0.0001f, 1 },
                                             EnvelopeCorruptCase { "negative_attack", -1, 1, 0.5f, 1, 0.3f, 0.0001f, 1 },
                                             EnvelopeCorruptCase { "infinite_attack", inf, 1, 0.5f, 1, 0.3f, 0.0001f, 1 },
                                             EnvelopeCorruptCase { "nan_sustain", 0.01f, 1, nan, 1, 0.3f, 0.0001f, 1 },
                                             EnvelopeCorruptCase { "nan_release", 0.01f, 1, 0.5f, nan, 0.3f, 0.0001f, 1 },
                                             EnvelopeCorruptCase { "negative_release", 0.01f, 1, 0.5f, -5, 0.3f, 0.0001f, 1 },
                                             EnvelopeCorruptCase { "nan_ratios", 0.01f, 1, 0.5f, 1, nan, nan, 1 },
                                             EnvelopeCorruptCase { "negative_ratios", 0.01f, 1, 0.5f, 1, -1, -1, 1 },
                                             EnvelopeCorruptCase { "nan_amount", 0.01f, 1, 0.5f, 1, 0.3f, 0.0001f, nan }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (AnalogADSR, NaNSampleRateCompletesSegmentsAtOnce)
{
    AnalogADSR env;
    env.sample_rate = std::numeric_limits<double>::quiet_NaN();
    env.set_params (32, 1.0f, 1.0f, 0.5f, 1.0f, 0.3f, 0.0001f, 1.0f);
    env.start();
    EXPECT_EQ (env.next(), 1.0f);
}

TEST (AnalogADSR, RenderedCurveMarksItsStagesAndHoldsTheSustain)
{
    for (const int hold : { 0, 1, 5 })
    {
        EnvelopeCurve curve;
        AnalogADSR::render_curve (curve, 1000.0, 0.01f, 0.02f, 0.5f, hold, 0.03f, 0.3f, 0.0001f);

        SCOPED_TRACE (hold);
        EXPECT_EQ (curve.sample_rate, 1000.0);
        EXPECT_EQ (curve.points.getFirst(), 0.0f);
        EXPECT_EQ (curve.decay_start, 10);
        EXPECT_EQ (curve.points[curve.decay_start], 1.0f);
        EXPECT_GT (curve.sustain_start, curve.decay_start);
        EXPECT_EQ (curve.release_start - curve.sustain_start, std::max (1, hold));
        for (int i = curve.sustain_start; i < curve.release_start; ++i)
            EXPECT_EQ (curve.points[i], 0.5f);
        EXPECT_EQ (curve.idle_start, curve.points.size() - 1);
        EXPECT_EQ (curve.points.getLast(), 0.0f);
    }
}

// The curve's length follows the times, which nothing bounds: a very long envelope stops at the
// curve's limit instead of running (and growing) for hours.
TEST (AnalogADSR, RenderedCurveOfAnEndlessEnvelopeStopsAtItsLimit)
{
    EnvelopeCurve curve;
    AnalogADSR::render_curve (curve, 48000.0, 1.0e4f, 1.0e4f, 0.5f, 3, 1.0e30f, 0.3f, 0.0001f);
    EXPECT_EQ (curve.points.size(), AnalogADSR::max_curve_points);
    EXPECT_GT (curve.points.getLast(), 0.0f);
}

TEST (AnalogADSR, RenderedCurveOfZeroSustainEntersReleaseAndIdleTogether)
{
    EnvelopeCurve curve;
    AnalogADSR::render_curve (curve, 1000.0, 0.0f, 0.01f, 0.0f, 3, 0.05f, 0.3f, 0.0001f);
    EXPECT_EQ (curve.release_start, curve.idle_start);
    EXPECT_EQ (curve.points.getLast(), 0.0f);
}

} // namespace tessaron::test

namespace tessaron::test
{
// A block of values is the same as that many single steps, through every stage and its edges.
TEST (AnalogADSR, ABlockOfValuesIsThatManySteps)
{
    AnalogADSR one, block;
    for (auto* env : { &one, &block })
    {
        env->sample_rate = 48000.0;
        env->set_params (32, 0.003f, 0.002f, 0.4f, 0.002f, 0.3f, 0.0001f, 1.0f);
        env->start();
    }
    float values[32];
    for (int b = 0; b < 40; ++b)
    {
        if (b == 20)
            for (auto* env : { &one, &block })
                env->note_off();
        const int n = 1 + (b * 7) % 32;
        block.next_block (values, n);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (values[i], one.next()) << "block " << b << " sample " << i;
        ASSERT_EQ (block.stage, one.stage) << "block " << b;
    }
    EXPECT_EQ (one.stage, EnvelopeStage::idle) << "every stage was passed";
}
} // namespace tessaron::test

namespace tessaron::test
{
namespace
{
/** A run of blocks of varying length with a change before some of them, played on two
        envelopes: one by next_block (or advance), one by single next() steps. */
struct BlockRunCase
{
    const char* name;
    double rate;
    float attack_s, decay_s, sustain, release_s;
    /** Before block b: what happens to the envelope (none, note off, retrigger ...). */
    void (*event) (AnalogADSR& env, int block);
};

void PrintTo (const BlockRunCase& c, std::ostream* os)
{
    *os << c.name;
}

void no_event (AnalogADSR&, int) {}
void release_at_20 (AnalogADSR& env, int b)
{
    if (b == 20)
        env.note_off();
}
void retrigger_in_release (AnalogADSR& env, int b)
{
    if (b == 12)
        env.note_off();
    if (b == 15)
        env.retrigger();
    if (b == 30)
        env.note_off();
}
void sustain_moves (AnalogADSR& env, int b)
{
    if (b >= 10 && b < 14)
        env.set_params (32, 0.0005f, 0.0005f, 0.1f * (float) b - 0.9f, 0.001f, 0.3f, 0.0001f, 1.0f);
    if (b == 25)
        env.note_off();
}
void fast_release_at_8 (AnalogADSR& env, int b)
{
    if (b == 8)
    {
        env.fast_release();
        env.set_params (32, 0.001f, 0.001f, 0.5f, 1.0f, 0.3f, 0.0001f, 1.0f);
    }
}
// A level that is no number ends whatever segment it meets.
void nan_levels (AnalogADSR& env, int b)
{
    if (b == 2 || b == 9 || b == 21)
        env.value = std::numeric_limits<double>::quiet_NaN();
    if (b == 18)
        env.note_off();
}

uint64_t bits_of (double x)
{
    uint64_t u;
    std::memcpy (&u, &x, sizeof u);
    return u;
}
uint32_t bits_of (float x)
{
    uint32_t u;
    std::memcpy (&u, &x, sizeof u);
    return u;
}
} // namespace

class EnvelopeBlockRun : public ::testing::TestWithParam<BlockRunCase>
{
};

// Every stage, every crossing inside a block and on its edges: a block of values, and a block
// advanced without values, leave the envelope where as many single steps leave it (its count of
// silent samples included).
TEST_P (EnvelopeBlockRun, BlocksAreThatManySteps)
{
    const auto& c = GetParam();
    AnalogADSR steps, block, skipped;
    for (auto* env : { &steps, &block, &skipped })
    {
        env->sample_rate = c.rate;
        env->set_params (32, c.attack_s, c.decay_s, c.sustain, c.release_s, 0.3f, 0.0001f, 1.0f);
        env->start();
    }
    float values[32];
    for (int b = 0; b < 48; ++b)
    {
        for (auto* env : { &steps, &block, &skipped })
            c.event (*env, b);
        const int n = 1 + (b * 13) % 32;
        block.next_block (values, n);
        skipped.advance (n);
        for (int i = 0; i < n; ++i)
        {
            const float expected = steps.next();
            ASSERT_EQ (bits_of (values[i]), bits_of (expected)) << "block " << b << " sample " << i;
        }
        for (const auto* env : { &block, &skipped })
        {
            ASSERT_EQ (env->stage, steps.stage) << "block " << b;
            ASSERT_EQ (bits_of (env->value), bits_of (steps.value)) << "block " << b;
            ASSERT_EQ (env->attack_locked, steps.attack_locked) << "block " << b;
            ASSERT_EQ (env->silent_samples, steps.silent_samples) << "block " << b;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    Stages, EnvelopeBlockRun,
    ::testing::Values (BlockRunCase { "Adsr", 48000.0, 0.003f, 0.002f, 0.4f, 0.002f, release_at_20 },
                       // 32 samples of attack: the crossing falls on a block's last sample, and on others'.
                       BlockRunCase { "EdgeCrossings", 32000.0, 0.001f, 0.001f, 0.25f, 0.001f, release_at_20 },
                       BlockRunCase { "ZeroTimes", 48000.0, 0.0f, 0.0f, 0.6f, 0.0f, release_at_20 },
                       BlockRunCase { "ZeroSustain", 48000.0, 0.0005f, 0.0005f, 0.0f, 0.0005f, no_event },
                       BlockRunCase { "RetriggerInRelease", 48000.0, 0.002f, 0.001f, 0.5f, 0.004f, retrigger_in_release },
                       BlockRunCase { "SustainMoves", 48000.0, 0.0005f, 0.0005f, 0.3f, 0.001f, sustain_moves },
                       BlockRunCase { "FastRelease", 48000.0, 0.001f, 0.001f, 0.5f, 1.0f, fast_release_at_8 },
                       BlockRunCase { "NaNLevels", 48000.0, 0.002f, 0.002f, 0.5f, 0.002f, nan_levels },
                       BlockRunCase { "UnpreparedRate", -1.0, 0.01f, 0.01f, 0.5f, 0.01f, release_at_20 }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace tessaron::test

namespace tessaron::test
{
namespace
{
// Envelopes with segments of a few samples to a few seconds, rising and falling, started at
// different blocks and released at different blocks; some end a segment inside a block.
struct LaneEnvelope
{
    float attack_s, decay_s, sustain, release_s;
    int start_block, release_block;
};

const LaneEnvelope lane_envelopes[] {
    { 0.0005f, 0.002f, 0.5f, 0.003f, 0, 10 }, // every segment a few blocks
    { 2.0f, 1.0f, 0.7f, 1.0f, 0, 200 },       // one long attack
    { 0.001f, 3.0f, 0.2f, 0.5f, 1, 150 },     // a long decay
    { 0.0f, 0.0f, 1.0f, 0.0007f, 2, 5 },      // a sustain at once, a short release
    { 0.01f, 0.01f, 0.0f, 0.01f, 3, 60 },     // decays to silence
    { 0.003f, 0.02f, 0.4f, 2.0f, 0, 40 },     // a long release
    { 0.0001f, 0.5f, 0.9f, 0.05f, 7, 90 },
    { 0.05f, 0.0001f, 0.3f, 0.2f, 4, 33 },
    { 1.0f, 1.0f, 0.5f, 1.0f, 1000, 1000 }, // never started: idle throughout
    // Decays of assorted lengths, whose last steps land on their sustain within its rounding slack.
    { 0.0002f, 0.0013f, 0.61f, 0.0011f, 0, 20 },
    { 0.0003f, 0.0021f, 0.37f, 0.0023f, 1, 21 },
    { 0.0001f, 0.0037f, 0.83f, 0.0031f, 2, 22 },
    { 0.0004f, 0.0052f, 0.12f, 0.0047f, 3, 23 },
    { 0.0002f, 0.0071f, 0.55f, 0.0063f, 4, 24 },
    { 0.0005f, 0.0093f, 0.29f, 0.0089f, 5, 25 },
    { 0.0001f, 0.0117f, 0.74f, 0.0101f, 6, 26 },
};

struct EnvelopeGroupCase
{
    int count, n;
};

class EnvelopeLanes : public ::testing::TestWithParam<EnvelopeGroupCase>
{
};

// next_blocks gives, block for block, each envelope's own next_block: the same levels bit for bit
// and the same state after each block (level, stage, attack lock, silent samples).
TEST_P (EnvelopeLanes, StepTogetherAsEachAlone)
{
    const auto [count, n] = GetParam();
    std::vector<AnalogADSR> together ((size_t) count), alone ((size_t) count);
    for (int k = 0; k < count; ++k)
    {
        const auto& e = lane_envelopes[(size_t) k % std::size (lane_envelopes)];
        for (auto* env : { &together[(size_t) k], &alone[(size_t) k] })
        {
            env->sample_rate = 48000.0;
            env->set_params (n, e.attack_s, e.decay_s, e.sustain, e.release_s, 0.3f, 0.0001f, 1.0f);
        }
    }
    std::vector<std::vector<float>> out ((size_t) count, std::vector<float> ((size_t) n, -7.0f));
    std::vector<float> ref ((size_t) n);
    // The table's starts and releases count blocks of 32 samples; other block lengths take them at
    // the first block that begins at or after that sample.
    const auto at = [n] (int block32) { return (block32 * 32 + n - 1) / n; };
    for (int block = 0; block < 48000 / n; ++block)
    {
        std::vector<AnalogADSR*> envs;
        std::vector<float*> outs;
        for (int k = 0; k < count; ++k)
        {
            const auto& e = lane_envelopes[(size_t) k % std::size (lane_envelopes)];
            for (auto* env : { &together[(size_t) k], &alone[(size_t) k] })
            {
                if (block == at (e.start_block))
                    env->start();
                if (block == at (e.release_block))
                    env->note_off();
            }
            envs.push_back (&together[(size_t) k]);
            outs.push_back (out[(size_t) k].data());
        }
        AnalogADSR::next_blocks (envs.data(), outs.data(), count, n);
        for (int k = 0; k < count; ++k)
        {
            auto& a = alone[(size_t) k];
            const auto& t = together[(size_t) k];
            a.next_block (ref.data(), n);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (out[(size_t) k][(size_t) i], ref[(size_t) i])
                    << "envelope " << k << " block " << block << " sample " << i;
            ASSERT_EQ (std::memcmp (&t.value, &a.value, sizeof a.value), 0) << "envelope " << k << " block " << block;
            ASSERT_EQ (t.stage, a.stage) << "envelope " << k << " block " << block;
            ASSERT_EQ (t.attack_locked, a.attack_locked) << "envelope " << k << " block " << block;
            ASSERT_EQ (t.silent_samples, a.silent_samples) << "envelope " << k << " block " << block;
        }
    }
    EXPECT_TRUE (alone[0].is_idle()); // the short one went through every segment
}

INSTANTIATE_TEST_SUITE_P (Groups, EnvelopeLanes,
                          ::testing::Values (EnvelopeGroupCase { 1, 32 }, EnvelopeGroupCase { 5, 32 },
                                             EnvelopeGroupCase { 9, 32 }, EnvelopeGroupCase { 11, 7 },
                                             EnvelopeGroupCase { 17, 31 }, EnvelopeGroupCase { 4, 1 },
                                             EnvelopeGroupCase { 16, 32 },
                                             // Every sample a block's last: each segment ends on
                                             // a block's edge, where its slack decides whether the
                                             // lanes may hold it for the whole block.
                                             EnvelopeGroupCase { 16, 1 }),
                          [] (const auto& info) {
    return std::to_string (info.param.count) + "Envelopes" + std::to_string (info.param.n) + "Samples";
});
} // namespace
} // namespace tessaron::test

namespace tessaron::test
{
namespace
{
// A segment for the lanes: where it starts, its step and its end.
struct SegmentCase
{
    const char* name;
    double value, coef, base, end;
    bool rising;
};

// Segments a lane must not call held for the block, though their first and last values (or all
// but a few) stay: values that run towards the end and cross it, and a negative coefficient whose
// values swing about their limit.
const SegmentCase segment_cases[] {
    { "FallingEndCrossedUpwards", 0.0, 0.5, 0.5, 0.9, false },           // 0.5, 0.75, ... -> 1
    { "RisingEndCrossedDownwards", 1.0, 0.5, 0.0, 0.1, true },           // 0.5, 0.25, ... -> 0
    { "SwingingAcrossTheEnd", 0.0, -0.5, 1.0, 0.6, false },              // 1, 0.5, 0.75, ... -> 2/3
    { "SwingingClearOfTheEnd", 0.0, -0.5, 1.0, 0.4, false },             // held throughout
    { "FallingClearOfTheEnd", 1.0, 0.99, 0.0, 0.5, false },              // held throughout
    { "FallingOntoTheEnd", 1.0, 0.99, 0.0, std::pow (0.99, 20), false }, // ends at sample 20
    { "NaNFromTheStart", std::nan (""), 0.9, 0.1, 0.5, true },
};

// Every lane's block against its own one-value loop: held exactly when every value stayed, and
// then the same values and the same level after the block, bit for bit. Each case shares its
// group with three held decays, so a lane's fault cannot hide behind its neighbours.
TEST (EnvelopeSegments, LanesHoldOnlyWhenEveryValueStays)
{
    constexpr int n = 32;
    for (const auto& c : segment_cases)
    {
        std::vector<EnvelopeLane> lanes (4);
        std::vector<std::vector<float>> out (4, std::vector<float> (n, -7.0f));
        lanes[0] = { c.value, c.coef, c.base, c.end, c.rising, out[0].data() };
        for (int g = 1; g < 4; ++g)
            lanes[(size_t) g] = { 0.9, 0.999, 0.0001 * g, 0.1, false, out[(size_t) g].data() };
        EnvelopeLane* ptrs[4] { &lanes[0], &lanes[1], &lanes[2], &lanes[3] };
        if (! step_envelope_segments (ptrs, 4, n))
            GTEST_SKIP() << "no four-lane double register";
        for (int g = 0; g < 4; ++g)
        {
            const auto& l = lanes[(size_t) g];
            const double v0 = g == 0 ? c.value : 0.9, coef = g == 0 ? c.coef : 0.999, base = g == 0 ? c.base : 0.0001 * g;
            const double end = g == 0 ? c.end : 0.1;
            const bool rising = g == 0 ? c.rising : false;
            double v = v0;
            bool held = true;
            std::vector<float> ref (n);
            for (int i = 0; i < n; ++i)
            {
                v = v * coef + base;
                held = held && (rising ? v < end : v > end);
                ref[(size_t) i] = (float) v;
            }
            ASSERT_EQ (l.held, held) << c.name << " lane " << g;
            if (! held)
                continue;
            EXPECT_EQ (std::memcmp (&l.value, &v, sizeof v), 0) << c.name << " lane " << g;
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (std::memcmp (&out[(size_t) g][(size_t) i], &ref[(size_t) i], sizeof (float)), 0)
                    << c.name << " lane " << g << " sample " << i;
        }
    }
}
} // namespace
} // namespace tessaron::test
