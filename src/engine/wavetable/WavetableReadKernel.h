#pragma once

namespace tessaron
{

// A read of a table at one level: its entries (level-major), their layout and the level.
struct WavetableLevelRead
{
    const float* data = nullptr;
    int frame_length = 0, frames = 0, levels = 0;
    float level = 0.0f;
};

// One point's read, as TessaronWaveTable::get_sample reads it: what the vector reads match.
namespace reader_detail
{
// The trilinear read's lanes, one float wide.
struct ScalarLanes
{
    using F = float;
    using I = int;

    static F value (float v) noexcept { return v; }
    static I index (int i) noexcept { return i; }
    // NaN fails every comparison, so it is read as 0 rather than reaching an index.
    static F sanitize (F v) noexcept { return v >= 0.0f ? v : 0.0f; }
    static F clamp (F x, F last) noexcept { return x < 0.0f ? 0.0f : (last < x ? last : x); }
    static I truncate (F x) noexcept { return (int) x; }
    static I min (I a, I b) noexcept { return a < b ? a : b; }
    static I add (I a, I b) noexcept { return a + b; }
    static I mul (I a, I b) noexcept { return a * b; }
    static F sub (F a, F b) noexcept { return a - b; }
    static F mul (F a, F b) noexcept { return a * b; }
    static F to_float (I i) noexcept { return (float) i; }
    static F gather (const float* data, I i) noexcept { return data[i]; }
    static F blend (F a, F b, F t) noexcept { return a * (1.0f - t) + b * t; }
    // Only the level taken is read.
    template <class Lower, class Upper>
    static F pick_level (F fraction, Lower lower, Upper upper) noexcept
    {
        if (fraction == 0.0f)
            return lower();
        if (fraction == 1.0f)
            return upper();
        return blend (lower(), upper(), fraction);
    }
};

#include "engine/wavetable/TrilinearRead-inl.h"

inline float read_one (const float* data, int frame_length, int frames, int levels, float phase, float frame_position,
                       float level) noexcept
{
    return read_table (ScalarLanes {}, data, frame_length, frames, levels, phase, frame_position, level);
}
} // namespace reader_detail

// Trilinear reads of a wavetable stored level-major (phase + frame_length x (frame + frames x
// level)) at n points, each exactly as TessaronWaveTable::get_sample reads one: positions below 0
// or NaN read as 0, positions beyond the end read the last entry, a level weighted 0 or 1 is
// read alone. The read is written once (TrilinearRead-inl.h), over reader_detail::ScalarLanes or
// the vector lanes of WavetableReadLanes-inl.h. Runs in the widest vector unit the machine offers
// (chosen once, at the first call).
void read_wavetable_points (const float* data, int frame_length, int frames, int levels, const float* phase,
                            const float* frame_position, const float* level, float* out, int n) noexcept;

// The same reads with one level for every point (a settled level), found once for the block.
void read_wavetable_points_at_level (const float* data, int frame_length, int frames, int levels, const float* phase,
                                     const float* frame_position, float level, float* out, int n) noexcept;

// The vector unit the reads run in, e.g. "AVX2".
const char* wavetable_reader_target() noexcept;

} // namespace tessaron
