#pragma once

namespace tessaron
{

// x[i] *= gain over n samples in the widest vector unit the machine offers (the products are the
// same whichever unit forms them).
void scale_block (float* x, float gain, int n) noexcept;

} // namespace tessaron
