#pragma once

#include "dsp/core/FastMath.h"

namespace tessaron
{

// The geometry of the scanline for a block whose controls are all settled: from each sample's
// position along the cycle (and its rotation, phase-modulation and rose phases) to the noisy
// point (x, y) before the analytic pair. The arithmetic is ScanGenerator's, operation for
// operation; the block runs in the widest vector unit the machine offers.
struct ScanGeometry
{
    float pwm = 0.0f, sync = 1.0f, circle = 0.0f, crush = 0.0f;
    bool grid = false;
    float size_bend = 1.0f, size_line = 1.0f, size = 1.0f, angle = 0.0f;
    float fm_depth = 0.0f;
    float rose_amount = 0.0f, rose_shape = 0.0f, rose_shape_tanh = 0.0f;
    // The rose locked to the note: each sample's rose phase is (rose_offset + the point's own
    // angle) * petals, and the rose phases handed over are not read.
    bool rose_locked = false;
    float rose_offset = 0.0f, petals = 0.0f;
    float square = 0.0f, square_norm = 0.0f;
    float noise_amount = 0.0f, noise_density = 0.0f;
    const float* noise_shape = nullptr; // 100 entries
    // Every sample's rotation is this one (the rotation array is not read; it may be null).
    bool fixed_rotation = false;
    float rotation = 0.0f;
    // With a fixed rotation: scan_flat_directions of it and the angle, kept by the caller while
    // they hold (null: worked out where needed).
    const float* flat_directions = nullptr;
};

// The two directions a straight line at a fixed rotation and angle points along: the cosines
// (x, y) along the line, then against it.
void scan_flat_directions (float rotation, float angle, float (&out)[4]) noexcept;

void scan_geometry (const ScanGeometry& g, const float* phase, const float* rotation, const float* fm_phase,
                    const float* rose_phase, float* x_out, float* y_out, int n) noexcept;

// The same, one sample at a time without vector lanes: what every vector build must match.
void scan_geometry_scalar (const ScanGeometry& g, const float* phase, const float* rotation, const float* fm_phase,
                           const float* rose_phase, float* x_out, float* y_out, int n) noexcept;

// The locked rose's phase at one sample of the block (its position along the cycle given): what
// the geometry takes there, and what the scanline carries on from the block's last sample.
float scan_locked_rose_phase (const ScanGeometry& g, float phase) noexcept;

// The controls of a block whose smoothers still ramp: one value per sample each, as the
// smoothers give them.
struct ScanControls
{
    const float *pwm = nullptr, *sync = nullptr, *circle = nullptr, *crush = nullptr;
    const float *size_bend = nullptr, *size_line = nullptr, *size = nullptr, *angle = nullptr;
    const float* fm_depth = nullptr;
    const float *rose_amount = nullptr, *rose_shape = nullptr;
    // As ScanGeometry's, with the petals one value per sample.
    bool rose_locked = false;
    float rose_offset = 0.0f;
    const float* petals = nullptr;
    const float *square = nullptr, *square_norm = nullptr;
    const float *noise_amount = nullptr, *noise_density = nullptr;
    bool grid = false;
    const float* noise_shape = nullptr; // 100 entries
};

// The geometry of such a block, every sample with its own controls: each sample's point is the one
// scan_geometry gives for controls settled at that sample's values.
void scan_geometry_moving (const ScanControls& c, const float* phase, const float* rotation, const float* fm_phase,
                           const float* rose_phase, float* x_out, float* y_out, int n) noexcept;

// The same, one sample at a time without vector lanes.
void scan_geometry_moving_scalar (const ScanControls& c, const float* phase, const float* rotation, const float* fm_phase,
                                  const float* rose_phase, float* x_out, float* y_out, int n) noexcept;

// The locked rose's phase at sample i of such a block.
float scan_locked_rose_phase_moving (const ScanControls& c, int i, float phase) noexcept;

// The scan coordinates of a block from its noisy points: the analytic pair blended in by bio,
// moved by the vertical and horizontal offsets, wrapped, rasterised and held to 0..1.
struct ScanCoordinates
{
    const float* x = nullptr; // the noisy points
    const float* y = nullptr;
    const float* a = nullptr; // their analytic pair
    const float* b = nullptr;
    const float* bio = nullptr;        // per sample
    const float* crush = nullptr;      // likewise
    const float* vertical = nullptr;   // per sample, or vertical[0] for all when fixed_vertical
    const float* horizontal = nullptr; // likewise
    bool wrap_y = false, grid = false;
    bool fixed_vertical = false, fixed_horizontal = false;
    // bio is 0 throughout and the pair finite, so (1 - 0) x + 0 a is x but for the sign of a zero
    // (which the offsets added next leave out): the points are taken as they are, and neither
    // bio nor a and b are read.
    bool without_pair = false;
};

namespace scan_detail
{
// A block's way of taking its offsets and the pair as one number, a bit for each choice: the index
// of the lanes' CoordinateKind and of the passes built for it.
enum CoordinateKindBit { fixed_horizontal_bit = 1, fixed_vertical_bit = 2, without_pair_bit = 4, coordinate_kinds = 8 };
inline int coordinate_kind (const ScanCoordinates& c) noexcept
{
    return (c.without_pair ? without_pair_bit : 0) | (c.fixed_vertical ? fixed_vertical_bit : 0)
         | (c.fixed_horizontal ? fixed_horizontal_bit : 0);
}

// One sample's coordinates, as ScanGenerator writes them.
inline void coordinates (const ScanCoordinates& c, int i, float& phase, float& frame) noexcept
{
    const bool pair = ! c.without_pair;
    const float b2 = pair ? c.bio[i] : 0.0f;
    const float X = pair ? (1.0f - b2) * c.x[i] + b2 * c.a[i] : c.x[i];
    const float Y = pair ? (1.0f - b2) * c.y[i] + b2 * c.b[i] : c.y[i];
    float v = (c.fixed_vertical ? c.vertical[0] : c.vertical[i]) + X + 0.5f;
    float h = Y * 0.27f + 0.5f + (c.fixed_horizontal ? c.horizontal[0] : c.horizontal[i]);
    if (c.wrap_y)
        v -= floor_fast (v);
    if (c.grid)
    {
        const float k = c.crush[i];
        if (k > 0.0f)
        {
            v = round_fast (v / k) * k;
            h = round_fast (h * 3.6666667f / k) * k / 3.6666667f;
        }
    }
    // As std::clamp to 0..1 (NaN passes).
    phase = v < 0.0f ? 0.0f : (1.0f < v ? 1.0f : v);
    frame = h < 0.0f ? 0.0f : (1.0f < h ? 1.0f : h);
}
} // namespace scan_detail

void scan_coordinates (const ScanCoordinates& c, float* phase_out, float* frame_out, int n) noexcept;

// The same, one sample at a time without vector lanes.
void scan_coordinates_scalar (const ScanCoordinates& c, float* phase_out, float* frame_out, int n) noexcept;

} // namespace tessaron
