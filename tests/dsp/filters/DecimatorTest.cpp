#include "dsp/filters/Decimator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace tessaron
{
namespace
{

constexpr double pi = 3.14159265358979323846;

/** The output's level against the input's, in dB, of a sine at `cycles` per output sample
    brought down by the factor (the output's first samples, while the filters fill, left out). */
double gain_db (int factor, double cycles)
{
    Decimator d;
    d.prepare (factor);
    const int outputs = 4000, inputs = outputs * factor;
    std::vector<float> l ((size_t) inputs), r ((size_t) inputs), ol ((size_t) outputs + 1), orr ((size_t) outputs + 1);
    for (int i = 0; i < inputs; ++i)
        l[(size_t) i] = r[(size_t) i] = (float) std::sin (2.0 * pi * cycles * i / factor + 0.3);
    const int written = d.process (l.data(), r.data(), inputs, ol.data(), orr.data());
    EXPECT_EQ (written, outputs);
    double sum = 0.0;
    const int from = 400;
    for (int i = from; i < outputs; ++i)
        sum += (double) ol[(size_t) i] * ol[(size_t) i] + (double) orr[(size_t) i] * orr[(size_t) i];
    return 10.0 * std::log10 (sum / (2.0 * (outputs - from)) / 0.5 + 1.0e-30);
}

class DecimatorByFactor : public ::testing::TestWithParam<int>
{
};

// The band below 0.45 of the output rate passes at its level; whatever lies above the output's
// band and would fold back into it stays 95 dB down, however far above (every stage's share).
TEST_P (DecimatorByFactor, KeepsTheBandAndStopsWhatWouldFoldIntoIt)
{
    const int factor = GetParam();
    for (double cycles : { 0.02, 0.2, 0.33, 0.45 })
        EXPECT_NEAR (gain_db (factor, cycles), 0.0, 0.01) << "factor " << factor << ", " << cycles << " of the output rate";

    // Each folds back onto 0.1 to 0.4 of the output rate.
    for (double cycles : { 0.6, 0.9, 1.2, 1.6, 1.9, 2.7, 3.2, 3.6875, 4.4, 5.3, 7.85 })
    {
        if (cycles >= 0.5 * factor)
            continue;
        EXPECT_LT (gain_db (factor, cycles), -95.0) << "factor " << factor << ", " << cycles << " of the output rate";
    }
}

// An impulse on the first input sample of an output sample's group comes out, at its peak, with
// the gain at DC and alike either side, exactly the latency later; the same samples come out
// however the input is cut into calls.
TEST_P (DecimatorByFactor, AnImpulseComesOutAtTheLatencyInAnyCut)
{
    const int factor = GetParam();
    Decimator whole;
    whole.prepare (factor);
    EXPECT_EQ (whole.get_factor(), factor);
    EXPECT_EQ (whole.get_latency_samples(), Decimator::latency_for (factor));

    const int outputs = 300, inputs = outputs * factor, at = 37;
    std::vector<float> l ((size_t) inputs, 0.0f), r ((size_t) inputs, 0.0f);
    l[(size_t) (at * factor)] = 1.0f;
    r[(size_t) (at * factor)] = -0.5f;
    // Something on every sample of the right channel after the impulse's response, for the cuts.
    for (int i = inputs / 2; i < inputs; ++i)
        r[(size_t) i] = (float) std::sin (0.37 * i);
    std::vector<float> ol ((size_t) outputs + 1), orr ((size_t) outputs + 1);
    ASSERT_EQ (whole.process (l.data(), r.data(), inputs, ol.data(), orr.data()), outputs);

    const auto peak = std::max_element (ol.begin(), ol.begin() + outputs,
                                        [] (float a, float b) { return std::abs (a) < std::abs (b); });
    const int centre = at + whole.get_latency_samples();
    EXPECT_EQ ((int) (peak - ol.begin()), centre) << "factor " << factor;
    // Linear phase on whole output samples: the response is the same either side of its peak.
    for (int d = 1; d <= 8; ++d)
        EXPECT_NEAR (ol[(size_t) (centre - d)], ol[(size_t) (centre + d)], 1.0e-6)
            << "factor " << factor << ", " << d << " either side";
    double sum = 0.0;
    for (int i = 0; i < outputs; ++i)
        sum += ol[(size_t) i];
    EXPECT_NEAR (sum * factor, 1.0, 1.0e-5) << "the gain at DC";
    EXPECT_FLOAT_EQ (orr[(size_t) (at + whole.get_latency_samples())], -0.5f * *peak) << "the right channel alike";

    for (int cut : { 1, 3, 7, 32, 33 })
    {
        Decimator pieces;
        pieces.prepare (factor);
        std::vector<float> pl ((size_t) outputs + 1), pr ((size_t) outputs + 1);
        int written = 0;
        for (int start = 0, k = 0; start < inputs; ++k)
        {
            const int n = std::min (cut + (k % 3), inputs - start);
            written += pieces.process (l.data() + start, r.data() + start, n, pl.data() + written, pr.data() + written);
            start += n;
        }
        ASSERT_EQ (written, outputs) << "cut " << cut;
        EXPECT_EQ (std::memcmp (pl.data(), ol.data(), sizeof (float) * (size_t) outputs), 0)
            << "factor " << factor << ", cut " << cut;
        EXPECT_EQ (std::memcmp (pr.data(), orr.data(), sizeof (float) * (size_t) outputs), 0)
            << "factor " << factor << ", cut " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P (Factors, DecimatorByFactor, ::testing::Values (2, 3, 4, 6, 8, 12, 16));

// At a factor of 1 the input passes as it is; a reset forgets what came before.
TEST (Decimator, AFactorOfOneCopiesAndAResetStartsAfresh)
{
    Decimator d;
    d.prepare (1);
    EXPECT_EQ (d.get_latency_samples(), 0);
    const float l[3] { 0.1f, 0.2f, 0.3f }, r[3] { -1.0f, 0.0f, 1.0f };
    float ol[3] {}, orr[3] {};
    ASSERT_EQ (d.process (l, r, 3, ol, orr), 3);
    EXPECT_EQ (std::memcmp (ol, l, sizeof l), 0);
    EXPECT_EQ (std::memcmp (orr, r, sizeof r), 0);

    d.prepare (4);
    std::vector<float> loud (400, 1.0f), out_l (101), out_r (101);
    d.process (loud.data(), loud.data(), 400, out_l.data(), out_r.data());
    d.reset();
    std::vector<float> quiet (400, 0.0f);
    ASSERT_EQ (d.process (quiet.data(), quiet.data(), 400, out_l.data(), out_r.data()), 100);
    EXPECT_EQ (*std::max_element (out_l.begin(), out_l.begin() + 100), 0.0f);
    EXPECT_EQ (*std::min_element (out_r.begin(), out_r.begin() + 100), 0.0f);
}

} // namespace
} // namespace tessaron
