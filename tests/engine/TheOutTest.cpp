#include "support/SilentProcessor.h"
#include "engine/TheOut.h"
#include "params/HostParameterLayout.h"
#include "params/ParamRegistry.h"
#include "params/ParamTables.h"
#include "support/AllocationGuard.h"
#include "support/DspTestSignals.h"
#include "support/StereoRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tessaron
{
namespace
{

struct ClipPoint
{
    float in, out;
};

class SoftClipCurve : public ::testing::TestWithParam<ClipPoint>
{
};

TEST_P (SoftClipCurve, Point)
{
    const auto p = GetParam();
    EXPECT_NEAR (TheOut::soft_clip (p.in), p.out, 1.0e-6f) << p.in;
}

INSTANTIATE_TEST_SUITE_P (Points, SoftClipCurve,
                          ::testing::Values (ClipPoint { 0.0f, 0.0f }, ClipPoint { 0.5f, 0.5f }, ClipPoint { 1.0f, 1.0f },
                                             ClipPoint { -1.0f, -1.0f }, ClipPoint { 1.5f, 1.4583333f },
                                             ClipPoint { -1.5f, -1.4583333f }, ClipPoint { 2.0f, 5.0f / 3.0f },
                                             ClipPoint { -2.0f, -5.0f / 3.0f }, ClipPoint { 3.0f, 5.0f / 3.0f },
                                             ClipPoint { -1000.0f, -5.0f / 3.0f },
                                             ClipPoint { std::numeric_limits<float>::quiet_NaN(), 0.0f }));

TEST (SoftClipCurve, IsContinuousAtOneAndTwo)
{
    for (float x : { 1.0f, 2.0f, -1.0f, -2.0f })
        EXPECT_NEAR (TheOut::soft_clip (std::nextafter (x, 0.0f)), TheOut::soft_clip (std::nextafter (x, 10.0f * x)), 1.0e-5f)
            << x;
}

// A prepared output section without parameters: the test sets `settings`.
struct OutRig
{
    TheOut out;

    explicit OutRig (double rate = 48000.0, bool limiter = false)
    {
        out.settings.limiter_on = limiter;
        out.prepare (rate);
    }

    void run (std::vector<float>& l, std::vector<float>& r)
    {
        test::run_stereo (l, r, [this] (StereoBuffer& io, int n) { out.process (io, n); });
    }
};

// The section's settings for a run, beside the host block it is cut into.
struct ShortcutCase
{
    const char* name;
    double rate;
    float master_gain, out_comp, out_ott;
    bool limiter, minus_6db;
};

class OutShortcuts : public ::testing::TestWithParam<ShortcutCase>
{
};

// Both channels swept slowly from near silence to far over full scale and back, the right one
// 7 dB under the left and at another pitch, with stretches of silence and of a held level, so
// that every stage's signal crosses its curve's edges slowly, rests at them and leaves them.
void sweep_signal (std::vector<float>& l, std::vector<float>& r, double rate)
{
    const size_t n = (size_t) (3.0 * rate);
    l.assign (n, 0.0f);
    r.assign (n, 0.0f);
    const double pi = 3.14159265358979;
    for (size_t i = 0; i < n; ++i)
    {
        const double t = (double) i / rate;
        // -90 dB up to +15 dB over the first 1.2 s, back down by 2.4 s, then silence, then a
        // held -9 dB.
        double db = t < 1.2 ? -90.0 + 87.5 * t : (t < 2.4 ? 15.0 - 87.5 * (t - 1.2) : -300.0);
        if (t >= 2.6)
            db = -9.0;
        const double a = std::pow (10.0, db / 20.0);
        l[i] = (float) (a * std::sin (2.0 * pi * 110.0 * t));
        r[i] = (float) (0.45 * a * std::sin (2.0 * pi * 173.0 * t + 1.0));
    }
}

TEST_P (OutShortcuts, GiveTheWholePathsSamples)
{
    const auto c = GetParam();
    TheOut whole, quick;
    for (auto* out : { &whole, &quick })
    {
        out->settings.master_gain = c.master_gain;
        out->settings.out_comp = c.out_comp;
        out->settings.out_ott = c.out_ott;
        out->settings.limiter_on = c.limiter;
        out->settings.minus_6db = c.minus_6db;
        out->prepare (c.rate);
    }
    whole.set_shortcuts (false);

    std::vector<float> l, r;
    sweep_signal (l, r, c.rate);
    auto ql = l, qr = r;
    // Host blocks of changing lengths, the multiband amount and the gain moved twice on the way.
    const int lengths[] = { 32, 32, 7, 25, 32, 64, 1, 31 };
    int phase = 0;
    size_t done = 0;
    for (int k = 0; done < l.size(); ++k)
    {
        const int len = (int) std::min<size_t> ((size_t) lengths[k % 8], l.size() - done);
        if (done >= l.size() / 3 && done < l.size() / 3 + (size_t) len)
            for (auto* out : { &whole, &quick })
            {
                out->settings.out_ott = 0.5f * c.out_ott - 0.3f;
                out->settings.out_comp = 1.0f - c.out_comp;
                out->settings.master_gain = c.master_gain - 4.0f;
            }
        for (int start = 0; start < len;)
        {
            const int m = std::min (len - start, kSubBlockSize - phase);
            auto a = StereoBuffer::view (l.data() + done + (size_t) start, r.data() + done + (size_t) start, m);
            auto b = StereoBuffer::view (ql.data() + done + (size_t) start, qr.data() + done + (size_t) start, m);
            whole.process (a, m, phase);
            quick.process (b, m, phase);
            phase = (phase + m) % kSubBlockSize;
            start += m;
        }
        done += (size_t) len;
    }

    float worst = 0.0f;
    size_t where = 0;
    for (size_t i = 0; i < l.size(); ++i)
        for (float d : { std::abs (l[i] - ql[i]), std::abs (r[i] - qr[i]) })
            if (! (d <= worst))
            {
                worst = d;
                where = i;
            }
    EXPECT_LE (worst, 1.0e-6f) << "at " << (double) where / c.rate << " s";
    EXPECT_EQ (whole.get_indicator(), quick.get_indicator());
}

INSTANTIATE_TEST_SUITE_P (Settings, OutShortcuts,
                          ::testing::Values (ShortcutCase { "Defaults48k", 48000.0, 0.0f, 0.0f, 0.0f, true, false },
                                             ShortcutCase { "Defaults44k", 44100.0, 0.0f, 0.0f, 0.0f, true, false },
                                             ShortcutCase { "Defaults96k", 96000.0, 0.0f, 0.0f, 0.0f, true, false },
                                             ShortcutCase { "BothCompressorsTrimmed48k", 48000.0, 0.0f, 0.5f, 0.5f, true, true },
                                             ShortcutCase { "UpwardAndLoud96k", 96000.0, 6.0f, 0.9f, -0.9f, true, false },
                                             ShortcutCase { "NoLimiterClipping44k", 44100.0, 12.0f, 0.2f, 0.9f, false, true }),
                          [] (const ::testing::TestParamInfo<ShortcutCase>& info) { return std::string (info.param.name); });

TEST (TheOut, NanAndHugeSamplesLeaveAsZero)
{
    for (bool limiter : { false, true })
    {
        OutRig rig (48000.0, limiter);
        std::vector<float> l (256, 0.1f), r (256, 0.1f);
        l[40] = std::numeric_limits<float>::quiet_NaN();
        r[41] = std::numeric_limits<float>::infinity();
        rig.run (l, r);
        for (size_t i = 0; i < l.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (l[i]) && std::abs (l[i]) <= 1024.0f) << i;
            ASSERT_TRUE (std::isfinite (r[i]) && std::abs (r[i]) <= 1024.0f) << i;
        }
    }
}

TEST (TheOut, TheClipIndicatorHoldsForItsWindowAfterAClippedBlock)
{
    OutRig rig;
    EXPECT_EQ (rig.out.get_indicator(), 0);
    // Long enough to pass the multiband compressor's lookahead.
    std::vector<float> l (256, 1.5f), r (256, 0.0f);
    rig.run (l, r);
    EXPECT_EQ (rig.out.get_indicator(), 2);

    int samples = 0;
    std::vector<float> zl (32, 0.0f), zr (32, 0.0f);
    while (rig.out.get_indicator() == 2 && samples < 100000)
    {
        rig.run (zl, zr);
        samples += 32;
    }
    // The last clipped samples leave the 1 ms lookahead (48 samples) one or two blocks later.
    EXPECT_GE (samples, (int) TheOut::indicator_window + 32);
    EXPECT_LE (samples, (int) TheOut::indicator_window + 96);
    EXPECT_EQ (rig.out.get_indicator(), 0);
}

TEST (TheOut, TheLimiterIndicatorShowsWhenTheLimiterActs)
{
    OutRig rig (48000.0, true);
    rig.out.settings.master_gain = -6.0f; // the soft clip stays out of the way
    auto l = test::make_sine (100.0, 48000.0, 1.9f, 4800);
    auto r = l;
    rig.run (l, r);
    EXPECT_EQ (rig.out.get_indicator(), 1);
    EXPECT_LE (test::peak_of (l, 2400), 1.0f);
}

struct OutLatencyCase
{
    double rate;
    bool limiter;
    int samples;
};

class OutLatency : public ::testing::TestWithParam<OutLatencyCase>
{
};

// The reported latency is where an impulse actually comes out.
TEST_P (OutLatency, ReportedMatchesTheImpulse)
{
    const auto c = GetParam();
    OutRig rig (c.rate, c.limiter);
    EXPECT_EQ (rig.out.get_latency_samples(), c.samples);

    std::vector<float> l (512, 0.0f), r (512, 0.0f);
    l[0] = r[0] = 0.5f;
    rig.run (l, r);
    size_t loudest = 0;
    for (size_t i = 0; i < l.size(); ++i)
        if (std::abs (l[i]) > std::abs (l[loudest]))
            loudest = i;
    EXPECT_EQ ((int) loudest, c.samples);
}

INSTANTIATE_TEST_SUITE_P (Rates, OutLatency,
                          ::testing::Values (OutLatencyCase { 44100.0, false, 44 }, OutLatencyCase { 44100.0, true, 88 },
                                             OutLatencyCase { 48000.0, false, 48 }, OutLatencyCase { 48000.0, true, 96 }));

// The section's DC blockers keep their cutoff in Hz: a signal standing off zero that stops leaves a
// tail the same time long at every rate (at 48 kHz 1.6 s to -80 dB from a quarter of full scale),
// on each channel. Kept per sample, it lasted six times as long at 8 kHz and a quarter as long at
// 192 kHz.
class OutTail : public ::testing::TestWithParam<double>
{
};

/** The seconds each channel's tail lasts after a signal off zero stops: the left's offset above
    zero, the right's below, so that a channel taking the other's path shows. */
std::array<double, 2> out_tail_seconds (double rate)
{
    OutRig rig (rate);
    const int loud = (int) (0.5 * rate), n = (int) (6.0 * rate);
    std::vector<float> l ((size_t) n, 0.0f), r ((size_t) n, 0.0f);
    for (int i = 0; i < loud; ++i)
    {
        const float tone = 0.1f * (float) std::sin (2.0 * M_PI * 220.0 * i / rate);
        l[(size_t) i] = 0.25f + tone;
        r[(size_t) i] = -0.25f - tone;
    }
    rig.run (l, r);
    std::array<double, 2> tails {};
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto& x = ch == 0 ? l : r;
        int last = loud;
        for (int i = loud; i < n; ++i)
            if (std::abs (x[(size_t) i]) > 1.0e-4f)
                last = i;
        tails[(size_t) ch] = (double) (last - loud) / rate;
    }
    return tails;
}

