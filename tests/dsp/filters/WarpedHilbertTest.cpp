#include "dsp/filters/WarpedHilbert.h"
#include "support/DspTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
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
