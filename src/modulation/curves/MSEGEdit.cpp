/*
 * Edits and hit-tests the points of a multi-segment shape and writes the results to the state tree
 * with undo. The free edit functions do the geometry; MSEGShapeEditor decodes the current shape
 * from the tree, runs one of them and passes the result to write. Apart from flop_shape and
 * apply_preset, its edits are written only when the list really changed, so a click without effect
 * leaves no undo step. A drag runs from begin_drag through drag_to to end_drag inside one
 * transaction. Between calls the editor remembers just the held index and whether a drag is open.
 */
#include "modulation/curves/MSEGEdit.h"

#include "foundation/text/Numbers.h"
#include "state/StateIds.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{

namespace
{
bool valid (const MSEGPoints& points, int i) noexcept
{
    return i >= 0 && i < (int) points.size();
}

// Gives a point at 0, 0 for an index outside the list, so insert_point can look at both ends of a
// segment that was not found.
MSEGPoint at (const MSEGPoints& points, int i)
{
    return valid (points, i) ? points[(size_t) i] : MSEGPoint {};
}

void erase (MSEGPoints& points, int i)
{
    if (valid (points, i))
        points.erase (points.begin() + i);
}

// Each axis is scaled before the distance is taken, so a wide, low editor still picks by what the
// user sees. A width and height of 1 give a distance in shape units, which drag_to uses.
float pixel_distance (float x0, float y0, float x1, float y1, float width, float height)
{
    const float dy = (y0 - y1) * height, dx = (x0 - x1) * width;
    return std::sqrt (dy * dy + dx * dx);
}
} // namespace

//==============================================================================
MSEGEdit insert_point (const MSEGPoints& points, float x, float y)
{
    const float e = clamp_unit (x), f = clamp_unit (y);
    const int n = (int) points.size();
    MSEGPoints q = points;
    // find_segment returns the last match, so on an inner point's x the found segment starts at
    // that point, and at an inner vertical step it starts at the step's right-hand point.
    int m = find_segment (points, e);
    MSEGPoint a = at (points, m), b = at (points, m + 1);

    // A click on the x of a vertical step first takes one point of the step away.
    if (a.x == 0.0f && e == 0.0f && m == 1)
    {
        erase (q, 1);
        m = 0;
    }
    else if (a.x == e && m < n && m >= 1 && q[(size_t) m].x == q[(size_t) m - 1].x)
    {
        // The step's left point goes and its right point moves down to m, leaving room for the
        // click. On the square shape a click at (0.5, 0.7) leaves (0, 1), (0.5, 0), (0.5, 0.7),
        // (1, 0) and holds index 2.
        erase (q, m - 1);
        m = m - 1;
    }
    else if (b.x == e && m + 2 < n && m + 1 >= 0 && q[(size_t) m + 1].x == q[(size_t) m + 2].x)
    {
        erase (q, m + 1);
    }

    a = at (q, m);
    b = at (q, m + 1);

    if (b.x > a.x)
    {
        // A click exactly on either end of the segment takes hold of that point instead of
        // stacking a second one on it.
        if (e == b.x && f == b.y)
            return { q, m + 1 };
        if (e == a.x && f == a.y)
            return { q, m };

        // The new point starts a straight segment, while the part to its left keeps the curvature
        // stored at the segment's start.
        const int position = std::clamp (m + 1, 0, (int) q.size());
        q.insert (q.begin() + position, MSEGPoint { e, f, 0.0f });
        return { q, position };
    }

    // A vertical step: its point nearer the click's level takes that level.
    const int index = std::abs (b.y - f) < std::abs (a.y - f) ? m + 1 : m;
    if (valid (q, index))
        q[(size_t) index].y = f;
    return { q, index };
}

