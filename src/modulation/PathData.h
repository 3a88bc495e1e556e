#pragma once

#include "foundation/Serializable.h"

#include <memory>

namespace tessaron
{

/** A recorded mouse path: points of x, y and time, played back as a modulation source. Stored in
    the state as a record under the format id "PathData". */
class PathData : public Serializable
{
public:
    PathData();

    /** The path a fresh patch carries: 100 points on a flat line from x = -0.25 to 0.245 over
        two seconds. */
    static std::shared_ptr<PathData> make_default();

    /** A path read from its stored form; null when the data is not a usable path. */
    static std::shared_ptr<PathData> from_stored (const juce::var& stored);

    void add_point (float x, float y, float time);
    int size() const noexcept { return x.size(); }

    /** At least one point, the three lists of one length, every number finite and the times
        not decreasing. */
    bool is_valid() const;

    /** The last time entry in whole milliseconds; 0 for an empty path. */
    int duration_ms() const;

    /** x (from_x) or y of the path at a phase 0..1 of its length, linearly interpolated
        between the recorded points; 0 for a path of fewer than two points or past its end. */
    float value_at_phase (float phase, bool from_x) const;

    void serialize (VarArchive& archive) override;

    juce::Array<float> x, y, time;
    float last_time = 0.0f;
};

} // namespace tessaron
