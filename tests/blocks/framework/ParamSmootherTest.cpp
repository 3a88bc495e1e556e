/*
 * Checks how the smoother moves a value towards its target in counted steps. The ramp tests set a
 * sample rate, spend the pending jump on a first update and only then start a ramp with a second
 * one.
 */
#include "dsp/core/ParamSmoother.h"

#include <gtest/gtest.h>

namespace tessaron::test
{
namespace
{

struct SmootherRampCase
{
    double rate;
    int steps;
};
class SmootherRamp : public ::testing::TestWithParam<SmootherRampCase>
{
};

TEST_P (SmootherRamp, FlooredFloatTimeAndTheLastStepLandsOnTheTarget)
{
    ParamSmoother s;
    s.retime (GetParam().rate);
    s.update (0.3f); // a pending jump takes the first value at once
    EXPECT_EQ (s.value, 0.3f);

    s.update (0.7f);
    EXPECT_EQ (s.ramp_length, GetParam().steps);

    int taken = 0;
    while (s.is_ramping())
    {
        s.next();
        ++taken;
    }

    EXPECT_EQ (taken, GetParam().steps);
    EXPECT_EQ (s.value, 0.7f);
    EXPECT_EQ (s.next(), 0.7f);
}

// A ramp takes 0.02f times the rate, rounded down. The float is slightly below 0.02, so 48000
// gives 959.99998 and thus 959 steps, not 960.
INSTANTIATE_TEST_SUITE_P (Rates, SmootherRamp,
                          ::testing::Values (SmootherRampCase { 48000.0, 959 }, SmootherRampCase { 44100.0, 881 },
                                             SmootherRampCase { 96000.0, 1919 }));

TEST (Smoother, ATargetThatDiffersOnlyByRoundingKeepsTheRamp)
{
    ParamSmoother s;
    s.retime (48000.0);
    s.update (0.0f);
    s.update (1.0f);
    s.next();

    // The next float above 1 is about 1.00000012. Restarting for it would set the count back to
    // 959, so 958 shows that the ramp carried on.
    s.update (std::nextafter (1.0f, 2.0f));
    EXPECT_EQ (s.target, 1.0f);
    EXPECT_EQ (s.steps_left, 958);
}

TEST (Smoother, SkipAdvancesSeveralStepsAtOnce)
{
    ParamSmoother s;
    s.retime (1000.0); // 19 steps: 0.02f is a hair below 0.02
    s.update (0.0f);
    s.update (1.9f);

    s.skip (10);
    EXPECT_NEAR (s.value, 1.0f, 1.0e-5f);
    EXPECT_EQ (s.steps_left, 9);

    s.skip (100);
    EXPECT_EQ (s.value, 1.9f);
    EXPECT_FALSE (s.is_ramping());
}

TEST (Smoother, WithoutARampLengthATargetIsTakenAtOnce)
{
    ParamSmoother s;
    // Clears the pending jump, so that only the absent ramp length can make the value land at
    // once.
    s.jump = false;
    s.set_target (0.25f);
    EXPECT_EQ (s.value, 0.25f);
    EXPECT_FALSE (s.is_ramping());

    s.set_time (0.01f, 48000.0);
    EXPECT_EQ (s.ramp_length, 479);
    EXPECT_TRUE (s.jump);
}

} // namespace
} // namespace tessaron::test
