#pragma once

namespace tessaron
{

// Four or eight second-form ladders side by side (the voices' left and right channels, in the lane
// order first left, first right, second left, second right, ...) with settled factors: per lane the
// pole p, the input's and the feedback's drives, the poles' shares of the last and the new input
// (k[0] .. k[4]), the feedback curve's gain, and the memories. The block runs in the widest vector
// unit the machine offers; each lane does the ladder's scalar tick operation for operation (no
// fused multiply-add), so every machine and every width gives the same samples.
struct MoogQuadLanes
{
    static constexpr int max_lanes = 8;
    alignas (32) float k[5][max_lanes] {};
    alignas (32) float feedback_gain[max_lanes] {};
    alignas (32) float st[4][max_lanes] {};
    alignas (32) float prev[4][max_lanes] {};
    alignas (32) float t[max_lanes] {};
    // The curves' constants: the input's gain and the clean input's share (and one minus it).
    float input_gain = 0.0f, mix = 0.0f, rest = 0.0f;
};

// n samples of the first four lanes' channels (io[c][i], in place) through their ladders; the
// memories move on.
void moog_quad_run (MoogQuadLanes& quad, float* const (&io)[4], int n) noexcept;
// The same on all eight lanes (io[c][i], c from 0 to 7).
void moog_eight_run (MoogQuadLanes& lanes, float* const (&io)[8], int n) noexcept;

} // namespace tessaron
