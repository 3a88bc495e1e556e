/*
 * Each fill sets the smoothers' targets, picks one source for x and y, then scales them in place.
 * The sample rate goes to the reader and smoothers in prepare, ahead of the first block, and
 * start_note keeps a new note from gliding out of the last one's rate and scale. The cleared flag
 * carries over between blocks, so a path left off is zeroed once.
 */
#include "engine/osc/ScanPath.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace tessaron
{

void ScanPath::prepare (double rate) noexcept
{
    rate_smoother.prepare (rate);
    scale_smoother.prepare (rate);
    reader.set_sample_rate (rate);
}

void ScanPath::start_note() noexcept
{
    reader.reset();
    rate_smoother.set_jump();
    scale_smoother.set_jump();
}

void ScanPath::fill (const Controls& c, int n) noexcept
{
    n = std::clamp (n, 0, kSubBlockSize);
    rate_smoother.set_target (rate_speed.get (c.rate, [] (float octaves) { return std::exp2 (octaves); }));
    scale_smoother.set_target (c.scale);

    if (! c.on)
    {
        // Once cleared, the offsets stay zero until the path plays again.
        if (! cleared)
        {
            // The whole arrays, not just n samples, so that a longer block later still finds
            // zeros.
            std::fill (std::begin (x), std::end (x), 0.0f);
            std::fill (std::begin (y), std::end (y), 0.0f);
            cleared = true;
        }
        return;
    }
    cleared = false;

    if (c.poly)
    {
        reader.adopt();
        reader.mode = c.mode;
        for (int i = 0; i < n; ++i)
        {
            reader.speed = rate_smoother.next();
            reader.read_next (x[i], y[i]);
        }
    }
    else if (global_x != nullptr && global_y != nullptr)
    {
        std::copy (global_x, global_x + n, x);
        std::copy (global_y, global_y + n, y);
    }
    else
    {
        std::fill (x, x + n, 0.0f);
        std::fill (y, y + n, 0.0f);
    }

    if (! scale_smoother.is_smoothing())
    {
        // Once settled, one factor serves the whole block: a scale of 0.5 gives 2^1 = 2, and -0.5
        // gives a half.
        const float s = std::exp2 (2.0f * scale_smoother.next());
        for (int i = 0; i < n; ++i)
            x[i] *= s, y[i] *= s;
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        const float s = std::exp2 (2.0f * scale_smoother.next());
        x[i] *= s;
        y[i] *= s;
    }
}

} // namespace tessaron
