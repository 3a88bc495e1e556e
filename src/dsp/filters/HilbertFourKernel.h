#pragma once

namespace tessaron
{

// Four phase-difference networks' memories (four second-order allpass sections in two chains
// each) in the lanes of eight: channel c's chain 1 in lane 2c and chain 2 in lane 2c + 1. Per
// section the outputs of one and two samples ago; the first section's inputs of one and two
// samples ago (a later section's inputs are the section before's outputs); and each channel's
// chain 1 last output, channel c's in lane 4 (c / 2) + 3 of late[c % 2] (the other lanes unused).
// The layout is the one the kernel's vectors hold, so a block loads and stores it whole.
struct HilbertLanes
{
    alignas (32) float y1[4][8] {};
    alignas (32) float y2[4][8] {};
    alignas (32) float x1[8] {};
    alignas (32) float x2[8] {};
    alignas (32) float late[2][8] {};
};

// Four networks over n samples of their channels x[c] (two stereo pairs: 0 and 1, 2 and 3): a[c]
// and b[c] receive each input's pair (chain 1's output one sample late, chain 2's). Each vector
// block holds one stereo pair's two chains; every lane does the plain section's operations in
// its order, so the samples and memories are those of each network alone. The outputs may be
// the inputs. With `snap`, the memories end as HilbertTransformer::snap_to_zero leaves them.
void hilbert_four_block (HilbertLanes& memory, const float* const (&x)[4], float* const (&a)[4], float* const (&b)[4], int n,
                         bool snap) noexcept;

} // namespace tessaron
