#include "foundation/threads/ReleasePool.h"
#include "modulation/path/PathReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tessaron
{
namespace
{

// A path whose x runs linearly from 0 to 1 over `seconds` (one point per millisecond) and whose
// y is x negated.
std::shared_ptr<PathData> ramp_path (float seconds)
{
    auto path = std::make_shared<PathData>();
    const int points = (int) (seconds * 1000.0f) + 1;
    for (int i = 0; i < points; ++i)
    {
        const float t = std::min ((float) i * 0.001f, seconds);
        path->add_point (t / seconds, -t / seconds, t);
    }
    return path;
}

struct ReaderRig
{
    explicit ReaderRig (std::shared_ptr<PathData> path, int mode, double rate = 48000.0)
    {
        slot.publish_to_both (std::make_shared<PathStreamData> (std::move (path)));
        reader.set_sample_rate (rate);
        reader.reset();
        reader.mode = mode;
        reader.speed = 1.0f;
        reader.adopt();
    }

    std::vector<float> read_x (int n)
    {
        std::vector<float> xs;
        for (int i = 0; i < n; ++i)
        {
            float x, y;
            reader.read_next (x, y);
            xs.push_back (x);
        }
        return xs;
    }

    juce::SharedResourcePointer<ReleasePool> pool;
    PathSlot slot;
    PathReader reader { &slot };
};

TEST (PathStreamData, OneTableEntryPerMillisecondAndThePathsDuration)
{
    auto path = std::make_shared<PathData>();
    path->add_point (0.0f, 0.0f, 0.0f);
    path->add_point (1.0f, 0.5f, 1.9996f);
    const PathStreamData data (path);
    EXPECT_EQ (data.points, 1999);
    EXPECT_FLOAT_EQ (data.duration, 1.9996f);
    EXPECT_NEAR (data.x_at (0.0f), 0.0f, 1e-6f);
    EXPECT_NEAR (data.y_at (0.5f), 0.25f, 1e-3f);

    // Fewer than two points play (0, 0) everywhere.
    auto single = std::make_shared<PathData>();
    single->add_point (0.7f, 0.7f, 0.0f);
    const PathStreamData flat (single);
    for (float phase : { 0.0f, 0.3f, 1.0f })
        EXPECT_EQ (flat.x_at (phase), 0.0f);
}

TEST (PathReader, PlaysThePathInRealTimeAndGivesZerosWithoutAPathOrWhenDisabled)
{
    ReaderRig rig (ramp_path (1.0f), PathReader::one_shot);
    const auto xs = rig.read_x (24001);
    EXPECT_NEAR (xs[12000], 0.25f, 1e-3f);
    EXPECT_NEAR (xs[24000], 0.5f, 1e-3f);

    rig.reader.set_enabled (false);
    EXPECT_EQ (rig.read_x (1)[0], 0.0f);

    PathSlot empty;
    PathReader none { &empty };
    none.set_sample_rate (48000.0);
    none.reset();
    none.speed = 1.0f;
    none.adopt();
    float x = 1, y = 1;
    none.read_next (x, y);
    EXPECT_EQ (x, 0.0f);
    EXPECT_EQ (y, 0.0f);
}

TEST (PathReader, OneShotHoldsTheEndUntilRetriggered)
{
    ReaderRig rig (ramp_path (0.01f), PathReader::one_shot);
    const auto xs = rig.read_x (1000);
    EXPECT_TRUE (rig.reader.finished);
    EXPECT_NEAR (xs.back(), 1.0f, 1e-6f);

    float x[4], y[4];
    rig.reader.render_block (x, y, 4, false);
    EXPECT_NEAR (x[0], 1.0f, 1e-6f);
    rig.reader.render_block (x, y, 4, true);
    EXPECT_NEAR (x[0], 0.0f, 1e-6f);
    EXPECT_FALSE (rig.reader.finished);
}

TEST (PathReader, PingPongTurnsAtBothEnds)
{
    ReaderRig rig (ramp_path (1.0f), PathReader::ping_pong);
    rig.reader.phase = 0.99f;
    rig.reader.speed = 0.03f * 48000.0f; // a step of 0.03 of the path per sample
    rig.read_x (1);
    EXPECT_NEAR (rig.reader.phase, 0.98f, 1e-5f);
    EXPECT_FALSE (rig.reader.forward);

    rig.reader.phase = 0.0f + 0.02f;
    rig.reader.speed = 0.05f * 48000.0f;
    rig.read_x (1);
    EXPECT_NEAR (rig.reader.phase, 0.03f, 1e-5f);
    EXPECT_TRUE (rig.reader.forward);
}

TEST (PathReader, LoopCrossfadesOverTwentyMillisecondsWhileThePhaseStands)
{
    ReaderRig rig (ramp_path (0.1f), PathReader::loop);
    // 4800 samples to the end of the path, where the wrap starts a crossfade.
    for (int i = 0; i < 4900 && ! rig.reader.crossfading; ++i)
        rig.read_x (1);
    ASSERT_TRUE (rig.reader.crossfading);
    const float phase = rig.reader.phase;

    const auto fade = rig.read_x (958);
    EXPECT_TRUE (rig.reader.crossfading);
    rig.read_x (3); // 960 steps of 1/960, give or take the rounding of their sum
    EXPECT_FALSE (rig.reader.crossfading);
    EXPECT_EQ (rig.reader.phase, phase);
    EXPECT_GT (fade.front(), 0.99f); // from the end of the path ...
    EXPECT_LT (fade.back(), 0.02f);  // ... to its start
    for (size_t i = 1; i < fade.size(); ++i)
        EXPECT_LE (fade[i], fade[i - 1] + 1e-6f);
}

class PathReaderModes : public ::testing::TestWithParam<int>
{
};

// A click without a drag records one point (or a few within a millisecond): every mode holds the
// first point instead of racing through a path of no length.
TEST_P (PathReaderModes, APathOfAMillisecondOrLessHoldsItsFirstPoint)
{
    for (const float last : { 0.0f, 0.0005f, 0.001f })
    {
        auto path = std::make_shared<PathData>();
        path->add_point (0.3f, -0.2f, 0.0f);
        if (last > 0.0f)
            path->add_point (0.9f, 0.8f, last);

        ReaderRig rig (path, GetParam());
        for (int i = 0; i < 200; ++i)
        {
            float x, y;
            rig.reader.read_next (x, y);
            ASSERT_FLOAT_EQ (x, 0.3f) << last << " s, sample " << i;
            ASSERT_FLOAT_EQ (y, -0.2f) << last << " s, sample " << i;
        }
        EXPECT_EQ (rig.reader.phase, 0.0f);
    }
}

// Speeds no control should give still keep the phase inside the path and the output finite.
TEST_P (PathReaderModes, AnyStepKeepsThePhaseWithinThePath)
{
    for (const float speed :
         { std::numeric_limits<float>::infinity(), 1.0e30f, 3.0e6f, 47999.0f, std::numeric_limits<float>::quiet_NaN(), -5.0f })
    {
        ReaderRig rig (ramp_path (0.002f), GetParam());
        rig.reader.speed = speed;
        for (int i = 0; i < 2000; ++i)
        {
            float x, y;
            rig.reader.read_next (x, y);
            ASSERT_TRUE (std::isfinite (x) && std::isfinite (y)) << speed << ", sample " << i;
            ASSERT_GE (rig.reader.phase, 0.0f) << speed << ", sample " << i;
            ASSERT_LE (rig.reader.phase, 1.0f) << speed << ", sample " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (AllModes, PathReaderModes,
                          ::testing::Values ((int) PathReader::one_shot, (int) PathReader::loop, (int) PathReader::ping_pong));

} // namespace
} // namespace tessaron
