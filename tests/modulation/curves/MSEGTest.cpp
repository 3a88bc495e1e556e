/*
 * Checks the multi-segment curve from several sides: point lists evaluated directly, the same
 * lists sampled into a lookup table, the preset shapes, the stored juce::var form and the grid
 * cells. Direct evaluation with value_at serves as the reference that the table of an MSEG is
 * measured against. The stored form is read in two ways: from_var repairs or replaces what it
 * can't use, while checked_from_var takes only what is_usable_shape accepts and otherwise gives
 * the default shape. The stored arrays are built by hand, so a change of their layout has to be
 * made here too.
 */
#include "modulation/curves/MSEG.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tessaron::test
{
namespace
{
// The curvature sits on the first point because a point shapes the segment that starts at it; the
// last point has no segment after it, so its 0 has no effect here.
MSEGPoints rising (float curvature)
{
    return { { 0.0f, 0.0f, curvature }, { 1.0f, 1.0f, 0.0f } };
}

// Entry order is tag, x, y, curvature, the layout that from_var reads and to_var writes.
juce::var stored_point (double x, double y, double k)
{
    return juce::Array<juce::var> { 2473187.314, x, y, k };
}
} // namespace

// For curvature c >= 0 the expected value is t^(2^c): c = 2 gives 0.5^4 = 0.0625. For negative c
// the curve is mirrored, 1 - (1 - t)^(2^-c), so c = -2 gives 0.9375. A t outside 0 to 1 reads the
// nearer end.
struct CurvatureCase
{
    float curvature, t, expected;
};

class MSEGCurvature : public ::testing::TestWithParam<CurvatureCase>
{
};

TEST_P (MSEGCurvature, ShapesARisingSegmentByThePowerOfTwoToTheCurvature)
{
    const auto c = GetParam();
    EXPECT_NEAR (value_at (rising (c.curvature), c.t, false), c.expected, 1e-6f);
}

// Positive curvature starts slowly, negative starts fast; the ends stay where the points are.
INSTANTIATE_TEST_SUITE_P (Table, MSEGCurvature,
                          ::testing::Values (CurvatureCase { 0.0f, 0.5f, 0.5f }, CurvatureCase { 1.0f, 0.5f, 0.25f },
                                             CurvatureCase { -1.0f, 0.5f, 0.75f }, CurvatureCase { 2.0f, 0.5f, 0.0625f },
                                             CurvatureCase { -2.0f, 0.5f, 0.9375f },
                                             CurvatureCase { 4.0f, 0.5f, 1.0f / 65536.0f },
                                             CurvatureCase { -4.0f, 0.5f, 1.0f - 1.0f / 65536.0f },
                                             CurvatureCase { 4.0f, 0.0f, 0.0f }, CurvatureCase { 4.0f, 1.0f, 1.0f },
                                             CurvatureCase { -4.0f, 0.0f, 0.0f }, CurvatureCase { -4.0f, 1.0f, 1.0f },
                                             CurvatureCase { 1.0f, -3.0f, 0.0f }, CurvatureCase { -1.0f, 7.0f, 1.0f }));

TEST (MSEGShape, AVerticalStepReadsTheFirstPointWithTheFirstSegmentAndTheSecondWithTheLast)
{
    // The points are (0, 1), (0.5, 1), (0.5, 0), (1, 0), so segment 1 has no width. At x = 0.5 the
    // flag chooses the side of the step: false reads 1, true reads 0.
    const auto square = make_square_shape();
    EXPECT_EQ (value_at (square, 0.5f, false), 1.0f);
    EXPECT_EQ (value_at (square, 0.5f, true), 0.0f);
    // Without a flag, the segment after the step wins: 2, not 0 or the zero-width 1.
    EXPECT_EQ (find_segment (square, 0.5f), 2);
    EXPECT_EQ (find_segment (square, 0.25f), 0);
    EXPECT_EQ (find_segment (square, 2.0f), 2) << "clamped to 1";

    // A falling segment with curvature: 1 - s (t) of the same s.
    const MSEGPoints falling { { 0.0f, 1.0f, 1.0f }, { 1.0f, 0.0f, 0.0f } };
    // s (0.5) = 0.5^2 = 0.25, and falling from 1 to 0 gives 1 - 0.25 = 0.75.
    EXPECT_NEAR (value_at (falling, 0.5f, false), 0.75f, 1e-6f);
}

TEST (MSEGShape, TableHoldsTheExactShapeAtItsPointsAndInterpolatesBetween)
{
    const MSEG shape (make_sine_shape());
    // An assertion that stops the test, since the loop below takes its step of 1 / 4095 from this
    // size: 4096 entries have 4095 gaps, which puts the last entry at phase 1.
    ASSERT_EQ (shape.get_table_size(), 4096);

    float worst_between = 0.0f;
    for (int j = 0; j < 4096; ++j)
    {
        const double x = (double) j / 4095.0;
        ASSERT_NEAR (shape.get_value (x), value_at (shape.get_points(), (float) j / 4095.0f, false), 1e-6f) << j;

        if (j < 4095)
        {
            // Halfway between two entries, linear interpolation must give their mean.
            const double mid = (j + 0.5) / 4095.0;
            const float a = value_at (shape.get_points(), (float) j / 4095.0f, false);
            const float b = value_at (shape.get_points(), (float) (j + 1) / 4095.0f, false);
            ASSERT_NEAR (shape.get_value (mid), 0.5f * (a + b), 1e-5f) << j;
            // Measured against the exact curve, not the mean. The sine's segments are parabolas
            // with a second derivative of 16, so the chord misses by at most 16 / (8 * 4095^2),
            // about 1.2e-7, plus float rounding.
            worst_between = std::max (worst_between,
                                      std::abs (shape.get_value (mid) - value_at (shape.get_points(), (float) mid, false)));
        }
    }
    EXPECT_LT (worst_between, 1e-5f) << "4096 points follow the sine shape closely";

    // The phase is clamped, and a NaN phase reads the start of the shape.
    EXPECT_EQ (shape.get_value (-0.5), shape.get_value (0.0));
    EXPECT_EQ (shape.get_value (1.5), shape.get_value (1.0));
    EXPECT_EQ (shape.get_value (std::numeric_limits<double>::quiet_NaN()), shape.get_value (0.0));
    // 0.25 * 4095 = 1023.75 lies between entries, so the peak is interpolated and only nearly 1.
    EXPECT_NEAR (shape.get_value (0.25), 1.0f, 1e-6f);
    EXPECT_NEAR (shape.get_value (0.75), 0.0f, 1e-6f);
}

TEST (MSEGShape, AStepInTheTableIsReadFromTheFirstSegment)
{
    const MSEG square (make_square_shape());
    // Entry j holds the value at j / 4095; 0.5 falls between entries 2047 and 2048.
    EXPECT_NEAR (square.get_value (2047.0 / 4095.0), 1.0f, 1e-3f);
    EXPECT_NEAR (square.get_value (2048.0 / 4095.0), 0.0f, 1e-3f);
    // 0.5 * 4095 = 2047.5, so no entry lands on the step itself; halfway the lookup gives (1 + 0)
    // / 2.
    EXPECT_NEAR (square.get_value (2047.5 / 4095.0), 0.5f, 1e-3f) << "the step is one entry wide";
    EXPECT_EQ (square.get_value (0.0), 1.0f);
    EXPECT_EQ (square.get_value (1.0), 0.0f);
}

struct PresetCase
{
    const char* name;
    // A function pointer, so that the shape is built inside the test and not while the cases are
    // registered.
    MSEGPoints (*make)();
    MSEGPoints expected;
};

class MSEGPresets : public ::testing::TestWithParam<PresetCase>
{
};

TEST_P (MSEGPresets, BuildTheirPoints)
{
    EXPECT_EQ (GetParam().make(), GetParam().expected) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P (
    Menu, MSEGPresets,
    ::testing::Values (PresetCase { "RAMP", make_default_shape, { { 0, 0, 0 }, { 1, 1, 0 } } },
                       PresetCase { "SINE",
                                    make_sine_shape,
                                    { { 0, 0.5f, -1 }, { 0.25f, 1, 1 }, { 0.5f, 0.5f, -1 }, { 0.75f, 0, 1 }, { 1, 0.5f, 0 } } },
                       PresetCase { "SQUARE", make_square_shape, { { 0, 1, 0 }, { 0.5f, 1, 0 }, { 0.5f, 0, 0 }, { 1, 0, 0 } } },
                       PresetCase { "TRI", make_triangle_shape, { { 0, 0, 0 }, { 0.5f, 1, 0 }, { 1, 0, 0 } } },
                       PresetCase { "ADSR",
                                    make_adsr_shape,
                                    { { 0, 0, 0 }, { 0.25f, 1, 0 }, { 0.5f, 0.5f, 0 }, { 0.75f, 0.5f, 0 }, { 1, 0, 0 } } },
                       PresetCase { "FLAT", make_flat_shape, { { 0, 0.5f, 0 }, { 1, 0.5f, 0 } } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (MSEGStoredForm, RoundTripsWithItsTagsAndTypes)
{
    // The layout is tag, count, then the points, so stored[3] is the second point, (0.25, 1).
    const auto stored = to_var (make_sine_shape());
    ASSERT_TRUE (stored.isArray());
    EXPECT_EQ ((double) stored[0], 8593248.33);
    // The casts would convert between int and double without complaint, so the types held by the
    // var are checked separately.
    EXPECT_TRUE (stored[1].isInt());
    EXPECT_EQ ((int) stored[1], 5);
    EXPECT_EQ ((double) stored[3][0], 2473187.314);
    EXPECT_TRUE (stored[3][1].isDouble());
    EXPECT_EQ ((double) stored[3][1], 0.25);
    EXPECT_EQ (from_var (stored), make_sine_shape());

    // The tags are not compared.
    juce::Array<juce::var> other { 1.0, 2, juce::Array<juce::var> { 0.0, 0.0, 0.2, 1.5 },
                                   juce::Array<juce::var> { 7.0, 1.0, 0.8, 0.0 } };
    EXPECT_EQ (from_var (other), (MSEGPoints { { 0, 0.2f, 1.5f }, { 1, 0.8f, 0 } }));
}

TEST (MSEGStoredForm, ReadsAMalformedValueAsTheDefaultShapeWithoutReadingPastIt)
{
    const auto ramp = make_default_shape();
    EXPECT_EQ (from_var (juce::var()), ramp);
    EXPECT_EQ (from_var (juce::var ("MSEG")), ramp);
    // A tag with no count after it.
    EXPECT_EQ (from_var (juce::Array<juce::var> { 8593248.33 }), ramp);
    EXPECT_EQ (from_var (juce::Array<juce::var> { 8593248.33, 3, stored_point (0, 0, 0), stored_point (1, 1, 0) }), ramp)
        << "a count beyond the points present";
    EXPECT_EQ (from_var (juce::Array<juce::var> { 8593248.33, 2, stored_point (0, 0, 0), juce::var (1.0) }), ramp)
        << "an entry that is no point";
    // A point that ends before its y and curvature.
    EXPECT_EQ (from_var (juce::Array<juce::var> { 8593248.33, 2, stored_point (0, 0, 0), juce::Array<juce::var> { 1.0, 1.0 } }),
               ramp);
    EXPECT_EQ (from_var (juce::Array<juce::var> { 8593248.33, 2, stored_point (0, 0, 0),
                                                  juce::Array<juce::var> { 1.0, "x", 1.0, 0.0 } }),
               ramp);
    // A negative count must not be used as a size or a loop bound.
    EXPECT_EQ (from_var (juce::Array<juce::var> { 8593248.33, -4 }), ramp);
}

TEST (MSEGStoredForm, ReplacesValuesThatAreNoFiniteNumbers)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const juce::Array<juce::var> stored { 8593248.33, 3, stored_point (nan, inf, 1.0), stored_point (0.5, nan, -inf),
                                          stored_point (inf, 1.0, nan) };

    const auto points = from_var (stored);
    // A y or curvature that isn't finite becomes 0. An x that isn't finite becomes the x of the
    // point before, 0 for the first, so the order by x holds: the third point lands on 0.5.
    EXPECT_EQ (points, (MSEGPoints { { 0, 0, 1 }, { 0.5f, 0, 0 }, { 0.5f, 1, 0 } }));

    // The repaired shape has a zero-width segment and stops at x = 0.5, so phases beyond its last
    // point must read finite values too.
    const MSEG shape (points);
    for (int j = 0; j <= 100; ++j)
        ASSERT_TRUE (std::isfinite (shape.get_value (j / 100.0))) << j;
}

TEST (MSEGGrid, CellsOfAValueOnAndBetweenBoundaries)
{
    // 0.3 * 4 = 1.2 falls in cell 1, which spans 1/4 to 2/4.
    EXPECT_EQ (grid_cell (0.3f, 4), std::make_pair (0.25f, 0.5f));
    EXPECT_EQ (grid_cell (0.5f, 4), std::make_pair (0.25f, 0.5f)) << "a boundary falls into the cell below";
    // Nothing lies below 0, so this boundary belongs to the first cell.
    EXPECT_EQ (grid_cell (0.0f, 4), std::make_pair (0.0f, 0.25f));
    EXPECT_EQ (grid_cell (1.0f, 4), std::make_pair (0.75f, 1.0f));
    EXPECT_EQ (grid_cell (-2.0f, 8), std::make_pair (0.0f, 0.125f));
    // A count of zero or less has no cells; the pair of -666 reports that instead of a range.
    EXPECT_EQ (grid_cell (0.5f, 0), std::make_pair (-666.0f, -666.0f));
    EXPECT_EQ (grid_cell (0.5f, -3), std::make_pair (-666.0f, -666.0f));
}

} // namespace tessaron::test

namespace tessaron
{
namespace
{

TEST (MSEGStoredForm, OnlyAShapeTheEditorCanUseAsItIsComesFromOutside)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const auto point = [] (double x, double y, double c) { return juce::var (juce::Array<juce::var> { 2473187.314, x, y, c }); };
    const auto shape = [] (std::initializer_list<juce::var> points) {
        // The count always matches the points given, so a case with a wrong count has to build its
        // array by hand.
        juce::Array<juce::var> stored { 8593248.33, (int) points.size() };
        for (const auto& p : points)
            stored.add (p);
        return juce::var (stored);
    };

    // One point over the limit, but still ordered and running from x = 0 to exactly 1, so the
    // count alone can make it unusable.
    juce::Array<juce::var> too_many { 8593248.33, max_stored_points + 1 };
    for (int i = 0; i <= max_stored_points; ++i)
        too_many.add (point (i / (double) max_stored_points, 0.5, 0));
    juce::Array<juce::var> most { 8593248.33, max_stored_points };
    // Dividing by one less than the count puts the last x at 1, as a usable shape needs.
    for (int i = 0; i < max_stored_points; ++i)
        most.add (point (i / (double) (max_stored_points - 1), 0.5, 0));

    struct Case
    {
        const char* name;
        juce::var stored;
        bool usable;
    };
    // Two points may share an x, which makes a vertical step; a third one there is refused.
    const Case cases[] = {
        { "sine", to_var (make_sine_shape()), true },
        { "vertical step", shape ({ point (0, 0, 0), point (0.5, 0, 0), point (0.5, 1, 0), point (1, 1, 0) }), true },
        { "the most points", most, true },
        { "one point too many", too_many, false },
        { "nan y", shape ({ point (0, nan, 0), point (1, 1, 0) }), false },
        { "infinite curvature", shape ({ point (0, 0, inf), point (1, 1, 0) }), false },
        { "x falling", shape ({ point (0, 0, 0), point (0.6, 1, 0), point (0.4, 0, 0), point (1, 1, 0) }), false },
        { "not from 0", shape ({ point (0.1, 0, 0), point (1, 1, 0) }), false },
        { "not to 1", shape ({ point (0, 0, 0), point (0.9, 1, 0) }), false },
        { "y above 1", shape ({ point (0, 0, 0), point (1, 1.5, 0) }), false },
        { "three at one x",
          shape ({ point (0, 0, 0), point (0.5, 0, 0), point (0.5, 1, 0), point (0.5, 0.2, 0), point (1, 1, 0) }), false },
        { "count beyond the points", juce::Array<juce::var> { 8593248.33, 3, point (0, 0, 0), point (1, 1, 0) }, false },
        { "one point", shape ({ point (0, 0, 0) }), false },
        { "text", juce::var ("MSEG"), false },
        { "nothing", juce::var(), false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (is_usable_shape (c.stored), c.usable) << c.name;
        // An unusable shape is replaced as a whole by the default, even where from_var alone would
        // mend single values.
        EXPECT_EQ (checked_from_var (c.stored), c.usable ? from_var (c.stored) : make_default_shape()) << c.name;
    }
}

} // namespace
} // namespace tessaron
