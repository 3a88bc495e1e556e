#pragma once

namespace tessaron
{

// The mode updates of two modal banks (a voice's left and right channel) side by side: the
// coefficients and memories in chunks of four modes, the left bank's modes 4k..4k+3 followed by
// the right bank's, so that the widest vector unit the machine offers updates both banks at once.
// Each lane gives the products a mode of one bank alone gives (no fused multiply-add), so the
// products are the same on every machine. Left uninitialised: a block's copy fills the lanes it
// runs (`{}` clears them all).
struct ModalPairLanes
{
    static constexpr int max_lanes = 64; // two banks of up to 32 modes

    alignas (64) float b0[max_lanes];
    alignas (64) float a1[max_lanes];
    alignas (64) float a2[max_lanes];
    alignas (64) float g[max_lanes];
    alignas (64) float s1[max_lanes];
    alignas (64) float s2[max_lanes];
};

// n samples of both banks' updates over the first `lanes` lanes (32 or 64): sample s's products
// (the clamped band-pass times the mode's gain) at products + s * lanes, in the lanes' order; the
// memories move on in `pair`. The left channel feeds the left bank's lanes, the right the right's.
void modal_pair_updates (ModalPairLanes& pair, const float* left, const float* right, float* products, int n, int lanes) noexcept;

// Which of a bank's modes its ordered sum adds, for a settled count of sounding modes: those
// below `full` in full, then mode `last` (where has_last) times `weight`; `rows` modes in all.
struct ModalSumShape
{
    int full = 0, last = 0;
    bool has_last = false;
    int rows = 0;
    float weight = 0.0f;
};

// Both banks' ordered sums from modal_pair_updates' products (stride: its lanes), where both banks
// sum the same shape: left and right side by side, four samples at a time, each sum the modes'
// products added in mode order from zero as one bank alone adds them. Gives the number of samples
// done, a multiple of four from the first; none where the machine's vectors are narrower than eight.
int modal_pair_sums (const float* products, int stride, const ModalSumShape& shape, float* left, float* right, int n) noexcept;

// The banks' last steps for a block, left and right side by side: each sum times its gain, the
// high-pass (b0, b1, b2, a1, a2 and memories s1, s2 per channel, its output within 1e-8 of zero
// flushed) and the parabolic clipper, in place. Each lane does the plain form's operations in its
// order, so the same samples on every machine.
struct ModalFinishLanes
{
    alignas (8) float b0[2] {}, b1[2] {}, b2[2] {}, a1[2] {}, a2[2] {};
    alignas (8) float s1[2] {}, s2[2] {};
};

void modal_finish_pair (ModalFinishLanes& lanes, float* left, float* right, const float* leftGains, const float* rightGains,
                        int n) noexcept;

// The same last steps for four voices' left and right channels (lane c: channel io[c], voice c / 2's
// left where c is even, its right where odd) in the eight lanes of one vector, each lane the
// operations modal_finish_pair gives its channel. Only where the vectors hold eight lanes and n is
// a multiple of eight up to a sub-block: false (nothing done) otherwise.
struct ModalFinishEight
{
    alignas (32) float b0[8] {}, b1[8] {}, b2[8] {}, a1[8] {}, a2[8] {};
    alignas (32) float s1[8] {}, s2[8] {};
};

bool modal_finish_eight (ModalFinishEight& lanes, float* const (&io)[8], const float* const (&gains)[8], int n) noexcept;

// Eight banks of one size (one a channel: bank c on channel io[c]), each bank's modes in its own
// lane: b0, a1, a2, the gains g and the memories s1, s2 of bank c at [c], `modes` of each (a
// multiple of eight up to 32). Their ordered sums for a block, each lane a mode update's and the
// ordered sum's operations as modal_pair_updates and modal_pair_sums give that bank's, then the
// last steps as modal_finish_eight gives them (gains[c] channel c's gain of each sample, or where
// `held` is given, held[c] its gain all block long, gains unread), in place:
// the samples of each bank alone; the memories move on. Where all eight sum the same shape, on
// vectors of eight lanes and n a multiple of eight up to a sub-block: false (nothing done) otherwise.
struct ModalEightBanks
{
    const float* b0[8];
    const float* a1[8];
    const float* a2[8];
    const float* g[8];
    float* s1[8];
    float* s2[8];
    int modes = 0;
};

bool modal_eight_sums (const ModalEightBanks& banks, const ModalSumShape& shape, ModalFinishEight& finish,
                       const float* const (&gains)[8], const float* held, float* const (&io)[8], int n) noexcept;

} // namespace tessaron
