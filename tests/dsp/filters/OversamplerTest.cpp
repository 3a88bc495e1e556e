#include "support/DspTestSignals.h"

#include "dsp/filters/HalfbandKernel.h"
#include "dsp/filters/Oversampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <tuple>
#include <vector>

namespace tessaron
{
namespace
{

using namespace test;

// The delay line run on both channels at once gives each channel's samples of the one-channel
// form: delays on the fractional path (under one sample, and a whole sample folded into the
// fraction) and on the general one, blocks of every length.
TEST (ThiranDelay, ThePairGivesEachChannelsSamples)
{
    for (float d : { 0.3f, 1.2f, 1.7f, 2.0f })
    {
        Oversampler::ThiranDelay pair, alone;
        pair.set (d);
        alone.set (d);
        juce::Random rng (7);
        std::vector<float> l (3000), r (3000);
        for (size_t i = 0; i < l.size(); ++i)
        {
            l[i] = (float) std::sin (0.01 * (double) i);
            r[i] = rng.nextFloat() * 2.0f - 1.0f;
        }
        auto l2 = l, r2 = r;
        for (int start = 0, k = 0; start < (int) l.size(); ++k)
        {
            const int n = std::min (1 + (k * 5) % 32, (int) l.size() - start);
            pair.process_pair (l.data() + start, r.data() + start, n);
            alone.process (0, l2.data() + start, n);
            alone.process (1, r2.data() + start, n);
            start += n;
        }
        ASSERT_EQ (std::memcmp (l.data(), l2.data(), l.size() * sizeof (float)), 0) << "delay " << d << ", left";
        ASSERT_EQ (std::memcmp (r.data(), r2.data(), r.size() * sizeof (float)), 0) << "delay " << d << ", right";
    }
}

struct OrderCase
{
    int requested;
    double rate;
    int order;
};

class OversamplerOrder : public ::testing::TestWithParam<OrderCase>
{
};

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
    EXPECT_EQ (up.data == x.data(), c.order == 0);
}

INSTANTIATE_TEST_SUITE_P (Rates, OversamplerOrder,
                          ::testing::Values (OrderCase { 1, 44100.0, 1 }, OrderCase { 1, 48000.0, 1 },
                                             OrderCase { 1, 87999.0, 1 }, OrderCase { 1, 88000.0, 0 },
                                             OrderCase { 1, 88200.0, 0 }, OrderCase { 1, 96000.0, 0 },
                                             OrderCase { 1, 192000.0, 0 }, OrderCase { 2, 48000.0, 2 },
                                             OrderCase { 2, 96000.0, 1 }, OrderCase { 3, 192000.0, 1 },
                                             OrderCase { 3, 44100.0, 3 }, OrderCase { 0, 44100.0, 0 }));

TEST (Oversampler, UnpreparedOrNegativeRateLeavesTheChannelAlone)
{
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

class OversamplerRoundTrip : public ::testing::TestWithParam<bool>
{
};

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
    EXPECT_NEAR (to_db (sine_amplitude (x, 4800, 9600) / 0.5), 0.0, 0.05);

    // The latency is where an impulse's energy comes out.
    os.reset();
    auto imp = make_signal (SignalKind::impulse, 256);
    for (size_t i = 0; i < imp.size(); i += 32)
    {
        os.process_up (imp.data() + i, 32);
        os.process_down (imp.data() + i, 32);
    }
    const auto peak = std::max_element (imp.begin(), imp.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
    EXPECT_NEAR ((double) (peak - imp.begin()), (double) latency, 3.0);
}

INSTANTIATE_TEST_SUITE_P (LatencyKinds, OversamplerRoundTrip, ::testing::Bool());

// The vector stage against the framework's own oversampling, sample for sample: one and two
// channels, both latency kinds, blocks of changing length, a saturating step at the doubled rate
// (so the downsampler sees content above the host band), then a reset in the middle.
struct SameAsFrameworkCase
{
    int order, channels;
    bool integerLatency;
    double rate;
};

class OversamplerSameAsFramework : public ::testing::TestWithParam<SameAsFrameworkCase>
{
};

TEST_P (OversamplerSameAsFramework, GivesTheFrameworksSamples)
{
    const auto c = GetParam();
    Oversampler ours (c.order, c.integerLatency, c.channels);
    ours.prepare (c.rate);
    using Os = juce::dsp::Oversampling<float>;
    Os theirs ((size_t) c.channels, (size_t) ours.get_order(), Os::filterHalfBandPolyphaseIIR, true, c.integerLatency);
    theirs.initProcessing ((size_t) kSubBlockSize);
    EXPECT_EQ (ours.get_latency_samples(), theirs.getLatencyInSamples());

    std::vector<std::vector<float>> a, b;
    for (int ch = 0; ch < c.channels; ++ch)
    {
        a.push_back (make_signal (SignalKind::noise, 4000, (std::uint32_t) (7 + ch)));
        for (auto& v : a.back())
            v *= 1.5f;
    }
    b = a;

    int mismatches = 0;
    bool wasReset = false;
    for (int start = 0, k = 0; start < 4000; ++k)
    {
        const int n = std::min (1 + (k * 7) % kSubBlockSize, 4000 - start);
        if (start >= 2000 && ! wasReset)
        {
            wasReset = true;
            ours.reset();
            theirs.reset();
        }
        float* mine[2] = { a[0].data() + start, c.channels > 1 ? a[1].data() + start : nullptr };
        float* ref[2] = { b[0].data() + start, c.channels > 1 ? b[1].data() + start : nullptr };

        auto shape = [] (float* x, int m) {
            for (int i = 0; i < m; ++i)
                x[i] = std::tanh (2.0f * x[i]);
        };
        if (c.channels == 1)
        {
            auto up = ours.process_up (mine[0], n);
            shape (up.data, up.size);
            ours.process_down (mine[0], n);
        }
        else
        {
            auto up = ours.process_up (mine[0], mine[1], n);
            shape (up.l, up.size());
            shape (up.r, up.size());
            ours.process_down (mine[0], mine[1], n);
        }

        const juce::dsp::AudioBlock<const float> in (ref, (size_t) c.channels, (size_t) n);
        auto up = theirs.processSamplesUp (in);
        for (int ch = 0; ch < c.channels; ++ch)
            shape (up.getChannelPointer ((size_t) ch), (int) up.getNumSamples());
        juce::dsp::AudioBlock<float> out (ref, (size_t) c.channels, (size_t) n);
        theirs.processSamplesDown (out);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < n; ++i)
            {
                float& r = ref[ch][i];
                if (std::abs (r) < 1.0e-15f)
                    r = 0.0f;
                mismatches += mine[ch][i] != r ? 1 : 0;
            }
        start += n;
    }
    EXPECT_EQ (mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P (
    Kinds, OversamplerSameAsFramework,
    ::testing::Values (SameAsFrameworkCase { 1, 1, false, 48000.0 }, SameAsFrameworkCase { 1, 1, true, 44100.0 },
                       SameAsFrameworkCase { 1, 2, true, 48000.0 }, SameAsFrameworkCase { 1, 2, false, 44100.0 },
                       SameAsFrameworkCase { 2, 1, false, 48000.0 }, SameAsFrameworkCase { 2, 2, true, 48000.0 },
                       SameAsFrameworkCase { 3, 1, true, 48000.0 }, SameAsFrameworkCase { 3, 2, false, 44100.0 },
                       SameAsFrameworkCase { 4, 1, false, 48000.0 }, SameAsFrameworkCase { 4, 2, true, 44100.0 }));

// Two oversamplers run together (two voices' filters) give each one's samples of running alone:
// the twice-the-rate design in one loop, plain and with the whole-sample delay; a higher order and
// a rate that needs none give no frames, and their callers run each alone. Each channel of the
// frames is shaped on its own between, blocks of every length. A quiet tail that dies away through
// the memories' guard (1e-8) shows the pair guarding each one's memories as alone does.
struct TwoCase
{
    const char* name;
    int order;
    bool integerLatency;
    double rate;
    bool pairs;
    bool quietTail = false;
};

class OversamplerTwo : public ::testing::TestWithParam<TwoCase>
{
};

TEST_P (OversamplerTwo, GivesEachOnesSamplesAsAlone)
{
    const auto c = GetParam();
    Oversampler a (c.order, c.integerLatency, 2), b (c.order, c.integerLatency, 2);
    Oversampler aloneA (c.order, c.integerLatency, 2), aloneB (c.order, c.integerLatency, 2);
    for (auto* o : { &a, &b, &aloneA, &aloneB })
        o->prepare (c.rate);

    constexpr int length = 3000;
    std::vector<std::vector<float>> x;
    for (std::uint32_t seed = 3; seed < 7; ++seed)
    {
        auto v = make_signal (SignalKind::noise, length, seed);
        for (int i = 0; i < length && c.quietTail; ++i)
            v[(size_t) i] *= 1.0e-6f * std::exp (-(float) i / (float) (200 + 60 * seed));
        x.push_back (v);
    }
    auto y = x;

    auto shape = [] (float* l, float* r, int stride, int m, float drive) {
        for (int i = 0; i < m; ++i)
        {
            l[stride * i] = std::tanh (drive * l[stride * i]);
            r[stride * i] = std::tanh (0.5f * drive * r[stride * i]);
        }
    };
    auto alone = [&shape] (Oversampler& o, float* l, float* r, int n, float drive) {
        auto up = o.process_up (l, r, n);
        shape (up.l, up.r, 1, up.size(), drive);
        o.process_down (l, r, n);
    };
    for (int start = 0, k = 0; start < length; ++k)
    {
        const int n = std::min (1 + (k * 7) % kSubBlockSize, length - start);
        float* p[4];
        float* q[4];
        for (size_t ch = 0; ch < 4; ++ch)
            p[ch] = x[ch].data() + start, q[ch] = y[ch].data() + start;

        float* frames = Oversampler::process_up_frames (a, p[0], p[1], b, p[2], p[3], n);
        ASSERT_EQ (frames != nullptr, c.pairs);
        if (frames != nullptr)
        {
            shape (frames, frames + 1, 4, 2 * n, 2.0f);
            shape (frames + 2, frames + 3, 4, 2 * n, 3.0f);
            Oversampler::process_down_frames (a, p[0], p[1], b, p[2], p[3], n);
        }
        else
        {
            alone (a, p[0], p[1], n, 2.0f);
            alone (b, p[2], p[3], n, 3.0f);
        }
        alone (aloneA, q[0], q[1], n, 2.0f);
        alone (aloneB, q[2], q[3], n, 3.0f);
        start += n;
    }
    for (size_t ch = 0; ch < 4; ++ch)
        ASSERT_EQ (std::memcmp (x[ch].data(), y[ch].data(), length * sizeof (float)), 0)
            << (ch < 2 ? "first" : "second") << " oversampler, " << (ch % 2 == 0 ? "left" : "right");
    EXPECT_NE (x[0], x[2]);
}

INSTANTIATE_TEST_SUITE_P (Kinds, OversamplerTwo,
                          ::testing::Values (TwoCase { "TwiceAt48k", 1, false, 48000.0, true },
                                             TwoCase { "TwiceWithWholeDelayAt44k", 1, true, 44100.0, true },
                                             TwoCase { "TwiceQuietTailAt48k", 1, false, 48000.0, true, true },
                                             TwoCase { "FourTimes", 2, false, 48000.0, false },
                                             TwoCase { "NoneAt96k", 1, false, 96000.0, false }),
                          [] (const auto& info) { return std::string (info.param.name); });

// The ways up and down of a pair with the settled tanh curve between them in one loop give what
// the frames' three steps give one after the other (process_up_frames, tanh_scaled_frames,
// process_down_frames), bit for bit: without a delay, with the delay both carry in the lanes, and
// with one oversampler's delay run alone; loud noise (the curve's limits) and near silence (the
// memories' flush), blocks of every length, each voice at its own gain.
struct TanhPairCase
{
    const char* name;
    bool firstWhole, secondWhole;
    double rate;
};

class OversamplerTanhPair : public ::testing::TestWithParam<TanhPairCase>
{
};

TEST_P (OversamplerTanhPair, GivesTheFramesStepsSamples)
{
    const auto c = GetParam();
    Oversampler a (1, c.firstWhole, 2), b (1, c.secondWhole, 2), refA (1, c.firstWhole, 2), refB (1, c.secondWhole, 2);
    for (auto* o : { &a, &b, &refA, &refB })
        o->prepare (c.rate);

    constexpr int length = 4000;
    std::vector<std::vector<float>> x;
    for (std::uint32_t seed = 11; seed < 15; ++seed)
    {
        auto v = make_signal (SignalKind::noise, length, seed);
        for (int i = 0; i < length; ++i)
            v[(size_t) i] *= i < length / 2 ? 3.0f : 1.0e-9f;
        x.push_back (v);
    }
    auto y = x;
    const float gain[4] = { 1.7f, 1.7f, 4.1f, 4.1f }, divisor[4] = { 0.93f, 0.93f, 0.999f, 0.999f };

    int fused = 0;
    for (int start = 0, k = 0; start < length; ++k)
    {
        const int n = std::min (1 + (k * 11) % kSubBlockSize, length - start);
        float* p[4];
        float* q[4];
        for (size_t ch = 0; ch < 4; ++ch)
            p[ch] = x[ch].data() + start, q[ch] = y[ch].data() + start;

        if (Oversampler::process_tanh_frames (a, p[0], p[1], b, p[2], p[3], gain, divisor, n))
            ++fused;
        else
        {
            float* frames = Oversampler::process_up_frames (a, p[0], p[1], b, p[2], p[3], n);
            ASSERT_NE (frames, nullptr);
            tanh_scaled_frames (frames, 2 * n, gain, divisor);
            Oversampler::process_down_frames (a, p[0], p[1], b, p[2], p[3], n);
        }
        float* frames = Oversampler::process_up_frames (refA, q[0], q[1], refB, q[2], q[3], n);
        ASSERT_NE (frames, nullptr);
        tanh_scaled_frames (frames, 2 * n, gain, divisor);
        Oversampler::process_down_frames (refA, q[0], q[1], refB, q[2], q[3], n);
        start += n;
    }
    for (size_t ch = 0; ch < 4; ++ch)
        ASSERT_EQ (std::memcmp (x[ch].data(), y[ch].data(), length * sizeof (float)), 0) << "channel " << ch;
    EXPECT_NE (x[0], x[2]);
    std::cout << c.name << ": " << fused << " blocks in one loop\n";
}

INSTANTIATE_TEST_SUITE_P (Delays, OversamplerTanhPair,
                          ::testing::Values (TanhPairCase { "NoDelayAt48k", false, false, 48000.0 },
                                             TanhPairCase { "DelaysInLanesAt44k", true, true, 44100.0 },
                                             TanhPairCase { "OneDelayAloneAt48k", true, false, 48000.0 }),
                          [] (const auto& info) { return std::string (info.param.name); });

// One oversampler alone with the tanh curve between its ways up and down (a lone voice's drive)
// gives what the pair's loop gives it beside a silent partner, bit for bit: without a delay, with
// the fractional delay in the lanes and with a delay of whole samples; loud noise, then a quiet
// tail through the memories' guard, in blocks of every length, some ending a cell and some not.
struct TanhAloneCase
{
    const char* name;
    bool whole;
    double rate;
};

class OversamplerTanhAlone : public ::testing::TestWithParam<TanhAloneCase>
{
};

TEST_P (OversamplerTanhAlone, GivesWhatThePairGivesBesideSilence)
{
    const auto c = GetParam();
    Oversampler alone (1, c.whole, 2), paired (1, c.whole, 2), silent (1, c.whole, 2);
    for (auto* o : { &alone, &paired, &silent })
        o->prepare (c.rate);
    {
        // At a vector level without the fused pair the drive runs its stages one by one, and a
        // lone voice must then take that way too.
        Oversampler probe_a (1, c.whole, 2), probe_b (1, c.whole, 2), probe_alone (1, c.whole, 2);
        for (auto* o : { &probe_a, &probe_b, &probe_alone })
            o->prepare (c.rate);
        std::vector<float> buffers[4] = { std::vector<float> (kSubBlockSize), std::vector<float> (kSubBlockSize),
                                          std::vector<float> (kSubBlockSize), std::vector<float> (kSubBlockSize) };
        const float g[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
        if (! Oversampler::process_tanh_frames (probe_a, buffers[0].data(), buffers[1].data(), probe_b, buffers[2].data(),
                                                buffers[3].data(), g, g, kSubBlockSize))
        {
            EXPECT_FALSE (probe_alone.process_tanh_alone (buffers[0].data(), buffers[1].data(), 1.0f, 1.0f, kSubBlockSize))
                << "a lone voice's kernel where the pair has none";
            GTEST_SKIP() << "no fused pair at this vector level";
        }
    }

    constexpr int length = 6000;
    std::vector<std::vector<float>> x;
    for (std::uint32_t seed = 31; seed < 33; ++seed)
    {
        auto v = make_signal (SignalKind::noise, length, seed);
        for (int i = 0; i < length; ++i)
            v[(size_t) i] *= i < length / 3 ? 3.0f : 1.0e-6f * std::exp (-(float) (i - length / 3) / 150.0f);
        x.push_back (v);
    }
    auto y = x;
    const float gain[4] = { 2.3f, 2.3f, 2.3f, 2.3f }, divisor[4] = { 0.97f, 0.97f, 0.97f, 0.97f };
    std::vector<float> quiet[2] = { std::vector<float> (kSubBlockSize), std::vector<float> (kSubBlockSize) };

    int alone_blocks = 0;
    for (int start = 0, k = 0; start < length; ++k)
    {
        const int n = std::min (1 + (k * 13) % kSubBlockSize, length - start);
        const bool ends = k % 3 != 1;
        for (auto* o : { &alone, &paired, &silent })
            o->set_ends_cell (ends);
        if (alone.process_tanh_alone (x[0].data() + start, x[1].data() + start, gain[0], divisor[0], n))
            ++alone_blocks;
        else
            ASSERT_TRUE (Oversampler::process_tanh_frames (alone, x[0].data() + start, x[1].data() + start, silent,
                                                           quiet[0].data(), quiet[1].data(), gain, divisor, n));
        std::fill (quiet[0].begin(), quiet[0].end(), 0.0f);
        std::fill (quiet[1].begin(), quiet[1].end(), 0.0f);
        ASSERT_TRUE (Oversampler::process_tanh_frames (paired, y[0].data() + start, y[1].data() + start, silent, quiet[0].data(),
                                                       quiet[1].data(), gain, divisor, n));
        start += n;
    }
    for (size_t ch = 0; ch < 2; ++ch)
        if (std::memcmp (x[ch].data(), y[ch].data(), length * sizeof (float)) != 0)
        {
            const auto at = (size_t) (std::mismatch (x[ch].begin(), x[ch].end(), y[ch].begin()).first - x[ch].begin());
            FAIL() << (ch == 0 ? "left" : "right") << ", sample " << at << ": " << x[ch][at] << " vs " << y[ch][at];
        }
    EXPECT_NE (x[0], x[1]);
    EXPECT_EQ (x[0].back(), 0.0f) << "the tail reaches the flush";
    std::cout << c.name << ": " << alone_blocks << " blocks alone\n";
}

INSTANTIATE_TEST_SUITE_P (Delays, OversamplerTanhAlone,
                          ::testing::Values (TanhAloneCase { "NoDelayAt48k", false, 48000.0 },
                                             TanhAloneCase { "FractionalDelayAt44k", true, 44100.0 },
                                             TanhAloneCase { "WholeDelayAt48k", true, 48000.0 }),
                          [] (const auto& info) { return std::string (info.param.name); });

// A cell of the grid cut into pieces (a host's blocks) gives the samples of the cell run whole,
// the memories' guard against denormals running only where a piece ends its cell: twice the rate
// alone, as a pair through the frames and as a pair with the tanh curve in one loop, and the
// cascades of the higher orders on one channel and on two, on a quiet tail that falls through
// the guard's 1e-8. The same pieces with the guard at every piece end apart from the whole
// cells, so the tail does reach it.
enum class OversamplerPath { alone, frames, tanh };

struct CellCase
{
    const char* name;
    OversamplerPath path;
    int order = 1, channels = 2;
};

void PrintTo (const CellCase& c, std::ostream* os)
{
    *os << c.name;
}

class OversamplerCells : public ::testing::TestWithParam<CellCase>
{
};

TEST_P (OversamplerCells, APieceGuardsItsMemoriesOnlyWhereItEndsTheCell)
{
    const auto c = GetParam();
    const auto path = c.path;
    const int order = c.order, channels = c.channels;
    constexpr int length = 96 * kSubBlockSize;
    const float gain[4] = { 1.3f, 1.3f, 2.1f, 2.1f }, divisor[4] = { 0.9f, 0.9f, 0.97f, 0.97f };

    // Four channels through two stereo oversamplers, each cell cut into `pieces`, the guard told
    // at every piece end (`every_piece`) or at the cells' ends.
    const auto run = [&] (const std::vector<int>& pieces, bool every_piece) {
        Oversampler a (order, false, 2), b (order, false, 2);
        a.prepare (48000.0);
        b.prepare (48000.0);
        // One channel each: the four channels through four oversamplers.
        std::vector<Oversampler> mono;
        for (int ch = 0; ch < 4 && channels == 1; ++ch)
        {
            mono.emplace_back (order, false, 1);
            mono.back().prepare (48000.0);
        }
        std::vector<std::vector<float>> x;
        for (std::uint32_t seed = 21; seed < 25; ++seed)
        {
            auto v = make_signal (SignalKind::noise, length, seed);
            for (int i = 0; i < length; ++i)
                v[(size_t) i] *= 1.0e-6f * std::exp (-(float) i / 300.0f);
            x.push_back (v);
        }
        for (int start = 0, k = 0; start < length; ++k)
        {
            const int n = pieces[(size_t) k % pieces.size()];
            const bool ends = every_piece || (start + n) % kSubBlockSize == 0;
            a.set_ends_cell (ends);
            b.set_ends_cell (ends);
            float* p[4];
            for (size_t ch = 0; ch < 4; ++ch)
                p[ch] = x[ch].data() + start;
            if (channels == 1)
                for (size_t ch = 0; ch < 4; ++ch)
                {
                    mono[ch].set_ends_cell (ends);
                    auto up = mono[ch].process_up (p[ch], n);
                    for (int i = 0; i < up.size; ++i)
                        up[i] *= 0.8f;
                    mono[ch].process_down (p[ch], n);
                }
            else if (path == OversamplerPath::alone)
                for (auto [o, l, r] : { std::tuple { &a, p[0], p[1] }, std::tuple { &b, p[2], p[3] } })
                {
                    auto up = o->process_up (l, r, n);
                    for (int i = 0; i < up.size(); ++i)
                        up.l[i] *= 0.8f;
                    o->process_down (l, r, n);
                }
            // The fused loop is not built at every vector level: where it declines, the frames
            // take its place.
            else if (path == OversamplerPath::frames
                     || ! Oversampler::process_tanh_frames (a, p[0], p[1], b, p[2], p[3], gain, divisor, n))
            {
                float* frames = Oversampler::process_up_frames (a, p[0], p[1], b, p[2], p[3], n);
                EXPECT_NE (frames, nullptr);
                if (frames == nullptr)
                    break;
                tanh_scaled_frames (frames, 2 * n, gain, divisor);
                Oversampler::process_down_frames (a, p[0], p[1], b, p[2], p[3], n);
            }
            start += n;
        }
        return x;
    };

    const auto whole = run ({ kSubBlockSize }, false);
    for (const auto& pieces : std::vector<std::vector<int>> { { 1 }, { 7, 7, 7, 7, 4 }, { 25, 7 }, { 1, 30, 1 } })
    {
        const auto cut = run (pieces, false);
        for (size_t ch = 0; ch < 4; ++ch)
            if (std::memcmp (cut[ch].data(), whole[ch].data(), length * sizeof (float)) != 0)
            {
                const auto at = (size_t) (std::mismatch (cut[ch].begin(), cut[ch].end(), whole[ch].begin()).first
                                          - cut[ch].begin());
                FAIL() << "pieces of " << pieces[0] << ", channel " << ch << ", sample " << at << ": " << cut[ch][at] << " vs "
                       << whole[ch][at];
            }
    }
    EXPECT_NE (run ({ 7, 7, 7, 7, 4 }, true), whole) << "the tail never reaches the guard";
}

INSTANTIATE_TEST_SUITE_P (Paths, OversamplerCells,
                          ::testing::Values (CellCase { "Alone", OversamplerPath::alone },
                                             CellCase { "PairFrames", OversamplerPath::frames },
                                             CellCase { "PairWithTheCurve", OversamplerPath::tanh },
                                             CellCase { "FourTimes", OversamplerPath::alone, 2, 2 },
                                             CellCase { "EightTimesOneChannel", OversamplerPath::alone, 3, 1 },
                                             CellCase { "SixteenTimes", OversamplerPath::alone, 4, 2 }),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
} // namespace tessaron
