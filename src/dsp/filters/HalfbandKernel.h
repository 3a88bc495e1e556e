#pragma once

#include <type_traits>

namespace tessaron
{

// Calls run (stages, full) with a half-band path's shape as two integral constants where block
// forms are built for it (the framework's designs: 2 to 7 vector stages, the delayed path as long
// or one stage shorter); false (nothing run) otherwise.
template <typename Run>
bool with_halfband_shape (int stages, int full, Run&& run) noexcept
{
    auto shape = [&] (auto constant) {
        constexpr int S = decltype (constant)::value;
        if (full == S)
            run (std::integral_constant<int, S> {}, std::integral_constant<int, S> {});
        else if (full == S - 1)
            run (std::integral_constant<int, S> {}, std::integral_constant<int, S - 1> {});
        else
            return false;
        return true;
    };
    switch (stages)
    {
        case 2: return shape (std::integral_constant<int, 2> {});
        case 3: return shape (std::integral_constant<int, 3> {});
        case 4: return shape (std::integral_constant<int, 4> {});
        case 5: return shape (std::integral_constant<int, 5> {});
        case 6: return shape (std::integral_constant<int, 6> {});
        case 7: return shape (std::integral_constant<int, 7> {});
        default: return false;
    }
}

// One twice-the-rate half-band design laid out for two stereo oversamplers side by side in eight
// lanes: 0-3 the direct path of first left, first right, second left, second right; 4-7 the
// delayed path of the same four channels. Stage k runs alpha[k] on every lane; lanes whose path has
// one stage fewer carry a cleared keep[k] and pass that stage's input on unchanged. Each
// oversampler keeps its own memories (`State`: per stage its direct path's left and right, then its
// delayed path's). Each lane does the scalar path's operations in its order (no fused multiply-add),
// so every machine gives the same samples.
struct HalfbandPairLanes
{
    static constexpr int max_stages = 12;
    using State = float[max_stages][4]; // 16-byte aligned

    int stages = 0, full = 0; // stages below `full` run on every lane
    alignas (32) float alpha[max_stages][8] {};
    alignas (32) float keep[max_stages][8] {};
};

// The four channels' fractional delay that rounds the latency up to whole samples (one alpha for
// all), in the lanes' channel order.
struct HalfbandPairDelay
{
    float alpha = 0.0f;
    alignas (16) float h0[4] {}, h1[4] {}, h2[4] {}, v[4] {};
};

// n host-rate samples of the four channels (in[c][i]) up: 2n frames of four at `frames`, frame j
// holding oversampled sample j of the four channels in the lanes' channel order.
// With `guard` (the call ends a cell of the grid), the memories are stored back with the guard
// against denormals: within 1e-8 of zero, or not a number, they become zero. With `dc`, each
// channel c first goes through a one-pole DC blocker, y = x - x1 + R y1, whose pole, last input
// and last output are dc[0][c], dc[1][c] and dc[2][c] (moved on; the channels left as they were).
void halfband_pair_up (const HalfbandPairLanes& lanes, HalfbandPairLanes::State& first, HalfbandPairLanes::State& second,
                       const float* const (&in)[4], float* frames, int n, bool guard, float (*dc)[4] = nullptr) noexcept;

// 2n frames down to n samples of each channel (out[c][i]). `delayed` carries the delayed path's
// last outputs of the four channels from block to block. Then, where given, the delay; with
// `flush`, magnitudes below 1e-15 become zero. `guard` as for halfband_pair_up.
void halfband_pair_down (const HalfbandPairLanes& lanes, HalfbandPairLanes::State& first, HalfbandPairLanes::State& second,
                         const float* frames, float* delayed, HalfbandPairDelay* delay, bool flush, float* const (&out)[4], int n,
                         bool guard) noexcept;

// Between the ways up and down: m frames of four in place, x = fast_tanh (gain[c] x) / divisor[c]
// on channel c, each lane fast_tanh's operations (so the same values as one at a time).
void tanh_scaled_frames (float* frames, int m, const float (&gain)[4], const float (&divisor)[4]) noexcept;

// halfband_pair_up of n samples, tanh_scaled_frames of its 2n frames and halfband_pair_down
// back into out (which may be in) in one loop, the frames kept in registers: the same samples and
// memories (`guard` on both ways' memories). Built for the framework's twice-the-rate designs (the way up four stages, its delayed
// path one fewer; the way down three on both) where the vectors hold eight lanes; false (nothing
// run) otherwise.
bool halfband_pair_tanh (const HalfbandPairLanes& up, HalfbandPairLanes::State& upFirst, HalfbandPairLanes::State& upSecond,
                         const HalfbandPairLanes& down, HalfbandPairLanes::State& downFirst, HalfbandPairLanes::State& downSecond,
                         const float* const (&in)[4], float* delayed, HalfbandPairDelay* delay, bool flush,
                         const float (&gain)[4], const float (&divisor)[4], float* const (&out)[4], int n, bool guard) noexcept;

// One oversampler's twice-the-rate path in its own lanes (left and right direct path, left and
// right delayed path): per stage the coefficients, the lanes that run it and the memories.
struct HalfbandAlonePath
{
    const float (*alpha)[4];
    const float (*keep)[4];
    float (*state)[4];
    int stages = 0, full = 0;
};

// halfband_pair_tanh for one oversampler alone (its left and right channel, l and r in place, at
// gain and divisor): the way up of one sample and the way down of the one before in the lanes of
// one vector. `delayed` its delayed paths' last outputs (left, right); `delay`, where given, in
// lanes 0 and 1. The samples and memories of the pair's loop. Built for the same designs where the
// vectors hold eight lanes; false (nothing run) otherwise.
bool halfband_alone_tanh (const HalfbandAlonePath& up, const HalfbandAlonePath& down, float* delayed, HalfbandPairDelay* delay,
                          bool flush, float gain, float divisor, float* l, float* r, int n, bool guard) noexcept;

} // namespace tessaron
