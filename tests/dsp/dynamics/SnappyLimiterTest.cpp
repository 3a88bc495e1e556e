#include "dsp/dynamics/PeakMeter.h"
#include "dsp/dynamics/SnappyLimiter.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace tessaron
{
namespace
{

// The master output's limiter settings.
void set_up_limiter (SnappyLimiter& l)
{
    l.set_attack_time (0.0f);
    l.set_release_time (0.01f);
    l.set_knee (12.0f);
    l.set_threshold (0.0f);
    l.set_makeup_gain (-0.2f);
    l.set_ratio (1000.0f);
}

std::vector<float> sine (float amplitude, double rate, int n, double hz = 100.0)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = amplitude * (float) std::sin (2.0 * M_PI * hz * i / rate);
    return x;
}

float limited_peak_db (float amplitude)
{
    SnappyLimiter limiter (0.001f);
    limiter.prepare ({ 48000.0, 32, 2 });
    set_up_limiter (limiter);
    auto l = sine (amplitude, 48000.0, 48000);
    auto r = l;
    for (int pos = 0; pos < 48000; pos += 32)
        limiter.process (l.data() + pos, r.data() + pos, 32);
    float peak = 0.0f;
    for (size_t i = 24000; i < l.size(); ++i)
        peak = std::max (peak, std::abs (l[i]));
    return 20.0f * std::log10 (peak);
}

TEST (SnappyLimiter, BringsASineAboveFullScaleJustBelowIt)
{
    EXPECT_NEAR (limited_peak_db (2.0f), -0.19f, 0.1f);
    // A peak at 0 dBFS sits in the middle of the knee: about 1.5 dB reduction plus the makeup.
    EXPECT_NEAR (limited_peak_db (1.0f), -1.7f, 0.2f);
}

struct LimiterLatencyCase
{
    double rate;
    int samples;
};

class LimiterDelay : public ::testing::TestWithParam<LimiterLatencyCase>
{
};

TEST_P (LimiterDelay, AQuietImpulseComesOutAfterOneMillisecond)
{
    const auto c = GetParam();
    SnappyLimiter limiter (0.001f);
    limiter.prepare ({ c.rate, 32, 2 });
    set_up_limiter (limiter);
    EXPECT_EQ (limiter.get_delay_in_samples(), c.samples);

    std::vector<float> l (256, 0.0f), r (256, 0.0f);
    l[3] = 0.1f;
    for (int pos = 0; pos < 256; pos += 32)
        limiter.process (l.data() + pos, r.data() + pos, 32);
    for (size_t i = 0; i < l.size(); ++i)
    {
        if (i == (size_t) (3 + c.samples))
            continue;
        ASSERT_EQ (l[i], 0.0f) << i;
    }
    EXPECT_NEAR (l[(size_t) (3 + c.samples)], 0.1f * std::pow (10.0f, -0.01f), 1.0e-5f);
}

INSTANTIATE_TEST_SUITE_P (Rates, LimiterDelay,
                          ::testing::Values (LimiterLatencyCase { 44100.0, 44 }, LimiterLatencyCase { 48000.0, 48 }));

TEST (SnappyLimiter, ZeroLookaheadBypassesTheDelayAndKeepsReductionsFinite)
{
    SnappyLimiter limiter (0.0f);
    limiter.prepare ({ 48000.0, 32, 2 });
    set_up_limiter (limiter);
    EXPECT_EQ (limiter.get_delay_in_samples(), 0);
    auto l = sine (4.0f, 48000.0, 4800);
    auto r = l;
    for (int pos = 0; pos < 4800; pos += 32)
        limiter.process (l.data() + pos, r.data() + pos, 32);
    for (float x : l)
        ASSERT_TRUE (std::isfinite (x));
    EXPECT_LT (std::abs (l[1200]), 1.0f);
}

// Without lookahead nothing is faded in: each reduction stands as computed, and silence (a
// reduction of 0 dB) must not turn into a ramp of zero length.
TEST (SnappyLimiter, ZeroLookaheadLeavesAQuietSignalAtTheMakeUpGain)
{
    SnappyLimiter limiter (0.0f);
    limiter.prepare ({ 48000.0, 32, 2 });
    set_up_limiter (limiter);
    auto l = sine (0.1f, 48000.0, 4800);
    std::fill (l.begin(), l.begin() + 320, 0.0f);
    auto r = l;
    const auto in = l;
    std::feclearexcept (FE_ALL_EXCEPT);
    for (int pos = 0; pos < 4800; pos += 32)
        limiter.process (l.data() + pos, r.data() + pos, 32);
    EXPECT_FALSE (std::fetestexcept (FE_INVALID)) << "0 / 0 somewhere on the way";
    const float makeup = std::pow (10.0f, -0.2f / 20.0f);
    for (size_t i = 0; i < l.size(); ++i)
        ASSERT_NEAR (l[i], in[i] * makeup, 1.0e-6f) << i;
}

// Every reduction is preceded by a linear ramp from 0 dB that starts one lookahead earlier: in
// the delayed audio the gain starts going down 1 ms before the peak comes out.
TEST (SnappyLimiter, GainReductionRampsInOverTheLookaheadBeforeThePeak)
{
    SnappyLimiter limiter (0.001f);
    limiter.prepare ({ 48000.0, 32, 2 });
    set_up_limiter (limiter);
    const int d = limiter.get_delay_in_samples();
    ASSERT_EQ (d, 48);

    // A steady level below the knee, one sample 18 dB higher.
    const int spike = 1000;
    std::vector<float> l (2048, 0.25f);
    l[(size_t) spike] = 2.0f;
    auto r = l;
    const auto in = l;
    for (int pos = 0; pos < 2048; pos += 32)
        limiter.process (l.data() + pos, r.data() + pos, 32);

    auto reduction_db = [&] (int t) { return 20.0f * std::log10 (l[(size_t) t] / in[(size_t) (t - d)]) + 0.2f; };
    const float full = reduction_db (spike + d);
    EXPECT_LT (full, -5.0f);
    EXPECT_NEAR (reduction_db (spike - 1), 0.0f, 1.0e-3f);
    for (int k : { 1, 12, 24, 36, 47 })
        EXPECT_NEAR (reduction_db (spike + k), full * (float) k / (float) d, 0.05f) << k;
}

// A shallower reduction just before a deeper one: the deeper one's ramp is the lower one back to
// the shallower peak, and beyond the deeper ramp's start the shallower one's ramp, which starts a
// full lookahead before its own peak, still stands. Both peaks fall in one block.
TEST (SnappyLimiter, EachReductionRampsInOverTheLookaheadThoughADeeperOneFollowsWithinIt)
{
    SnappyLimiter limiter (0.001f);
    limiter.prepare ({ 48000.0, 32, 2 });
    set_up_limiter (limiter);
    const int d = limiter.get_delay_in_samples();
    ASSERT_EQ (d, 48);

    // +6 dB just above the knee (about 6 dB of reduction), +18 dB far above it.
    const int shallow = 1000, deep = 1004;
    std::vector<float> l (2048, 0.25f);
    l[(size_t) shallow] = 2.0f;
    l[(size_t) deep] = 8.0f;
    auto r = l;
    const auto in = l;
    for (int pos = 0; pos < 2048; pos += 32)
        limiter.process (l.data() + pos, r.data() + pos, 32);

    auto reduction_db = [&] (int t) { return 20.0f * std::log10 (l[(size_t) t] / in[(size_t) (t - d)]) + 0.2f; };
    // What the gain computer makes of each peak (slope -0.999), both above the knee.
    const float shallow_full = -0.999f * 20.0f * std::log10 (2.0f), deep_full = -0.999f * 20.0f * std::log10 (8.0f);
    EXPECT_NEAR (reduction_db (deep + d), deep_full, 0.02f);
    // The deeper ramp reaches the shallower peak lower than its own reduction.
    EXPECT_NEAR (reduction_db (shallow + d), deep_full * (float) (d - (deep - shallow)) / (float) d, 0.02f);
    EXPECT_NEAR (reduction_db (shallow - 1), 0.0f, 1.0e-3f);
    // k samples of input before the shallow peak.
    for (int k = 1; k < d; ++k)
    {
        const float expected = std::min (shallow_full * (float) (d - k) / (float) d,
                                         deep_full * (float) (d - k - (deep - shallow)) / (float) d);
        EXPECT_NEAR (reduction_db (shallow + d - k), std::min (expected, 0.0f), 0.02f) << k;
    }
}

// The lengths of the pieces a stream is processed in: the processor cuts each host block into
// sub-blocks of at most 32 samples, so their ends move with the host's block.
struct PiecesCase
{
    const char* name;
    std::vector<int> lengths; // repeated to the end of the stream
};

class LimiterPieces : public ::testing::TestWithParam<PiecesCase>
{
};

void PrintTo (const PiecesCase& c, std::ostream* os)
{
    *os << c.name;
}

// A loud, uneven signal: a chord swelling and fading, peaks from below the knee to +18 dB, the
// channels apart.
void swelling_chord (std::vector<float>& left, std::vector<float>& right, int total)
{
    left.resize ((size_t) total);
    right.resize ((size_t) total);
    for (int i = 0; i < total; ++i)
    {
        const double t = i / 48000.0;
        const double swell = 0.2 + 3.8 * std::pow (std::sin (M_PI * 7.0 * t), 2.0);
        left[(size_t) i] = (float) (swell
                                    * (std::sin (2.0 * M_PI * 110.0 * t) + 0.8 * std::sin (2.0 * M_PI * 277.0 * t)
                                       + 0.5 * std::sin (2.0 * M_PI * 1630.0 * t)));
        right[(size_t) i] = (float) (swell * (0.7 * std::sin (2.0 * M_PI * 165.0 * t) + std::sin (2.0 * M_PI * 311.0 * t + 1.0)));
    }
}

TEST_P (LimiterPieces, GiveTheSameSamplesAsWholeBlocks)
{
    constexpr int total = 24000;
    std::vector<float> left, right;
    swelling_chord (left, right, total);

    auto run = [&] (const std::vector<int>& lengths) {
        SnappyLimiter limiter (0.001f);
        limiter.prepare ({ 48000.0, 32, 2 });
        set_up_limiter (limiter);
        auto l = left, r = right;
        size_t piece = 0;
        for (int pos = 0; pos < total;)
        {
            const int n = std::min (lengths[piece++ % lengths.size()], total - pos);
            limiter.process (l.data() + pos, r.data() + pos, n);
            pos += n;
        }
        return std::make_pair (l, r);
    };

    const auto whole = run ({ 32 });
    ASSERT_LT (*std::min_element (whole.first.begin(), whole.first.end()), -0.9f) << "the limiter has nothing to do";
    const auto pieces = run (GetParam().lengths);
    for (int i = 0; i < total; ++i)
    {
        ASSERT_EQ (pieces.first[(size_t) i], whole.first[(size_t) i]) << "left, sample " << i;
        ASSERT_EQ (pieces.second[(size_t) i], whole.second[(size_t) i]) << "right, sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Lengths, LimiterPieces,
                          ::testing::Values (PiecesCase { "OneByOne", { 1 } },
                                             PiecesCase { "Uneven", { 32, 7, 1, 25, 32, 13, 31, 2, 19 } },
                                             // A host block of 100: three whole sub-blocks and one of 4.
                                             PiecesCase { "HostBlockOf100", { 32, 32, 32, 4 } }),
                          [] (const auto& info) { return std::string (info.param.name); });

// The quick path (the curve in vector lanes, a ramp walked only where it lowers the value before
// it) against every sample through the whole gain computer and every ramp walked, bit for bit.
struct QuickCase
{
    const char* name;
    int block;                // the prepared block size
    std::vector<int> lengths; // the pieces, repeated to the end of the stream
};

class LimiterQuickPath : public ::testing::TestWithParam<QuickCase>
{
};

void PrintTo (const QuickCase& c, std::ostream* os)
{
    *os << c.name;
}

TEST_P (LimiterQuickPath, GivesTheWholePathsSamplesBitForBit)
{
    const auto& c = GetParam();
    // The chord, then silence (the limiter at rest), a held level inside the knee, single peaks
    // deepening one after another (each ramp reaching back over the ones before) and a release.
    std::vector<float> left, right;
    swelling_chord (left, right, 12000);
    left.resize (20000, 0.0f);
    right.resize (20000, 0.0f);
    for (int i = 13000; i < 16000; ++i)
        left[(size_t) i] = right[(size_t) i] = (i % 2 == 0 ? 0.7f : -0.7f);
    for (int k = 0; k < 40; ++k)
        left[(size_t) (16000 + 7 * k)] = 1.0f + 0.25f * (float) k;
    const int total = (int) left.size();

    // The samples and each piece's deepest reduction (what the indicator reads).
    struct Run
    {
        std::vector<float> l, r, deepest;
    };
    auto run = [&] (bool shortcuts) {
        SnappyLimiter limiter (0.001f);
        limiter.prepare ({ 48000.0, (juce::uint32) c.block, 2 });
        set_up_limiter (limiter);
        limiter.shortcuts = shortcuts;
        Run out { left, right, {} };
        size_t piece = 0;
        for (int pos = 0; pos < total;)
        {
            const int n = std::min (c.lengths[piece++ % c.lengths.size()], total - pos);
            limiter.process (out.l.data() + pos, out.r.data() + pos, n);
            out.deepest.push_back (limiter.get_max_gain_reduction());
            pos += n;
        }
        return out;
    };
    const auto whole = run (false);
    const auto quick = run (true);
    ASSERT_LT (*std::min_element (whole.deepest.begin(), whole.deepest.end()), -12.0f) << "the limiter has nothing to do";
    for (size_t k = 0; k < whole.deepest.size(); ++k)
        ASSERT_EQ (quick.deepest[k], whole.deepest[k]) << "piece " << k;
    for (int i = 0; i < total; ++i)
    {
        ASSERT_EQ (quick.l[(size_t) i], whole.l[(size_t) i]) << "left, sample " << i;
        ASSERT_EQ (quick.r[(size_t) i], whole.r[(size_t) i]) << "right, sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Pieces, LimiterQuickPath,
                          ::testing::Values (QuickCase { "SubBlocks", 32, { 32 } },
                                             QuickCase { "UnevenPieces", 32, { 32, 7, 1, 25, 32, 13, 31, 2, 19 } },
                                             // Longer than the lanes' chunk: a run of the ring's whole length.
                                             QuickCase { "LongBlocks", 300, { 300, 129, 64, 3 } }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (SnappyLimiter, TheLouderChannelSetsOneGainForBoth)
{
    SnappyLimiter limiter (0.001f);
    limiter.prepare ({ 48000.0, 32, 2 });
    set_up_limiter (limiter);
    std::vector<float> l (4800, 4.0f), r (4800, 0.5f);
    for (int pos = 0; pos < 4800; pos += 32)
        limiter.process (l.data() + pos, r.data() + pos, 32);
    EXPECT_NEAR (l.back() / r.back(), 8.0f, 1.0e-3f);
    EXPECT_TRUE (limiter.is_reducing());
}

TEST (PeakMeter, DecayAndHoldFollowTheTimeValue)
{
    PeakMeter m (0.03f);
    EXPECT_NEAR (m.get_decay(), 0.9996824f, 1.0e-7f);
    EXPECT_EQ (m.get_hold_length(), 21520);
    PeakMeter fast (2.0f);
    EXPECT_FLOAT_EQ (fast.get_decay(), 0.9f);
    EXPECT_EQ (fast.get_hold_length(), 4410);

    m.prepare (48000.0);
    std::vector<float> block (32, 0.0f);
    block[0] = 1.5f;
    m.process (block.data(), 32);
    EXPECT_TRUE (m.is_clipped());
    EXPECT_NEAR (m.get_db(), 20.0f * std::log10 (1.5f * std::pow (m.get_decay(), 31.0f)) + 3.0103f, 1.0e-3f);

    std::fill (block.begin(), block.end(), 0.0f);
    int blocks = 1;
    while (m.is_clipped() && blocks < 10000)
    {
        m.process (block.data(), 32);
        ++blocks;
    }
    // The hold is (0.97 x 0.4 + 0.1) x 48000 = 23424 samples, counted down per block.
    EXPECT_EQ (blocks, 23424 / 32 + 1);
    EXPECT_FLOAT_EQ (m.get_level(), 0.0f);
    EXPECT_FLOAT_EQ (level_to_meter_fraction (m), 0.0f);
}

} // namespace
} // namespace tessaron
