#pragma once

namespace tessaron
{

// Four or eight of the first filter model's recursions side by side (the voices' left and right
// channels, in the lane order first voice left, first right, second left, second right, ...), with
// their coefficients and memories in single precision. The block runs in the widest vector unit
// the machine offers; each lane does the model's scalar tick operation for operation (no fused
// multiply-add), so every machine and every width gives the same samples.
struct OberheimLanes
{
    static constexpr int max_lanes = 8;
    alignas (32) float g[max_lanes] {};
    alignas (32) float m[max_lanes] {};
    alignas (32) float drive_in[max_lanes] {};
    alignas (32) float drive_sum[max_lanes] {};
    alignas (32) float beta[4][max_lanes] {}; // [stage][lane]
    alignas (32) float z[4][max_lanes] {};    // [stage][lane]
};

// n oversampled samples of the first four lanes' channels through their recursions, in place.
void oberheim_quad_run (OberheimLanes& lanes, float* firstLeft, float* firstRight, float* secondLeft, float* secondRight,
                        int n) noexcept;
// The same on n frames of the four channels side by side (frames[4 s + c]), in place.
void oberheim_quad_run_frames (OberheimLanes& lanes, float* frames, int n) noexcept;
// All eight lanes on two sets of n frames: lanes 0 to 3 on `first`, 4 to 7 on `second`.
void oberheim_eight_run_frames (OberheimLanes& lanes, float* first, float* second, int n) noexcept;

} // namespace tessaron
