/*
 * Checks the editing functions of a multi-segment envelope shape, a list of points with x, y and
 * curvature. Inserting, dragging, removing, bending, painting and mirroring each take a list and
 * return a new one, which is compared with the exact expected points. Two points at the same x
 * form a vertical step, and many cases are about how edits create, keep or dissolve such steps.
 * The query tests at the end cover picking, which measures in pixels, so it needs the editor's
 * width and height.
 */
#include "modulation/curves/MSEGEdit.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaron::test
{
namespace
{
// Each point is x, y and curvature, and the curvature shapes the segment that starts at the point,
// so that of the last point bends nothing.
const MSEGPoints ramp { { 0, 0, 0 }, { 1, 1, 0 } };
// A rise to a plateau, a vertical step down at 0.5, and a fall.
const MSEGPoints stepped { { 0, 0, 0 }, { 0.25f, 1, 0 }, { 0.5f, 1, 0 }, { 0.5f, 0.2f, 0 }, { 1, 0, 0 } };

// Spells out the points for failure messages.
std::string show (const MSEGPoints& points)
{
    std::string s;
    for (const auto& p : points)
        s += "(" + std::to_string (p.x) + ", " + std::to_string (p.y) + ", " + std::to_string (p.curvature) + ") ";
    return s;
}
} // namespace

//==============================================================================
struct InsertCase
{
    const char* name;
    MSEGPoints input;
    float x, y;
    MSEGPoints expected;
    // Index in the returned list of the point that was added or taken, which a drag can go on
    // with.
    int index;
};

class MSEGInsert : public ::testing::TestWithParam<InsertCase>
{
};

TEST_P (MSEGInsert, AddsOrTakesThePointUnderTheClick)
{
    const auto& c = GetParam();
    const auto input = c.input;
    const auto edit = insert_point (c.input, c.x, c.y);
    EXPECT_EQ (edit.points, c.expected) << show (edit.points);
    EXPECT_EQ (edit.index, c.index);
    EXPECT_EQ (c.input, input) << "the input stays as it was";
}

// Splitting a segment leaves its curvature with the left part, since it is stored on the starting
// point; the new point gets 0. A click outside, (1.5, -2), is clamped to (1, 0) and goes in before
// the end point, so the shape gains a step at x = 1 and still ends at (1, 1). When the click
// matches the level of the start point, the other point of the step goes and index 0 is returned.
INSTANTIATE_TEST_SUITE_P (
    Clicks, MSEGInsert,
    ::testing::Values (
        InsertCase { "OnTheCurve", ramp, 0.4f, 0.7f, { { 0, 0, 0 }, { 0.4f, 0.7f, 0 }, { 1, 1, 0 } }, 1 },
        InsertCase { "KeepsTheCurvatureOfTheSplitSegment",
                     { { 0, 0, 2 }, { 1, 1, 0 } },
                     0.5f,
                     0.3f,
                     { { 0, 0, 2 }, { 0.5f, 0.3f, 0 }, { 1, 1, 0 } },
                     1 },
        InsertCase { "ExactlyOnTheEndPoint", ramp, 1.0f, 1.0f, ramp, 1 },
        InsertCase { "ExactlyOnTheStartPoint", ramp, 0.0f, 0.0f, ramp, 0 },
        InsertCase { "OutsideTheShapeIsClamped", ramp, 1.5f, -2.0f, { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 } }, 1 },
        // On the x of the step one of its points goes, the click's point comes in beside the other.
        InsertCase { "OnAVerticalStep",
                     stepped,
                     0.5f,
                     0.6f,
                     { { 0, 0, 0 }, { 0.25f, 1, 0 }, { 0.5f, 0.2f, 0 }, { 0.5f, 0.6f, 0 }, { 1, 0, 0 } },
                     3 },
        InsertCase { "OnAStepAtTheStart",
                     { { 0, 0, 0 }, { 0, 1, 0 }, { 1, 0, 0 } },
                     0.0f,
                     0.5f,
                     { { 0, 0, 0 }, { 0, 0.5f, 0 }, { 1, 0, 0 } },
                     1 },
        InsertCase {
            "OnTheStepAtTheStartsLevel", { { 0, 0, 0 }, { 0, 1, 0 }, { 1, 0, 0 } }, 0.0f, 0.0f, { { 0, 0, 0 }, { 1, 0, 0 } }, 0 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (MSEGInsert, AClickOnAStepThatStaysAStepMovesItsNearerPoint)
{
    // A list that is nothing but a step at x = 0.
    const MSEGPoints wall { { 0, 0, 0 }, { 0, 1, 0 } };
    // 0.9 is 0.1 from the upper point and 0.9 from the lower one, so the upper point moves and the
    // start stays.
    const auto edit = insert_point (wall, 0.0f, 0.9f);
    EXPECT_EQ (edit.points, (MSEGPoints { { 0, 0, 0 }, { 0, 0.9f, 0 } })) << show (edit.points);
    EXPECT_EQ (edit.index, 1);
}

//==============================================================================
struct MoveCase
{
    const char* name;
    MSEGPoints input;
    float x, y;
    // k is the index of the dragged point and steps the number of grid cells across the shape,
    // with 0 for no grid.
    int k, steps;
    MSEGPoints expected;
};

class MSEGMove : public ::testing::TestWithParam<MoveCase>
{
};

TEST_P (MSEGMove, DragsThePointWithSnapAndMerges)
{
    const auto& c = GetParam();
    const auto moved = move_point (c.input, c.x, c.y, c.k, c.steps);
    EXPECT_EQ (moved, c.expected) << show (moved);
}

// The middle point has curvature 1, so the cases also show that a dragged point keeps its
// curvature.
const MSEGPoints three { { 0, 0, 0 }, { 0.5f, 0.5f, 1 }, { 1, 1, 0 } };

// With 8 cells, 0.27 is 0.02 from the line at 0.25 and snaps, while 0.28 is 0.03 away and does
// not. With 2 cells the tolerance would grow with the cell, but 0.44 is 0.06 from 0.5 and beyond
// the cap. End points keep their x and snap to each other's level: 0.97 becomes 1, 0.9 stays.
// Inner points stop at a neighbour's x; if they also match its level, the two become one. Dragged
// to 0.6 against a step at 0.5, a point stops at 0.5 and replaces the step's near point.
INSTANTIATE_TEST_SUITE_P (
    Drags, MSEGMove,
    ::testing::Values (
        MoveCase { "FreelyBetweenNeighbours", three, 0.3f, 0.9f, 1, 0, { { 0, 0, 0 }, { 0.3f, 0.9f, 1 }, { 1, 1, 0 } } },
        MoveCase { "SnapsToAGridLineWithinTolerance", three, 0.27f, 0.9f, 1, 8, { { 0, 0, 0 }, { 0.25f, 0.9f, 1 }, { 1, 1, 0 } } },
        MoveCase { "StaysOffTheGridBeyondTolerance", three, 0.28f, 0.9f, 1, 8, { { 0, 0, 0 }, { 0.28f, 0.9f, 1 }, { 1, 1, 0 } } },
        MoveCase {
            "ToleranceIsCappedAtFiveHundredths", three, 0.44f, 0.9f, 1, 2, { { 0, 0, 0 }, { 0.44f, 0.9f, 1 }, { 1, 1, 0 } } },
        MoveCase { "NoSnapForASingleCell", three, 0.02f, 0.9f, 1, 1, { { 0, 0, 0 }, { 0.02f, 0.9f, 1 }, { 1, 1, 0 } } },
        MoveCase { "KeptBetweenItsNeighbours", three, 1.5f, 0.9f, 1, 0, { { 0, 0, 0 }, { 1, 0.9f, 1 }, { 1, 1, 0 } } },
        // The first point returns to x = 0 and snaps to the last point's level.
        MoveCase { "FirstPointStaysAtTheStart", three, 0.3f, 0.97f, 0, 0, { { 0, 1, 0 }, { 0.5f, 0.5f, 1 }, { 1, 1, 0 } } },
        MoveCase { "FirstPointOutsideTheLevelSnap", three, 0.3f, 0.9f, 0, 0, { { 0, 0.9f, 0 }, { 0.5f, 0.5f, 1 }, { 1, 1, 0 } } },
        MoveCase { "LastPointSnapsToTheFirstLevel", three, 0.8f, 0.04f, 2, 0, { { 0, 0, 0 }, { 0.5f, 0.5f, 1 }, { 1, 0, 0 } } },
        MoveCase { "MergesIntoALeftNeighbourAtItsLevel", three, 0.0f, 0.0f, 1, 0, { { 0, 0, 0 }, { 1, 1, 0 } } },
        MoveCase { "MergesIntoARightNeighbourAtItsLevel", three, 1.0f, 1.0f, 1, 0, { { 0, 0, 0 }, { 1, 1, 0 } } },
        // Reaching the x of a step from the left takes the step's upper point: the dragged one ends it.
        MoveCase { "IntoAStepFromTheLeft",
                   { { 0, 0, 0 }, { 0.3f, 0.6f, 0 }, { 0.5f, 1, 0 }, { 0.5f, 0.2f, 0 }, { 1, 0, 0 } },
                   0.6f,
                   0.7f,
                   1,
                   0,
                   { { 0, 0, 0 }, { 0.5f, 0.7f, 0 }, { 0.5f, 0.2f, 0 }, { 1, 0, 0 } } },
        MoveCase { "IntoAStepFromTheLeftAtItsLowerLevel",
                   { { 0, 0, 0 }, { 0.3f, 0.6f, 0 }, { 0.5f, 1, 0 }, { 0.5f, 0.2f, 0 }, { 1, 0, 0 } },
                   0.6f,
                   0.2f,
                   1,
                   0,
                   { { 0, 0, 0 }, { 0.5f, 0.2f, 0 }, { 1, 0, 0 } } },
        MoveCase { "IntoAStepFromTheRight",
                   { { 0, 0, 0 }, { 0.5f, 1, 0 }, { 0.5f, 0.2f, 0 }, { 0.7f, 0.6f, 0 }, { 1, 0, 0 } },
                   0.4f,
                   0.8f,
                   3,
                   0,
                   { { 0, 0, 0 }, { 0.5f, 1, 0 }, { 0.5f, 0.8f, 0 }, { 1, 0, 0 } } },
        MoveCase { "InvalidIndexChangesNothing", three, 0.3f, 0.3f, 3, 0, three }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (MSEGRemove, KeepsTheEndsUnlessTheyBelongToAStep)
{
    // Inner point: removed.
    EXPECT_EQ (remove_point (three, 1), (MSEGPoints { { 0, 0, 0 }, { 1, 1, 0 } }));
    // An end point takes its neighbour's level instead.
    const MSEGPoints late { { 0, 0, 0 }, { 0.3f, 0.6f, 0 }, { 1, 1, 0 } };
    // The shape has to keep reaching from x = 0 to x = 1, so the end point stays and only takes
    // the level 0.6 from its neighbour.
    EXPECT_EQ (remove_point (late, 0), (MSEGPoints { { 0, 0.6f, 0 }, { 0.3f, 0.6f, 0 }, { 1, 1, 0 } }));
    EXPECT_EQ (remove_point (late, 2), (MSEGPoints { { 0, 0, 0 }, { 0.3f, 0.6f, 0 }, { 1, 0.6f, 0 } }));
    // Part of a step at an end: removed.
    const MSEGPoints start_step { { 0, 0, 0 }, { 0, 1, 0 }, { 1, 0, 0 } };
    // Here the second point also lies at x = 0 and can take over as the start, so the first one
    // can really go.
    EXPECT_EQ (remove_point (start_step, 0), (MSEGPoints { { 0, 1, 0 }, { 1, 0, 0 } }));
    const MSEGPoints end_step { { 0, 0, 0 }, { 1, 1, 0 }, { 1, 0, 0 } };
    EXPECT_EQ (remove_point (end_step, 2), (MSEGPoints { { 0, 0, 0 }, { 1, 1, 0 } }));
    // Out of range: unchanged.
    EXPECT_EQ (remove_point (three, -1), three);
    // 3 is the size of the list, the first index past its end.
    EXPECT_EQ (remove_point (three, 3), three);
}

TEST (MSEGCurvatureEdit, SetsThePointsCurvatureUnclampedAndIgnoresABadIndex)
{
    // 7.5 is stored as given, so a caller that wants a limit has to apply it first.
    EXPECT_EQ (set_curvature (ramp, 0, 7.5f), (MSEGPoints { { 0, 0, 7.5f }, { 1, 1, 0 } }));
    EXPECT_EQ (set_curvature (ramp, 2, 1.0f), ramp);
}

//==============================================================================
struct PaintCase
{
    const char* name;
    MSEGPoints input;
    float x, y;
    // Number of grid cells across the shape; the cell containing x is painted, and 0 leaves the
    // points unchanged.
    int steps;
    MSEGPoints expected;
};

class MSEGPaint : public ::testing::TestWithParam<PaintCase>
{
};

TEST_P (MSEGPaint, PaintsAFlatStepOverTheGridCell)
{
    const auto& c = GetParam();
    const auto painted = paint_step (c.input, c.x, c.y, c.steps);
    EXPECT_EQ (painted, c.expected) << show (painted);
}

// With 4 cells, x = 0.3 falls in the cell from 0.25 to 0.5. At each inner edge the result holds
// the old curve's level and the painted level, here 0.25 and 0.8 on the left; if they are equal,
// one point is enough. At the outer ends the painted level simply replaces the old one. In the
// curved case the old levels are 0.25^4 = 0.00390625 and 0.5^4 = 0.0625, and the point that
// resumes the old segment at 0.5 carries its curvature 2 on.
INSTANTIATE_TEST_SUITE_P (
    Steps, MSEGPaint,
    ::testing::Values (
        PaintCase { "InTheMiddleOfARamp",
                    ramp,
                    0.3f,
                    0.8f,
                    4,
                    { { 0, 0, 0 }, { 0.25f, 0.25f, 0 }, { 0.25f, 0.8f, 0 }, { 0.5f, 0.8f, 0 }, { 0.5f, 0.5f, 0 }, { 1, 1, 0 } } },
        PaintCase { "FirstCellStartsWithoutAStep",
                    ramp,
                    0.1f,
                    0.8f,
                    4,
                    { { 0, 0.8f, 0 }, { 0.25f, 0.8f, 0 }, { 0.25f, 0.25f, 0 }, { 1, 1, 0 } } },
        PaintCase {
            "LastCellEndsTheShape", ramp, 0.9f, 0.2f, 4, { { 0, 0, 0 }, { 0.75f, 0.75f, 0 }, { 0.75f, 0.2f, 0 }, { 1, 0.2f, 0 } } },
        PaintCase { "AtTheCurvesOwnLevelsNoSteps",
                    { { 0, 0.5f, 3 }, { 1, 0.5f, 0 } },
                    0.6f,
                    0.5f,
                    2,
                    { { 0, 0.5f, 3 }, { 0.5f, 0.5f, 0 }, { 1, 0.5f, 0 } } },
        PaintCase {
            "TheOldSegmentGoesOnWithItsCurvature",
            { { 0, 0, 2 }, { 1, 1, 0 } },
            0.3f,
            0.9f,
            4,
            { { 0, 0, 2 }, { 0.25f, 0.00390625f, 0 }, { 0.25f, 0.9f, 0 }, { 0.5f, 0.9f, 0 }, { 0.5f, 0.0625f, 2 }, { 1, 1, 0 } } },
        PaintCase { "NoGrid", ramp, 0.3f, 0.8f, 0, ramp }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (MSEGMirror, FlipReversesTimeAndNegatesTheCurvatures)
{
    EXPECT_EQ (flip (ramp), (MSEGPoints { { 0, 1, 0 }, { 1, 0, 0 } }));
    EXPECT_EQ (flop (ramp), (MSEGPoints { { 0, 1, 0 }, { 1, 0, 0 } }));

    const MSEGPoints curved { { 0, 0.2f, 1.5f }, { 0.3f, 0.9f, -2 }, { 1, 0.4f, 0.7f } };
    const auto flipped = flip (curved);
    // Reversing time makes each segment start at its former end, so curvatures move over by one
    // point and change sign: the segment from 0 to 0.3 with 1.5 becomes the one from 0.7 to 1 with
    // -1.5. The new last point keeps its old 1.5, which bends nothing. 1.0f - 0.3f is written out
    // to match the computed float exactly.
    EXPECT_EQ (flipped, (MSEGPoints { { 0, 0.4f, 2 }, { 1.0f - 0.3f, 0.9f, -1.5f }, { 1, 0.2f, 1.5f } })) << show (flipped);

    // The mirrored curve: flipped (x) == curved (1 - x) at every x off the points.
    for (int i = 1; i < 100; ++i)
    {
        const float x = (float) i / 100.0f;
        EXPECT_NEAR (value_at (flipped, x, false), value_at (curved, 1.0f - x, false), 1e-5f) << x;
    }

    const auto flopped = flop (curved);
    // Mirroring the levels leaves x, order and curvature alone.
    EXPECT_EQ (flopped, (MSEGPoints { { 0, 1.0f - 0.2f, 1.5f }, { 0.3f, 1.0f - 0.9f, -2 }, { 1, 1.0f - 0.4f, 0.7f } }));
}

//==============================================================================
TEST (MSEGQueries, HitTestPrefersAPointOverAHandleWithinThePickDistance)
{
    // Editor of 200 x 100 pixels; the ramp's handle sits at (0.5, 0.5).
    const MSEGPoints near_handle { { 0, 0, 0 }, { 0.52f, 0.52f, 0 }, { 1, 1, 0 } };
    // The distance is taken in pixels: 0.02 is 4 px across and 2 px down, about 4.5 px in all and
    // within the limit of 10.
    auto hit = hit_test (near_handle, 0.5f, 0.5f, 10.0f, 200.0f, 100.0f);
    EXPECT_TRUE (hit.found);
    EXPECT_FALSE (hit.on_handle) << "the point 4.5 px away wins over the handles";
    EXPECT_EQ (hit.index, 1);

    // The pointer is 2 px from the handle and far from both end points. The hit reports the
    // handle's own position, not the pointer's, and the index of its segment.
    hit = hit_test (ramp, 0.51f, 0.5f, 10.0f, 200.0f, 100.0f);
    EXPECT_TRUE (hit.found);
    EXPECT_TRUE (hit.on_handle);
    EXPECT_EQ (hit.index, 0);
    EXPECT_FLOAT_EQ (hit.x, 0.5f);
    EXPECT_FLOAT_EQ (hit.y, 0.5f);

    // 0.3 of the height is 30 px, three times the limit.
    hit = hit_test (ramp, 0.5f, 0.8f, 10.0f, 200.0f, 100.0f);
    EXPECT_FALSE (hit.found);
    EXPECT_EQ (hit.index, -1);

    // Curved handles sit on the curve, and a vertical step has none.
    const auto hs = handles ({ { 0, 0, 1 }, { 0.5f, 1, 0 }, { 0.5f, 0, 0 }, { 1, 0, 0 } });
    // Three segments give two handles, so a handle's place in this list is not its segment number:
    // the second one belongs to segment 2. The first sits at half the segment's width, where
    // curvature 1 gives 0.5^2 = 0.25.
    ASSERT_EQ (hs.size(), 2u);
    EXPECT_EQ (hs[0].segment, 0);
    EXPECT_FLOAT_EQ (hs[0].y, 0.25f);
    EXPECT_FLOAT_EQ (hs[0].curvature, 1.0f);
    EXPECT_EQ (hs[1].segment, 2);
}

TEST (MSEGQueries, NearestPointCountsPixelsAndTheLowestIndexWinsTies)
{
    const MSEGPoints twins { { 0, 0, 0 }, { 0.5f, 0.5f, 0 }, { 0.5f, 0.5f, 0 }, { 1, 1, 0 } };
    // Points 1 and 2 coincide, 0.1 of the height or 10 px below the pointer, and the lower index
    // is returned.
    const auto [index, distance] = nearest_point (twins, 0.5f, 0.6f, 200.0f, 100.0f);
    EXPECT_EQ (index, 1);
    EXPECT_NEAR (distance, 10.0f, 1e-4f);
    EXPECT_EQ (nearest_point_within (twins, 0.5f, 0.6f, 10.0f, 200.0f, 100.0f), -1) << "the limit is exclusive";
    EXPECT_EQ (nearest_point_within (twins, 0.5f, 0.6f, 10.5f, 200.0f, 100.0f), 1);
    // An empty list gives index -1 with a large distance, so the index has to be checked before it
    // is used.
    EXPECT_EQ (nearest_point ({}, 0.5f, 0.5f, 1.0f, 1.0f), (std::pair<int, float> { -1, 10000.0f }));

    // The queries return false where there is no neighbour to compare with: nothing lies before
    // point 0 and nothing after point 4. A step is two points at the same x, here points 2 and 3.
    EXPECT_TRUE (is_rising (stepped, 0));
    EXPECT_FALSE (is_rising (stepped, 1));
    EXPECT_FALSE (is_rising (stepped, 4));
    EXPECT_TRUE (is_flat_before (stepped, 2));
    EXPECT_FALSE (is_flat_before (stepped, 0));
    EXPECT_TRUE (is_step_before (stepped, 3));
    EXPECT_TRUE (is_step_after (stepped, 2));
    EXPECT_FALSE (is_step_after (stepped, 3));
    EXPECT_FALSE (is_step_after (stepped, 4));
}

} // namespace tessaron::test
