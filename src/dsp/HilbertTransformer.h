#pragma once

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

    // (chain 1 output delayed by one sample, chain 2 output)
    std::pair<float, float> process (float x) noexcept
    {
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
        if (n <= 0)
            return;
#if defined(__SSE2__)
        // The four sections run staggered: at step t section s works on sample t - s, so one
        // vector holds sections 0 and 1 and another sections 2 and 3 (two chains each), and a
        // section's input is what the section before it gave one step earlier. Each lane does
        // the scalar y = c (in + y2) - in2 on its own history. In the first three and the last
        // three steps the lanes of a section with no sample to work on keep their histories.
        const __m128 cA = _mm_setr_ps (c1[0], c2[0], c1[1], c2[1]), cB = _mm_setr_ps (c1[2], c2[2], c1[3], c2[3]);
        auto pack = [] (const Lanes& lo, const Lanes& hi) { return _mm_setr_ps (lo.v[0], lo.v[1], hi.v[0], hi.v[1]); };
        // Outputs and inputs one and two samples back, per lane.
        __m128 yA1 = pack (y1s[0], y1s[1]), yA2 = pack (y2s[0], y2s[1]), yB1 = pack (y1s[2], y1s[3]),
               yB2 = pack (y2s[2], y2s[3]);
        __m128 inA1 = pack (x1s[0], x1s[1]), inA2 = pack (x2s[0], x2s[1]), inB1 = pack (x1s[2], x1s[3]),
               inB2 = pack (x2s[2], x2s[3]);
        float d = delayed;

        auto emit = [&] (int t, __m128 yB) {
            const int i = t - 3; // section 3's sample
            alignas (16) float lanes[4];
            _mm_store_ps (lanes, yB);
            out_a[i] = d;
            d = lanes[2];
            out_b[i] = lanes[3];
        };
        // A step with every section at work.
        auto step = [&] (float x) {
            const __m128 inA = _mm_shuffle_ps (_mm_set1_ps (x), yA1, _MM_SHUFFLE (1, 0, 0, 0));
            const __m128 inB = _mm_shuffle_ps (yA1, yB1, _MM_SHUFFLE (1, 0, 3, 2));
            const __m128 yA = _mm_sub_ps (_mm_mul_ps (cA, _mm_add_ps (inA, yA2)), inA2);
            const __m128 yB = _mm_sub_ps (_mm_mul_ps (cB, _mm_add_ps (inB, yB2)), inB2);
            yA2 = yA1, yA1 = yA, inA2 = inA1, inA1 = inA;
            yB2 = yB1, yB1 = yB, inB2 = inB1, inB1 = inB;
            return yB;
        };
        // A step where only the sections with a sample at t move on.
        auto masked_step = [&] (int t, float x) {
            auto at_work = [t, n] (int s) { return t - s >= 0 && t - s < n ? -1 : 0; };
            const __m128 mA = _mm_castsi128_ps (_mm_setr_epi32 (at_work (0), at_work (0), at_work (1), at_work (1)));
            const __m128 mB = _mm_castsi128_ps (_mm_setr_epi32 (at_work (2), at_work (2), at_work (3), at_work (3)));
            auto keep = [] (__m128 m, __m128 next, __m128 old) { return _mm_or_ps (_mm_and_ps (m, next), _mm_andnot_ps (m, old)); };
            const __m128 inA = _mm_shuffle_ps (_mm_set1_ps (x), yA1, _MM_SHUFFLE (1, 0, 0, 0));
            const __m128 inB = _mm_shuffle_ps (yA1, yB1, _MM_SHUFFLE (1, 0, 3, 2));
            const __m128 yA = _mm_sub_ps (_mm_mul_ps (cA, _mm_add_ps (inA, yA2)), inA2);
            const __m128 yB = _mm_sub_ps (_mm_mul_ps (cB, _mm_add_ps (inB, yB2)), inB2);
            yA2 = keep (mA, yA1, yA2), yA1 = keep (mA, yA, yA1), inA2 = keep (mA, inA1, inA2), inA1 = keep (mA, inA, inA1);
            yB2 = keep (mB, yB1, yB2), yB1 = keep (mB, yB, yB1), inB2 = keep (mB, inB1, inB2), inB1 = keep (mB, inB, inB1);
            if (t >= 3)
                emit (t, yB);
        };

        // Steps 3 .. n - 1 have every section at work.
        int t = 0;
        for (; t < 3; ++t)
            masked_step (t, t < n ? x[t] : 0.0f);
        for (; t < n; ++t)
            emit (t, step (x[t]));
        for (; t < n + 3; ++t)
            masked_step (t, t < n ? x[t] : 0.0f);

        delayed = d;
        auto unpack = [] (__m128 v, Lanes& lo, Lanes& hi) {
            alignas (16) float lanes[4];
            _mm_store_ps (lanes, v);
            lo.v[0] = lanes[0], lo.v[1] = lanes[1], hi.v[0] = lanes[2], hi.v[1] = lanes[3];
        };
        unpack (yA1, y1s[0], y1s[1]), unpack (yA2, y2s[0], y2s[1]), unpack (yB1, y1s[2], y1s[3]),
            unpack (yB2, y2s[2], y2s[3]);
        unpack (inA1, x1s[0], x1s[1]), unpack (inA2, x2s[0], x2s[1]), unpack (inB1, x1s[2], x1s[3]),
            unpack (inB2, x2s[2], x2s[3]);
#else
        for (int i = 0; i < n; ++i)
        {
            const auto [a, b] = process (x[i]);
            out_a[i] = a;
            out_b[i] = b;
        }
#endif
    }

    void reset() noexcept;
    // Flushes tiny histories to zero, so a decaying tail never turns into denormals.
    void snap_to_zero() noexcept;

