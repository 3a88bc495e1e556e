#pragma once

namespace tessaron
{

// What a voice's settled block adds into the main and effect buses: g = envelope[i] * amount,
// L = g * left[i] * scale, R = g * right[i] * scale, then main_left * L into the main bus's left,
// main_right * R into its right, and fx_left * L, fx_right * R into the effect bus (unless both
// effect sends are exactly 0: the strip is off, and the effect bus is left as it is).
struct BusSends
{
    float amount = 1.0f, scale = 1.0f;
    float main_left = 0.0f, main_right = 0.0f, fx_left = 0.0f, fx_right = 0.0f;
};

struct BusTargets
{
    float* main_l = nullptr;
    float* main_r = nullptr;
    float* fx_l = nullptr;
    float* fx_r = nullptr;
};

// n samples in the widest vector unit the machine offers; each lane does the scalar form's
// operations in its order (no fused multiply-add), so every machine gives the same sums.
void mix_into_buses (const BusSends& s, const float* envelope, const float* left, const float* right, const BusTargets& out,
                     int n) noexcept;

// The same one sample at a time: what every vector build must match.
void mix_into_buses_scalar (const BusSends& s, const float* envelope, const float* left, const float* right,
                            const BusTargets& out, int n) noexcept;

} // namespace tessaron
