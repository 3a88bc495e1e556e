#include "dsp/filters/WarpedHilbert.h"
#include "support/DspTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace tessaron::test
{
namespace
{

// At 48 kHz and below the network is HilbertTransformer's, sample for sample.
TEST (WarpedHilbert, AtFortyEightKilohertzAndBelowIsTheNetworkItself)
{
    for (const double rate : { 8000.0, 44100.0, 48000.0 })
    {
        const auto x = make_signal (SignalKind::noise, 4096);
        WarpedHilbert warped;
        warped.prepare (rate);
        HilbertTransformer plain;
        std::vector<float> a (x.size()), b (x.size()), pa (x.size()), pb (x.size());
        for (int at = 0; at < (int) x.size(); at += 32)
        {
            warped.process_block (x.data() + at, a.data() + at, b.data() + at, 32);
            plain.process_block (x.data() + at, pa.data() + at, pb.data() + at, 32);
        }
        EXPECT_EQ (warped.get_warp(), 0.0) << rate;
        EXPECT_EQ (a, pa) << rate;
        EXPECT_EQ (b, pb) << rate;
    }
}

// Sample by sample, two side by side and four side by side give what each network gives over
// its blocks alone, at 48 kHz (the plain network's vector paths) and above it (the warped one's
// lanes), the guard against denormals included (two of the four channels as quiet as a dying
// tail), four whose first outputs overwrite their inputs, and four that take turns between running
// side by side and each alone (as a voice's grouping changes from block to block).
TEST (WarpedHilbert, OneByOneInPairsAndInFoursGiveEachNetworksBlocks)
{
    constexpr int n = 2048;
    for (const double rate : { 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        std::vector<float> x[4];
        for (int c = 0; c < 4; ++c)
        {
            x[c] = make_signal (SignalKind::noise, n, (unsigned) c + 1);
            if (c >= 2)
                for (auto& v : x[c])
                    v *= 1.0e-18f;
        }
        WarpedHilbert alone[4], stepped, paired[4], four[4], inPlace[4], turns[4];
        for (auto* set : { &alone, &paired, &four, &inPlace, &turns })
            for (auto& h : *set)
                h.prepare (rate);
        stepped.prepare (rate);
        using Outputs = std::array<std::vector<float>, 4>;
        Outputs a, b, pa, pb, fa, fb, ia, ib, ta, tb;
        for (auto* o : { &a, &b, &pa, &pb, &fa, &fb, &ib, &ta, &tb })
            for (auto& v : *o)
                v.assign ((size_t) n, 0.0f);
        for (int c = 0; c < 4; ++c)
            ia[(size_t) c] = x[c];
        for (int at = 0; at < n; at += 32)
        {
            for (int c = 0; c < 4; ++c)
            {
                alone[c].process_block (x[c].data() + at, a[c].data() + at, b[c].data() + at, 32);
                alone[c].snap_to_zero();
            }
            for (int c = 0; c < 4; c += 2)
            {
                WarpedHilbert::process_block_pair (paired[c], paired[c + 1], x[c].data() + at, x[c + 1].data() + at,
                                                   pa[c].data() + at, pb[c].data() + at, pa[c + 1].data() + at,
                                                   pb[c + 1].data() + at, 32);
                paired[c].snap_to_zero();
                paired[c + 1].snap_to_zero();
            }
            WarpedHilbert* const h[4] = { &four[0], &four[1], &four[2], &four[3] };
            const float* const in[4] = { x[0].data() + at, x[1].data() + at, x[2].data() + at, x[3].data() + at };
            float* const outA[4] = { fa[0].data() + at, fa[1].data() + at, fa[2].data() + at, fa[3].data() + at };
            float* const outB[4] = { fb[0].data() + at, fb[1].data() + at, fb[2].data() + at, fb[3].data() + at };
            WarpedHilbert::process_block_four (h, in, outA, outB, 32, true);
            WarpedHilbert* const hi[4] = { &inPlace[0], &inPlace[1], &inPlace[2], &inPlace[3] };
            float* const io[4] = { ia[0].data() + at, ia[1].data() + at, ia[2].data() + at, ia[3].data() + at };
            float* const ioB[4] = { ib[0].data() + at, ib[1].data() + at, ib[2].data() + at, ib[3].data() + at };
            WarpedHilbert::process_block_four (hi, { io[0], io[1], io[2], io[3] }, io, ioB, 32, true);
            float* const turnA[4] = { ta[0].data() + at, ta[1].data() + at, ta[2].data() + at, ta[3].data() + at };
            float* const turnB[4] = { tb[0].data() + at, tb[1].data() + at, tb[2].data() + at, tb[3].data() + at };
            if (at / 32 % 3 == 2)
                for (int c = 0; c < 4; ++c)
                {
                    turns[c].process_block (in[c], turnA[c], turnB[c], 32);
                    turns[c].snap_to_zero();
                }
            else
            {
                WarpedHilbert* const ht[4] = { &turns[0], &turns[1], &turns[2], &turns[3] };
                WarpedHilbert::process_block_four (ht, in, turnA, turnB, 32, true);
            }
        }
        // One by one on a loud channel, where the guard has nothing to flush.
        for (int i = 0; i < n; ++i)
        {
            const auto [p, q] = stepped.process (x[0][(size_t) i]);
            ASSERT_EQ (p, a[0][(size_t) i]) << i;
            ASSERT_EQ (q, b[0][(size_t) i]) << i;
        }
        // The first sample where two channels' outputs part, -1 where they never do.
        const auto parts = [] (const std::vector<float>& x, const std::vector<float>& y) {
            const auto m = std::mismatch (x.begin(), x.end(), y.begin());
            return m.first == x.end() ? -1 : (int) (m.first - x.begin());
        };
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_EQ (parts (pa[(size_t) c], a[(size_t) c]), -1) << "paired, channel " << c;
            EXPECT_EQ (parts (pb[(size_t) c], b[(size_t) c]), -1) << "paired, channel " << c;
            EXPECT_EQ (parts (fa[(size_t) c], a[(size_t) c]), -1) << "four, channel " << c;
            EXPECT_EQ (parts (fb[(size_t) c], b[(size_t) c]), -1) << "four, channel " << c;
            EXPECT_EQ (parts (ia[(size_t) c], a[(size_t) c]), -1) << "four in place, channel " << c;
            EXPECT_EQ (parts (ib[(size_t) c], b[(size_t) c]), -1) << "four in place, channel " << c;
            EXPECT_EQ (parts (ta[(size_t) c], a[(size_t) c]), -1) << "four by turns, channel " << c;
            EXPECT_EQ (parts (tb[(size_t) c], b[(size_t) c]), -1) << "four by turns, channel " << c;
        }
    }
}

// Four side by side over pieces of every length up to a sub-block, most of them not a whole
// number of vectors, give each network's samples one by one (no guard: loud channels).
TEST (WarpedHilbert, InFoursOverUnevenPiecesGiveEachNetworksSamples)
{
    constexpr int n = 600;
    constexpr int pieces[] = { 1, 7, 32, 9, 3, 16, 31, 8, 2, 24, 5 };
    for (const double rate : { 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        WarpedHilbert stepped[4], four[4];
        std::vector<float> x[4], a[4], b[4];
        for (int c = 0; c < 4; ++c)
        {
            stepped[c].prepare (rate);
            four[c].prepare (rate);
            x[c] = make_signal (SignalKind::noise, n, (unsigned) c + 7);
            a[c].assign ((size_t) n, 0.0f);
            b[c].assign ((size_t) n, 0.0f);
        }
        WarpedHilbert* const h[4] = { &four[0], &four[1], &four[2], &four[3] };
        for (int at = 0, k = 0; at < n; ++k)
        {
            const int m = std::min (pieces[k % std::size (pieces)], n - at);
            WarpedHilbert::process_block_four (h, { x[0].data() + at, x[1].data() + at, x[2].data() + at, x[3].data() + at },
                                               { a[0].data() + at, a[1].data() + at, a[2].data() + at, a[3].data() + at },
                                               { b[0].data() + at, b[1].data() + at, b[2].data() + at, b[3].data() + at }, m);
            at += m;
        }
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < n; ++i)
            {
                const auto [p, q] = stepped[c].process (x[c][(size_t) i]);
                ASSERT_EQ (p, a[c][(size_t) i]) << "channel " << c << ", sample " << i;
                ASSERT_EQ (q, b[c][(size_t) i]) << "channel " << c << ", sample " << i;
            }
    }
}

// The guard against denormals, unwarped (48 kHz) and warped (192 kHz): after a block of a tail
// as quiet as 1e-16, the guard leaves every memory at zero, so the next silent block is digital
// silence where a network left unguarded still rings; after a loud block it keeps the memories,
// and the silent block rings as the unguarded one's does.
TEST (WarpedHilbert, TheGuardFlushesAQuietTailAndKeepsALoudOne)
{
    for (const double rate : { 48000.0, 192000.0 })
        for (const float level : { 1.0e-16f, 0.5f })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, level " << level);
            auto x = make_signal (SignalKind::noise, 32, 5);
            for (auto& v : x)
                v *= level;
            x.resize (64, 0.0f);
            WarpedHilbert guarded, unguarded;
            guarded.prepare (rate);
            unguarded.prepare (rate);
            std::vector<float> a (64), b (64), ua (64), ub (64);
            guarded.process_block (x.data(), a.data(), b.data(), 32);
            unguarded.process_block (x.data(), ua.data(), ub.data(), 32);
            guarded.snap_to_zero();
            guarded.process_block (x.data() + 32, a.data() + 32, b.data() + 32, 32);
            unguarded.process_block (x.data() + 32, ua.data() + 32, ub.data() + 32, 32);

            const auto silent = [] (const std::vector<float>& v) {
                return std::all_of (v.begin() + 32, v.end(), [] (float s) { return s == 0.0f; });
            };
            ASSERT_FALSE (silent (ua) && silent (ub)) << "the unguarded network stops ringing by itself";
            if (level < 1.0e-15f)
            {
                EXPECT_TRUE (silent (a));
                EXPECT_TRUE (silent (b));
            }
            else
            {
                EXPECT_EQ (a, ua);
                EXPECT_EQ (b, ub);
            }
        }
}

struct PairCase
{
    double rate, hz;
};

class WarpedHilbertPair : public ::testing::TestWithParam<PairCase>
{
};

// A steady sine's pair keeps a steady magnitude (the two outputs 90 degrees apart) from 20 Hz to
// 20 kHz at every rate, as the network does at 48 kHz: at 192 kHz the plain network's pair is 20
// degrees off at 40 Hz and its magnitude swings by a third with each cycle.
TEST_P (WarpedHilbertPair, ASinesMagnitudeIsSteady)
{
    const auto [rate, hz] = GetParam();
    const int n = (int) (rate * 0.6);
    const auto x = make_sine (hz, rate, 1.0f, n);
    WarpedHilbert h;
    h.prepare (rate);
    std::vector<float> a ((size_t) n), b ((size_t) n);
    for (int at = 0; at < n; at += 32)
        h.process_block (x.data() + at, a.data() + at, b.data() + at, std::min (32, n - at));

    double lo = 1.0e9, hi = 0.0;
    for (int i = n / 2; i < n; ++i)
    {
        const double m = std::hypot ((double) a[(size_t) i], (double) b[(size_t) i]);
        lo = std::min (lo, m);
        hi = std::max (hi, m);
    }
    // The network's own error at 48 kHz is 1.7 degrees at 20 Hz: a swing of 3 %.
    EXPECT_LT ((hi - lo) / (hi + lo), 0.035) << "from " << lo << " to " << hi;
    EXPECT_NEAR (0.5 * (hi + lo), 1.0, 0.035);
}

INSTANTIATE_TEST_SUITE_P (Rates, WarpedHilbertPair,
                          ::testing::Values (PairCase { 48000.0, 20.0 }, PairCase { 96000.0, 20.0 }, PairCase { 192000.0, 20.0 },
                                             PairCase { 192000.0, 40.0 }, PairCase { 192000.0, 20000.0 },
                                             PairCase { 384000.0, 20.0 }, PairCase { 384000.0, 100.0 },
                                             PairCase { 384000.0, 20000.0 }),
                          [] (const auto& info) {
    return std::to_string ((int) info.param.rate) + "Hz" + std::to_string ((int) info.param.hz);
});

} // namespace
} // namespace tessaron::test
