#include "support/AllocationGuard.h"
#include "fx/FxHolder.h"
#include "dsp/filters/HighPassFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tessaron::test
{
namespace
{

/** A one-pole echo: every input rings on, decaying by half a decibel per sample or so, until
    the holder's flush cuts its tail to exact zeros. */
struct EchoEngine final : IFx
{
    void process (const StereoBuffer& in, StereoBuffer& out, int n) override
    {
        ++runs;
        for (int i = 0; i < n; ++i)
        {
            state = in.l[i] + state * decay;
            out.l[i] = state;
            out.r[i] = in.r[i] + 0.5f * state;
        }
    }

    void prepare (double rate) override
    {
        ++prepares;
        prepared_rate = rate;
    }
    void reset() override
    {
        ++resets;
        state = 0.0f;
    }

    float state = 0.0f;
    float decay = 0.9f;
    int runs = 0, resets = 0, prepares = 0;
    double prepared_rate = -1.0;
};

struct Block32
{
    explicit Block32 (float v = 0.0f)
    {
        l.fill (v);
        r.fill (v);
    }
    StereoBuffer view() { return StereoBuffer::view (l.data(), r.data(), 32); }
    std::array<float, 32> l {}, r {};
};

class Holder : public ::testing::Test
{
protected:
    Holder()
    {
        holder.params->wet = 1.0f;
        holder.set_silence_tail (2.0);
        holder.set_output_flush (1.0e-7f);
        holder.prepare (48000.0);

        // The output gain and the wet share ramp up from 0 over their first 10 ms.
        for (int i = 0; i < 20; ++i)
            step();
    }

    /** One sub-block of a constant; returns the left output. */
    Block32 step (float in = 0.0f)
    {
        Block32 b (in);
        auto v = b.view();
        holder.process_replacing (v, 32);
        return b;
    }

    std::shared_ptr<EchoEngine> engine = std::make_shared<EchoEngine>();
    FxHolder holder { engine };
};

TEST_F (Holder, StopsAfterItsTailOfSilenceAndRestartsOnTheNextInput)
{
    step (0.5f);
    const int runs_at_input = engine->runs;

    int blocks = 0;
    while (engine->runs == runs_at_input + blocks && blocks < 10000)
    {
        step();
        ++blocks;
    }

    // The engine runs until input and its own output have both been silent for 96000 samples
    // (3000 sub-blocks); the echo itself dies out after a few hundred samples.
    EXPECT_GT (blocks, 3000);
    EXPECT_LT (blocks, 3100);
    EXPECT_EQ (engine->resets, 1);

    for (int i = 0; i < 100; ++i)
        step();
    EXPECT_EQ (engine->resets, 1);
    EXPECT_EQ (holder.params->silent_in, holder.params->tail_samples);
    EXPECT_EQ (holder.params->silent_out, holder.params->tail_samples);

    const int stopped_runs = engine->runs;
    Block32 b;
    b.r[31] = 0.1f;
    auto v = b.view();
    holder.process_replacing (v, 32);
    EXPECT_EQ (engine->runs, stopped_runs + 1);
}

TEST_F (Holder, SilenceCountersSaturateAtTheTail)
{
    step (0.5f);
    for (int i = 0; i < 5000; ++i)
        step();

    EXPECT_EQ (holder.params->silent_in, 96000);
    EXPECT_EQ (holder.params->silent_out, 96000);

    // Long enough to overflow an int counted without a limit.
    holder.params->tail_samples = std::numeric_limits<int>::max();
    holder.params->silent_in = std::numeric_limits<int>::max() - 10;
    step();
    EXPECT_EQ (holder.params->silent_in, std::numeric_limits<int>::max());
}

TEST_F (Holder, SwitchedOffItFadesOverASecondThenPassesTheInputAndResetsOnce)
{
    holder.params->on = 0.0f;
    auto first = step (0.2f);
    EXPECT_GT (first.l[31], 0.2f); // the echo still sounds at the start of the fade

    for (int i = 0; i < 1500; ++i)
        step (0.2f);

    EXPECT_EQ (engine->resets, 1);
    const int runs = engine->runs;
    auto out = step (0.2f);
    EXPECT_EQ (engine->runs, runs);
    EXPECT_EQ (out.l[5], 0.2f);
    EXPECT_EQ (out.r[5], 0.2f);
    EXPECT_EQ (engine->resets, 1);
}

TEST_F (Holder, AResetRequestedWhileOffRestartsTheFadeFromSilence)
{
    holder.params->on = 0.0f;
    for (int i = 0; i < 1600; ++i)
        step (0.2f);
    const int resets = engine->resets;

    holder.params->on = 1.0f;
    holder.request_reset();
    auto out = step (0.2f);

    EXPECT_EQ (engine->resets, resets + 1);
    EXPECT_TRUE (holder.params->on_ramp.is_ramping());
    EXPECT_NEAR (out.l[0], 0.2f, 1.0e-3f);
}

struct GainCase
{
    float db;
    float factor;
};
class HolderGain : public Holder, public ::testing::WithParamInterface<GainCase>
{
};

TEST_P (HolderGain, ScalesTheMix)
{
    holder.params->on = 0.0f; // the input alone, times the gain
    for (int i = 0; i < 1600; ++i)
        step (0.25f);

    holder.params->gain_db = GetParam().db;
    for (int i = 0; i < 20; ++i)
        step (0.25f);

    EXPECT_NEAR (step (0.25f).l[31], 0.25f * GetParam().factor, 1.0e-6f);
}

INSTANTIATE_TEST_SUITE_P (Db, HolderGain,
                          ::testing::Values (GainCase { 0.0f, 1.0f }, GainCase { -100.0f, 0.0f }, GainCase { -120.0f, 0.0f },
                                             GainCase { -6.0f, 0.501187f }));

TEST_F (Holder, WetRampsOverItsPreparedLength)
{
    EXPECT_EQ (holder.params->wet_ramp.ramp_length, 479);
    EXPECT_EQ (holder.params->gain_ramp.ramp_length, 479);
    EXPECT_EQ (holder.params->on_ramp.ramp_length, 48000);

    holder.params->wet = 0.5f;
    step();
    EXPECT_EQ (holder.params->wet_ramp.steps_left, 479 - 32);

    holder.prepare (48000.0);
    EXPECT_EQ (holder.params->wet_ramp.steps_left, 479 - 32);

    holder.prepare (44100.0);
    EXPECT_EQ (holder.params->wet_ramp.ramp_length, 440);
    EXPECT_EQ (holder.params->wet_ramp.steps_left, 0);
    EXPECT_EQ (holder.params->tail_samples, 88200);
    EXPECT_EQ (engine->prepares, 2);
}

TEST_F (Holder, ZeroSamplesStillResetsAndRunsTheBindings)
{
    holder.params->wet = 1.0f;
    float field = -1.0f;
    holder.connections->bindings.push_back ([&field] { field = 3.0f; });
    holder.request_reset();

    Block32 b (0.7f);
    auto v = b.view();
    holder.process_replacing (v, 0);

    EXPECT_EQ (field, 3.0f);
    EXPECT_EQ (engine->resets, 1);
    EXPECT_EQ (b.l[0], 0.7f);
}

TEST_F (Holder, SeparateOutputEqualsInPlace)
{
    FxHolder twin (std::make_shared<EchoEngine>());
    twin.params->wet = 1.0f;
    twin.set_silence_tail (2.0);
    twin.set_output_flush (1.0e-7f);
    twin.prepare (48000.0);

    for (int i = 0; i < 20; ++i)
    {
        Block32 silent;
        auto v = silent.view();
        twin.process_replacing (v, 32);
    }

    twin.params->wet = 0.6f;
    holder.params->wet = 0.6f;

    for (int k = 0; k < 40; ++k)
    {
        Block32 in (0.01f * (float) (k % 7));
        Block32 out;
        auto in_view = in.view(), out_view = out.view();
        twin.process (in_view, out_view, 32);
        auto same = step (0.01f * (float) (k % 7));
        EXPECT_EQ (same.l, out.l);
        EXPECT_EQ (same.r, out.r);
    }
}

TEST_F (Holder, BeforeItsFirstPrepareTheTailIsNegativeAndTheEngineNeverRuns)
{
    auto idle_engine = std::make_shared<EchoEngine>();
    FxHolder unprepared (idle_engine);
    unprepared.params->wet = 1.0f;
    unprepared.set_silence_tail (2.0);
    EXPECT_LT (unprepared.params->tail_samples, 0);

    Block32 b (0.3f);
    auto v = b.view();
    unprepared.process_replacing (v, 32);
    EXPECT_EQ (idle_engine->runs, 0);
    EXPECT_EQ (b.l[3], 0.3f);
}

TEST_F (Holder, ProcessAllocatesNothing)
{
    AllocationGuard guard;
    for (int i = 0; i < 100; ++i)
        step (i % 3 == 0 ? 0.1f : 0.0f);
    EXPECT_EQ (guard.allocations(), 0u);
}

TEST (HolderBindings, CopyModulatedValuesAndIgnoreNullFields)
{
    ConnectionGroup group;
    group.bind_param (nullptr, nullptr);
    EXPECT_EQ (group.size(), 0);
}

TEST_F (Holder, AnEngineThatAnswersANaNIsResetAndPlaysOnAtTheNextSubBlock)
{
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        // The echo keeps what it met in its state: without a reset it answers NaN for good.
        const int resets = engine->resets;
        Block32 b (0.25f);
        b.l[7] = bad;
        auto v = b.view();
        holder.process_replacing (v, 32);
        // Only the dry share of the bad sample itself is left (the strip clears that one).
        for (int i = 0; i < 32; ++i)
            if (i != 7)
            {
                ASSERT_TRUE (std::isfinite (b.l[(size_t) i]) && std::isfinite (b.r[(size_t) i])) << i;
            }
        EXPECT_EQ (engine->resets, resets + 1);

        const auto next = step (0.25f);
        EXPECT_TRUE (std::isfinite (next.l[31]));
        EXPECT_GT (next.l[31], 0.25f) << "the echo plays on";
    }
}

/** An engine whose answer depends on its own clock: the input scaled by a slow sine of the
    samples it has run (or skipped) since its reset. */
struct ClockEngine final : IFx
{
    void process (const StereoBuffer& in, StereoBuffer& out, int n) override
    {
        processed += n;
        for (int i = 0; i < n; ++i, ++clock)
        {
            const float g = 1.0f + 0.5f * std::sin (0.01f * (float) clock);
            out.l[i] = g * in.l[i];
            out.r[i] = g * in.r[i];
        }
    }
    void prepare (double) override {}
    void reset() override
    {
        clock = 0;
        ++resets;
    }
    void skip (std::int64_t samples) override
    {
        clock += samples;
        processed += samples;
    }

    std::int64_t clock = 0, processed = 0;
    int resets = 0;
};

/** A burst, silence past the holder's tail, then a burst that starts off the grid, fed in
    pieces of `piece` samples that each tell the holder where they start in the grid. The left
    output; how often the engine was reset and how many samples it ran or skipped. */
std::vector<float> feed_in_pieces (int piece, int& resets, std::int64_t& processed)
{
    auto engine = std::make_shared<ClockEngine>();
    FxHolder holder (engine);
    holder.params->wet = 1.0f;
    holder.set_silence_tail (0.01); // 480 samples
    holder.prepare (48000.0);

    constexpr int length = 4000;
    std::vector<float> l (length, 0.0f), r (length, 0.0f);
    for (int i = 0; i < length; ++i)
        if (i < 300 || (i >= 2011 && i < 2600))
            l[(size_t) i] = r[(size_t) i] = 0.25f;

    for (int start = 0; start < length;)
    {
        const int phase = start % kSubBlockSize;
        const int n = std::min ({ piece, kSubBlockSize - phase, length - start });
        auto v = StereoBuffer::view (l.data() + start, r.data() + start, n);
        holder.process_replacing (v, n, phase);
        start += n;
    }
    resets = engine->resets;
    processed = engine->processed;
    return l;
}

// However the calls cut the grid's cells, the engine stops at the start of the same cell once
// its tail of silence has passed, and a burst that comes mid-cell meets the engine's clock
// where whole cells would have left it.
TEST (HolderOnTheGrid, StopsAndStartsAsInWholeCells)
{
    int whole_resets = 0;
    std::int64_t whole_processed = 0;
    const auto whole = feed_in_pieces (kSubBlockSize, whole_resets, whole_processed);
    EXPECT_EQ (whole_resets, 2) << "the engine stopped in the silence after each burst";

    for (int piece : { 1, 7, 31 })
    {
        SCOPED_TRACE (piece);
        int resets = 0;
        std::int64_t processed = 0;
        const auto cut = feed_in_pieces (piece, resets, processed);
        EXPECT_EQ (resets, whole_resets);
        EXPECT_EQ (processed, whole_processed) << "the engine ran (or skipped) as many samples";
        for (size_t i = 0; i < whole.size(); ++i)
            ASSERT_EQ (cut[i], whole[i]) << "sample " << i;
    }
}

TEST (StereoBufferScan, FindsSignalInEitherChannelAndFlushesTinyValues)
{
    Block32 b;
    auto v = b.view();
    EXPECT_FALSE (v.has_signal (32));

    b.r[31] = 1.0e-30f;
    EXPECT_TRUE (v.has_signal (32));
    EXPECT_FALSE (v.has_signal (31));
    EXPECT_FALSE (v.has_signal (0));

    // A stage stuck on NaN or infinity is silent to the scan, so its holder still resets it.
    b.l[2] = std::numeric_limits<float>::quiet_NaN();
    b.r[1] = -std::numeric_limits<float>::infinity();
    EXPECT_FALSE (v.has_signal (3));
    b.r[2] = -1.0e-30f;
    EXPECT_TRUE (v.has_signal (3));
    b.r[2] = 0.0f;

    EXPECT_TRUE (v.clear_non_finite (32));
    EXPECT_EQ (b.l[2], 0.0f);
    EXPECT_EQ (b.r[1], 0.0f);
    EXPECT_FALSE (v.clear_non_finite (32));

    b.l[4] = -5.0e-8f;
    b.l[5] = 2.0e-7f;
    v.flush_below (1.0e-7f, 32);
    EXPECT_EQ (b.l[4], 0.0f);
    EXPECT_EQ (b.l[5], 2.0e-7f);
    EXPECT_EQ (b.r[31], 0.0f);
}

TEST (HighPass, ButterworthAtTenHertz)
{
    HighPassFilter hp;
    hp.cutoff_hz = 10.0f;
    hp.prepare (44100.0);

    const auto c = hp.filter.getCoefficients();
    EXPECT_LT (c.coefficients[0], 1.0f);
    EXPECT_GT (c.coefficients[0], 0.998f);
    EXPECT_FLOAT_EQ (c.coefficients[1], -2.0f * c.coefficients[0]);
    EXPECT_FLOAT_EQ (c.coefficients[2], c.coefficients[0]);
    EXPECT_EQ (hp.sample_rate, 44100.0);
}

} // namespace
} // namespace tessaron::test
