#pragma once

namespace tessaron
{

// Four of the first filter model's recursions side by side (two voices' left and right channels,
// in the lane order first voice left, first right, second left, second right), with their
// coefficients and memories. The block runs in the widest vector unit the machine offers; each
// lane does the model's scalar tick operation for operation (no fused multiply-add), so every
// machine gives the same samples.
struct OberheimQuad
{
    alignas (32) double g[4] {};
    alignas (32) double m[4] {};
    alignas (32) double keep[4] {};
    alignas (32) double drive_in[4] {};
    alignas (32) double drive_sum[4] {};
    alignas (32) double beta[4][4] {}; // [stage][lane]
    alignas (32) double z[4][4] {};    // [stage][lane]
};

// n oversampled samples of the four channels through their recursions, in place.
void oberheim_quad_run (OberheimQuad& quad, float* firstLeft, float* firstRight, float* secondLeft, float* secondRight,
                        int n) noexcept;
// The same on n frames of the four channels side by side (frames[4 s + c]), in place.
void oberheim_quad_run_frames (OberheimQuad& quad, float* frames, int n) noexcept;

} // namespace tessaron