private:
    static constexpr int sections = 4;
    // Per section, lane 0 is chain 1 and lane 1 chain 2 (lanes 2 and 3 are unused): both chains
    // take the same input, so one vector operation steps a section of each. Each lane computes
    // exactly what the scalar form y = c (x + y2) - x2 computes.
    struct alignas (16) Lanes
    {
        float v[4];
    };

    static constexpr float c1[sections] = { 0.4794009f, 0.8762185f, 0.9765975f, 0.9974992f };
    static constexpr float c2[sections] = { 0.1617585f, 0.7330289f, 0.9453496f, 0.9905992f };

    void run_chains (float x, float& a, float& b) noexcept
    {
#if defined(__SSE2__)
        __m128 in = _mm_set1_ps (x);
        for (int s = 0; s < sections; ++s)
        {
            const __m128 c = _mm_load_ps (coefficient[s].v);
            const __m128 x1 = _mm_load_ps (x1s[s].v), x2 = _mm_load_ps (x2s[s].v);
            const __m128 y1 = _mm_load_ps (y1s[s].v), y2 = _mm_load_ps (y2s[s].v);
            const __m128 y = _mm_sub_ps (_mm_mul_ps (c, _mm_add_ps (in, y2)), x2);
            _mm_store_ps (x2s[s].v, x1);
            _mm_store_ps (x1s[s].v, in);
            _mm_store_ps (y2s[s].v, y1);
            _mm_store_ps (y1s[s].v, y);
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
                const float y = coefficient[s].v[lane] * (in[lane] + y2s[s].v[lane]) - x2s[s].v[lane];
                x2s[s].v[lane] = x1s[s].v[lane];
                x1s[s].v[lane] = in[lane];
                y2s[s].v[lane] = y1s[s].v[lane];
                y1s[s].v[lane] = y;
                in[lane] = y;
            }
        a = in[0];
        b = in[1];
#endif
    }

    Lanes coefficient[sections] { { { c1[0], c2[0], 0, 0 } }, { { c1[1], c2[1], 0, 0 } }, { { c1[2], c2[2], 0, 0 } },
                                  { { c1[3], c2[3], 0, 0 } } };
    Lanes x1s[sections] {}, x2s[sections] {}, y1s[sections] {}, y2s[sections] {};
    float delayed = 0.0f;
};

} // namespace tessaron
