#pragma once

namespace tessaron
{

// x[i] *= gain over n samples in the widest vector unit the machine offers (the products are the
// same whichever unit forms them).
void scale_block (float* x, float gain, int n) noexcept;

// d[i] = gainA a[i] + gainB b[i] over n samples in the widest vector unit the machine offers (two
// products and their sum, the same whichever unit forms them). d may be a or b, or lie apart from
// both; no other overlap.
void mix_block (float* d, const float* a, const float* b, float gainA, float gainB, int n) noexcept;

} // namespace tessaron
