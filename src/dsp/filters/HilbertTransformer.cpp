/*
 * Keeps an allpass network's memories in one of two homes, its own arrays or the lanes of a group
 * of four, and moves them between the two. A non-null `held_by` says that the lanes are current
 * and the arrays stale, so other uses settle first, while process_block_four leaves the memories
 * in the lanes for its next call. The pipelined form is tried several blocks at a time in vector
 * lanes; otherwise each block is cut into chunks of at most 64 samples that `run` steps through
 * the pipeline's state.
 */
#include "dsp/filters/HilbertTransformer.h"

#include "dsp/filters/HilbertKernel.h"
#include "dsp/filters/HilbertFourKernel.h"
#include "dsp/filters/HilbertLanesKernel.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{

HilbertTransformer::HilbertTransformer (const HilbertTransformer& other) noexcept
{
    copy_memories (other);
}

HilbertTransformer& HilbertTransformer::operator= (const HilbertTransformer& other) noexcept
{
    // Assigning to itself changes nothing, so the guard also spares a group of four from being
    // broken up for it.
    if (this != &other)
    {
        // Without this, `held_by` would stay set and the next settle would write the old lanes
        // over the copied memories. If `other` is in the same group, it gets its own memories back
        // here too.
        settle();
        copy_memories (other);
    }
    return *this;
}

HilbertTransformer::~HilbertTransformer()
{
    // Hands the memories back to the whole group and clears the members' pointers to its lanes,
    // which may lie in this object.
    settle();
}

void HilbertTransformer::copy_memories (const HilbertTransformer& other) noexcept
{
    for (int s = 0; s < sections; ++s)
        for (int k = 0; k < 4; ++k)
        {
            x1s[s][k] = other.x1s[s][k];
            x2s[s][k] = other.x2s[s][k];
            y1s[s][k] = other.y1s[s][k];
            y2s[s][k] = other.y2s[s][k];
        }
    delayed = other.delayed;
    // The arrays just copied are stale when `other` is held, so its lanes overwrite them. `other`
    // is const and stays in its group.
    if (other.held_by != nullptr)
        from_lanes (other.held_by->lanes, other.lane);
}

void HilbertTransformer::to_lanes (HilbertLanes& lanes, int c) const noexcept
{
    // Transformer c owns lanes 2c and 2c + 1, one per chain: c = 3 takes lanes 6 and 7. Inputs are
    // written for section 0 alone, as the later sections' inputs are the outputs of the section
    // before.
    for (int k = 0; k < 2; ++k)
    {
        for (int s = 0; s < sections; ++s)
        {
            lanes.y1[s][2 * c + k] = y1s[s][k];
            lanes.y2[s][2 * c + k] = y2s[s][k];
        }
        lanes.x1[2 * c + k] = x1s[0][k];
        lanes.x2[2 * c + k] = x2s[0][k];
    }
    // The late sample goes to the last float of a half register: c = 2 gives late[0][7], c = 3
    // gives late[1][7].
    lanes.late[c % 2][4 * (c / 2) + 3] = delayed;
}

void HilbertTransformer::from_lanes (const HilbertLanes& lanes, int c) noexcept
{
    for (int k = 0; k < 2; ++k)
    {
        for (int s = 0; s < sections; ++s)
        {
            y1s[s][k] = lanes.y1[s][2 * c + k];
            y2s[s][k] = lanes.y2[s][2 * c + k];
            // A later section's inputs are the outputs of the section before.
            if (s + 1 < sections)
            {
                x1s[s + 1][k] = lanes.y1[s][2 * c + k];
                x2s[s + 1][k] = lanes.y2[s][2 * c + k];
            }
        }
        x1s[0][k] = lanes.x1[2 * c + k];
        x2s[0][k] = lanes.x2[2 * c + k];
    }
    delayed = lanes.late[c % 2][4 * (c / 2) + 3];
}

void HilbertTransformer::leave_group() noexcept
{
    // The whole group leaves, not just this transformer, so a group's lanes never stay in use for
    // part of the four.
    disband (*held_by);
}

void HilbertTransformer::disband (Group& group) noexcept
{
    for (int c = 0; c < 4; ++c)
    {
        HilbertTransformer* member = group.members[c];
        // A slot counts if its member still names this group and this lane; otherwise the member's
        // own arrays must not be overwritten from here.
        if (member != nullptr && member->held_by == &group && member->lane == c)
        {
            member->from_lanes (group.lanes, c);
            member->held_by = nullptr;
        }
        group.members[c] = nullptr;
    }
}

