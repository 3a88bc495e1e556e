#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <utility>
#include <vector>

namespace tessaron
{

/** One point of a multi-segment shape: its place in the cycle, its level and the curvature of
    the segment that starts here (0 = straight, > 0 starts slowly, < 0 starts fast). */
struct MSEGPoint
{
    float x = 0.0f;
    float y = 0.0f;
    float curvature = 0.0f;

    bool operator== (const MSEGPoint& other) const { return x == other.x && y == other.y && curvature == other.curvature; }
};

/** Points ordered by x; at most two share an x (a vertical step). */
using MSEGPoints = std::vector<MSEGPoint>;

/** A multi-segment shape and its lookup table over the phase 0..1. Immutable once built: the
    owner builds a new one on the message thread for every edit and hands it to the audio side,
    which reads the table without locks or allocation. */
class MSEG
{
public:
    static constexpr int lfo_table_size = 4096;

    MSEG (MSEGPoints points, int table_size = lfo_table_size);

    /** The table at the phase (clamped to 0..1), interpolated linearly. */
    float get_value (double phase) const noexcept;

    const MSEGPoints& get_points() const { return points; }
    int get_table_size() const { return table_size; }

private:
    const MSEGPoints points;
    const int table_size;
    std::shared_ptr<juce::dsp::LookupTableTransform<float>> table;
};

/** The exact shape at x (clamped to 0..1). Where two segments meet x, the first or the last one
    is taken. */
float value_at (const MSEGPoints& points, float x, bool last_segment);

/** The last segment i with x[i] <= x <= x[i + 1]; -1 when none. */
int find_segment (const MSEGPoints& points, float x);

/** The grid cell of x among `steps` equal cells: (lo, hi); both -666 when steps <= 0. */
std::pair<float, float> grid_cell (float x, int steps);

/** The stored form: [tag, n, [point tag, x, y, curvature] ...]. */
juce::var to_var (const MSEGPoints& points);
/** Reads the stored form; a var that is no array, or that does not hold the points it counts,
    gives the default shape. Values that are no finite numbers are replaced: x by the previous
    point's x (0 for the first), y and curvature by 0. */
MSEGPoints from_var (const juce::var& stored);

/** The most points a stored shape may hold (a shape painted on the finest grid needs far fewer). */
constexpr int max_stored_points = 1024;

/** Whether a stored shape that comes from outside (a file, a host state) can be used as it is:
    at most max_stored_points points, every value finite, x and y within 0..1, x never falling
    and running from 0 to 1, no more than two points at one x. */
bool is_usable_shape (const juce::var& stored);

/** The stored shape when it is usable, else the default shape. */
MSEGPoints checked_from_var (const juce::var& stored);

MSEGPoints make_default_shape();
MSEGPoints make_sine_shape();
MSEGPoints make_square_shape();
MSEGPoints make_triangle_shape();
MSEGPoints make_adsr_shape();
MSEGPoints make_flat_shape();

} // namespace tessaron
