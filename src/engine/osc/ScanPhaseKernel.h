#pragma once

#include <cmath>
#include <cstdint>

namespace tessaron
{

// One scanline's phase steps over a block with settled controls: the cycle phase (double, wrapped
// into 0..1 by one subtraction), the phase-modulation phase and the rose phase, each stepped by a
// fixed increment per sample and wrapped into 0..1 at every step (never at a block's end: where a
// block ends must not change the sums that follow).
struct ScanPhaseLane
{
    // In: the phases before the block; out: after it.
    double phase = 0.0;
    float fm = 0.0f, rose = 0.0f;
    double increment = 0.0;
    float fm_step = 0.0f, rose_step = 0.0f;
    // The block's phases, narrowed to float, one per sample (n of them).
    float* phases = nullptr;
    // The phase-modulation and rose phases after each step; null when not wanted.
    float* fm_phases = nullptr;
    float* rose_phases = nullptr;
    // Out: bit i set when the cycle phase wrapped at sample i.
    uint32_t wraps = 0;
};

// Steps `count` scanlines (at most scan_phase_group) side by side over n samples (at most 32), each
// in a vector lane; every lane does the one-scanline loop's operations in its order.
constexpr int scan_phase_group = 8;
void step_scan_phases (ScanPhaseLane* const* lanes, int count, int n) noexcept;

// The same, one scanline at a time without vector lanes: what the lanes must match.
void step_scan_phases_scalar (ScanPhaseLane& lane, int n) noexcept;

// sin (2 pi p) of a phase p in turns, as a polynomial: p folded into -1/4..1/4 (exactly), then
// r (c1 + c3 r^2 + ... + c9 r^8). Within 1.9e-7 of the sine (-134.6 dB of full scale) over 0..1,
// and within 4.2e-7 (-127.7 dB) of sinf (2 pi p), which rounds its argument first. NaN gives NaN.
inline float sine_of_turns (float p) noexcept
{
    float r = p - std::floor (p + 0.5f);
    if (r > 0.25f)
        r = 0.5f - r;
    else if (r < -0.25f)
        r = -0.5f - r;
    const float q = r * r;
    return ((((39.5722084f * q - 76.5550232f) * q + 81.6012650f) * q - 41.3416595f) * q + 6.28318501f) * r;
}

// out[i] = sine_of_turns (phases[i]) for n phases, in vector lanes (each lane the scalar form's
// operations in its order: every machine gives the same sines).
void scan_sines (const float* phases, float* out, int n) noexcept;

} // namespace tessaron
