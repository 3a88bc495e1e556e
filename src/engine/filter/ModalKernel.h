#pragma once

namespace tessaron
{

// The mode updates of two modal banks (a voice's left and right channel) side by side: the
// coefficients and memories in chunks of four modes, the left bank's modes 4k..4k+3 followed by
// the right bank's, so that the widest vector unit the machine offers updates both banks at once.
// Each lane does a mode's band-pass step exactly as one bank alone does it (no fused
// multiply-add), so the products are the same on every machine.
struct ModalPairLanes
{
    static constexpr int max_lanes = 64; // two banks of up to 32 modes

    alignas (64) float b0[max_lanes] {};
    alignas (64) float nb0[max_lanes] {};
    alignas (64) float a1[max_lanes] {};
    alignas (64) float a2[max_lanes] {};
    alignas (64) float g[max_lanes] {};
    alignas (64) float s1[max_lanes] {};
    alignas (64) float s2[max_lanes] {};
};

// n samples of both banks' updates over the first `lanes` lanes (32 or 64): sample s's products
// (the clamped band-pass times the mode's gain) at products + s * lanes, in the lanes' order; the
// memories move on in `pair`. The left channel feeds the left bank's lanes, the right the right's.
void modal_pair_updates (ModalPairLanes& pair, const float* left, const float* right, float* products, int n,
                         int lanes) noexcept;

} // namespace tessaron
