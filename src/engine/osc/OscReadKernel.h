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
// other; the samples stay in registers between the steps. Runs in the widest vector unit the
// machine offers.
void read_shape_panned (const ScanCoordinates& c, const WavetableLevelRead& t, const OscShape& s, const float* sine,
                        float* phase_out, float* frame_out, float* l, float* r, float left, float right, int n) noexcept;

// The same, one sample at a time without vector lanes.
void read_shape_panned_scalar (const ScanCoordinates& c, const WavetableLevelRead& t, const OscShape& s, const float* sine,
                               float* phase_out, float* frame_out, float* l, float* r, float left, float right, int n) noexcept;

} // namespace tessaron
