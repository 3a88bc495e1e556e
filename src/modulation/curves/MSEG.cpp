/*
 * Turns a list of shape points into a curve, samples that curve into a lookup table and converts
 * the points to and from a juce::var. value_at is the exact evaluator; the MSEG constructor runs
 * it over 0..1 once, and get_value then reads just the table. Stored data has two ways in:
 * from_var repairs single values and falls back to the default shape, while checked_from_var first
 * demands everything is_usable_shape tests.
 */
#include "modulation/curves/MSEG.h"

#include "foundation/text/Numbers.h"

#include <cmath>

namespace tessaron
{

namespace
{
constexpr double format_tag = 8593248.33;
constexpr double point_tag = 2473187.314;

// An index outside the list reads as a point at 0, 0. value_at relies on this for an empty list,
// where it asks for segment -1 and ends up with level 0.
MSEGPoint point_or_zero (const MSEGPoints& points, int i)
{
    return i >= 0 && i < (int) points.size() ? points[(size_t) i] : MSEGPoint {};
}

// Strings are turned down here, although a juce::var would silently convert them to a number.
bool is_number_or_bool (const juce::var& v)
{
    return v.isDouble() || v.isInt() || v.isInt64() || v.isBool();
}

// The test comes after narrowing, so a double too large for a float, such as 1e300, also gives the
// fallback.
float finite_or (double v, float fallback)
{
    const auto f = (float) v;
    return std::isfinite (f) ? f : fallback;
}
} // namespace

//==============================================================================
MSEG::MSEG (MSEGPoints points_, int table_size_)
    : points (std::move (points_)),
      table_size (table_size_ > 1 ? table_size_ : 2),
      table (std::make_shared<juce::dsp::LookupTableTransform<float>>())
{
    // The samples are evenly spaced with both ends included, so a vertical step becomes a ramp one
    // table interval wide: 1/4095 of the cycle at the default size.
    const MSEGPoints& shape = points;
    table->initialise ([&shape] (float x) { return value_at (shape, x, false); }, 0.0f, 1.0f, (size_t) table_size);
}

float MSEG::get_value (double phase) const noexcept
{
    // The transform clamps to its range too; NaN is caught here, where it would index anywhere.
    const auto p = clamp_unit ((float) phase);
    return (*table) (p);
}

//==============================================================================
float value_at (const MSEGPoints& points, float x, bool last_segment)
{
    const float b = clamp_unit (x);
    const int n = (int) points.size();
    int segment = -1;

    for (int i = 0; i + 1 < n; ++i)
    {
        // Both ends count, so an x on a shared point matches more than one segment. For the square
        // shape at 0.5 the first match is segment 0 and gives 1, the last is segment 2 and gives
        // 0.
        if (points[(size_t) i].x <= b && b <= points[(size_t) i + 1].x)
        {
            segment = i;
            if (! last_segment)
                break;
        }
    }

    const auto p = point_or_zero (points, segment);
    const auto q = point_or_zero (points, segment + 1);

    // With ordered points a zero-width segment is picked only for a step at the very start or end.
    // Returning here avoids a division by zero and gives the level on the requested side.
    if (p.x == q.x)
        return last_segment ? q.y : p.y;

    const float t = (b - p.x) / (q.x - p.x);
    const float k = p.curvature;
    // Curvature 0 gives power 1, a straight line. Curvature 1 gives power 2, so halfway along s is
    // 0.25; curvature -1 mirrors that to 0.75.
    const float power = std::pow (2.0f, std::abs (k));
    const float s = k > 0.0f ? std::pow (t, power) : 1.0f - std::pow (1.0f - t, power);

    return p.y + s * (q.y - p.y);
}

int find_segment (const MSEGPoints& points, float x)
{
    const float a = clamp_unit (x);
    int found = -1;

    for (int i = 0; i + 1 < (int) points.size(); ++i)
        if (points[(size_t) i].x <= a && a <= points[(size_t) i + 1].x)
            found = i;

    return found;
}

std::pair<float, float> grid_cell (float x, int steps)
{
    const float a = clamp_unit (x);

    for (int i = 0; i < steps; ++i)
    {
        // Dividing anew for each edge, rather than adding up a cell width, makes the last edge
        // exactly 1, which paint_step compares against. An x on an inner edge belongs to the cell
        // on its left: 0.5 with 4 steps gives 0.25 to 0.5.
        const float lo = (float) i / (float) steps;
        const float hi = (float) (i + 1) / (float) steps;

        if ((lo <= a && a <= hi) || lo > a)
            return { lo, hi };
    }

    return { -666.0f, -666.0f };
}

//==============================================================================
juce::var to_var (const MSEGPoints& points)
{
    juce::Array<juce::var> stored;
    stored.add (format_tag);
    stored.add ((int) points.size());

    // Widening to double is exact, so from_var gives back equal finite points and the shape editor
    // can compare lists before and after an edit.
    for (const auto& p : points)
        stored.add (juce::Array<juce::var> { point_tag, (double) p.x, (double) p.y, (double) p.curvature });

    return stored;
}

MSEGPoints from_var (const juce::var& stored)
{
    const auto* items = stored.getArray();

    if (items == nullptr || items->size() < 2 || ! is_number_or_bool ((*items)[1]))
        return make_default_shape();

    // Elements beyond the counted ones are ignored here, while is_usable_shape demands an exact
    // count.
    const int n = (int) (*items)[1];

    // A count the array does not hold, or fewer than the two points a shape needs.
    if (n < 2 || n > items->size() - 2)
        return make_default_shape();

    MSEGPoints points;
    points.reserve ((size_t) n);

    for (int i = 0; i < n; ++i)
    {
        const auto* entry = (*items)[2 + i].getArray();

        if (entry == nullptr || entry->size() < 4 || ! is_number_or_bool ((*entry)[1]) || ! is_number_or_bool ((*entry)[2])
            || ! is_number_or_bool ((*entry)[3]))
            return make_default_shape();

        MSEGPoint p;
        // Repeating the previous x keeps a replaced point from falling behind its predecessor, as
        // a plain 0 would.
        p.x = finite_or ((double) (*entry)[1], points.empty() ? 0.0f : points.back().x);
        p.y = finite_or ((double) (*entry)[2], 0.0f);
        p.curvature = finite_or ((double) (*entry)[3], 0.0f);
        points.push_back (p);
    }

    return points;
}

bool is_usable_shape (const juce::var& stored)
{
    const auto* items = stored.getArray();

    // The size is looked at before any point is read: a value of a million points costs nothing.
    if (items == nullptr || items->size() < 4 || items->size() - 2 > max_stored_points || ! is_number_or_bool ((*items)[1])
        || (int) (*items)[1] != items->size() - 2)
        return false;

    for (int i = 2; i < items->size(); ++i)
    {
        const auto* entry = (*items)[i].getArray();
        if (entry == nullptr || entry->size() < 4)
            return false;
        for (int k = 1; k <= 3; ++k)
            if (! is_number_or_bool ((*entry)[k]) || ! std::isfinite ((double) (*entry)[k]))
                return false;
    }

    // Range and order are tested on the decoded floats, the values the curve will use, so an x of
    // 1.0000000001 counts as 1.
    const auto points = from_var (stored);
    const auto within = [] (float v) { return v >= 0.0f && v <= 1.0f; };

    if (points.size() < 2 || points.front().x != 0.0f || points.back().x != 1.0f)
        return false;

    for (size_t i = 0; i < points.size(); ++i)
    {
        if (! within (points[i].x) || ! within (points[i].y))
            return false;
        if (i > 0 && points[i].x < points[i - 1].x)
            return false;
        // As x never falls, equality with the point two places back means that three points share
        // one x.
        if (i > 1 && points[i].x == points[i - 2].x)
            return false;
    }

    return true;
}

MSEGPoints checked_from_var (const juce::var& stored)
{
    return is_usable_shape (stored) ? from_var (stored) : make_default_shape();
}

//==============================================================================
MSEGPoints make_default_shape()
{
    return { { 0.0f, 0.0f, 0.0f }, { 1.0f, 1.0f, 0.0f } };
}

// Each quarter bends towards the sine: at x = 0.125 the first one gives 0.5 + 0.75 * 0.5 = 0.875.
// The last point's curvature has no effect, since no segment starts there.
MSEGPoints make_sine_shape()
{
    return { { 0.0f, 0.5f, -1.0f }, { 0.25f, 1.0f, 1.0f }, { 0.5f, 0.5f, -1.0f }, { 0.75f, 0.0f, 1.0f }, { 1.0f, 0.5f, 0.0f } };
}

MSEGPoints make_square_shape()
{
    return { { 0.0f, 1.0f, 0.0f }, { 0.5f, 1.0f, 0.0f }, { 0.5f, 0.0f, 0.0f }, { 1.0f, 0.0f, 0.0f } };
}

MSEGPoints make_triangle_shape()
{
    return { { 0.0f, 0.0f, 0.0f }, { 0.5f, 1.0f, 0.0f }, { 1.0f, 0.0f, 0.0f } };
}

MSEGPoints make_adsr_shape()
{
    return { { 0.0f, 0.0f, 0.0f }, { 0.25f, 1.0f, 0.0f }, { 0.5f, 0.5f, 0.0f }, { 0.75f, 0.5f, 0.0f }, { 1.0f, 0.0f, 0.0f } };
}

MSEGPoints make_flat_shape()
{
    return { { 0.0f, 0.5f, 0.0f }, { 1.0f, 0.5f, 0.0f } };
}

} // namespace tessaron
