#pragma once

namespace tessaron
{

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
