#pragma once

namespace tessaron
{

// x[i] *= gain over n samples in the widest vector unit the machine offers (the products are the
// same whichever unit forms them).
void scale_block (float* x, float gain, int n) noexcept;

// d[i] = ga * a[i] + gb * b[i] over n samples in the widest vector unit the machine offers, each
// lane the scalar expression's operations in its order (no fused multiply-add). d may be a or b
// itself, but no other overlap.
void mix_block (float* d, const float* a, const float* b, float ga, float gb, int n) noexcept;

} // namespace tessaron
