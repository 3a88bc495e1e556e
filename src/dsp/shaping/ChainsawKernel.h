#pragma once

namespace tessaron
{

// Four phase accumulators (two chainsaw oscillators' two each) moved on by n samples: each step
// adds the lane's increment, then takes away the value truncated to a 32-bit integer. The caller
// keeps the phases and increments below 2^30 in magnitude, where that truncation is truncation
// to 64 bits, so each lane gives ChainsawOscillator::skip's phases bit for bit.
void chainsaw_phases_four (double (&phases)[4], const double (&increments)[4], int n) noexcept;

} // namespace tessaron
