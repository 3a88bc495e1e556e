#pragma once

#include "dsp/core/Smoother.h"

namespace tessaron
{

// Approximates sin(2 pi phase) with the cosine polynomial shared by the frequency shifter.
inline float poly_cos_cycles (double p) noexcept
{
    double a = p < 0.0 ? -p : p;
    a -= (double) (long long) a;
    const float v = (float) (a - 0.5);
    const float u = v * v;
    return -(((-55.9f * u + 59.87f) * u - 19.45375f) * u + 0.9975f);
}

inline float poly_sin_cycles (double p) noexcept
{
    return poly_cos_cycles (p - 0.25);
}

// Two sines an octave apart whose balance follows a smoothed control value: the integer part
// picks the octave, the fraction crossfades towards the upper sine. When the octave changes,
// the accumulator that ran fast becomes the slow one, so the phase never jumps.
class ChainsawOscillator
{
public:
    void prepare (double rate) noexcept;
    void reset() noexcept;
    void set (float control, float octaveOffset, float baseHz, float offsetHz) noexcept;
    float next() noexcept;
    // Moves on by n samples as n calls of next would, without computing the samples.
    void skip (int n) noexcept;
    // skip of a and of b, their phases side by side in vector lanes: the phases of each alone.
    static void skip_two (ChainsawOscillator& a, ChainsawOscillator& b, int n) noexcept;

    /** What the last set asked for: the control glides towards its target. */
    float get_control_target() const noexcept { return control_smoother.get_target(); }
    float get_octave_offset() const noexcept { return octave_offset; }
    float get_offset_hz() const noexcept { return offset; }

private:
    void recompute (float control) noexcept;
    // One sample's step of the control and the phases; gives the control.
    float step() noexcept;
    // For a settled control: the octave found for it, and the increments of phase_a and phase_b;
    // false where skip steps each sample (a moving control) or the phases leave the range where
    // their vector steps hold (chainsaw_phases_four).
    bool settled_increments (double& incA, double& incB) noexcept;

    Smoother control_smoother { 0.02f };
    double sample_rate = 44100.0;
    float octave_offset = 0.0f, base = 0.0f, offset = 0.0f;
    int octave = 0;
    double phase_a = 0.0, phase_b = 0.0;
    double inc_slow = 0.0, inc_fast = 0.0;
    bool a_is_slow = true;
    // The inputs the increments were last found for.
    bool computed = false;
    float computed_for[3] {};
    double computed_rate = 0.0;
};

} // namespace tessaron
