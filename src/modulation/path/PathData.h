#pragma once

#include "foundation/signals/Serializable.h"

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

    /** The longest path kept: ten minutes, and at most a point per millisecond of it. */
    static constexpr float max_duration = 600.0f;
    static constexpr int max_points = 600000;

    /** A path read from its stored form; null when the data is not a usable path (format id,
        three lists of floats of one length within `max_points`, finite times that do not
        decrease, from 0 up to `max_duration`). Lists too long are refused before decoding. */
    static std::shared_ptr<PathData> from_stored (const juce::var& stored);

    void add_point (float x, float y, float time);
    /** Empties the three lists; the last time stays as it was. */
    void clear();
    int size() const noexcept { return x.size(); }

    /** At least one and at most `max_points` points, the three lists of one length, every
        number finite, the times not decreasing and within 0 .. `max_duration`, as the last
        time is. */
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
