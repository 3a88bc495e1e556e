/*
 * Checks a curve of straight lines from its stored form to the value a reader gets.
 * LinearCurveData holds the points and a 128-entry table that lookups read, and its editing calls
 * leave the record alone and return a changed copy with the index of the affected point.
 * LinearCurve ties such a record to a ValueTree property: setting the property replaces the curve
 * and signals the change. The last test does this while a second thread reads.
 */
#include "foundation/threads/ReleasePool.h"
#include "modulation/curves/LinearCurve.h"
#include "state/StateIds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace tessaron::test
{
namespace
{

LinearCurveData curve_of (std::vector<std::pair<float, float>> points)
{
    LinearCurveData d;
    for (auto [x, y] : points)
    {
        d.x.push_back (x);
        d.y.push_back (y);
    }
    // Lookups read the table, which pushing points does not update, so it has to be rebuilt once
    // the points are in.
    d.rebuild_lookup();
    return d;
}

std::vector<float> xs (const LinearCurveData& d)
{
    return d.x;
}
std::vector<float> ys (const LinearCurveData& d)
{
    return d.y;
}

// Builds the flat array a curve is stored as: a tag, the number of points, then x and y of each
// point in turn.
juce::var stored (std::initializer_list<juce::var> items)
{
    return juce::Array<juce::var> (items);
}

} // namespace

TEST (LinearCurveData, IdentityTableIsTruncatedNotInterpolated)
{
    const auto d = LinearCurveData::make_default();
    ASSERT_EQ (d.table.size(), 128u);
    for (int i = 0; i < 128; ++i)
        EXPECT_NEAR (d.table[(size_t) i], (float) i / 127.0f, 1e-6f) << i;

    // 0.5 * 127 is 63.5, which is cut to entry 63, so the result is about 0.496 and not 0.5.
    EXPECT_FLOAT_EQ (d.lookup (0.5f), 63.0f / 127.0f);
    EXPECT_EQ (d.lookup (-3.0f), d.table[0]);
    EXPECT_EQ (d.lookup (7.0f), d.table[127]);
    // NaN must not become a table index; it reads the first entry.
    EXPECT_EQ (d.lookup (std::nanf ("")), d.table[0]);
}

// Entry i stands for x = i / 127. Entry 32 lies at about 0.252 on the line falling from 1 to 0 and
// gives about 0.496; entry 64 lies at about 0.504, just past the step, and gives 0.7. The two
// points at 0.5 have no width between them, and interpolating there would divide by zero.
TEST (LinearCurveData, TableInterpolatesBetweenPointsAndSkipsZeroWidthSegments)
{
    const auto d = curve_of ({ { 0.0f, 1.0f }, { 0.5f, 0.0f }, { 0.5f, 0.7f }, { 1.0f, 0.7f } });
    EXPECT_FLOAT_EQ (d.table[0], 1.0f);
    EXPECT_NEAR (d.table[32], 1.0f - 2.0f * 32.0f / 127.0f, 1e-6f);
    EXPECT_FLOAT_EQ (d.table[64], 0.7f);
    EXPECT_FLOAT_EQ (d.table[127], 0.7f);
}

struct StoredCase
{
    const char* name;
    juce::var stored;
    bool identity;
};

class StoredForm : public ::testing::TestWithParam<StoredCase>
{
};

TEST_P (StoredForm, ReadsOrFallsBackToTheIdentity)
{
    const auto d = LinearCurveData::from_var (GetParam().stored);
    if (GetParam().identity)
    {
        EXPECT_EQ (xs (d), (std::vector<float> { 0.0f, 1.0f }));
        EXPECT_EQ (ys (d), (std::vector<float> { 0.0f, 1.0f }));
    }
    else
    {
        EXPECT_EQ (xs (d), (std::vector<float> { 0.0f, 0.25f, 1.0f }));
        EXPECT_EQ (ys (d), (std::vector<float> { 0.5f, 0.0f, 1.0f }));
    }
    // The table is built on both paths, so a curve that fell back can be looked up at once.
    EXPECT_EQ (d.table.size(), 128u);
}

// The valid case reads as the points (0, 0.5), (0.25, 0) and (1, 1). The others each break one
// condition: "count_mismatch" announces 3 points but carries 2 pairs, and "one_point" is
// consistent but too short for a curve.
INSTANTIATE_TEST_SUITE_P (
    Curves, StoredForm,
    ::testing::Values (StoredCase { "three_points", stored ({ "LINEAR_CURVE_ID", 3, 0.0, 0.5, 0.25, 0.0, 1.0, 1.0 }), false },
                       StoredCase { "not_an_array", juce::var (3.0), true },
                       StoredCase { "one_point", stored ({ "LINEAR_CURVE_ID", 1, 0.0, 0.5 }), true },
                       StoredCase { "count_mismatch", stored ({ "LINEAR_CURVE_ID", 3, 0.0, 0.5, 1.0, 1.0 }), true },
                       StoredCase { "wrong_tag", stored ({ "CURVE", 2, 0.0, 0.5, 1.0, 1.0 }), true }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (LinearCurveData, StoredFormRoundTripsAndNonNumbersAreReplaced)
{
    const auto d = curve_of ({ { 0.0f, 0.2f }, { 0.3f, 0.9f }, { 1.0f, 0.4f } });
    const auto back = LinearCurveData::from_var (d.to_var());
    // Exact comparison is fine here, since a float survives being widened to double and narrowed
    // again.
    EXPECT_EQ (xs (back), xs (d));
    EXPECT_EQ (ys (back), ys (d));
    EXPECT_EQ (d.to_var()[0].toString(), "LINEAR_CURVE_ID");
    EXPECT_TRUE (d.to_var()[2].isDouble());

    const double nan = std::nan ("");
    // Each NaN becomes 0, so the points read (0, 0), (0, 0.5) and (1, 1). That leaves two points
    // at x = 0, and the table must still be finite.
    const auto repaired = LinearCurveData::from_var (stored ({ "LINEAR_CURVE_ID", 3, 0.0, nan, nan, 0.5, 1.0, 1.0 }));
    EXPECT_EQ (xs (repaired), (std::vector<float> { 0.0f, 0.0f, 1.0f }));
    EXPECT_EQ (ys (repaired), (std::vector<float> { 0.0f, 0.5f, 1.0f }));
    for (float v : repaired.table)
        EXPECT_TRUE (std::isfinite (v));
}

TEST (LinearCurveEditing, InsertAddsOrReplacesAtAnExistingX)
{
    const auto identity = LinearCurveData::make_default();

    const auto added = identity.insert_point (0.4f, 0.9f);
    EXPECT_EQ (xs (added.data), (std::vector<float> { 0.0f, 0.4f, 1.0f }));
    EXPECT_EQ (added.index, 1);

    // x is clamped to 1 and meets the end point there, so that point takes the level 0.3 and no
    // third point appears.
    const auto clamped = identity.insert_point (2.0f, 0.3f);
    EXPECT_EQ (xs (clamped.data), (std::vector<float> { 0.0f, 1.0f }));
    EXPECT_EQ (ys (clamped.data), (std::vector<float> { 0.0f, 0.3f }));
    EXPECT_EQ (clamped.index, 1);
    EXPECT_EQ (identity.y.back(), 1.0f) << "the record itself never changes";
}

TEST (LinearCurveEditing, EndPointsAreNeverRemoved)
{
    const auto d = curve_of ({ { 0.0f, 0.0f }, { 0.5f, 0.5f }, { 1.0f, 1.0f } });
    EXPECT_EQ (d.remove_point (0).size(), 3);
    EXPECT_EQ (d.remove_point (2).size(), 3);
    // An index past the end changes nothing.
    EXPECT_EQ (d.remove_point (9).size(), 3);
    EXPECT_EQ (xs (d.remove_point (1)), (std::vector<float> { 0.0f, 1.0f }));
}

TEST (LinearCurveEditing, DraggedPointNeverCrossesItsNeighbours)
{
    const auto d = curve_of ({ { 0.0f, 0.0f }, { 0.3f, 0.5f }, { 0.6f, 0.2f }, { 1.0f, 1.0f } });

    // Point 2 sits between 0.3 and 1.0 and must keep 0.001 away from both, so its range is 0.301
    // to 0.999. The requests cover both sides, the neighbour's own x and values outside the curve;
    // the 1e-6 slack allows for float rounding.
    for (float px : { -1.0f, 0.0f, 0.3f, 0.31f, 0.5f, 0.6f, 0.9f, 2.0f })
    {
        const auto edit = d.move_point (2, px, 0.4f);
        SCOPED_TRACE (px);
        ASSERT_EQ (edit.data.size(), 4);
        EXPECT_EQ (edit.index, 2);
        EXPECT_GE (edit.data.x[2], 0.3f + 0.001f - 1e-6f);
        EXPECT_LE (edit.data.x[2], 1.0f - 0.001f + 1e-6f);
        EXPECT_FLOAT_EQ (edit.data.y[2], 0.4f);
        for (size_t i = 1; i < edit.data.x.size(); ++i)
            EXPECT_LT (edit.data.x[i - 1], edit.data.x[i]);
    }

    EXPECT_FLOAT_EQ (d.move_point (2, 0.3f, 0.4f).data.x[2], 0.301f);

    // An end point moves only in level: the requested x of 0.2 is dropped and 1.7 is limited to 1.
    const auto end = d.move_point (3, 0.2f, 1.7f);
    EXPECT_EQ (end.data.x.back(), 1.0f);
    EXPECT_EQ (end.data.y.back(), 1.0f) << "clamped";
}

TEST (LinearCurveEditing, PlacingAtOneDeletesTheInteriorPoint)
{
    const auto d = curve_of ({ { 0.0f, 0.0f }, { 0.5f, 0.5f }, { 1.0f, 1.0f } });
    // At x = 1 the inner point gives its level to the end point and disappears, so the returned
    // index is that of the end point, now 1.
    const auto edit = d.place_point (1, 1.0f, 0.25f);
    EXPECT_EQ (xs (edit.data), (std::vector<float> { 0.0f, 1.0f }));
    EXPECT_EQ (ys (edit.data), (std::vector<float> { 0.0f, 0.25f }));
    EXPECT_EQ (edit.index, 1);
    EXPECT_FLOAT_EQ (edit.data.table[127], 0.25f);
}

TEST (LinearCurveEditing, NearestPointPrefersTheLowestIndexOnTies)
{
    const auto d = curve_of ({ { 0.0f, 0.0f }, { 0.5f, 0.5f }, { 1.0f, 0.0f } });
    EXPECT_EQ (d.find_point_near (0.45f, 0.45f), 1);
    // (0.5, 0) is exactly 0.5 away from all three points, so the first one is returned.
    EXPECT_EQ (d.find_point_near (0.5f, 0.0f), 0);
    EXPECT_EQ (LinearCurveData().find_point_near (0.5f, 0.5f), -1);
}

TEST (LinearCurveObject, EditOfThePropertyReachesTheReaderAfterOneHandOver)
{
    // Declared before the curve, so the pool is still alive when the curve is destroyed.
    juce::SharedResourcePointer<ReleasePool> pool;
    juce::ValueTree tree (ids::MAC);
    LinearCurve curve (tree, ids::LINEAR_CURVE);
    int changes = 0;
    Receiver receiver;
    curve._on_curve_change.connect (&receiver, [&] { ++changes; });

    EXPECT_FLOAT_EQ (curve.get_value (1.0f), 1.0f);
    EXPECT_FLOAT_EQ (curve.get_bipolar_value (-1.0f), -1.0f);

    tree.setProperty (ids::LINEAR_CURVE, curve_of ({ { 0.0f, 1.0f }, { 1.0f, 0.0f } }).to_var(), nullptr);
    // The count is read right after setProperty, so the signal has to arrive during that call.
    EXPECT_EQ (changes, 1);
    EXPECT_FLOAT_EQ (curve.get_value (0.0f), 1.0f);
    EXPECT_FLOAT_EQ (curve.get_value (1.0f), 0.0f);

    // Other properties of the same tree must not trigger a curve change.
    tree.setProperty ("OTHER", 1, nullptr);
    EXPECT_EQ (changes, 1);

    tree.removeProperty (ids::LINEAR_CURVE, nullptr);
    EXPECT_FLOAT_EQ (curve.get_value (1.0f), 1.0f) << "an absent property reads as the identity";
    receiver.disconnect();
}

TEST (LinearCurveObject, ReaderOnAnotherThreadOnlySeesWholeCurves)
{
    juce::SharedResourcePointer<ReleasePool> pool;
    juce::ValueTree tree (ids::MAC);
    LinearCurve curve (tree, ids::LINEAR_CURVE);
    std::atomic<bool> running { true };
    std::atomic<int> bad { 0 };

    // Every curve written is flat at a level of tenths: anything else is a torn read.
    std::thread reader ([&] {
        while (running)
        {
            // Reading at x = 0 matters: the identity curve in place before the first write gives 0
            // there, which passes the check, whereas a value such as 0.35 would give 3.5 and count
            // as bad.
            const float a = curve.get_value (0.0f);
            if (! std::isfinite (a) || std::abs (a * 10.0f - std::round (a * 10.0f)) > 1e-4f)
                ++bad;
        }
    });

    for (int i = 0; i < 2000; ++i)
    {
        const float level = (float) (i % 11) / 10.0f;
        tree.setProperty (ids::LINEAR_CURVE, curve_of ({ { 0.0f, level }, { 1.0f, level } }).to_var(), nullptr);
    }

    // The reader uses locals of this test by reference, and destroying a thread that is still
    // joinable ends the program, so it is stopped and joined first.
    running = false;
    reader.join();
    EXPECT_EQ (bad.load(), 0);
    EXPECT_FLOAT_EQ (curve.get_value (0.3f), 0.8f); // the last level written, 1999 % 11 / 10
}

} // namespace tessaron::test