TEST_P (OutTail, ASignalOffZeroLeavesTheSameTailAtEveryRate)
{
    const double at_reference = out_tail_seconds (48000.0)[0];
    EXPECT_NEAR (at_reference, 1.6, 0.1);
    const auto tails = out_tail_seconds (GetParam());
    EXPECT_NEAR (tails[0], at_reference, 0.02 * at_reference) << "left";
    EXPECT_NEAR (tails[1], at_reference, 0.02 * at_reference) << "right";
}

INSTANTIATE_TEST_SUITE_P (Rates, OutTail, ::testing::Values (8000.0, 44100.0, 192000.0));

TEST (TheOut, MinusSixDbHalvesBeforeTheCompressorsOrAfterTheLimiter)
{
    for (bool limiter : { false, true })
    {
        OutRig plain (48000.0, limiter), trimmed (48000.0, limiter);
        trimmed.out.settings.minus_6db = true;
        auto l = test::make_sine (1000.0, 48000.0, 0.25f, 9600);
        auto r = l;
        auto l2 = l, r2 = r;
        plain.run (l, r);
        trimmed.run (l2, r2);
        EXPECT_NEAR (test::peak_of (l2, 4800) / test::peak_of (l, 4800), 0.5f, 0.01f) << limiter;
    }
}

