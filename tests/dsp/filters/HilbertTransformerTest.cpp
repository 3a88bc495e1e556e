#include "dsp/filters/HilbertTransformer.h"
#include "support/DspTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include <algorithm>
#include <type_traits>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace tessaron::test
{
namespace
{

const double chain_a[] = { 0.47940090, 0.87621850, 0.97659755, 0.99749923 };
const double chain_b[] = { 0.16175850, 0.73302889, 0.94534963, 0.99059916 };

/** The first two terms, in powers of z^-2, of a chain of sections (c - z^-2) / (1 - c z^-2):
    the product of the c, and the sum over sections of (c^2 - 1) times the other sections' c. */
std::pair<double, double> chain_start (const double (&c)[4])
{
    double product = 1.0, second = 0.0;
    for (int i = 0; i < 4; ++i)
    {
        double others = 1.0;
        for (int j = 0; j < 4; ++j)
            if (j != i)
                others *= c[j];
        product *= c[i];
        second += (c[i] * c[i] - 1.0) * others;
    }
    return { product, second };
}

TEST (HilbertTransformer, AnImpulseGivesTheChainsResponsesTheFirstOneSampleLate)
{
    HilbertTransformer h;
    std::vector<std::pair<float, float>> out;
    for (int i = 0; i < 6; ++i)
        out.push_back (h.process (i == 0 ? 1.0f : 0.0f));

    const auto a = chain_start (chain_a);
    const auto b = chain_start (chain_b);
    EXPECT_NEAR (b.first, 0.11104, 1.0e-5);

    // Second output: b0, 0, b2, 0 ...; first output: 0, a0, 0, a2, 0 ...
    EXPECT_EQ (out[0].first, 0.0f);
    EXPECT_NEAR (out[0].second, b.first, 1.0e-6);
    EXPECT_NEAR (out[1].first, a.first, 1.0e-6);
    EXPECT_NEAR (out[1].second, 0.0, 1.0e-7);
    EXPECT_NEAR (out[2].first, 0.0, 1.0e-7);
    EXPECT_NEAR (out[2].second, b.second, 1.0e-6);
    EXPECT_NEAR (out[3].first, a.second, 1.0e-6);
    EXPECT_NEAR (out[3].second, 0.0, 1.0e-7);
}

TEST (HilbertTransformer, ResetClearsTheHistoryButKeepsTheNetwork)
{
    HilbertTransformer fresh, used;
    const auto noise = make_signal (SignalKind::noise, 500, 9);
    for (const float x : noise)
        used.process (x);
    used.reset();

    for (int i = 0; i < 64; ++i)
    {
        const float x = i == 0 ? 1.0f : 0.25f;
        const auto p = fresh.process (x);
        const auto q = used.process (x);
        ASSERT_EQ (p, q) << i;
    }

    // A constant settles to the constant on both outputs (each section has unit gain at DC).
    std::pair<float, float> last;
    for (int i = 0; i < 20000; ++i)
        last = fresh.process (0.25f);
    EXPECT_NEAR (last.first, 0.25f, 1.0e-4f);
    EXPECT_NEAR (last.second, 0.25f, 1.0e-4f);
}

// The block form keeps its histories in registers: it must give every sample of the one-at-a-time
// form, over blocks of any length, and leave the same state for whichever form comes next.
TEST (HilbertTransformer, TheBlockFormGivesTheSamplesOfTheOneAtATimeForm)
{
    HilbertTransformer single, block;
    const auto noise = make_signal (SignalKind::noise, 1000, 4);
    std::vector<float> a (noise.size()), b (noise.size());
    size_t done = 0;
    for (int n : { 1, 32, 7, 0, 31, 200, 3, 32, 694 })
    {
        block.process_block (noise.data() + done, a.data() + done, b.data() + done, n);
        done += (size_t) n;
    }
    ASSERT_EQ (done, noise.size());
    for (size_t i = 0; i < noise.size(); ++i)
    {
        const auto p = single.process (noise[i]);
        ASSERT_EQ (p.first, a[i]) << i;
        ASSERT_EQ (p.second, b[i]) << i;
    }
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ (single.process (0.5f), block.process (0.5f)) << i;
}

// Two transformers stepped together in one vector give each one's samples, in place or not, and
// leave each the state its own block form leaves.
TEST (HilbertTransformer, ThePairFormGivesTheSamplesOfEachAlone)
{
    HilbertTransformer left, right, leftAlone, rightAlone;
    const auto xl = make_signal (SignalKind::noise, 1000, 4), xr = make_signal (SignalKind::noise, 1000, 9);
    std::vector<float> al = xl, bl (xl.size()), ar = xr, br (xr.size());
    std::vector<float> al2 (xl.size()), bl2 (xl.size()), ar2 (xr.size()), br2 (xr.size());
    size_t done = 0;
    for (int n : { 1, 32, 7, 0, 31, 200, 3, 32, 694 })
    {
        // In place: the first outputs overwrite the inputs.
        HilbertTransformer::process_block_pair (left, right, al.data() + done, ar.data() + done, al.data() + done,
                                                bl.data() + done, ar.data() + done, br.data() + done, n);
        leftAlone.process_block (xl.data() + done, al2.data() + done, bl2.data() + done, n);
        rightAlone.process_block (xr.data() + done, ar2.data() + done, br2.data() + done, n);
        done += (size_t) n;
    }
    ASSERT_EQ (done, xl.size());
    for (size_t i = 0; i < xl.size(); ++i)
    {
        ASSERT_EQ (al[i], al2[i]) << i;
        ASSERT_EQ (bl[i], bl2[i]) << i;
        ASSERT_EQ (ar[i], ar2[i]) << i;
        ASSERT_EQ (br[i], br2[i]) << i;
    }
    for (int i = 0; i < 50; ++i)
    {
        ASSERT_EQ (left.process (0.5f), leftAlone.process (0.5f)) << i;
        ASSERT_EQ (right.process (-0.25f), rightAlone.process (-0.25f)) << i;
    }
}

// Four transformers stepped together (two stereo pairs side by side) give each one's samples over
// blocks of every length, in place or not, and leave each the state its own block form leaves;
// asked to, they flush their memories as snap_to_zero does, into a long fade where the memories
// fall below the flush's floor.
TEST (HilbertTransformer, TheFourFormGivesTheSamplesOfEachAlone)
{
    for (const bool snap : { false, true })
    {
        SCOPED_TRACE (snap ? "snapped" : "unsnapped");
        HilbertTransformer together[4], alone[4];
        std::vector<float> x[4], a[4], b[4], a2[4], b2[4];
        for (int c = 0; c < 4; ++c)
        {
            x[c] = make_signal (SignalKind::noise, 1000, 4 + 5 * c);
            // A fading input, so that the inputs' memories too fall below the floor.
            for (int k = 0; snap && k < 39000; ++k)
                x[c].push_back (0.3f * (float) std::pow (0.996, k));
            a[c] = x[c];
            for (auto* v : { &b[c], &a2[c], &b2[c] })
                v->resize (x[c].size());
        }
        HilbertTransformer* const four[4] = { &together[0], &together[1], &together[2], &together[3] };
        // Blocks of every length up to 32 first, then whole ones.
        std::vector<int> blocks { 1, 32, 7, 0, 31, 4, 3, 30, 2, 5, 8, 29, 6 };
        for (size_t total = 158; total < x[0].size(); total += 32)
            blocks.push_back ((int) std::min<size_t> (32, x[0].size() - total));
        size_t done = 0;
        for (int n : blocks)
        {
            // Channels 0 and 2 in place (their first outputs overwrite the inputs), 1 and 3 not.
            const float* const in[4] = { a[0].data() + done, x[1].data() + done, a[2].data() + done, x[3].data() + done };
            float* const first[4] = { a[0].data() + done, a[1].data() + done, a[2].data() + done, a[3].data() + done };
            float* const second[4] = { b[0].data() + done, b[1].data() + done, b[2].data() + done, b[3].data() + done };
            HilbertTransformer::process_block_four (four, in, first, second, n, snap);
            for (int c = 0; c < 4; ++c)
            {
                alone[c].process_block (x[c].data() + done, a2[c].data() + done, b2[c].data() + done, n);
                if (snap)
                    alone[c].snap_to_zero();
            }
            done += (size_t) n;
        }
        ASSERT_EQ (done, x[0].size());
        for (int c = 0; c < 4; ++c)
        {
            SCOPED_TRACE (c);
            for (size_t i = 0; i < done; ++i)
            {
                ASSERT_EQ (a[c][i], a2[c][i]) << i;
                ASSERT_EQ (b[c][i], b2[c][i]) << i;
            }
            if (snap)
            {
                EXPECT_EQ (a[c].back(), 0.0f) << "the memories reached the floor";
            }
            for (int i = 0; i < 50; ++i)
                ASSERT_EQ (together[c].process (0.5f - 0.2f * (float) c), alone[c].process (0.5f - 0.2f * (float) c)) << i;
        }
    }
}

// The four form keeps four transformers' memories in lanes between its calls while the same four
// come in the same order. Every other use of one of them takes its memories back first: a
// regrouping (another order, another leader, a member in a second group), the one-at-a-time, block
// and pair forms, a copy, an assignment, a reset, a snap, and the end of the group's leader. Each
// transformer gives, step after step, what one run alone through the same steps gives.
TEST (HilbertTransformer, TheFourFormsMemoriesFollowEachTransformerThroughEveryOtherUse)
{
    enum Kind { four, one, block, pair, copy, assign, reset, snap, end_leader };
    struct Step
    {
        Kind kind;
        int t[4];
        int n;
        const char* what;
    };
    // t: the transformers taking part (four: in lane order; copy and assign: into t[0] from t[1]).
    const Step steps[] = {
        { four, { 0, 1, 2, 3 }, 32, "four" },
        { four, { 0, 1, 2, 3 }, 32, "four again, held" },
        { four, { 0, 1, 2, 3 }, 7, "a short block, held" },
        { one, { 2 }, 9, "one at a time while held" },
        { four, { 0, 1, 2, 3 }, 32, "four after one left" },
        { block, { 1 }, 13, "block form while held" },
        { four, { 0, 1, 2, 3 }, 32, "four after one left" },
        { four, { 1, 0, 2, 3 }, 32, "the same four in another order" },
        { four, { 0, 4, 5, 2 }, 32, "a member of another leader's group" },
        { copy, { 6, 5 }, 0, "a copy of a held one" },
        { assign, { 3, 4 }, 0, "an assignment from a held one" },
        { four, { 0, 4, 5, 2 }, 32, "four, held" },
        { assign, { 5, 1 }, 0, "an assignment into a held one" },
        { four, { 0, 4, 5, 2 }, 32, "four after the assignment" },
        { reset, { 4 }, 0, "a reset while held" },
        { four, { 0, 4, 5, 2 }, 32, "four after the reset" },
        { snap, { 5 }, 0, "a snap while held" },
        { four, { 3, 6, 0, 1 }, 30, "a new group of four" },
        { pair, { 6, 0 }, 32, "the pair form while held" },
        { four, { 3, 6, 0, 1 }, 32, "four after the pair" },
        { end_leader, { 1, 2, 3 }, 32, "the group's leader ends" },
        { four, { 1, 2, 3, 4 }, 32, "four after the leader's end" },
    };
    constexpr int count = 7;
    HilbertTransformer used[count], alone[count];
    size_t at[count] {};
    std::vector<float> x[count];
    for (int k = 0; k < count; ++k)
        x[k] = make_signal (SignalKind::noise, 4000, 11 + 3 * k);
    std::vector<float> a (4 * 64), b (4 * 64), a2 (64), b2 (64);
    // Alone, the transformer's next n samples; against `got`.
    auto check = [&] (int k, const float* gotA, const float* gotB, int n, const char* what) {
        alone[k].process_block (x[k].data() + at[k], a2.data(), b2.data(), n);
        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ (gotA[i], a2[(size_t) i]) << what << ", transformer " << k << ", sample " << i;
            ASSERT_EQ (gotB[i], b2[(size_t) i]) << what << ", transformer " << k << ", sample " << i;
        }
        at[k] += (size_t) n;
    };
    for (const Step& step : steps)
    {
        const int n = step.n;
        switch (step.kind)
        {
            case four:
            {
                HilbertTransformer* const h[4] = { &used[step.t[0]], &used[step.t[1]], &used[step.t[2]], &used[step.t[3]] };
                const float* const in[4] = { x[step.t[0]].data() + at[step.t[0]], x[step.t[1]].data() + at[step.t[1]],
                                             x[step.t[2]].data() + at[step.t[2]], x[step.t[3]].data() + at[step.t[3]] };
                float* const first[4] = { a.data(), a.data() + 64, a.data() + 128, a.data() + 192 };
                float* const second[4] = { b.data(), b.data() + 64, b.data() + 128, b.data() + 192 };
                HilbertTransformer::process_block_four (h, in, first, second, n);
                for (int c = 0; c < 4; ++c)
                    check (step.t[c], first[c], second[c], n, step.what);
                break;
            }
            case one:
            {
                const int k = step.t[0];
                for (int i = 0; i < n; ++i)
                    std::tie (a[(size_t) i], b[(size_t) i]) = used[k].process (x[k][at[k] + (size_t) i]);
                check (k, a.data(), b.data(), n, step.what);
                break;
            }
            case block:
                used[step.t[0]].process_block (x[step.t[0]].data() + at[step.t[0]], a.data(), b.data(), n);
                check (step.t[0], a.data(), b.data(), n, step.what);
                break;
            case pair:
            {
                const int l = step.t[0], r = step.t[1];
                HilbertTransformer::process_block_pair (used[l], used[r], x[l].data() + at[l], x[r].data() + at[r], a.data(),
                                                        b.data(), a.data() + 64, b.data() + 64, n);
                check (l, a.data(), b.data(), n, step.what);
                check (r, a.data() + 64, b.data() + 64, n, step.what);
                break;
            }
            case copy:
            case assign:
            {
                const int to = step.t[0], from = step.t[1];
                if (step.kind == copy)
                {
                    const HilbertTransformer copied (used[from]);
                    used[to] = HilbertTransformer (copied);
                }
                else
                    used[to] = used[from];
                alone[to] = alone[from];
                x[to] = x[from];
                at[to] = at[from];
                break;
            }
            case reset:
                used[step.t[0]].reset();
                alone[step.t[0]].reset();
                break;
            case snap:
                used[step.t[0]].snap_to_zero();
                alone[step.t[0]].snap_to_zero();
                break;
            case end_leader:
            {
                // A leader of its own (fed silence), gone once its group has run, and a new
                // transformer in its place.
                std::optional<HilbertTransformer> leader;
                leader.emplace();
                std::vector<float> silence ((size_t) n, 0.0f);
                HilbertTransformer* const h[4] = { &*leader, &used[step.t[0]], &used[step.t[1]], &used[step.t[2]] };
                const float* const in[4] = { silence.data(), x[step.t[0]].data() + at[step.t[0]],
                                             x[step.t[1]].data() + at[step.t[1]], x[step.t[2]].data() + at[step.t[2]] };
                float* const first[4] = { a.data(), a.data() + 64, a.data() + 128, a.data() + 192 };
                float* const second[4] = { b.data(), b.data() + 64, b.data() + 128, b.data() + 192 };
                HilbertTransformer::process_block_four (h, in, first, second, n);
                for (int c = 1; c < 4; ++c)
                    check (step.t[c - 1], first[c], second[c], n, step.what);
                leader.reset();
                leader.emplace();
                for (int c = 0; c < 3; ++c)
                {
                    const int k = step.t[c];
                    used[k].process_block (x[k].data() + at[k], a.data(), b.data(), 16);
                    check (k, a.data(), b.data(), 16, "after the leader's end");
                }
                break;
            }
        }
    }
    for (int k = 0; k < count; ++k)
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ (used[k].process (0.3f), alone[k].process (0.3f)) << "transformer " << k << ", sample " << i;
}

// The pipelined form steps its sections a sample apart and finishes each block on a copy: it must
// give the plain form's pairs bit for bit over blocks of every length (shorter than the pipeline,
// across its 64-sample chunks), through a long decay into tiny values, and start afresh on reset.
TEST (HilbertTransformer, ThePipelinedFormGivesThePairsOfThePlainForm)
{
    auto x = make_signal (SignalKind::noise, 1500, 11);
    x[700] = 40.0f;
    x.resize (4000, 0.0f);

    HilbertTransformer plain;
    PipelinedHilbert piped;
    std::vector<float> a (x.size()), b (x.size());
    const int sizes[] { 1, 2, 3, 0, 32, 7, 4, 31, 64, 65, 200, 129, 5, 32 };
    size_t done = 0;
    for (int k = 0; done < x.size(); ++k)
    {
        const int n = std::min (sizes[k % 14], (int) (x.size() - done));
        piped.process_block (x.data() + done, a.data() + done, b.data() + done, n);
        done += (size_t) n;
    }
    for (size_t i = 0; i < x.size(); ++i)
    {
        const auto p = plain.process (x[i]);
        ASSERT_EQ (p.first, a[i]) << i;
        ASSERT_EQ (p.second, b[i]) << i;
    }
    EXPECT_NE (a.back(), 0.0f);

    piped.reset();
    HilbertTransformer fresh;
    const float y[] { 1.0f, -0.5f, 0.25f, 0.0f, 0.75f };
    float ya[5], yb[5];
    piped.process_block (y, ya, yb, 5);
    for (int i = 0; i < 5; ++i)
    {
        const auto p = fresh.process (y[i]);
        ASSERT_EQ (p.first, ya[i]) << i;
        ASSERT_EQ (p.second, yb[i]) << i;
    }
}

// A decayed history is flushed to exact zeros (no denormals); a live one is left as it is.
TEST (HilbertTransformer, SnapToZeroFlushesOnlyTinyHistories)
{
    HilbertTransformer live, decayed, reference;
    for (auto* h : { &live, &decayed, &reference })
        h->process (1.0f);
    decayed.process_block (std::vector<float> (100000, 0.0f).data(), std::vector<float> (100000).data(),
                           std::vector<float> (100000).data(), 100000);
    live.snap_to_zero();
    decayed.snap_to_zero();
    // Live: the same continuation as a transformer never snapped.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ (live.process (0.0f), reference.process (0.0f)) << i;
    // Decayed: exactly what a fresh transformer gives.
    HilbertTransformer fresh;
    for (int i = 0; i < 20; ++i)
    {
        const float x = i == 3 ? 1.0f : 0.0f;
        ASSERT_EQ (decayed.process (x), fresh.process (x)) << i;
    }
}

class HilbertFlatness : public ::testing::TestWithParam<double>
{
};

TEST_P (HilbertFlatness, BothOutputsKeepTheAmplitudeAndThePairItsMagnitude)
{
    constexpr double rate = 44100.0;
    HilbertTransformer h;
    const auto x = make_sine (GetParam(), rate, 1.0f, 44100);
    std::vector<float> first, second;
    double lo = 10.0, hi = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const auto [p, q] = h.process (x[i]);
        first.push_back (p);
        second.push_back (q);
        if (i >= 22050)
        {
            const double m = std::hypot ((double) p, (double) q);
            lo = std::min (lo, m);
            hi = std::max (hi, m);
        }
    }

    // Each output is an all-pass of the input: its level within 0.5 %.
    const int from = 22050, to = 22050 + (int) (rate / GetParam() * std::floor (22050.0 / (rate / GetParam())));
    EXPECT_NEAR (sine_amplitude (first, from, to), 1.0, 0.005) << GetParam();
    EXPECT_NEAR (sine_amplitude (second, from, to), 1.0, 0.005) << GetParam();
    // The quarter turn between them holds to within a degree, so the pair's magnitude stays
    // within about half a percent over the period (0.54 % at 50 Hz).
    EXPECT_GT (lo, 0.994) << GetParam();
    EXPECT_LT (hi, 1.006) << GetParam();
}

