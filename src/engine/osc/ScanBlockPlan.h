#pragma once

#include <cstdint>

namespace tessaron
{

// How a scanline computes one block: decided once where the block begins
// (ScanGenerator::begin_process), from the settled or moving state of its controls, and read by
// every later step of the block. "Settled": no smoother ramps, each control is its target for
// the whole block; "moving": at least one ramps.
//
//   path  controls  kernel              the phases (cycle, fm, rose) step   bio, crush read as
//   ----  --------  ------------------  ----------------------------------  -------------------
//   on    settled   per_sample_settled  in the per-sample loop              a row the loop writes
//   on    moving    per_sample_moving   in the per-sample loop              a row the loop writes
//   off   settled   settled_lanes       as a lane (alone or beside others)  the targets' rows
//   off   moving    moving_lanes        as a lane while the fm frequency    the controls' rows
//                                       and (inharmonic rose) the petals
//                                       hold; else sample by sample
//
// The per-sample kernels are the general path (ScanGenerator.cpp), the lane kernels are set up in
// ScanGeneratorLanes.cpp and run in ScanKernel.cpp. The two per-sample rows take each sample
// through ScanGenerator's steps in this order, `Settled` telling them apart (each control its
// target, or its smoother stepped):
//
//   step                         the sample's                       of the table's columns
//   ---------------------------  ---------------------------------  ----------------------------
//   step_cycle                   phase (its sine), held x           the phases: the cycle
//   scanline_position            position for pulse width, sync
//   bend_point                   bent, crushed, scaled point, polar
//   step_turn, the angle         rotation, angle
//   step_brute                   brute angle's countdown
//   modulate_angle               fm phase, the angle modulated      the phases: fm
//   rose_radius                  rose phase, the rose's radius      the phases: rose
//   place_point, add_noise       direction, radius, noise
//   store_sample                 the shaped block's entries         bio, crush: the loop's rows
//
// Beside the kernel the plan holds:
//   - pair_optional: bio stands at 0 through the block (its smoother holds at 0, on every
//     kernel), so that while the analytic pair stays bounded it is left out
//     (ScanGenerator::leave_pair_out) and the coordinates take the points;
//   - fixed_vertical, fixed_horizontal: settled lanes with the path's offsets cleared, so that y
//     (and x, when it is smoothed rather than held) is one sum for the whole block, which the
//     coordinates take as one value rather than a row: against writing the rows, the vertical
//     saves 2.1 / 1.3 / 6.2 and the horizontal 1.7 / 1.1 / 5.0 instructions an added voice-sample
//     (the benchmark's init, start and heavy patches);
//   - the settled lanes' bio and crush rows are written again only when they hold another value
//     (after a ramp, or at a note's first block, which takes its targets without one): the
//     coordinates read them as the moving lanes' rows, a kind of their own saving nothing;
//   - fm_and_rose_rows: a lane also writes the fm and rose phases (moving lanes, or a settled
//     block whose fm depth or rose amount is not 0: the geometry reads them only then).
struct ScanBlockPlan
{
    enum class Kernel : uint8_t { per_sample_settled, per_sample_moving, settled_lanes, moving_lanes };

    Kernel kernel = Kernel::per_sample_moving;
    bool phases_in_lane = false;
    bool fm_and_rose_rows = false;
    bool pair_optional = false;
    bool fixed_vertical = false, fixed_horizontal = false;

    bool in_lanes() const noexcept { return kernel == Kernel::settled_lanes || kernel == Kernel::moving_lanes; }
};

} // namespace tessaron