void HilbertTransformer::reset() noexcept
{
    // Zeros written to the arrays while a group holds the memories would be lost when the lanes
    // came back over them.
    settle();
    for (int s = 0; s < sections; ++s)
        for (auto* lanes : { x1s[s], x2s[s], y1s[s], y2s[s] })
            for (int k = 0; k < 4; ++k)
                lanes[k] = 0.0f;
    delayed = 0.0f;
}

void HilbertTransformer::snap_to_zero() noexcept
{
    settle();
#if defined(__SSE2__)
    // |v| < 1e-15 becomes 0, four lanes at a time (NaN compares false and stays).
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)), limit = _mm_set1_ps (1.0e-15f);
    auto snap4 = [&] (float* lanes) {
        const __m128 v = _mm_load_ps (lanes);
        const __m128 tiny = _mm_cmplt_ps (_mm_and_ps (v, magnitude), limit);
        _mm_store_ps (lanes, _mm_andnot_ps (tiny, v));
    };
    for (int s = 0; s < sections; ++s)
        for (auto* lanes : { x1s[s], x2s[s], y1s[s], y2s[s] })
            snap4 (lanes);
    if (std::abs (delayed) < 1.0e-15f)
        delayed = 0.0f;
#else
    auto snap = [] (float& v) {
        if (std::abs (v) < 1.0e-15f)
            v = 0.0f;
    };
    for (int s = 0; s < sections; ++s)
        for (auto* lanes : { x1s[s], x2s[s], y1s[s], y2s[s] })
            for (int k = 0; k < 4; ++k)
                snap (lanes[k]);
    snap (delayed);
#endif
}

void HilbertTransformer::process_block_four (HilbertTransformer* const (&h)[4], const float* const (&x)[4], float* const (&a)[4],
                                             float* const (&b)[4], int n, bool snap) noexcept
{
    Group& group = h[0]->group;
    bool held = true;
    // The same four in another order fail this test, since each lane pair belongs to one position.
    for (int c = 0; c < 4; ++c)
        held = held && h[c]->held_by == &group && group.members[c] == h[c] && h[c]->lane == c;
    if (! held)
    {
        // The four's memories into the first one's lanes, each first taken back from wherever
        // it is held (a group's members leave it all together, so the first one's group is
        // then empty).
        for (auto* t : h)
            t->settle();
        // Starts after all four have settled: one still held in this same group would otherwise
        // read back lanes already overwritten.
        for (int c = 0; c < 4; ++c)
        {
            h[c]->to_lanes (group.lanes, c);
            h[c]->held_by = &group;
            h[c]->lane = c;
            group.members[c] = h[c];
        }
    }
    hilbert_four_block (group.lanes, x, a, b, n, snap);
}

//==============================================================================
void PipelinedHilbert::reset() noexcept
{
#if defined(__SSE2__)
    for (auto& lanes : state)
        for (auto& v : lanes)
            v = 0.0f;
#else
    plain.reset();
#endif
}

// No single square exceeds the sum, so a sum within the bound's square puts each input within the
// bound. The test is stricter than that: two inputs of 0.8e18 sum to 1.28e36, above 1e36, and fail
// though each is within.
bool PipelinedHilbert::within_bound (const float* x, int n) noexcept
{
    float sum = 0.0f;
    int i = 0;
#if defined(__SSE2__)
    __m128 sums = _mm_setzero_ps();
    for (; i + 8 <= n; i += 8)
    {
        const __m128 v0 = _mm_loadu_ps (x + i), v1 = _mm_loadu_ps (x + i + 4);
        sums = _mm_add_ps (_mm_add_ps (sums, _mm_mul_ps (v0, v0)), _mm_mul_ps (v1, v1));
    }
    // Folds lanes 2 and 3 onto 0 and 1; the next line adds lane 1 to lane 0.
    sums = _mm_add_ps (sums, _mm_movehl_ps (sums, sums));
    sum = _mm_cvtss_f32 (_mm_add_ss (sums, _mm_shuffle_ps (sums, sums, _MM_SHUFFLE (1, 1, 1, 1))));
#endif
    for (; i < n; ++i)
        sum += x[i] * x[i];
    // A NaN sum compares false, so it counts as out of bound.
    return sum <= input_bound * input_bound;
}

