#pragma once

#include <cstdint>

namespace tessaron
{

/** The room reverb's sixteen feedback combs (eight a channel: lanes 0-7 the left's, 8-15 the
    right's) side by side. All sixteen share one ring of frames, a frame a sample and a lane a
    comb, so that a sample's writes are one store and its reads one gather.

    A comb's delay is `whole[c]` samples, or with a fractional part `whole[c] - 1` samples and a
    first-order all-pass interpolator of coefficient `eta[c]` (which delays by its fraction
    d in [0.5, 1.5): eta = (1 - d) / (1 + d), 0 at d = 1). The interpolator passes every frequency
    at full gain, so the comb's loop gain, and so its decay at each frequency, does not depend on
    the fraction. A sample of comb c:
        out  = fractional ? eta * (newer - previous) + oldest : oldest
        last = out * (1 - damp) + last * damp, then (last + 0.1) - 0.1
        temp = input + last * feedback, then (temp + 0.1) - 0.1; temp is written
    where oldest is what was written `whole[c]` samples ago and newer one sample later. */
struct CombBank
{
    static constexpr int lanes = 16;

    float* frames = nullptr;
    // Frames in the ring; the frame written next; each lane's next read as an index into
    // `frames` (frame * lanes + lane).
    std::int32_t frame_count = 0, write = 0;
    alignas (64) std::int32_t read[lanes] = {};
    alignas (64) float last[lanes] = {};
    alignas (64) float previous[lanes] = {};
    alignas (64) float eta[lanes] = {};
    bool fractional = false;
};

// n samples (fewer than the shortest comb's delay) through the combs: input, damp and feedback
// one value a sample, shared by every comb; out takes each sample's sixteen outputs (lane after
// lane, sample after sample). In the widest vector unit the machine offers, each lane doing the
// operations above in their order (no fused multiply-add), so that every machine gives the same
// samples: at whole lengths, the framework room's.
void run_comb_bank (CombBank& bank, const float* input, const float* damp, const float* feedback, float* out, int n) noexcept;

} // namespace tessaron
