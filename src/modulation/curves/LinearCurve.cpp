/*
 * Turns a list of breakpoints into a lookup table and keeps that table current for the audio
 * thread. Edits never touch the record they are called on: they build a new one, with its own
 * table, and report where the edited point ended up. LinearCurve reads its tree property into such
 * a record, stores it for the reader and then signals the change. The points are expected in
 * ascending x, which insertion and dragging rely on.
 */
#include "modulation/curves/LinearCurve.h"

#include <cmath>

namespace tessaron
{

namespace
{
const char* const curve_tag = "LINEAR_CURVE_ID";

float limit_unit (float v)
{
    return juce::jlimit (0.0f, 1.0f, v);
}
} // namespace

void LinearCurveData::set_default()
{
    x.insert (x.end(), { 0.0f, 1.0f });
    y.insert (y.end(), { 0.0f, 1.0f });
    rebuild_lookup();
}

LinearCurveData LinearCurveData::make_default()
{
    LinearCurveData d;
    d.set_default();
    return d;
}

// Appends its entries, while lookup reads only the first 128. The table must therefore be empty on
// entry, and a record copied with its table has to clear it first.
void LinearCurveData::rebuild_lookup()
{
    const int n = (int) x.size();
    table.reserve (table.size() + table_size);

    for (int i = 0; i < table_size; ++i)
    {
        const float a = limit_unit ((float) i / (float) (table_size - 1));
        // The last y stands for a position that no segment covers, such as a = 1 when the last
        // point lies at 1.
        float entry = (n > 0 && (int) y.size() >= n) ? y[(size_t) n - 1] : 0.0f;

        for (int j = 0; j + 1 < n; ++j)
        {
            if (x[(size_t) j] <= a && a < x[(size_t) j + 1])
            {
                // h is the weight of the left point: 1 at its x, 0.5 midway, falling towards 0 at
                // the right one. The strict comparison above skips segments of zero width, so the
                // divisor is never 0.
                const float h = (a - x[(size_t) j + 1]) / (x[(size_t) j] - x[(size_t) j + 1]);
                entry = (1.0f - h) * y[(size_t) j + 1] + h * y[(size_t) j];
                break;
            }
        }

        table.push_back (entry);
    }
}

float LinearCurveData::lookup (float a) const noexcept
{
    // NaN reads the first entry.
    const float c = a > 0.0f ? juce::jmin (a, 1.0f) : 0.0f;
    // Truncated, not rounded: 0.5 gives 63.5 and so entry 63, which is 63 / 127 or about 0.496 on
    // the identity curve.
    const auto index = (size_t) (c * (float) (table_size - 1));
    return index < table.size() ? table[index] : 0.0f;
}

// A flat array: the tag, the number of points, then x and y of each point in turn. The identity
// curve takes six items, the least that from_var accepts.
juce::var LinearCurveData::to_var() const
{
    juce::Array<juce::var> items;
    items.add (curve_tag);
    items.add ((int) x.size());

    for (size_t i = 0; i < x.size(); ++i)
    {
        items.add ((double) x[i]);
        items.add (i < y.size() ? (double) y[i] : 0.0);
    }

    return items;
}

LinearCurveData LinearCurveData::from_var (const juce::var& stored)
{
    const auto* items = stored.getArray();

    if (items == nullptr || items->size() < 6 || (*items)[0].toString() != curve_tag)
        return make_default();

    const int n = (int) (*items)[1];

    // The count must match the length exactly, so three points need eight items; otherwise the
    // identity curve is used.
    if (items->size() != 2 * n + 2)
        return make_default();

    LinearCurveData d;

    for (int i = 0; i < n; ++i)
    {
        auto px = (float) (double) (*items)[2 + 2 * i];
        auto py = (float) (double) (*items)[3 + 2 * i];

        // A stored point that is no number takes its left neighbour's x and a y of 0.
        if (! std::isfinite (px))
            px = d.x.empty() ? 0.0f : d.x.back();
        if (! std::isfinite (py))
            py = 0.0f;

        d.x.push_back (px);
        d.y.push_back (py);
    }

    d.rebuild_lookup();
    return d;
}

int LinearCurveData::find_point_near (float px, float py) const
{
    // Distances are the sum of both axes, at most 2 inside the unit square, so the start value
    // loses to any point there. On a tie the earlier point wins.
    float best = 314.0f;
    int found = -1;

    for (size_t i = 0; i < x.size() && i < y.size(); ++i)
    {
        const float distance = std::abs (x[i] - px) + std::abs (y[i] - py);

        if (distance < best)
        {
            best = distance;
            found = (int) i;
        }
    }

    return found;
}

// A point that already has this x is replaced, not doubled. An x outside the first and last point
// inserts nothing and leaves the index at -1.
LinearCurveEdit LinearCurveData::insert_point (float px, float py) const
{
    const float c = limit_unit (px), v = limit_unit (py);
    LinearCurveEdit edit;
    const size_t n = x.size();

    for (size_t i = 0; i < n; ++i)
    {
        const float yi = i < y.size() ? y[i] : 0.0f;

        if (x[i] == c)
        {
            edit.data.x.push_back (c);
            edit.data.y.push_back (v);
            edit.index = (int) edit.data.x.size() - 1;
            continue;
        }

        edit.data.x.push_back (x[i]);
        edit.data.y.push_back (yi);

        if (i + 1 < n && x[i] < c && c < x[i + 1])
        {
            edit.data.x.push_back (c);
            edit.data.y.push_back (v);
            edit.index = (int) edit.data.x.size() - 1;
        }
    }

    edit.data.rebuild_lookup();
    return edit;
}

LinearCurveData LinearCurveData::remove_point (int k) const
{
    LinearCurveData d;
    d.x = x;
    d.y = y;

    // The two end points are never removed; for them, or for an index out of range, the result is
    // an unchanged copy.
    if (k > 0 && k < size() - 1)
    {
        d.x.erase (d.x.begin() + k);
        if (k < (int) d.y.size())
            d.y.erase (d.y.begin() + k);
    }

    d.rebuild_lookup();
    return d;
}

LinearCurveEdit LinearCurveData::set_point_y (int k, float v) const
{
    LinearCurveEdit edit;
    edit.data.x = x;

    // Limits every y to 0..1, not only the edited one.
    for (size_t i = 0; i < x.size(); ++i)
        edit.data.y.push_back ((int) i == k ? limit_unit (v) : limit_unit (i < y.size() ? y[i] : 0.0f));

    edit.index = k;
    edit.data.rebuild_lookup();
    return edit;
}

LinearCurveEdit LinearCurveData::move_point (int k, float px, float py) const
{
    const int n = size();

    // The end points move only up and down; px is ignored for them.
    if (k == 0 || k == n - 1)
        return set_point_y (k, py);

    if (k < 0 || k >= n)
        return { *this, -1 };

    // Between neighbours at 0.2 and 0.6, a drag to 0.1 ends at 0.201 and one to 0.7 at 0.599.
    // Landing exactly on a neighbour's x would make insert_point overwrite that neighbour.
    const float lo = x[(size_t) k - 1];
    const float hi = k + 1 >= n ? 1.0f : x[(size_t) k + 1];
    float e = px < lo ? lo : (px > hi ? hi : px);

    // A dragged point stays a little inside its neighbours.
    if (e == lo)
        e = lo + 0.001f > 0.0f ? lo + 0.001f : 0.0f;
    if (e == hi)
        e = hi - 0.001f < 1.0f ? hi - 0.001f : 1.0f;

    return place_point (k, e, py);
}

LinearCurveEdit LinearCurveData::place_point (int k, float px, float py) const
{
    if (px == 0.0f)
    {
        // At x = 0 the moved point merges into the first one: it leaves its old place and only its
        // y is carried over. The branch for x = 1 does the same with the last point.
        LinearCurveEdit edit { k != 0 ? remove_point (k) : *this, 0 };
        if (! edit.data.y.empty())
            edit.data.y.front() = py;
        // The record arrives with a filled table, and rebuilding would append behind it.
        edit.data.table.clear();
        edit.data.rebuild_lookup();
        return edit;
    }

    if (px == 1.0f)
    {
        LinearCurveEdit edit { k != size() - 1 ? remove_point (k) : *this, 0 };
        if (! edit.data.y.empty())
            edit.data.y.back() = py;
        edit.index = edit.data.size() - 1;
        edit.data.table.clear();
        edit.data.rebuild_lookup();
        return edit;
    }

    // Inserting finds the place by x, so the returned index is the one to go on with.
    return remove_point (k).insert_point (px, py);
}

//==============================================================================
LinearCurve::LinearCurve (juce::ValueTree tree_, juce::Identifier property_)
    : tree (std::move (tree_)),
      property (std::move (property_)),
      tree_signals (tree)
{
    auto first = std::make_shared<LinearCurveData> (tree.hasProperty (property) ? LinearCurveData::from_var (tree[property])
                                                                                : LinearCurveData::make_default());
    data.publish_to_both (first);
    // Set directly, so that get_value has a record to read even if its first adopt brings nothing.
    audio_data = first;

    // The signal can also report other trees and properties, so both are compared before
    // reloading.
    tree_signals._on_property_changed.connect (this, [this] (juce::ValueTree& changed, const juce::Identifier& id) {
        if (changed == tree && id == property)
            reload();
    });
}

LinearCurve::~LinearCurve()
{
    Receiver::disconnect();
}

void LinearCurve::reload()
{
    // The record is complete, table included, before it is stored, and listeners are told only
    // afterwards. A property that has been removed reads as the identity curve.
    data.store (std::make_shared<LinearCurveData> (LinearCurveData::from_var (tree[property])));
    _on_curve_change.emit();
}

float LinearCurve::get_value (float x)
{
    data.adopt (audio_data);
    return audio_data->lookup (x);
}

float LinearCurve::get_bipolar_value (float x)
{
    // Maps -1..1 to 0..1 and the result back. Because the table has no entry at exactly 0.5, the
    // identity curve returns about -0.008 for 0.
    return 2.0f * get_value ((x + 1.0f) * 0.5f) - 1.0f;
}

} // namespace tessaron