TEST (TheOut, OutCompNarrowsTheDynamicRange)
{
    // A loud half second, then a quiet one: the ratio of their levels after the section.
    auto range_db = [] (float comp) {
        OutRig rig;
        rig.out.settings.out_comp = comp;
        auto l = test::make_sine (1000.0, 48000.0, 0.5f, 48000);
        for (size_t i = 24000; i < l.size(); ++i)
            l[i] *= 0.1f;
        auto r = l;
        rig.run (l, r);
        const std::vector<float> loud (l.begin() + 14400, l.begin() + 24000), quiet (l.begin() + 38400, l.end());
        return 20.0f * std::log10 (test::peak_of (loud) / test::peak_of (quiet));
    };
    const float none = range_db (0.0f), full = range_db (1.0f);
    EXPECT_NEAR (none, 20.0f, 0.5f) << "ratio 1.5 at a 0 dB threshold leaves these levels alone";
    EXPECT_LT (full, 12.0f);
}

TEST (TheOut, MasterGainScalesTheOutput)
{
    auto level = [] (float db) {
        OutRig rig;
        rig.out.settings.master_gain = db;
        auto l = test::make_sine (1000.0, 48000.0, 0.1f, 48000);
        auto r = l;
        rig.run (l, r);
        return test::peak_of (l, 24000);
    };
    EXPECT_NEAR (level (6.0f) / level (0.0f), std::pow (10.0f, 0.3f), 0.01f);
    EXPECT_NEAR (level (-80.0f) / level (0.0f), 1.0e-4f, 1.0e-6f);
}

