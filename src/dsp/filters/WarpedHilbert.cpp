/*
 * Turns each input sample into a pair of outputs from two chains of second-order sections, with
 * the band kept in place in Hz as the rate changes. prepare() derives the warp and the section
 * coefficients from the rate, and must run again when the rate changes. The warp then steers every
 * call: at zero the work and its history belong to `plain`, otherwise to the memories held here.
 * The block functions differ in how many networks they run side by side, but all advance the same
 * per-network history.
 */
#include "dsp/filters/WarpedHilbert.h"

#include "dsp/filters/WarpedFourKernel.h"

namespace tessaron
{

void WarpedHilbert::prepare (double rate, bool below_too) noexcept
{
    // A rate of zero or less falls to k = 1, so the warp is 0. 96 kHz gives k = 2 and a warp of
    // 1/3; 24 kHz gives k = 0.5 and -1/3 with `below_too`, 0 without.
    const double k = rate > reference_rate || (below_too && rate > 0.0) ? rate / reference_rate : 1.0;
    warp = (k - 1.0) / (k + 1.0);
    const double a2 = warp * warp;
    for (int chain = 0; chain < 2; ++chain)
        for (int s = 0; s < sections; ++s)
        {
            const double c = chain == 0 ? HilbertTransformer::c1[s] : HilbertTransformer::c2[s];
            // Putting the warped delay into y = c (x + y2) - x2 and dividing by a0 leaves b0 on x
            // and y2, b1 on x1 and y1, and exactly -1 on x2, so two coefficients a section are
            // enough.
            const double a0 = 1.0 - c * a2;
            b0[s][chain] = (c - a2) / a0;
            b1[s][chain] = 2.0 * warp * (1.0 - c) / a0;
        }
    // History built up under the old coefficients does not fit the new ones, so preparing also
    // cuts any tail.
    reset();
}

void WarpedHilbert::reset() noexcept
{
    plain.reset();
    for (auto* state : { &x1, &x2, &y1, &y2 })
        for (auto& chain : *state)
            for (auto& v : chain)
                v = 0.0;
    delay_in = delay_out = 0.0;
}

void WarpedHilbert::snap_to_zero() noexcept
{
    plain.snap_to_zero();
    // Unwarped, the network never steps its own memories: they stay as the last prepare cleared them.
    if (warp == 0.0)
        return;
    const auto snap = [] (double& v) {
        if (v > -1.0e-15 && v < 1.0e-15)
            v = 0.0;
    };
#if defined(__SSE2__)
    // The same test on both chains at once (NaN compares false and stays).
    const __m128d low = _mm_set1_pd (-1.0e-15), high = _mm_set1_pd (1.0e-15);
    for (auto* state : { &x1, &x2, &y1, &y2 })
        for (auto& chain : *state)
        {
            // The aligned load relies on the arrays' alignas (16) and on a row being two doubles,
            // 16 bytes. The mask is all ones where low < v < high; andnot turns those lanes to
            // +0.0 and keeps the others' bits.
            const __m128d v = _mm_load_pd (chain);
            _mm_store_pd (chain, _mm_andnot_pd (_mm_and_pd (_mm_cmpgt_pd (v, low), _mm_cmplt_pd (v, high)), v));
        }
#else
    for (auto* state : { &x1, &x2, &y1, &y2 })
        for (auto& chain : *state)
            for (auto& v : chain)
                snap (v);
#endif
    snap (delay_in);
    snap (delay_out);
}

std::pair<float, float> WarpedHilbert::step (float x) noexcept
{
    double out[2];
#if defined(__SSE2__)
    // The scalar form's operations, in its order, in both lanes at once.
    __m128d in = _mm_set1_pd ((double) x);
    for (int s = 0; s < sections; ++s)
    {
        const __m128d p1 = _mm_load_pd (x1[s]), q1 = _mm_load_pd (y1[s]);
        const __m128d y = _mm_sub_pd (_mm_add_pd (_mm_mul_pd (_mm_load_pd (b0[s]), _mm_add_pd (in, _mm_load_pd (y2[s]))),
                                                  _mm_mul_pd (_mm_load_pd (b1[s]), _mm_add_pd (p1, q1))),
                                      _mm_load_pd (x2[s]));
        // The histories shift only after y has used the old x2 and y2; p1 and q1 still hold the
        // old x1 and y1.
        _mm_store_pd (x2[s], p1);
        _mm_store_pd (x1[s], in);
        _mm_store_pd (y2[s], q1);
        _mm_store_pd (y1[s], y);
        in = y;
    }
    _mm_storeu_pd (out, in);
#else
    for (int chain = 0; chain < 2; ++chain)
    {
        double in = x;
        for (int s = 0; s < sections; ++s)
        {
            const double y = b0[s][chain] * (in + y2[s][chain]) + b1[s][chain] * (x1[s][chain] + y1[s][chain]) - x2[s][chain];
            x2[s][chain] = x1[s][chain];
            x1[s][chain] = in;
            y2[s][chain] = y1[s][chain];
            y1[s][chain] = y;
            in = y;
        }
        out[chain] = in;
    }
#endif
    // (z^-1 - a) / (1 - a z^-1)
    delay_out = delay_in - warp * out[0] + warp * delay_out;
    // Stored last, since delay_out needs the previous value. With a warp of 1/3, a lone 1 in
    // out[0] comes out as -1/3, 8/9, 8/27 and so on.
    delay_in = out[0];
    return { (float) delay_out, (float) out[1] };
}

void WarpedHilbert::process_block (const float* x, float* out_a, float* out_b, int n) noexcept
{
    if (warp == 0.0)
    {
        plain.process_block (x, out_a, out_b, n);
        return;
    }

    // Both results exist before either is written, so an output may share x's buffer.
    for (int i = 0; i < n; ++i)
    {
        const auto [a, b] = step (x[i]);
        out_a[i] = a;
        out_b[i] = b;
    }
}

void WarpedHilbert::process_block_pair (WarpedHilbert& left, WarpedHilbert& right, const float* xl, const float* xr, float* al,
                                        float* bl, float* ar, float* br, int n) noexcept
{
    if (left.warp == 0.0 && right.warp == 0.0)
    {
        HilbertTransformer::process_block_pair (left.plain, right.plain, xl, xr, al, bl, ar, br, n);
        return;
    }
    left.process_block (xl, al, bl, n);
    right.process_block (xr, ar, br, n);
}

void WarpedHilbert::process_block_four (WarpedHilbert* const (&h)[4], const float* const (&x)[4], float* const (&a)[4],
                                        float* const (&b)[4], int n, bool snap) noexcept
{
    if (h[0]->warp == 0.0 && h[1]->warp == 0.0 && h[2]->warp == 0.0 && h[3]->warp == 0.0)
    {
        HilbertTransformer* const plains[4] = { &h[0]->plain, &h[1]->plain, &h[2]->plain, &h[3]->plain };
        HilbertTransformer::process_block_four (plains, x, a, b, n, snap);
        return;
    }
    if (h[0]->warp != 0.0 && h[1]->warp != 0.0 && h[2]->warp != 0.0 && h[3]->warp != 0.0)
    {
        // The entries point into the networks, so the kernel updates their histories in place. It
        // loads several networks before writing any back, so the four must be different objects.
        WarpedMemory memory[4];
        for (int c = 0; c < 4; ++c)
            memory[c] = { h[c]->b0, h[c]->b1,        h[c]->x1,         h[c]->x2,  h[c]->y1,
                          h[c]->y2, &h[c]->delay_in, &h[c]->delay_out, h[c]->warp };
        // The plain network's memories stay at zero while the warped one runs: the kernel's
        // snap is the whole of snap_to_zero.
        warped_four_block (memory, x, a, b, n, snap);
        return;
    }
    // A mix of plain and warped networks: each takes its own path.
    for (int c = 0; c < 4; ++c)
    {
        h[c]->process_block (x[c], a[c], b[c], n);
        if (snap)
            h[c]->snap_to_zero();
    }
}

void WarpedHilbert::process_blocks (const Block* blocks, int count, int n) noexcept
{
    int k = 0;
    for (; k + 4 <= count; k += 4)
    {
        const Block* g = blocks + k;
        WarpedHilbert* const h[4] = { g[0].hilbert, g[1].hilbert, g[2].hilbert, g[3].hilbert };
        const float* const x[4] = { g[0].x, g[1].x, g[2].x, g[3].x };
        float* const a[4] = { g[0].a, g[1].a, g[2].a, g[3].a };
        float* const b[4] = { g[0].b, g[1].b, g[2].b, g[3].b };
        process_block_four (h, x, a, b, n);
    }
    const int left = count - k;
    // Seven warped blocks run as four, then three with one spare lane; five as four, then one
    // alone. Testing the first network's warp is enough because all share one rate. A longer n
    // would overrun the scratch buffers.
    if (left == 1 || (left > 1 && (blocks[k].hilbert->warp == 0.0 || n > max_blocks_n)))
    {
        for (; k < count; ++k)
            blocks[k].hilbert->process_block (blocks[k].x, blocks[k].a, blocks[k].b, n);
        return;
    }
    if (left == 0)
        return;
    // Two or three: the group filled with copies of the first network, run on its input into
    // scratch outputs and then dropped. The lanes do not meet, so the real networks' samples
    // and memories are those of each alone, and one pass costs less than two or three alone.
    WarpedHilbert spare[2] { *blocks[k].hilbert, *blocks[k].hilbert };
    float scratch_a[2][max_blocks_n], scratch_b[2][max_blocks_n];
    WarpedHilbert* h[4];
    const float* x[4];
    float* a[4];
    float* b[4];
    for (int c = 0; c < 4; ++c)
    {
        if (c < left)
        {
            const Block& g = blocks[k + c];
            h[c] = g.hilbert, x[c] = g.x, a[c] = g.a, b[c] = g.b;
        }
        else
        {
            // With two left, lanes 2 and 3 take spares 0 and 1; with three left, lane 3 takes
            // spare 0.
            const int s = c - left < 2 ? c - left : 1;
            h[c] = &spare[s], x[c] = blocks[k].x, a[c] = scratch_a[s], b[c] = scratch_b[s];
        }
    }
    WarpedHilbert* const hs[4] = { h[0], h[1], h[2], h[3] };
    const float* const xs[4] = { x[0], x[1], x[2], x[3] };
    float* const as[4] = { a[0], a[1], a[2], a[3] };
    float* const bs[4] = { b[0], b[1], b[2], b[3] };
    process_block_four (hs, xs, as, bs, n);
}

} // namespace tessaron
