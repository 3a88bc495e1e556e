#pragma once

#include "dsp/shaping/Waveshapers.h"

namespace tessaron
{

// An oscillator block's shaping of its wavetable reads over a block, and the panned add into
// the voice: the contrast curve, then (8-bit) the sine gate or the hard tanh, or else the sync
// mask and the fade towards the sine at high pitches. Runs in the widest vector unit the machine
// offers, each lane with the scalar form's operations in its order (no fused multiply-add), so
// every machine gives the same samples.
struct OscShape
{
    float gain = 1.0f, k = 1.0f, d = 0.0f; // contrast: fast_tanh (gain x) k + d x
    bool eight = false, mask = false, fade_to_sine = false;
    float fade = 0.0f; // towards the sine, when fade_to_sine
};

namespace osc_shape_detail
{
// One sample, as the block's steps take it: what the vector lanes match.
inline float shape_one (const OscShape& s, float x, float sine) noexcept
{
    float y = fast_tanh (s.gain * x) * s.k + s.d * x;
    if (s.eight)
        return s.mask ? fast_tanh (8.0f * sine) * (y + 1.0f) * 0.5f : fast_tanh (3.0f * y);
    if (s.mask)
        y *= sine;
    if (s.fade_to_sine)
        y = s.fade * sine + (1.0f - s.fade) * y;
    return y;
}
} // namespace osc_shape_detail

// y = the shaped block of `read` (`sine` is read only where the shape asks for it).
void shape_osc_block (const OscShape& s, const float* read, const float* sine, float* y, int n) noexcept;

// The same, added into l and r with the gains `left` and `right` instead of stored.
void shape_osc_block_panned (const OscShape& s, const float* read, const float* sine, float* l, float* r, float left, float right,
                             int n) noexcept;

// Both, one sample at a time without vector lanes: what every vector build must match.
void shape_osc_block_scalar (const OscShape& s, const float* read, const float* sine, float* y, int n) noexcept;
void shape_osc_block_panned_scalar (const OscShape& s, const float* read, const float* sine, float* l, float* r, float left,
                                    float right, int n) noexcept;

} // namespace tessaron