MSEGPoints move_point (const MSEGPoints& points, float x, float y, int k, int grid_steps)
{
    float hx = clamp_unit (x), hy = clamp_unit (y);
    const int n = (int) points.size();

    if (! valid (points, k))
        return points;

    // The point may reach a neighbour's x but not pass it, which keeps the list ordered. The
    // values -1 and 2 lie outside 0..1 and so set no limit on a side without a neighbour.
    const float prev = k > 0 ? points[(size_t) k - 1].x : -1.0f;
    const float next = k < n - 1 ? points[(size_t) k + 1].x : 2.0f;

    if (grid_steps > 1)
    {
        const float u = 1.0f / (float) grid_steps;
        // A grid line catches within a fifth of a cell, at most 0.05. With 8 steps that is 0.025,
        // so an x of 0.51 goes to 0.5 while 0.54 stays where it is.
        const float tolerance = std::min (0.05f, 0.2f * u);

        for (int i = 0; i <= grid_steps; ++i)
            if (std::abs (hx - (float) i * u) < tolerance)
            {
                hx = (float) i * u;
                break;
            }
    }

    // Limiting comes after the grid snap, so a snap cannot carry the point past a neighbour. It
    // also hands back the neighbour's own x, which makes the exact comparisons below dependable.
    const float nx = std::min (std::max (hx, prev), next);

    // The ends snap to each other's level, so that a loop closes without a jump.
    if (k == 0 && std::abs (points.back().y - hy) < 0.05f)
        hy = points.back().y;
    if (k == n - 1 && std::abs (points.front().y - hy) < 0.05f)
        hy = points.front().y;

    MSEGPoints q = points;

    if (k > 0 && nx == prev)
    {
        // At the same place and level the two points are one, so the moved one goes and its
        // neighbour stays.
        if (points[(size_t) k - 1].y == hy)
        {
            erase (q, k);
            return q;
        }

        // Two points already share this x and a third would break the limit of two, so the middle
        // one goes and the moved point becomes the step's right side.
        if (k >= 2 && points[(size_t) k - 2].x == prev)
        {
            erase (q, k - 1);
            // The erase above shifted the moved point down to k - 1.
            q[(size_t) k - 1].x = nx;
            q[(size_t) k - 1].y = hy;
            // With both sides at one level the step has no height left, so one point is enough.
            if (q[(size_t) k - 2].y == hy)
                erase (q, k - 1);
            if (q.back().x != 1.0f)
                q.back().x = 1.0f;
            return q;
        }
    }

    if (k + 1 < n && nx == next)
    {
        if (points[(size_t) k + 1].y == hy)
        {
            erase (q, k);
            return q;
        }

        // The mirror image of the case on the left: the middle point goes, and the moved one keeps
        // index k because the erased point lies behind it.
        if (k + 2 < n && points[(size_t) k + 2].x == next)
        {
            erase (q, k + 1);
            q[(size_t) k].x = nx;
            q[(size_t) k].y = hy;
            if (valid (q, k + 1) && q[(size_t) k + 1].y == hy)
                erase (q, k + 1);
            return q;
        }
    }

    q[(size_t) k].x = nx;
    q[(size_t) k].y = hy;
    // An end point changes only its level in a plain move: dragging the last point to x = 0.8,
    // with its neighbour further left, still leaves it at 1.
    if (q.back().x != 1.0f)
        q.back().x = 1.0f;
    if (q.front().x != 0.0f)
        q.front().x = 0.0f;
    return q;
}

MSEGPoints remove_point (const MSEGPoints& points, int k)
{
    const int n = (int) points.size();

    // A shape keeps its two ends.
    if (! valid (points, k) || n < 2)
        return points;

    MSEGPoints q = points;

    // An end that shares its x with its neighbour can be erased, because the neighbour then stands
    // at 0 or 1 in its place. With just two points left, nothing is erased.
    if (k == 0 && points[1].x != 0.0f)
        q[0].y = points[1].y;
    else if (k == n - 1 && points[(size_t) n - 2].x != 1.0f)
        q[(size_t) n - 1].y = points[(size_t) n - 2].y;
    else if (n > 2)
        erase (q, k);

    return q;
}

MSEGPoints set_curvature (const MSEGPoints& points, int k, float value)
{
    MSEGPoints q = points;
    if (valid (q, k))
        q[(size_t) k].curvature = value;
    return q;
}

MSEGPoints paint_step (const MSEGPoints& points, float x, float y, int steps)
{
    // Without cells grid_cell answers -666 for both edges, so this has to turn back first.
    if (steps <= 0)
        return points;

    const float f = clamp_unit (y);
    const auto [g, l] = grid_cell (clamp_unit (x), steps);
    MSEGPoints q;

    // Points from the cell's left edge to its right edge, both included, are replaced by at most
    // four new ones. Painting 0.8 over 0.25 to 0.5 of the default ramp gives (0, 0), (0.25, 0.25),
    // (0.25, 0.8), (0.5, 0.8), (0.5, 0.5), (1, 1).
    for (const auto& p : points)
    {
        if (p.x >= g)
            break;
        q.push_back (p);
    }

    // The level arriving from the left is wanted here, hence the first segment; at the right edge
    // the level leaving the cell is wanted, hence the last one. Where either equals the painted
    // level, no step is needed on that side.
    const float h = value_at (points, g, false);
    if (f != h && g != 0.0f)
        q.push_back ({ g, h, 0.0f });

    q.push_back ({ g, f, 0.0f });

    const float m = value_at (points, l, true);
    if (m != f || l == 1.0f)
        q.push_back ({ l, f, 0.0f });

    if (l != 1.0f)
    {
        // The old segment goes on from the cell's end with its own shape.
        float c = 0.0f;
        for (const auto& p : points)
            if (p.x <= l)
                c = p.curvature;
        q.push_back ({ l, m, c });
    }

    for (const auto& p : points)
        if (p.x > l)
            q.push_back (p);

    return q;
}

