#pragma once

namespace tessaron
{

// Four DC blockers' recursions (y = x - x1 + R y1) over a block in place, eight samples of the four
// channels at a time where the machine has eight-lane registers: the four channels' steps of one
// sample in one four-lane half, each lane the plain form's operations in its order. `state` holds
// R, x1 and y1, four floats each (channel c at index c), and moves on with the samples done.
// Returns how many samples from the first it did: a multiple of eight, none without such registers.
int dc_block_four_wide (float (&state)[3][4], float* const (&io)[4], int n) noexcept;

} // namespace tessaron