TEST (TheOut, ReadsItsParametersFromTheRegistry)
{
    define_all_params();
    test::SilentProcessor holder;
    juce::AudioProcessorValueTreeState state { holder, nullptr, "qx4_Plugin", build_parameter_layout (nullptr) };
    ParamRegistry registry { state, nullptr, 24, nullptr };
    TheOut out (&registry);
    out.prepare (48000.0);
    EXPECT_TRUE (out.settings.limiter_on);
    EXPECT_EQ (out.get_latency_samples(), 96);

    registry.get_param ("limiter_on")->set_value (0.0f);
    registry.get_param ("master_gain")->set_value (-12.0f);
    registry.get_param ("out_comp")->set_value (0.25f);
    EXPECT_EQ (out.get_latency_samples(), 48) << "the host's question reads the switch itself";
    std::vector<float> l (32, 0.0f), r (32, 0.0f);
    test::run_stereo (l, r, [&out] (StereoBuffer& io, int n) { out.process (io, n); });
    EXPECT_FALSE (out.settings.limiter_on);
    EXPECT_NEAR (out.settings.master_gain, -12.0f, 0.01f);
    EXPECT_NEAR (out.settings.out_comp, 0.25f, 0.01f);
}

TEST (TheOut, ProcessingAllocatesNothing)
{
    OutRig rig (48000.0, true);
    rig.out.settings.minus_6db = true;
    rig.out.settings.out_comp = 0.5f;
    rig.out.settings.out_ott = 0.5f;
    auto l = test::make_sine (1000.0, 48000.0, 1.5f, 4800);
    auto r = l;
    test::AllocationGuard guard;
    rig.run (l, r);
    rig.out.reset();
    rig.run (l, r);
    EXPECT_EQ (guard.allocations(), 0u);
}

} // namespace
} // namespace tessaron