MSEGPoints flip (const MSEGPoints& points)
{
    // A reversed segment with the negated curvature traces the mirrored curve.
    MSEGPoints q;
    q.reserve (points.size());

    for (int j = (int) points.size() - 1; j >= 0; --j)
    {
        const auto& p = points[(size_t) j];
        // Curvature is stored at a segment's start, which in reverse is its old end, so point j
        // takes the value of point j - 1. Point 0 becomes the last point, where the value has no
        // effect.
        const float c = j >= 1 ? -points[(size_t) j - 1].curvature : points[0].curvature;
        q.push_back ({ 1.0f - p.x, p.y, c });
    }

    return q;
}

// Curvature stays as it is: it shapes the way from one level to the next, whichever of them is
// higher.
MSEGPoints flop (const MSEGPoints& points)
{
    MSEGPoints q = points;
    for (auto& p : q)
        p.y = 1.0f - p.y;
    return q;
}

//==============================================================================
std::pair<int, float> nearest_point (const MSEGPoints& points, float x, float y, float width, float height)
{
    int best = -1;
    // This start value is also the reach of the search: a point 10000 pixels away or farther is
    // not found.
    float distance = 10000.0f;

    for (int i = 0; i < (int) points.size(); ++i)
    {
        const float d = pixel_distance (points[(size_t) i].x, points[(size_t) i].y, x, y, width, height);
        if (d < distance)
        {
            distance = d;
            best = i;
        }
    }

    return { best, distance };
}

int nearest_point_within (const MSEGPoints& points, float x, float y, float limit, float width, float height)
{
    const auto [index, distance] = nearest_point (points, x, y, width, height);
    return distance < limit ? index : -1;
}

std::vector<MSEGHandle> handles (const MSEGPoints& points)
{
    std::vector<MSEGHandle> result;

    for (int i = 0; i + 1 < (int) points.size(); ++i)
    {
        const auto& p = points[(size_t) i];
        const auto& q = points[(size_t) i + 1];
        // A vertical step has no width to bend and gets no handle. A handle's place in the result
        // can therefore differ from its segment index.
        if (p.x == q.x)
            continue;

        const float xm = (p.x + q.x) / 2.0f;
        result.push_back ({ i, xm, value_at (points, xm, false), p.curvature });
    }

    return result;
}

MSEGHit hit_test (const MSEGPoints& points, float x, float y, float pick_distance, float width, float height)
{
    const auto [index, distance] = nearest_point (points, x, y, width, height);
    if (index >= 0 && distance < pick_distance)
        return { true, false, points[(size_t) index].x, points[(size_t) index].y, index };

    MSEGHit hit;
    // Starting at the pick distance means a handle must lie closer than that to count; if none
    // does, the hit keeps found = false.
    float best = pick_distance;

    for (const auto& handle : handles (points))
    {
        const float d = pixel_distance (handle.x, handle.y, x, y, width, height);
        if (d < best)
        {
            best = d;
            hit = { true, true, handle.x, handle.y, handle.segment };
        }
    }

    return hit;
}

// The last point starts no segment and gives false, as does an index outside the list. The three
// queries below guard the neighbour they read in the same way.
bool is_rising (const MSEGPoints& points, int i)
{
    return i >= 0 && i < (int) points.size() - 1 && points[(size_t) i + 1].y > points[(size_t) i].y;
}

bool is_flat_before (const MSEGPoints& points, int i)
{
    return i > 0 && i < (int) points.size() && points[(size_t) i].y == points[(size_t) i - 1].y;
}

bool is_step_before (const MSEGPoints& points, int i)
{
    return i > 0 && i < (int) points.size() && points[(size_t) i].x == points[(size_t) i - 1].x;
}

bool is_step_after (const MSEGPoints& points, int i)
{
    return i >= 0 && i < (int) points.size() - 1 && points[(size_t) i].x == points[(size_t) i + 1].x;
}

