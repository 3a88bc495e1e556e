/*
 * Keeps a recorded path as three parallel lists, validates it, stores it and plays it back over a
 * phase. add_point grows the lists together, so one index names the same point in each. Stored
 * data enters through from_stored, which checks the block sizes, decodes and then asks is_valid;
 * value_at_phase depends on the non-falling times this ensures.
 */
#include "modulation/path/PathData.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessaron
{

PathData::PathData()
    : Serializable (juce::String ("PathData"))
{
}

std::shared_ptr<PathData> PathData::make_default()
{
    auto path = std::make_shared<PathData>();

    // Dividing by 99 puts the last of the 100 points at exactly 2 seconds.
    for (int i = 0; i < 100; ++i)
        path->add_point (0.005f * (float) i - 0.25f, 0.0f, 2.0f * (float) i / 99.0f);

    return path;
}

std::shared_ptr<PathData> PathData::from_stored (const juce::var& stored)
{
    auto path = std::make_shared<PathData>();

    if (! path->has_var_valid_format (stored))
        return nullptr;

    // The three lists are blocks of 4-byte floats: sizes are checked before anything is decoded.
    const auto* elements = stored.getArray();
    if (elements == nullptr || elements->size() < 5)
        return nullptr;
    for (int i = 1; i <= 3; ++i)
    {
        const auto* block = elements->getReference (i).getBinaryData();
        if (block == nullptr || block->getSize() % sizeof (float) != 0 || block->getSize() > (size_t) max_points * sizeof (float))
            return nullptr;
    }

    path->from_var (stored);
    return path->is_valid() ? path : nullptr;
}

void PathData::add_point (float px, float py, float pt)
{
    x.add (px);
    y.add (py);
    time.add (pt);
    last_time = pt;
}

// clearQuick keeps the allocated storage, so recording again can reuse it.
void PathData::clear()
{
    x.clearQuick();
    y.clearQuick();
    time.clearQuick();
}

bool PathData::is_valid() const
{
    auto in_time = [] (float t) { return std::isfinite (t) && t >= 0.0f && t <= max_duration; };

    if (x.isEmpty() || x.size() > max_points || x.size() != y.size() || x.size() != time.size() || ! in_time (last_time))
        return false;

    for (int i = 0; i < x.size(); ++i)
    {
        if (! std::isfinite (x[i]) || ! std::isfinite (y[i]) || ! in_time (time[i]))
            return false;
        // Equal times are allowed; value_at_phase handles them without dividing by zero.
        if (i > 0 && time[i] < time[i - 1])
            return false;
    }

    return true;
}

int PathData::duration_ms() const
{
    // The fraction is cut off, not rounded: 1.2345 s gives 1234.
    return time.isEmpty() ? 0 : (int) (time.getLast() * 1000.0f);
}

float PathData::value_at_phase (float phase, bool from_x) const
{
    const int n = time.size();
    if (n < 2)
        return 0.0f;

    // Kept within the recorded time: in single precision the whole length can land a hair past
    // the last point, which would read as no point at all.
    const float t = std::min ((float) duration_ms() * (phase * 0.001f), time.getLast());

    int k = -1;
    // Looks for the first point after the start whose time reaches t. On the default path phase
    // 0.5 gives t = 1, between points 49 and 50, and x comes out halfway from -0.005 to 0, at
    // -0.0025.
    for (int i = 1; i < n; ++i)
        if (time.getUnchecked (i) >= t)
        {
            k = i - 1;
            break;
        }

    const auto& a = from_x ? x : y;
    const int j = k < a.size() - 1 ? k + 1 : k;
    auto at = [] (const juce::Array<float>& values, int i) {
        return i >= 0 && i < values.size() ? values.getUnchecked (i) : 0.0f;
    };

    const float t0 = at (time, k), t1 = at (time, j);
    // Two points at the same time leave nothing to divide by, so the earlier one is taken.
    const float f = std::abs (t1 - t0) <= std::numeric_limits<float>::min() ? 0.0f : (t - t0) / (t1 - t0);
    return at (a, k) + (at (a, j) - at (a, k)) * f;
}

void PathData::serialize (VarArchive& archive)
{
    // The order is part of the stored layout: from_stored expects the three lists at elements 1 to
    // 3.
    archive.field (x);
    archive.field (y);
    archive.field (time);
    archive.field (last_time);
}

} // namespace tessaron
