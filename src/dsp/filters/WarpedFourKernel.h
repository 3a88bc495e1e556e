#pragma once

namespace tessaron
{

// Where one warped phase-difference network keeps its coefficients and memories (WarpedHilbert):
// per section the two chains side by side, and the warped delay on chain 1's output.
struct WarpedMemory
{
    const double (*b0)[2];
    const double (*b1)[2];
    double (*x1)[2];
    double (*x2)[2];
    double (*y1)[2];
    double (*y2)[2];
    double* delay_in;
    double* delay_out;
    double warp;
};

// Four warped networks over n samples of their channels x[c]: a[c] and b[c] receive each input's
// pair (chain 1's output one warped sample late, chain 2's). The networks run side by side in the
// lanes of double vectors, every lane doing WarpedHilbert's own operations in its order, so the
// samples and memories are those of each network alone. The outputs may be the inputs. With
// `snap`, the memories end as WarpedHilbert::snap_to_zero leaves them.
void warped_four_block (const WarpedMemory (&memory)[4], const float* const (&x)[4], float* const (&a)[4], float* const (&b)[4],
                        int n, bool snap) noexcept;

} // namespace tessaron
