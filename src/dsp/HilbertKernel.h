#pragma once

namespace tessaron
{

// PipelinedHilbert's steps over one chunk (n at most 64) with all eight sections in one eight-lane
// register, where the machine has one: `state` holds the inputs of one and two steps ago, then the
// outputs of one and two steps ago, eight floats each (chain 1 in the even lanes, section s in
// lanes 2s and 2s + 1). Section 2 takes what section 1 gave two steps before (the others one), so
// that the move between the register's halves lies off the recursion's path; every lane computes
// what the plain form computes, in its order. Returns false, touching nothing, without such a
// register.
bool hilbert_pipeline_wide (float (&state)[4][8], const float* x, float* out_a, float* out_b, int n) noexcept;

// The pipelines' outputs from the pairs their last section gave, one pair (chain 1, chain 2) per
// step: sample i takes chain 1 of step i + lag (the sample before it) and chain 2 of step
// i + lag + 1. Reads the pairs of steps lag to n + lag.
void hilbert_unpack_pairs (const float* pairs, int lag, float* out_a, float* out_b, int n) noexcept;

} // namespace tessaron
