#pragma once

#include "dsp/filters/HilbertFourKernel.h"

#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessaron
{

// A 90-degree phase-difference network: two chains of four second-order allpass sections.
// The magnitude of the output pair follows the envelope of the input.
class HilbertTransformer
{
public:
    HilbertTransformer() { reset(); }
    // A copy takes the network's memories wherever they are held; it joins no group of four.
    HilbertTransformer (const HilbertTransformer& other) noexcept;
    HilbertTransformer& operator= (const HilbertTransformer& other) noexcept;
    ~HilbertTransformer();

    // (chain 1 output delayed by one sample, chain 2 output)
    std::pair<float, float> process (float x) noexcept
    {
        settle();
        float a, b;
        run_chains (x, a, b);
        const float delayedA = delayed;
        delayed = a;
        return { delayedA, b };
    }

    // process over a block, the histories held in registers: out_a and out_b receive the pair
    // of each x (the same samples as calling process for each in turn).
    void process_block (const float* x, float* out_a, float* out_b, int n) noexcept
    {
        settle();
#if defined(__SSE2__)
        // A section's input is the previous section's output, so the histories of inputs past
        // the first are those outputs: fourteen vectors carry the state through the block.
        __m128 c[sections], y1[sections], y2[sections];
        for (int s = 0; s < sections; ++s)
        {
            c[s] = _mm_load_ps (coefficient[s].v);
            y1[s] = _mm_load_ps (y1s[s]);
            y2[s] = _mm_load_ps (y2s[s]);
        }
        __m128 x1 = _mm_load_ps (x1s[0]), x2 = _mm_load_ps (x2s[0]);
        float d = delayed;
        for (int i = 0; i < n; ++i)
        {
            const __m128 in = _mm_set1_ps (x[i]);
            __m128 section_in = in, in2 = x2;
            for (int s = 0; s < sections; ++s)
            {
                const __m128 y = _mm_sub_ps (_mm_mul_ps (c[s], _mm_add_ps (section_in, y2[s])), in2);
                in2 = y2[s]; // the next section's input of two samples ago
                y2[s] = y1[s];
                y1[s] = y;
                section_in = y;
            }
            x2 = x1;
            x1 = in;
            out_a[i] = d;
            d = _mm_cvtss_f32 (section_in);
            out_b[i] = _mm_cvtss_f32 (_mm_shuffle_ps (section_in, section_in, _MM_SHUFFLE (1, 1, 1, 1)));
        }
        delayed = d;
        _mm_store_ps (x1s[0], x1);
        _mm_store_ps (x2s[0], x2);
        for (int s = 0; s < sections; ++s)
        {
            if (s + 1 < sections)
            {
                _mm_store_ps (x1s[s + 1], y1[s]);
                _mm_store_ps (x2s[s + 1], y2[s]);
            }
            _mm_store_ps (y1s[s], y1[s]);
            _mm_store_ps (y2s[s], y2[s]);
        }
#else
        for (int i = 0; i < n; ++i)
        {
            const auto [a, b] = process (x[i]);
            out_a[i] = a;
            out_b[i] = b;
        }
#endif
    }

    // process_block of `left` on xl and of `right` on xr at once, the two transformers' chains
    // in the four lanes of one vector (left's in lanes 0 and 1, right's in 2 and 3): the samples
    // of each alone. The outputs may be the inputs.
    static void process_block_pair (HilbertTransformer& left, HilbertTransformer& right, const float* xl, const float* xr,
                                    float* al, float* bl, float* ar, float* br, int n) noexcept
    {
        left.settle();
        right.settle();
#if defined(__SSE2__)
        auto both = [] (const float* a, const float* b) { return _mm_movelh_ps (_mm_load_ps (a), _mm_load_ps (b)); };
        auto split = [] (__m128 v, float* a, float* b) {
            _mm_storel_pi (reinterpret_cast<__m64*> (a), v);
            _mm_storeh_pi (reinterpret_cast<__m64*> (b), v);
        };
        __m128 c[sections], y1[sections], y2[sections];
        for (int s = 0; s < sections; ++s)
        {
            c[s] = both (left.coefficient[s].v, right.coefficient[s].v);
            y1[s] = both (left.y1s[s], right.y1s[s]);
            y2[s] = both (left.y2s[s], right.y2s[s]);
        }
        __m128 x1 = both (left.x1s[0], right.x1s[0]), x2 = both (left.x2s[0], right.x2s[0]);
        float dl = left.delayed, dr = right.delayed;
        // One sample through both chains of both transformers: (chain 1 left, chain 2 left,
        // chain 1 right, chain 2 right).
        auto step = [&] (float left_in, float right_in) {
            const __m128 in = _mm_setr_ps (left_in, left_in, right_in, right_in);
            __m128 section_in = in, in2 = x2;
            for (int s = 0; s < sections; ++s)
            {
                const __m128 y = _mm_sub_ps (_mm_mul_ps (c[s], _mm_add_ps (section_in, y2[s])), in2);
                in2 = y2[s];
                y2[s] = y1[s];
                y1[s] = y;
                section_in = y;
            }
            x2 = x1;
            x1 = in;
            return section_in;
        };
        int i = 0;
        // Four samples at a time, their outputs turned into one vector per output (the first
        // outputs one sample late); every input of the four is read before any output is written.
        for (; i + 4 <= n; i += 4)
        {
            __m128 o0 = step (xl[i], xr[i]), o1 = step (xl[i + 1], xr[i + 1]);
            __m128 o2 = step (xl[i + 2], xr[i + 2]), o3 = step (xl[i + 3], xr[i + 3]);
            _MM_TRANSPOSE4_PS (o0, o1, o2, o3); // o0: chain 1 left, o1: chain 2 left, o2, o3: right
            const __m128 lateL = _mm_move_ss (_mm_shuffle_ps (o0, o0, _MM_SHUFFLE (2, 1, 0, 0)), _mm_set_ss (dl));
            const __m128 lateR = _mm_move_ss (_mm_shuffle_ps (o2, o2, _MM_SHUFFLE (2, 1, 0, 0)), _mm_set_ss (dr));
            dl = _mm_cvtss_f32 (_mm_shuffle_ps (o0, o0, _MM_SHUFFLE (3, 3, 3, 3)));
            dr = _mm_cvtss_f32 (_mm_shuffle_ps (o2, o2, _MM_SHUFFLE (3, 3, 3, 3)));
            _mm_storeu_ps (al + i, lateL);
            _mm_storeu_ps (bl + i, o1);
            _mm_storeu_ps (ar + i, lateR);
            _mm_storeu_ps (br + i, o3);
        }
        for (; i < n; ++i)
        {
            alignas (16) float out[4];
            _mm_store_ps (out, step (xl[i], xr[i]));
            al[i] = dl;
            ar[i] = dr;
            dl = out[0];
            bl[i] = out[1];
            dr = out[2];
            br[i] = out[3];
        }
        left.delayed = dl;
        right.delayed = dr;
        split (x1, left.x1s[0], right.x1s[0]);
        split (x2, left.x2s[0], right.x2s[0]);
        for (int s = 0; s < sections; ++s)
        {
            if (s + 1 < sections)
            {
                split (y1[s], left.x1s[s + 1], right.x1s[s + 1]);
                split (y2[s], left.x2s[s + 1], right.x2s[s + 1]);
            }
            split (y1[s], left.y1s[s], right.y1s[s]);
            split (y2[s], left.y2s[s], right.y2s[s]);
        }
#else
        left.process_block (xl, al, bl, n);
        right.process_block (xr, ar, br, n);
#endif
    }

    // process_block of four transformers on four channels at once (two stereo pairs side by side
    // in the widest vectors, hilbert_four_block): the samples and memories of each alone, then,
    // with `snap`, snap_to_zero of each. The outputs may be the inputs. The four memories stay in
    // the lanes of the first transformer's group between calls while the same four come in the
    // same order; any other use of one of them takes its memories back first.
    static void process_block_four (HilbertTransformer* const (&h)[4], const float* const (&x)[4], float* const (&a)[4],
                                    float* const (&b)[4], int n, bool snap = false) noexcept;

    void reset() noexcept;
    // Flushes tiny histories to zero, so a decaying tail never turns into denormals.
    void snap_to_zero() noexcept;

    static constexpr int sections = 4;
    static constexpr float c1[sections] = { 0.4794009f, 0.8762185f, 0.9765975f, 0.9974992f };
    static constexpr float c2[sections] = { 0.1617585f, 0.7330289f, 0.9453496f, 0.9905992f };

private:
    // Four transformers' memories held in lanes between their blocks of four, and whose they are.
    struct Group
    {
        HilbertLanes lanes;
        HilbertTransformer* members[4] {};
    };

    // Takes the memories back from the group that holds them, before any other use.
    void settle() noexcept
    {
        if (__builtin_expect (held_by != nullptr, 0))
            leave_group();
    }
    // settle's rare path, kept out of line so the usual one stays a test of one pointer.
    [[gnu::noinline, gnu::cold]] void leave_group() noexcept;
    // Every member's memories back from the group's lanes.
    static void disband (Group& group) noexcept;
    void to_lanes (HilbertLanes& lanes, int c) const noexcept;
    void from_lanes (const HilbertLanes& lanes, int c) noexcept;
    void copy_memories (const HilbertTransformer& other) noexcept;

    // Per section, lane 0 is chain 1 and lane 1 chain 2 (lanes 2 and 3 are unused): both chains
    // take the same input, so one vector operation steps a section of each. Each lane computes
    // exactly what the scalar form y = c (x + y2) - x2 computes.
    struct alignas (16) Lanes
    {
        float v[4];
    };

    void run_chains (float x, float& a, float& b) noexcept
    {
#if defined(__SSE2__)
        __m128 in = _mm_set1_ps (x);
        for (int s = 0; s < sections; ++s)
        {
            const __m128 c = _mm_load_ps (coefficient[s].v);
            const __m128 x1 = _mm_load_ps (x1s[s]), x2 = _mm_load_ps (x2s[s]);
            const __m128 y1 = _mm_load_ps (y1s[s]), y2 = _mm_load_ps (y2s[s]);
            const __m128 y = _mm_sub_ps (_mm_mul_ps (c, _mm_add_ps (in, y2)), x2);
            _mm_store_ps (x2s[s], x1);
            _mm_store_ps (x1s[s], in);
            _mm_store_ps (y2s[s], y1);
            _mm_store_ps (y1s[s], y);
            in = y;
        }
        alignas (16) float out[4];
        _mm_store_ps (out, in);
        a = out[0];
        b = out[1];
#else
        float in[2] = { x, x };
        for (int s = 0; s < sections; ++s)
            for (int lane = 0; lane < 2; ++lane)
            {
                const float y = coefficient[s].v[lane] * (in[lane] + y2s[s][lane]) - x2s[s][lane];
                x2s[s][lane] = x1s[s][lane];
                x1s[s][lane] = in[lane];
                y2s[s][lane] = y1s[s][lane];
                y1s[s][lane] = y;
                in[lane] = y;
            }
        a = in[0];
        b = in[1];
#endif
    }

    Lanes coefficient[sections] {
        { { c1[0], c2[0], 0, 0 } }, { { c1[1], c2[1], 0, 0 } }, { { c1[2], c2[2], 0, 0 } }, { { c1[3], c2[3], 0, 0 } }
    };
    // Per section, as the coefficients' lanes.
    alignas (16) float x1s[sections][4] {}, x2s[sections][4] {}, y1s[sections][4] {}, y2s[sections][4] {};
    float delayed = 0.0f;
    // The group whose lanes hold the memories above (which are then stale), and this
    // transformer's lane pair in it; the group it leads when it comes first of four.
    Group* held_by = nullptr;
    int lane = 0;
    Group group;
};

// HilbertTransformer's network with its sections pipelined: in each step section s takes the
// sample s steps behind section 0's, so one vector holds sections 0 and 1 of both chains, another
// sections 2 and 3, and two vector operations advance all eight sections at once where the plain
// form steps them one after the other. Every lane computes what the plain form computes, in the
// same order, so the pairs are HilbertTransformer::process_block's bit for bit. Between blocks
// the later sections hold back the samples they have not taken yet; the block's last outputs come
// from stepping on a copy of the pipeline.
class PipelinedHilbert
{
public:
    // out_a and out_b receive the pair of each x (chain 1's output one sample late, chain 2's).
    // `bounded`, where given, says whether the pipeline has taken only inputs within +-input_bound
    // since its memory was last cleared, and is brought up to this block's x; while it holds, every
    // output is finite. With `optional` and `bounded` still holding after the block, out_a and
    // out_b are not written: the pipeline steps on as it would with them.
    void process_block (const float* x, float* out_a, float* out_b, int n, bool* bounded = nullptr,
                        bool optional = false) noexcept;
    void reset() noexcept;

    // A section's gain is at most 3 (c + 1 + c), the network's 81: inputs within this bound
    // leave every value of the network far below the largest float.
    static constexpr float input_bound = 1.0e18f;
    // Whether the block's inputs are within +-input_bound where the sum of their squares is
    // within its square (a NaN or an infinity makes the sum NaN or infinite).
    static bool within_bound (const float* x, int n) noexcept;

    // One pipeline's block for process_blocks: process_block's arguments.
    struct Block
    {
        PipelinedHilbert* hilbert;
        const float* x;
        float* a;
        float* b;
        bool* bounded;
        bool optional;
    };
    // process_block of several pipelines over the same n samples: eight at a time side by side in
    // vector lanes where the machine allows (a group of fewer than in_lanes_from runs each alone);
    // each pipeline gives and keeps what its own process_block would.
    static void process_blocks (const Block* blocks, int count, int n) noexcept;
    static constexpr int in_lanes_from = 3;

private:
    friend struct HilbertLanesAccess;
    static constexpr int chunk = 64;
    void run (const float* x, float* out_a, float* out_b, int n) noexcept;

#if defined(__SSE2__)
    // The inputs of one and two steps ago, the outputs of one and two steps ago, each for
    // sections 0 to 3 (chain 1 in the even lanes). Where an eight-lane register runs the chunk
    // its sections 2 and 3 lag one step more (hilbert_pipeline_wide).
    alignas (32) float state[4][8] {};
#else
    HilbertTransformer plain;
#endif
};

} // namespace tessaron