bool make_preset_shape (const juce::String& name, MSEGPoints& shape)
{
    // The comparison is case-sensitive, and an unknown name leaves the caller's shape untouched.
    if (name == "SINE")
        shape = make_sine_shape();
    else if (name == "RAMP")
        shape = make_default_shape();
    else if (name == "SQUARE")
        shape = make_square_shape();
    else if (name == "TRI")
        shape = make_triangle_shape();
    else if (name == "ADSR")
        shape = make_adsr_shape();
    else if (name == "FLAT")
        shape = make_flat_shape();
    else
        return false;
    return true;
}

//==============================================================================
MSEGShapeEditor::MSEGShapeEditor (juce::ValueTree source_tree, VoskUndoManager* um)
    : tree (std::move (source_tree)),
      undo_manager (um)
{
}

// Decodes the property on every call, so a change made by undo is picked up at the next edit. A
// missing property gives the default shape.
MSEGPoints MSEGShapeEditor::get_points() const
{
    return from_var (tree.getProperty (ids::MSEG, to_var (make_default_shape())));
}

void MSEGShapeEditor::write (const MSEGPoints& points, const juce::String& step_name)
{
    // Inside a drag the transaction is already open and every move joins it.
    if (undo_manager != nullptr && ! dragging)
        undo_manager->begin_transaction (step_name);

    // The whole shape is replaced as one value. Without an undo manager the change is simply
    // applied.
    tree.setProperty (ids::MSEG, to_var (points), undo_manager);

    if (undo_manager != nullptr && ! dragging)
        undo_manager->end_transaction();
}

int MSEGShapeEditor::click (float x, float y)
{
    const auto before = get_points();
    const auto edit = insert_point (before, x, y);
    // Clicking an existing point changes nothing and just takes hold of it. The returned index
    // refers to the list after the edit and can go straight to begin_drag.
    if (edit.points != before)
        write (edit.points, "Add MSEG-point");
    held = edit.index;
    return held;
}

void MSEGShapeEditor::remove (int k)
{
    const auto before = get_points();
    const auto after = remove_point (before, k);
    if (after != before)
        write (after, "Remove MSEG-point");
    // Indexes behind the removed point have shifted, so the held one can no longer be relied on.
    held = -1;
}

void MSEGShapeEditor::begin_drag (int k)
{
    // A drag still open is closed first, so that its transaction ends before the next one begins.
    end_drag();
    held = k;
    dragging = true;
    if (undo_manager != nullptr)
        undo_manager->begin_transaction ("Drag MSEG-point in MSEG");
}

void MSEGShapeEditor::drag_to (float x, float y, int grid_steps)
{
    if (! dragging)
        return;

    const auto before = get_points();
    // The shape is read anew for every move and may have become shorter, so the held index is
    // tested against the current list.
    if (! valid (before, held))
        return;

    const auto after = move_point (before, x, y, held, grid_steps);
    if (after == before)
        return;

    // A merge takes a point away: the user then holds the point nearest the mouse.
    if (after.size() != before.size())
        held = nearest_point (after, clamp_unit (x), clamp_unit (y), 1.0f, 1.0f).first;

    // The name stays empty because begin_drag has already named the transaction this joins.
    write (after, {});
}

void MSEGShapeEditor::end_drag()
{
    // Doing nothing without an open drag lets begin_drag call this every time and keeps begin and
    // end of a transaction paired.
    if (! dragging)
        return;
    dragging = false;
    if (undo_manager != nullptr)
        undo_manager->end_transaction();
}

void MSEGShapeEditor::set_segment_curvature (int k, float value)
{
    const auto before = get_points();
    // The limit of 4 caps the exponent in value_at at 2^4 = 16. An index outside the list returns
    // an equal list, so nothing is written.
    const auto after = set_curvature (before, k, juce::jlimit (-max_curvature, max_curvature, value));
    if (after != before)
        write (after, "Move MSEG-curvature point");
}

// Outside a drag each painted change is an undo step of its own; painting the same level into the
// same cell again adds none.
void MSEGShapeEditor::paint (float x, float y, int steps)
{
    const auto before = get_points();
    const auto after = paint_step (before, x, y, steps);
    if (after != before)
        write (after, "Set MSEG-bars");
}

void MSEGShapeEditor::flop_shape()
{
    write (flop (get_points()), "Flop MSEG curve");
}

bool MSEGShapeEditor::apply_preset (const juce::String& name)
{
    MSEGPoints shape;
    if (! make_preset_shape (name, shape))
        return false;
    write (shape, "Change MSEG curve to " + name);
    return true;
}

} // namespace tessaron
