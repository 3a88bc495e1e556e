#pragma once

namespace tessaron
{

// l[i] = fast_db_to_gain (gain_db[i]) dl[i] and r[i] = the same gain times dr[i] over n samples, in
// the widest vector unit the machine offers: every lane computes fast_db_to_gain's own operations
// in its order, so the samples are the scalar form's bit for bit. l and r may be dl and dr.
void apply_db_gains (const float* gain_db, const float* dl, const float* dr, float* l, float* r, int n) noexcept;

// out[i] = fast_gain_to_db (x[i]) for a positive x[i], -infinity for 0 and x[i] itself otherwise
// (negative or not a number), bit for bit, in the widest vector unit the machine offers.
void levels_db (const float* x, float* out, int n) noexcept;

// left[i] and right[i] times the limiter's gain for reduction[i] dB: the make-up's `makeup_gain`
// where nothing is reduced, else 10^((makeup + reduction) / 20) by fast_db_to_gain, or 0 at or
// below -100 dB; bit for bit, in the widest vector unit the machine offers.
void apply_reductions (const float* reduction, float makeup, float makeup_gain, float* left, float* right, int n) noexcept;

// The limiter's gain computer's curve, with the level below which it is 0 whatever the level.
struct KneeCurve
{
    float quiet_below, threshold, half_knee, two_knee, slope;
};

// out[i] = 0 for a level x[i] (never negative) below c.quiet_below, else the curve at x[i]'s level in
// dB (fast_gain_to_db): 0 to -half_knee over the threshold, slope (over + half_knee)^2 / two_knee
// through the knee, slope times over above it. `loudest` takes the loudest such level in dB and
// `loudest_quiet` the loudest x[i] below c.quiet_below, as std::max would one sample at a time
// (a sample that is not a number leaves each as it was); bit for bit, in the widest vector unit
// the machine offers.
void knee_reductions (const float* x, float* out, int n, const KneeCurve& c, float& loudest, float& loudest_quiet) noexcept;

// out[i] = the magnitude of (p[i], q[i]): the library's single-precision hypot, which for finite
// values is the double sum of squares (exact) with its root rounded once to float; four at a time
// in the vector unit while the values are finite.
void magnitudes (const float* p, const float* q, float* out, int n) noexcept;
float magnitude_of (float p, float q) noexcept;

} // namespace tessaron
