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
struct Axis
{
    int lower = 0, upper = 0;
    float fraction = 0.0f;
};

[[gnu::always_inline]] inline Axis locate (float scaled, int count) noexcept
{
    if (count <= 1)
        return {};
    const float x = scaled < 0.0f ? 0.0f : ((float) (count - 1) < scaled ? (float) (count - 1) : scaled);
    int i = (int) x;
    if (i >= count - 1)
        i = count - 2;
    return { i, i + 1, x - (float) i };
}

inline float blend (float a, float b, float t) noexcept { return a * (1.0f - t) + b * t; }

// Which of a point's two levels its read takes alone: at a weight of exactly 0 or 1 the blend gives
// that level's value (a * 1 + b * 0 is a, but for the sign of a zero), so the other is not read.
enum class LevelTaken
{
    both,
    lower,
    upper
};
inline LevelTaken level_taken (float fraction) noexcept
{
    return fraction == 0.0f ? LevelTaken::lower : fraction == 1.0f ? LevelTaken::upper : LevelTaken::both;
}

inline float read_one (const float* data, int frame_length, int frames, int levels, float phase, float frame_position,
                       float level) noexcept
{
    if (! (phase >= 0.0f))
        phase = 0.0f;
    if (! (frame_position >= 0.0f))
        frame_position = 0.0f;
    if (! (level >= 0.0f))
        level = 0.0f;

    const auto p = locate (phase * (float) (frame_length - 1), frame_length);
    const auto f = locate (frame_position * (float) (frames - 1), frames);
    const auto l = locate (level, levels);
    const auto at = [&] (int ph, int fr, int lv) { return data[ph + frame_length * (fr + frames * lv)]; };
    const auto level_value = [&] (int lv)
    {
        const float lower = blend (at (p.lower, f.lower, lv), at (p.upper, f.lower, lv), p.fraction);
        const float upper = blend (at (p.lower, f.upper, lv), at (p.upper, f.upper, lv), p.fraction);
        return blend (lower, upper, f.fraction);
    };
    switch (level_taken (l.fraction))
    {
        case LevelTaken::lower: return level_value (l.lower);
        case LevelTaken::upper: return level_value (l.upper);
        case LevelTaken::both: break;
    }
    return blend (level_value (l.lower), level_value (l.upper), l.fraction);
}
} // namespace reader_detail

// Trilinear reads of a wavetable stored level-major (phase + frame_length x (frame + frames x
// level)) at n points, each exactly as TessaronWaveTable::get_sample reads one: positions below 0
// or NaN read as 0, positions beyond the end read the last entry. Runs in the widest vector unit
// the machine offers (chosen once, at the first call).
void read_wavetable_points (const float* data, int frame_length, int frames, int levels, const float* phase,
                            const float* frame_position, const float* level, float* out, int n) noexcept;

// The same reads with one level for every point (a settled level), found once for the block.
void read_wavetable_points_at_level (const float* data, int frame_length, int frames, int levels, const float* phase,
                                     const float* frame_position, float level, float* out, int n) noexcept;

// The vector unit the reads run in, e.g. "AVX2".
const char* wavetable_reader_target() noexcept;

} // namespace tessaron
