#pragma once

namespace tessaron
{

// copy[i] = x[i], then x[i] *= gain, over n samples in the widest vector unit the machine offers.
void copy_then_scale (float* x, float* copy, float gain, int n) noexcept;

// x[i] = 0.5 (gain x[i] + other[i]) over n samples, in that order of operations, in the widest
// vector unit the machine offers.
void average_scaled (float* x, const float* other, float gain, int n) noexcept;

} // namespace tessaron