void PipelinedHilbert::process_block (const float* x, float* out_a, float* out_b, int n, bool* bounded, bool optional) noexcept
{
    // Once false the flag stays false, and the scan is then skipped. It is settled for the whole
    // block before the choice below, so a block that breaks the bound still has its pair written.
    if (bounded != nullptr)
        *bounded = *bounded && within_bound (x, n);
    if (optional && bounded != nullptr && *bounded)
        out_a = out_b = nullptr;
    for (int done = 0; done < n; done += chunk)
    {
        const int m = std::min (chunk, n - done);
        // The null case is separate because adding an offset to a null pointer is undefined.
        if (out_a != nullptr)
            run (x + done, out_a + done, out_b + done, m);
        else
            run (x + done, nullptr, nullptr, m);
    }
}

void PipelinedHilbert::process_blocks (const Block* blocks, int count, int n) noexcept
{
    constexpr int group = 8;
    int k = 0;
#if defined(__SSE2__)
    // With 11 blocks, eight go together and then the remaining three; with 10, the last two run
    // alone. A refusal leaves k where it was, so the loop below takes those blocks.
    for (; count - k >= in_lanes_from && n <= 32; k += group)
    {
        if (! hilbert_pipelines_in_lanes (blocks + k, std::min (group, count - k), n))
            break;
    }
#endif
    for (; k < count; ++k)
        blocks[k].hilbert->process_block (blocks[k].x, blocks[k].a, blocks[k].b, n, blocks[k].bounded, blocks[k].optional);
}

