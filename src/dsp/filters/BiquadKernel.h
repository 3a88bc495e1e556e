#pragma once

namespace tessaron
{

// Four biquads' recursions (transposed direct form II, no clip) over a block in place, eight
// samples of the four channels at a time where the machine has eight-lane registers: the four
// channels' steps of one sample in one four-lane half, each lane Biquad::process's operations in
// its order. `coefficients` holds b0, b1, b2, a1 and a2, `state` s1 and s2, four floats each
// (channel c at index c); the state moves on with the samples done. Returns how many samples from
// the first it did: a multiple of eight, none without such registers.
int biquad_four_wide (const float (&coefficients)[5][4], float (&state)[2][4], float* const (&io)[4], int n) noexcept;

} // namespace tessaron