INSTANTIATE_TEST_SUITE_P (Frequencies, HilbertFlatness, ::testing::Values (50.0, 1000.0, 10000.0));

} // namespace
} // namespace tessaron::test

namespace tessaron::test
{
namespace
{
uint32_t bits (float x)
{
    uint32_t u;
    std::memcpy (&u, &x, sizeof u);
    return u;
}

// The same bits, or both NaN (the lanes and a pipeline alone may meet two NaNs in another order).
bool same (float a, float b)
{
    return bits (a) == bits (b) || (std::isnan (a) && std::isnan (b));
}

// Two pipelines' memories (floats, nothing else) are the same, value for value.
bool same_memory (const PipelinedHilbert& a, const PipelinedHilbert& b)
{
    static_assert (sizeof (PipelinedHilbert) % sizeof (float) == 0 && std::is_trivially_copyable_v<PipelinedHilbert>);
    constexpr size_t count = sizeof (PipelinedHilbert) / sizeof (float);
    float fa[count], fb[count];
    std::memcpy (fa, &a, sizeof fa);
    std::memcpy (fb, &b, sizeof fb);
    return std::equal (fa, fa + count, fb, same);
}
} // namespace

class HilbertPipelineLanes : public ::testing::TestWithParam<int>
{
};

// Pipelines run side by side in vector lanes give, block for block, what each gives alone: the
// same pairs bit for bit and the same memories (NaN where the other has NaN). Blocks of every
// length up to a sub-block's and beyond; some pipelines sit a block out (they run alone that block
// and join the lanes again with what their own run left), one restarts now and then, and the counts
// leave short groups and groups too small for the lanes. Some blocks make the pair optional for
// some pipelines (in the lanes or alone) and some for all: those whose inputs have stayed bounded
// give none but step their memories as the others, which is seen in the memories and in every pair
// they give later. Each pipeline takes a NaN (some an infinity too) part-way: from then on until it
// is reset it is unbounded and gives its pairs, NaN, whether optional or not.
TEST_P (HilbertPipelineLanes, EachGivesWhatItsOwnBlocksGive)
{
    const int count = GetParam();
    constexpr int length = 3000;
    std::vector<std::vector<float>> x ((size_t) count);
    for (int k = 0; k < count; ++k)
    {
        x[(size_t) k] = make_signal (SignalKind::noise, length, 100 + k);
        for (auto& v : x[(size_t) k])
            v *= 0.5f + 0.1f * (float) k;
        x[(size_t) k][(size_t) (50 + 37 * k) % length] = 30.0f;
    }
    // NaNs and infinities here and there (the resets make pipelines bounded again).
    for (int k = 0; k < count; ++k)
    {
        x[(size_t) k][(size_t) (1700 + 97 * k) % length] = std::nanf ("");
        if (k % 3 == 1)
            x[(size_t) k][(size_t) (900 + 131 * k) % length] = -INFINITY;
    }
    // Each pipeline's flag, and what it should say.
    const auto bounded = std::make_unique<bool[]> ((size_t) count), reference = std::make_unique<bool[]> ((size_t) count);
    std::fill_n (bounded.get(), count, true);
    std::fill_n (reference.get(), count, true);
    std::vector<PipelinedHilbert> together ((size_t) count), alone ((size_t) count);
    std::vector<float> a (64), b (64), refA (64), refB (64);
    std::vector<std::vector<float>> outA ((size_t) count, std::vector<float> (64)), outB = outA;

    const int sizes[] { 32, 1, 7, 32, 31, 8, 9, 2, 3, 16, 33, 5, 24, 32, 64, 17, 4, 32 };
    int done = 0;
    for (int block = 0; done < length; ++block)
    {
        const int n = std::min (sizes[block % std::size (sizes)], length - done);
        if (block % 7 == 3)
        {
            together[(size_t) (block % count)].reset();
            alone[(size_t) (block % count)].reset();
            bounded[(size_t) (block % count)] = reference[(size_t) (block % count)] = true;
        }
        // The pair optional: now and then for every pipeline, else for a scattering of them.
        auto optional = [&] (int k) { return block % 9 == 6 || (block % 9 > 2 && (block + 3 * k) % 4 == 1); };
        // What no pair overwrites.
        for (int k = 0; k < count; ++k)
        {
            std::fill (outA[(size_t) k].begin(), outA[(size_t) k].end(), -1.0f);
            std::fill (outB[(size_t) k].begin(), outB[(size_t) k].end(), -1.0f);
        }
        std::vector<PipelinedHilbert::Block> blocks;
        for (int k = 0; k < count; ++k)
        {
            const float* in = x[(size_t) k].data() + done;
            bool* const flag = &bounded[(size_t) k];
            if ((block + k) % 5 == 4)
                together[(size_t) k].process_block (in, outA[(size_t) k].data(), outB[(size_t) k].data(), n, flag, optional (k));
            else
                blocks.push_back (
                    { &together[(size_t) k], in, outA[(size_t) k].data(), outB[(size_t) k].data(), flag, optional (k) });
        }
        PipelinedHilbert::process_blocks (blocks.data(), (int) blocks.size(), n);
        for (int k = 0; k < count; ++k)
        {
            const float* in = x[(size_t) k].data() + done;
            alone[(size_t) k].process_block (in, refA.data(), refB.data(), n);
            ASSERT_TRUE (same_memory (together[(size_t) k], alone[(size_t) k])) << "pipeline " << k << " block " << block;
            reference[(size_t) k] = reference[(size_t) k] && std::all_of (in, in + n, [] (float v) { return std::isfinite (v); });
            ASSERT_EQ (bounded[(size_t) k], reference[(size_t) k]) << "pipeline " << k << " block " << block;
            if (optional (k) && reference[(size_t) k])
            {
                ASSERT_EQ (outA[(size_t) k][0], -1.0f) << "pipeline " << k << " block " << block;
                ASSERT_EQ (outB[(size_t) k][(size_t) n - 1], -1.0f) << "pipeline " << k << " block " << block;
                continue;
            }
            for (int i = 0; i < n; ++i)
            {
                ASSERT_TRUE (same (outA[(size_t) k][(size_t) i], refA[(size_t) i]))
                    << "pipeline " << k << " block " << block << " sample " << done + i;
                ASSERT_TRUE (same (outB[(size_t) k][(size_t) i], refB[(size_t) i]))
                    << "pipeline " << k << " block " << block << " sample " << done + i;
            }
        }
        done += n;
    }
}

INSTANTIATE_TEST_SUITE_P (Counts, HilbertPipelineLanes, ::testing::Values (1, 2, 3, 4, 8, 9, 11, 16, 19, 24),
                          [] (const auto& info) { return std::to_string (info.param) + "Pipelines"; });
} // namespace tessaron::test
