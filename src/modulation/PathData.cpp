/*
 * Builds, loads and checks recorded paths held as three parallel lists. Stored data passes a
 * format check before it is read and is_valid afterwards, so a path from from_stored has at least
 * one point and finite numbers.
 */
#include "modulation/PathData.h"

#include <cmath>

namespace tessaron
{

PathData::PathData() : Serializable (juce::String ("PathData")) {}

std::shared_ptr<PathData> PathData::make_default()
{
    auto path = std::make_shared<PathData>();

    // Dividing by 99, not 100, puts the last of the 100 points at exactly 2 seconds.
    for (int i = 0; i < 100; ++i)
        path->add_point (0.005f * (float) i - 0.25f, 0.0f, 2.0f * (float) i / 99.0f);

    return path;
}

std::shared_ptr<PathData> PathData::from_stored (const juce::var& stored)
{
    auto path = std::make_shared<PathData>();

    if (! path->has_var_valid_format (stored))
        return nullptr;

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

bool PathData::is_valid() const
{
    if (x.isEmpty() || x.size() != y.size() || x.size() != time.size() || ! std::isfinite (last_time))
        return false;

    for (int i = 0; i < x.size(); ++i)
    {
        if (! std::isfinite (x[i]) || ! std::isfinite (y[i]) || ! std::isfinite (time[i]))
            return false;
        // Equal neighbouring times pass; only a step backwards is refused.
        if (i > 0 && time[i] < time[i - 1])
            return false;
    }

    return true;
}

void PathData::serialize (VarArchive& archive)
{
    archive.field (x);
    archive.field (y);
    archive.field (time);
    archive.field (last_time);
}

} // namespace tessaron