void PipelinedHilbert::run (const float* x, float* out_a, float* out_b, int n) noexcept
{
#if defined(__SSE2__)
    // The wide form leaves its later sections at other lags in `state`, so a pipeline has to keep
    // to one of the two forms from block to block.
    if (hilbert_pipeline_wide (state, x, out_a, out_b, n))
        return;

    using C = HilbertTransformer;
    const __m128 cA = _mm_setr_ps (C::c1[0], C::c2[0], C::c1[1], C::c2[1]);
    const __m128 cB = _mm_setr_ps (C::c1[2], C::c2[2], C::c1[3], C::c2[3]);
    // Sections 0 and 1 (A), then 2 and 3 (B).
    __m128 x1A = _mm_load_ps (state[0]), x2A = _mm_load_ps (state[1]), y1A = _mm_load_ps (state[2]), y2A = _mm_load_ps (state[3]);
    __m128 x1B = _mm_load_ps (state[0] + 4), x2B = _mm_load_ps (state[1] + 4), y1B = _mm_load_ps (state[2] + 4),
           y2B = _mm_load_ps (state[3] + 4);

    // Step t: section 0 takes x[t], section s the output section s - 1 gave in step t - 1, and
    // section 3's pair (of sample t - 3) goes to pairs[t].
    alignas (16) float pairs[2 * (chunk + 4)];
    auto step = [&] (__m128 in, float* pair) {
        // Lanes 0 and 1 both get the new sample, lanes 2 and 3 section 0's last outputs. The next
        // line likewise feeds sections 2 and 3 from sections 1 and 2, and both must read the
        // outputs before they are replaced.
        const __m128 inA = _mm_shuffle_ps (in, y1A, _MM_SHUFFLE (1, 0, 0, 0));
        const __m128 inB = _mm_shuffle_ps (y1A, y1B, _MM_SHUFFLE (1, 0, 3, 2));
        const __m128 yA = _mm_sub_ps (_mm_mul_ps (cA, _mm_add_ps (inA, y2A)), x2A);
        const __m128 yB = _mm_sub_ps (_mm_mul_ps (cB, _mm_add_ps (inB, y2B)), x2B);
        x2A = x1A, x1A = inA, y2A = y1A, y1A = yA;
        x2B = x1B, x1B = inB, y2B = y1B, y1B = yB;
        // The upper two lanes are section 3's two chains.
        _mm_storeh_pi (reinterpret_cast<__m64*> (pair), yB);
    };
    // The steps beyond a multiple of six first, one at a time; then six at a time, each value in
    // a register of its own (inputs of three steps, outputs of two are alive at once), so that
    // nothing is moved between registers.
    int t = 0;
    // For n = 64 this takes four steps and leaves ten sets of six.
    for (; t < n % 6; ++t)
        step (_mm_load_ss (x + t), pairs + 2 * t);

    // in0..in2: the inputs of the steps t - 3 (free), t - 2 and t - 1; y0, y1: the outputs of
    // the steps t - 2 and t - 1.
    __m128 inA0 {}, inA1 = x2A, inA2 = x1A, yA0 = y2A, yA1 = y1A;
    __m128 inB0 {}, inB1 = x2B, inB2 = x1B, yB0 = y2B, yB1 = y1B;
    auto fixed_step = [&] (__m128 in, float* pair, __m128& inA, __m128 inAOld, __m128& yA, __m128 yALast, __m128& inB,
                           __m128 inBOld, __m128& yB, __m128 yBLast) {
        const __m128 a = _mm_shuffle_ps (in, yALast, _MM_SHUFFLE (1, 0, 0, 0));
        const __m128 b = _mm_shuffle_ps (yALast, yBLast, _MM_SHUFFLE (1, 0, 3, 2));
        // On the right yA is still the output of two steps ago, which nothing needs after this
        // step, so the new output can take its register.
        yA = _mm_sub_ps (_mm_mul_ps (cA, _mm_add_ps (a, yA)), inAOld);
        yB = _mm_sub_ps (_mm_mul_ps (cB, _mm_add_ps (b, yB)), inBOld);
        inA = a, inB = b;
        _mm_storeh_pi (reinterpret_cast<__m64*> (pair), yB);
    };
    // Three input names and two output names come round together after six steps. A set thus ends
    // with the newest values in inA2 and yA1, just as it began, which the stores below rely on.
    for (; t < n; t += 6)
    {
        fixed_step (_mm_load_ss (x + t), pairs + 2 * t, inA0, inA1, yA0, yA1, inB0, inB1, yB0, yB1);
        fixed_step (_mm_load_ss (x + t + 1), pairs + 2 * (t + 1), inA1, inA2, yA1, yA0, inB1, inB2, yB1, yB0);
        fixed_step (_mm_load_ss (x + t + 2), pairs + 2 * (t + 2), inA2, inA0, yA0, yA1, inB2, inB0, yB0, yB1);
        fixed_step (_mm_load_ss (x + t + 3), pairs + 2 * (t + 3), inA0, inA1, yA1, yA0, inB0, inB1, yB1, yB0);
        fixed_step (_mm_load_ss (x + t + 4), pairs + 2 * (t + 4), inA1, inA2, yA0, yA1, inB1, inB2, yB0, yB1);
        fixed_step (_mm_load_ss (x + t + 5), pairs + 2 * (t + 5), inA2, inA0, yA1, yA0, inB2, inB0, yB1, yB0);
    }

    // Stored before the extra steps, so their zero inputs never enter the kept state.
    _mm_store_ps (state[0], inA2), _mm_store_ps (state[1], inA1), _mm_store_ps (state[2], yA1), _mm_store_ps (state[3], yA0);
    _mm_store_ps (state[0] + 4, inB2), _mm_store_ps (state[1] + 4, inB1), _mm_store_ps (state[2] + 4, yB1),
        _mm_store_ps (state[3] + 4, yB0);

    if (out_a == nullptr)
        return;

    // Three more steps, not kept, bring the block's last samples out of section 3; what section 0
    // takes in them reaches no output of this block.
    const __m128 none = _mm_setzero_ps();
    // With n = 64 the last sample enters in step 63 and leaves section 3 in step 66, the third of
    // these. The zero taken in step 64 would reach section 3 in step 67, which is not run.
    fixed_step (none, pairs + 2 * n, inA0, inA1, yA0, yA1, inB0, inB1, yB0, yB1);
    fixed_step (none, pairs + 2 * (n + 1), inA1, inA2, yA1, yA0, inB1, inB2, yB1, yB0);
    fixed_step (none, pairs + 2 * (n + 2), inA2, inA0, yA0, yA1, inB2, inB0, yB0, yB1);

    // Sample i's pair: chain 1 of sample i - 1 (step i + 2), chain 2 of sample i (step i + 3).
    hilbert_unpack_pairs<2> (pairs, out_a, out_b, n);
#else
    if (out_a == nullptr)
    {
        // The plain network has no form without outputs, so they go to scratch arrays, which hold
        // a whole chunk, while its memories move on.
        float a[chunk], b[chunk];
        plain.process_block (x, a, b, n);
        return;
    }
    plain.process_block (x, out_a, out_b, n);
#endif
}

} // namespace tessaron
