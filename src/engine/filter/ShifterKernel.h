#pragma once

namespace tessaron
{

// The frequency shifter's output over m samples: x = (1 - mix) I + mix (C I + S Q), sample by
// sample, in the widest vectors the machine offers; each lane does the scalar expression's
// operations in its order (no fused multiply-add), so every machine gives the same samples.
void shift_mix_block (float* x, const float* I, const float* Q, const float* C, const float* S, const float* mix, int m) noexcept;
// The same where the cosine C, the sine S and the mix stay one value over the m samples.
void shift_mix_constant (float* x, const float* I, const float* Q, float C, float S, float mix, int m) noexcept;

} // namespace tessaron
