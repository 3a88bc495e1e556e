#pragma once

namespace tessaron
{

// Where one phase-difference network keeps its memories (four second-order allpass sections in two
// chains): per section the inputs and outputs of one and two samples ago, chain 1 in lane 0 and
// chain 2 in lane 1 (lanes 2 and 3 unused), and chain 1's last output.
struct HilbertMemory
{
    float (*x1)[4];
    float (*x2)[4];
    float (*y1)[4];
    float (*y2)[4];
    float* delayed;
};

// Four networks over n samples of their channels x[c] (two stereo pairs: 0 and 1, 2 and 3): a[c]
// and b[c] receive each input's pair (chain 1's output one sample late, chain 2's). Each vector
// block holds one stereo pair's two chains; every lane does the plain section's operations in
// its order, so the samples and memories are those of each network alone. The outputs may be
// the inputs. With `snap`, the memories end as HilbertTransformer::snap_to_zero leaves them.
void hilbert_four_block (const HilbertMemory (&memory)[4], const float* const (&x)[4], float* const (&a)[4], float* const (&b)[4],
                         int n, bool snap) noexcept;

} // namespace tessaron
