/*
 * Samples a path into two lookup tables once, at construction, and plays them back as one x/y pair
 * per sample. The reader takes the tables from its slot, reads both at a single phase and then
 * moves that phase on according to the mode. Phase, direction and crossfade state carry over from
 * block to block. Until set_sample_rate has run the step is 0 and the phase stands still.
 */
#include "modulation/path/PathReader.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{

PathStreamData::PathStreamData (std::shared_ptr<const PathData> p)
    : path (std::move (p))
{
    const PathData empty;
    const PathData& source = path != nullptr ? *path : empty;

    // Two entries are the fewest between which a phase of 0..1 can be interpolated, so an empty
    // path gets them too.
    points = std::max (2, source.duration_ms());
    duration = source.last_time;
    first_x = source.x.isEmpty() ? 0.0f : source.x.getFirst();
    first_y = source.y.isEmpty() ? 0.0f : source.y.getFirst();
    // Capturing a local by reference is enough, because initialise fills the table before it
    // returns.
    x_table.initialise ([&source] (float phase) { return source.value_at_phase (phase, true); }, 0.0f, 1.0f, (size_t) points);
    y_table.initialise ([&source] (float phase) { return source.value_at_phase (phase, false); }, 0.0f, 1.0f, (size_t) points);
}

void PathReader::set_sample_rate (double rate) noexcept
{
    inverse_sample_rate = (float) (1.0 / rate);
    // 20 ms at 48000 Hz is 960 samples, so the step is 1/960. A later change of crossfade_time
    // counts from the next call on.
    crossfade_increment = 1.0f / (crossfade_time * (float) rate * 0.001f);
}

void PathReader::reset() noexcept
{
    phase = 0.0f;
    forward = true;
    finished = false;
    crossfading = false;
    crossfade_position = 0.0f;
}

void PathReader::adopt() noexcept
{
    if (source != nullptr)
        source->adopt (data);
}

void PathReader::read_next (float& x, float& y) noexcept
{
    x = y = 0.0f;
    if (source == nullptr || ! is_enabled() || data == nullptr)
        return;

    const auto& d = *data;

    if (mode == loop && crossfading)
    {
        // Both ends of the blend are fixed points: phase rests meanwhile and plays on from
        // phase_after_wrap afterwards.
        const float xo = d.x_at (phase_before_wrap), yo = d.y_at (phase_before_wrap);
        const float xn = d.x_at (phase_after_wrap), yn = d.y_at (phase_after_wrap);
        x = xo + (xn - xo) * crossfade_position;
        y = yo + (yn - yo) * crossfade_position;
        crossfade_position += crossfade_increment;
        if (crossfade_position >= 1.0f)
        {
            crossfading = false;
            crossfade_position = 0.0f;
        }
        return;
    }

    // A path of a millisecond or less (a click without a drag) holds its first point.
    if (! (d.duration > shortest_duration))
    {
        x = d.first_x;
        y = d.first_y;
        return;
    }

    x = d.x_at (phase);
    y = d.y_at (phase);

    // At most the whole path per sample, and nothing for a speed that is no finite number, so
    // that every mode stays within 0..1 in a bounded number of steps.
    float increment = speed * inverse_sample_rate / d.duration;
    increment = increment > 0.0f ? std::min (increment, 1.0f) : 0.0f;

    switch (mode)
    {
        case ping_pong:
            if (forward)
            {
                phase += increment;
                if (phase >= 1.0f)
                {
                    forward = false;
                    // The overshoot folds back: 0.9 + 0.3 gives 1.2, which becomes 0.8.
                    phase = std::max (0.0f, 2.0f - phase);
                }
            }
            else
            {
                phase -= increment;
                if (phase <= 0.0f)
                {
                    forward = true;
                    phase = std::min (1.0f, -phase);
                }
            }
            break;

        case one_shot:
            phase += increment;
            // Once past the end the phase is pinned to 1 on every further sample, which holds the
            // last point.
            if (phase > 1.0f)
            {
                phase = 1.0f;
                finished = true;
            }
            break;

        default:
            phase_before_wrap = phase;
            phase += increment;
            if (phase > 1.0f)
            {
                crossfading = true;
                crossfade_position = 0.0f;
                // 1.25 becomes 0.25, while exactly 1 is not yet a wrap.
                phase -= std::ceil (phase - 1.0f); // by whole turns, to 1 or less
                phase_after_wrap = phase;
            }
            break;
    }
}

void PathReader::render_block (float* x, float* y, int n, bool retrigger) noexcept
{
    adopt();
    // Tested at the block's start only: a one-shot that ends inside a block holds its last point
    // until the next one.
    if (retrigger && finished && mode == one_shot)
    {
        phase = 0.0f;
        finished = false;
    }
    for (int i = 0; i < n; ++i)
        read_next (x[i], y[i]);
}

} // namespace tessaron
