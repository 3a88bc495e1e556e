/*
 * Checks how the oversampler picks its number of doubling stages, and that going up and down again
 * keeps the signal. Order cases compare the requested count with the one chosen for a rate. The
 * round-trip test then feeds 32-sample blocks through process_up and process_down, which work as a
 * pair on the same channel memory, and measures level and delay.
 */
#include "support/DspTestSignals.h"

#include "dsp/Oversampler.h"

#include <gtest/gtest.h>

namespace tessaron
{
namespace
{

using namespace test;

struct OrderCase
{
    int requested;
    double rate;
    int order;
};

class OversamplerOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P (OversamplerOrder, HighRatesNeedFewerStages)
{
    const auto c = GetParam();
    Oversampler os (c.requested, true);
    os.prepare (c.rate);
    EXPECT_EQ (os.get_order(), c.order);
    EXPECT_DOUBLE_EQ (os.get_oversampled_rate(), c.rate * (1 << c.order));

    // The upsampled view holds 2^order samples per input sample.
    std::vector<float> x (32, 0.0f);
    auto up = os.process_up (x.data(), 32);
    EXPECT_EQ (up.size, 32 << c.order);
    // The view aliases the caller's samples only at order 0; otherwise it is separate memory.
    EXPECT_EQ (up.data == x.data(), c.order == 0);
}

// The cases drop one stage from 88000 Hz on and two at 192000 Hz, stopping at 0: a request of 3 at
// 192000 gives 1, a request of 1 gives 0. The pair 87999 and 88000 pins the boundary.
INSTANTIATE_TEST_SUITE_P (Rates, OversamplerOrder,
                          ::testing::Values (OrderCase { 1, 44100.0, 1 }, OrderCase { 1, 48000.0, 1 },
                                             OrderCase { 1, 87999.0, 1 }, OrderCase { 1, 88000.0, 0 },
                                             OrderCase { 1, 88200.0, 0 }, OrderCase { 1, 96000.0, 0 },
                                             OrderCase { 1, 192000.0, 0 }, OrderCase { 2, 48000.0, 2 },
                                             OrderCase { 2, 96000.0, 1 }, OrderCase { 3, 192000.0, 1 },
                                             OrderCase { 3, 44100.0, 3 }, OrderCase { 0, 44100.0, 0 }));

TEST (Oversampler, UnpreparedOrNegativeRateLeavesTheChannelAlone)
{
    // A negative rate ends in order 0, where up and down are pass-throughs: the samples stay
    // exactly 0.5 and the latency is 0.
    Oversampler os (1, false);
    os.prepare (-1.0);
    EXPECT_EQ (os.get_order(), 0);
    std::vector<float> x (32, 0.5f);
    auto up = os.process_up (x.data(), 32);
    EXPECT_EQ (up.data, x.data());
    os.process_down (x.data(), 32);
    EXPECT_EQ (x[5], 0.5f);
    EXPECT_EQ (os.get_latency_samples(), 0.0f);
}

class OversamplerRoundTrip : public ::testing::TestWithParam<bool> {};

TEST_P (OversamplerRoundTrip, UpAndDownKeepsTheLevelAndReportsItsLatency)
{
    constexpr double rate = 48000.0;
    const bool integerLatency = GetParam();
    Oversampler os (1, integerLatency);
    os.prepare (rate);
    const float latency = os.get_latency_samples();
    EXPECT_GT (latency, 0.0f);
    if (integerLatency)
    {
        EXPECT_EQ (latency, std::round (latency));
    }

    auto x = make_sine (1000.0, rate, 0.5f, 9600);
    for (size_t i = 0; i < x.size(); i += 32)
    {
        auto up = os.process_up (x.data() + i, 32);
        for (int k = 0; k < up.size; ++k)
            up[k] *= 1.0f; // a stage would run here at the doubled rate
        os.process_down (x.data() + i, 32);
    }
    // The first 4800 samples are skipped to leave out the filters' start-up. The rest is 100 whole
    // periods of 48 samples, and 0.05 dB allows a level error of roughly 0.6 percent.
    EXPECT_NEAR (to_db (sine_amplitude (x, 4800, 9600) / 0.5), 0.0, 0.05);

    // The latency is where an impulse's energy comes out.
    os.reset();
    auto imp = make_signal (SignalKind::impulse, 256);
    for (size_t i = 0; i < imp.size(); i += 32)
    {
        os.process_up (imp.data() + i, 32);
        os.process_down (imp.data() + i, 32);
    }
    // Magnitudes are compared so that a negative peak counts too. Its index is set directly
    // against the reported latency, with three samples of slack.
    const auto peak = std::max_element (imp.begin(), imp.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
    EXPECT_NEAR ((double) (peak - imp.begin()), (double) latency, 3.0);
}

INSTANTIATE_TEST_SUITE_P (LatencyKinds, OversamplerRoundTrip, ::testing::Bool());

} // namespace
} // namespace tessaron
