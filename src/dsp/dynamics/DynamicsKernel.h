#pragma once

namespace tessaron
{

// l[i] = fast_db_to_gain (gain_db[i]) dl[i] and r[i] = the same gain times dr[i] over n samples, in
// the widest vector unit the machine offers: every lane computes fast_db_to_gain's own operations
// in its order, so the samples are the scalar form's bit for bit. l and r may be dl and dr.
void apply_db_gains (const float* gain_db, const float* dl, const float* dr, float* l, float* r, int n) noexcept;

// out[i] = the magnitude of (p[i], q[i]): the library's single-precision hypot, which for finite
// values is the double sum of squares (exact) with its root rounded once to float; four at a time
// in the vector unit while the values are finite.
void magnitudes (const float* p, const float* q, float* out, int n) noexcept;
float magnitude_of (float p, float q) noexcept;

} // namespace tessaron
