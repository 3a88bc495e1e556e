/*
 * Checks the chorus through its audio and through the state of its delay lines: their seeded
 * depths and speeds, their gains and their phases. Most tests build a rig that applies the
 * settings, prepares and resets the chorus, and then feeds it signals that are overwritten with
 * the output. Changing a setting on the rig's chorus between two runs shows how the gains move to
 * a new number of lines. The long phase test drives a single delay line directly instead.
 */
#include "fx/modfx/Chorus.h"
#include "support/AllocationGuard.h"
#include "support/DspTestSignals.h"
#include "support/StereoRun.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessaron::test
{
namespace
{

/** A chorus prepared at 48 kHz with settings applied, run over stereo signals in sub-blocks. */
struct ChorusRig
{
    // The settings go in before prepare and reset, so the gains already stand at their targets
    // when the first sample runs and no test begins inside a fade.
    explicit ChorusRig (float thick = 0.0f, float depth = 0.0f, float feedback = 0.0f, float rate = 0.0f)
    {
        chorus.thick = thick;
        chorus.depth = depth;
        chorus.feedback = feedback;
        chorus.rate = rate;
        chorus.prepare (48000.0);
        chorus.reset();
    }

    void run (std::vector<float>& l, std::vector<float>& r)
    {
        run_stereo (l, r, [this] (StereoBuffer& io, int n) { chorus.process (io, io, n); });
    }

    // Any gain above zero counts, so a line that is still fading out is included until its gain is
    // exactly 0.
    int sounding_lines() const
    {
        int count = 0;
        for (int k = 0; k < Chorus::line_count; ++k)
            count += chorus.get_line_gain (k) > 0.0f ? 1 : 0;
        return count;
    }

    Chorus chorus;
};

TEST (Chorus, TheSeededLinesAreTheSameInEveryInstance)
{
    Chorus chorus;
    const float depths[] = { 3.8115f, 3.9013f, 0.8073f };
    const float speeds[] = { 3.7506f, 9.7852f, 5.1758f };

    for (int k = 0; k < 3; ++k)
    {
        EXPECT_NEAR (chorus.get_line (k).depth_ms, depths[k], 1.0e-4f) << k;
        EXPECT_NEAR (chorus.speeds[(size_t) k], speeds[k], 1.0e-4f) << k;
    }

    for (int k = 0; k < Chorus::line_count; ++k)
    {
        EXPECT_EQ (chorus.pans[(size_t) k], k % 2 == 0 ? 1.0f : 0.0f) << k;
        EXPECT_GE (chorus.get_line (k).depth_ms, 0.2f);
        EXPECT_LT (chorus.get_line (k).depth_ms, 5.2f);
        EXPECT_GE (chorus.speeds[(size_t) k], 0.02f);
        EXPECT_LT (chorus.speeds[(size_t) k], 10.02f);
        EXPECT_EQ (chorus.get_line (k).centre_ms, chorus.get_line (k).depth_ms);
    }

    // 512 samples hold the deepest line at 44.1 kHz.
    chorus.prepare (44100.0);
    int largest = 0;
    // Centre plus depth stays below 10.4 ms, which is 459 samples at 44.1 kHz, and 512 is the next
    // power of two.
    for (int k = 0; k < Chorus::line_count; ++k)
        largest = std::max (largest, chorus.get_line (k).size());
    EXPECT_EQ (largest, 512);
}

struct ThickCase
{
    float thick;
    int lines;
};

class ChorusThick : public ::testing::TestWithParam<ThickCase>
{
};

TEST_P (ChorusThick, SetsAnEvenNumberOfSoundingLines)
{
    EXPECT_EQ (Chorus::active_lines_for (GetParam().thick), GetParam().lines);

    ChorusRig rig (GetParam().thick);
    // 4800 samples are 100 ms, ten times the length of a gain fade, so the gains read below have
    // settled.
    std::vector<float> l (4800, 0.1f), r (4800, 0.1f);
    rig.run (l, r);
    EXPECT_EQ (rig.sounding_lines(), GetParam().lines);
    // The lines that sound are the first ones.
    for (int k = 0; k < GetParam().lines; ++k)
        EXPECT_EQ (rig.chorus.get_line_gain (k), 1.0f) << k;
}

// The expected counts are 20 times the setting, rounded down to an even number and held between 2
// and 20: 0.15 gives 3 and so 2 lines, 0.55 gives 11 and so 10.
INSTANTIATE_TEST_SUITE_P (Values, ChorusThick,
                          ::testing::Values (ThickCase { 0.0f, 2 }, ThickCase { 0.15f, 2 }, ThickCase { 0.2f, 4 },
                                             ThickCase { 0.4f, 8 }, ThickCase { 0.55f, 10 }, ThickCase { 1.0f, 20 },
                                             ThickCase { -1.0f, 2 }, ThickCase { 3.0f, 20 }));

TEST (Chorus, EachInputIsHeardOnTheOppositeOutputOnly)
{
    for (const bool left_in : { true, false })
    {
        ChorusRig rig (1.0f, 0.5f, 0.5f, 0.5f);
        auto noise = make_signal (SignalKind::noise, 9600, 5);
        std::vector<float> silent (noise.size(), 0.0f);
        auto l = left_in ? noise : silent;
        auto r = left_in ? silent : noise;
        rig.run (l, r);

        const auto& heard = left_in ? r : l;
        const auto& quiet = left_in ? l : r;
        EXPECT_GT (peak_of (heard), 0.05f) << left_in;
        // Exactly zero, not merely quiet: neither dry signal nor feedback may reach the output on
        // the input's own side.
        EXPECT_EQ (peak_of (quiet), 0.0f) << left_in;
    }
}

TEST (Chorus, AtDepthZeroALineDelaysByItsDepthAndFeedsBackNegatively)
{
    ChorusRig rig (0.0f, 0.0f, 1.0f);
    std::vector<float> l (2048, 0.0f), r (2048, 0.0f);
    r[0] = 1.0f; // line 0 carries the right input to the left output
    rig.run (l, r);

    const double expected = 1.0 + (double) rig.chorus.get_line (0).depth_ms * 48.0; // D + 1 + f
    double weight = 0.0, moment = 0.0;
    // The window must hold the first arrival alone: the feedback's echo follows at twice the
    // delay, near sample 368.
    for (int i = 0; i < 300; ++i)
    {
        weight += l[(size_t) i];
        moment += (double) i * l[(size_t) i];
    }
    EXPECT_NEAR (weight, 1.0, 1.0e-5);
    EXPECT_NEAR (moment / weight, expected, 1.0e-3);

    // The first echo of the line's feedback comes back inverted, scaled by 0.999.
    double echo = 0.0;
    for (int i = 300; i < 460; ++i) // the second echo returns near 552
        echo += l[(size_t) i];
    EXPECT_NEAR (echo, -0.999, 1.0e-4);
}

TEST (Chorus, DroppedLinesFadeOutOverTenMillisecondsAndStopRunning)
{
    ChorusRig rig (1.0f);
    std::vector<float> l (960, 0.1f), r (960, 0.1f);
    rig.run (l, r);
    ASSERT_EQ (rig.sounding_lines(), 20);

    rig.chorus.thick = 0.0f;
    std::vector<float> a (32, 0.1f), b (32, 0.1f);
    rig.run (a, b);
    const float mid_fade = rig.chorus.get_line_gain (10);
    EXPECT_GT (mid_fade, 0.5f);
    EXPECT_LT (mid_fade, 1.0f);

    std::vector<float> c (448, 0.1f), d (448, 0.1f); // 480 samples: 10 ms at 48 kHz
    rig.run (c, d);
    EXPECT_EQ (rig.sounding_lines(), 2);
    const double phase = rig.chorus.get_line (10).get_phase();
    rig.run (c, d);
    EXPECT_EQ (rig.chorus.get_line (10).get_phase(), phase) << "a silent line is not run";
}

TEST (Chorus, AfterAResetTheLinesAreSilentAndGainsJump)
{
    ChorusRig rig (1.0f, 0.3f, 0.5f, 0.3f);
    auto l = make_signal (SignalKind::noise, 4800, 3), r = make_signal (SignalKind::noise, 4800, 4);
    rig.run (l, r);

    rig.chorus.thick = 0.2f;
    // The reset has to follow the change of thick, since it is what takes the gains to the new
    // targets at once. With an ordinary fade all 20 lines would still count as sounding after the
    // 32 samples below.
    rig.chorus.reset();
    std::vector<float> a (32, 0.0f), b (32, 0.0f);
    rig.run (a, b);
    EXPECT_EQ (peak_of (a), 0.0f);
    EXPECT_EQ (peak_of (b), 0.0f);
    EXPECT_EQ (rig.sounding_lines(), 4) << "the gains jump to their targets";
}

TEST (Chorus, LfoPhasesKeepTheirPrecisionOverLongSessions)
{
    // Ten minutes of the fastest line: the phase stays where exact arithmetic puts it.
    auto table = std::make_shared<ChorusDelayLine::SineTable>();
    table->initialise ([] (float x) { return std::sin (juce::MathConstants<float>::twoPi * x); }, 0.0f, 1.0f, 100);
    ChorusDelayLine line (1.0f, table);
    line.prepare (48000.0);
    line.set_speed (9.87f);

    constexpr long long samples = 48000LL * 600;
    for (long long i = 0; i < samples; ++i)
        line.process (0.0f);

    // The exact value starts from the float 9.87f that the line was given. The decimal 9.87 can
    // differ from it by almost 5e-7 Hz, which over 600 seconds could shift the phase by about
    // 0.0003 cycles, far beyond the tolerance.
    const long double exact = (long double) samples * ((long double) 9.87f / 48000.0L);
    const double expected = (double) (exact - std::floor (exact));
    EXPECT_GE (line.get_phase(), 0.0);
    EXPECT_LT (line.get_phase(), 1.0);
    EXPECT_NEAR (line.get_phase(), expected, 1.0e-6);
}

TEST (Chorus, ProcessingAllocatesNothingAndStaysFiniteAtEveryCorner)
{
    for (const float corner : { 0.0f, 1.0f })
    {
        ChorusRig rig (corner, corner, corner, corner);
        // Turning thick round after the reset makes the gains fade during the run: from 2 lines up
        // to 20 at corner 0, and from 20 down to 2 at corner 1.
        rig.chorus.thick = 1.0f - corner;
        // The signals are made before the guard exists, so their own buffers are not counted.
        auto l = make_signal (SignalKind::noise, 48000, 1), r = make_signal (SignalKind::noise, 48000, 2);
        {
            AllocationGuard guard;
            rig.run (l, r);
            EXPECT_EQ (guard.allocations(), 0u);
        }
        EXPECT_EQ (count_unclean (l), 0);
        EXPECT_EQ (count_unclean (r), 0);
    }
}

} // namespace
} // namespace tessaron::test
