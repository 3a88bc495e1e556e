#pragma once

namespace tessaron
{

// Four second-form ladders side by side (two voices' left and right channels, in the lane order
// first left, first right, second left, second right) with settled factors: per lane the pole
// p, the input's and the feedback's drives, the poles' shares of the last and the new input
// (k[0] .. k[4]), the feedback curve's gain, and the memories. The block runs in the widest
// vector unit the machine offers; each lane does the ladder's scalar tick operation for operation
// (no fused multiply-add), so every machine gives the same samples.
struct MoogQuadLanes
{
    alignas (16) float k[5][4] {};
    alignas (16) float feedback_gain[4] {};
    alignas (16) float st[4][4] {};
    alignas (16) float prev[4][4] {};
    alignas (16) float t[4] {};
    // The curves' constants: the input's gain and the clean input's share (and one minus it).
    float input_gain = 0.0f, mix = 0.0f, rest = 0.0f;
};

// n samples of the four channels (io[c][i], in place) through their ladders; the memories move on.
void moog_quad_run (MoogQuadLanes& quad, float* const (&io)[4], int n) noexcept;

} // namespace tessaron
