#pragma once

#include "engine/osc/OscShapeKernel.h"
#include "engine/osc/ScanKernel.h"
#include "engine/wavetable/WavetableReadKernel.h"

namespace tessaron
{

// An oscillator block's last steps in one pass over its samples, for a block whose level and pan
// hold still: the scan coordinates (kept in phase_out and frame_out), the table's read at the one
// level, the shape, and the add into l and r with the gains `left` and `right`. Each sample is what
// scan_coordinates, read_wavetable_points_at_level and shape_osc_block_panned give it one after the
// other; the samples stay in registers between the steps, each step in the lanes of its own
// kernel (a level weighted 0 or 1 read alone), and a block that neither wraps nor crushes to the
// grid takes a loop built without those steps (read_pass_taken). Runs in the widest vector unit
// the machine offers.
void read_shape_panned (const ScanCoordinates& c, const WavetableLevelRead& t, const OscShape& s, const float* sine,
                        float* phase_out, float* frame_out, float* l, float* r, float left, float right, int n) noexcept;

// What the pass read_shape_panned takes for a block was built for: its way of taking the
// coordinates' offsets and pair, whether it is the usual loop (neither wrap nor grid asked at
// each step, a table of two frames or more), and the shape's path (0 plain, 1 masked, 2 fading,
// 3 masked and fading, 4 eight-bit, 5 eight-bit gated). For the tests: a pass built for more
// general blocks gives the same samples, only slower.
struct ReadPassTaken
{
    bool without_pair = false, fixed_vertical = false, fixed_horizontal = false;
    bool usual = false;
    int path = -1;
};
ReadPassTaken read_pass_taken (const ScanCoordinates& c, const WavetableLevelRead& t, const OscShape& s) noexcept;

// The same, one sample at a time without vector lanes.
void read_shape_panned_scalar (const ScanCoordinates& c, const WavetableLevelRead& t, const OscShape& s, const float* sine,
                               float* phase_out, float* frame_out, float* l, float* r, float left, float right, int n) noexcept;

} // namespace tessaron
