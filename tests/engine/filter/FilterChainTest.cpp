#include "dsp/shaping/ChainsawOscillator.h"
#include "engine/filter/DriveStage.h"
#include "engine/filter/FilterChainKernel.h"
#include "engine/filter/FilterChain.h"
#include "engine/filter/FrequencyShifter.h"
#include "engine/filter/models/Oberheim1Filter.h"
#include "FilterTestSignals.h"
#include "engine/TwoVoices.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace tessaron
{
namespace
{
using namespace tessaron::test;

constexpr double kRate = 48000;

struct ChainSetup
{
    bool a_on = true, b_on = false, serial = false;
    int model = 0;
    float cutoff_a = 1200, reso_a = 0.3f, cutoff_b = 800, reso_b = 0.4f;
};

void setup (FilterChain& chain, const ChainSetup& s)
{
    chain.prepare (kRate);
    chain.set_a_on (s.a_on);
    chain.set_b_on (s.b_on);
    chain.set_serial (s.serial);
    chain.set_model_index (s.model);
    chain.reset (220, false, s.cutoff_a, s.reso_a, s.cutoff_b, s.reso_b);
}

// Runs the chain over two channels carrying the same signal; returns the left channel.
std::vector<float> run_chain (FilterChain& chain, std::vector<float> x, const std::function<void (int)>& perBlock = {})
{
    std::vector<float> right = x;
    for (size_t i = 0; i < x.size(); i += 32)
    {
        const int n = (int) std::min<size_t> (32, x.size() - i);
        if (perBlock)
            perBlock ((int) i);
        auto io = StereoBuffer::view (x.data() + i, right.data() + i, n);
        chain.process (io, n);
    }
    return x;
}

std::vector<float> noise (int n, float level = 0.5f)
{
    juce::Random rng (11);
    std::vector<float> v ((size_t) n);
    for (auto& s : v)
        s = level * (rng.nextFloat() * 2 - 1);
    return v;
}

TEST (FilterChain, BothFiltersOffPassesTheInputUnchanged)
{
    FilterChain chain;
    setup (chain, { false, false });
    const auto in = noise (4800);
    EXPECT_EQ (run_chain (chain, in), in);
}

// Filter A and B rebuilt outside the chain: A runs on the quarter-level input and is scaled
// back up, B runs on the unscaled input.
std::vector<float> reference_parallel (const std::vector<float>& in, const ChainSetup& s)
{
    Oberheim1Filter a;
    MoogFilter b;
    a.prepare (kRate);
    b.prepare (kRate);
    b.reset_to (s.cutoff_b, s.reso_b);
    std::vector<float> out (in.size());
    for (size_t i = 0; i < in.size(); i += 32)
    {
        float xa[32], xb[32];
        const int n = (int) std::min<size_t> (32, in.size() - i);
        for (int k = 0; k < n; ++k)
            xa[k] = xb[k] = in[i + (size_t) k];
        if (s.a_on)
        {
            Buffer::apply_gain (xa, 0.25f, n);
            a.set (s.cutoff_a, 0.7f * s.reso_a * s.reso_a * s.reso_a);
            a.process (xa, n);
            Buffer::apply_gain (xa, 4.0f, n);
        }
        b.set_cutoff (s.cutoff_b);
        b.set_resonance (s.reso_b);
        b.process_b (xb, xb, n);
        for (int k = 0; k < n; ++k)
            out[i + (size_t) k] = 0.5f * (xa[k] + xb[k]);
    }
    return out;
}

TEST (FilterChain, ParallelRoutingAveragesFilterAAndFilterBOnTheUnscaledInput)
{
    const auto in = noise (9600);
    for (bool aOn : { true, false })
    {
        ChainSetup s { aOn, true, false };
        FilterChain chain;
        setup (chain, s);
        const auto out = run_chain (chain, in);
        const auto ref = reference_parallel (in, s);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_NEAR (out[i], ref[i], 1.0e-5f) << "A on " << aOn << " sample " << i;
    }
}

TEST (FilterChain, ModelChangeKeepsTheOldModelForTheWarmUpThenCrossfades)
{
    const auto in = noise (14400);
    FilterChain changed, kept;
    setup (changed, {});
    setup (kept, {});

    const int changeAt = 3200;
    const auto out = run_chain (changed, in, [&] (int i) {
        if (i == changeAt)
            changed.set_model_index (2);
    });
    const auto old = run_chain (kept, in);

    // Blocks of 32: the warm-up ends in the block that brings the counter to 0 or below.
    const int warmUpEnd = changeAt + ((FilterChain::model_warm_up_samples + 31) / 32) * 32;
    const int fadeEnd = warmUpEnd + (int) (0.02 * kRate);
    for (int i = 0; i < warmUpEnd; ++i)
        ASSERT_EQ (out[(size_t) i], old[(size_t) i]) << "sample " << i;

    double diff = 0;
    for (int i = fadeEnd; i < (int) in.size(); ++i)
        diff += std::abs (out[(size_t) i] - old[(size_t) i]);
    EXPECT_GT (diff, 1.0) << "the new model is heard after the crossfade";
    EXPECT_EQ (changed.get_selector (0).get_current(), 2);
    EXPECT_FALSE (changed.get_selector (0).is_switching());
}

// Two voices' chains run together give, sample for sample, what each gives run alone: with both
// playing the same model alone (the joint loops), in series or in parallel, at 48 and 96 kHz,
// and where the joint loops do not apply (different models, one switching models part way,
// filter B on in one only, filter A fading in), and with one voice's filter B gliding alone.
// Each voice has its own input and settings.
struct TwoChainCase
{
    const char* name;
    ChainSetup first, second;
    double rate = 48000;
    int second_switches_to = -1; // a model change of the second voice after 1600 samples
    bool second_a_fades_in = false;
    bool second_switches_back = false; // to its first model after 3200 samples, while still switching
    float second_cutoff_b = 0.0f;      // a new cutoff for the second voice's filter B after 1600 samples (0: none)
};

void PrintTo (const TwoChainCase& c, std::ostream* os)
{
    *os << c.name;
}

class TwoChains : public ::testing::TestWithParam<TwoChainCase>
{
};

TEST_P (TwoChains, GiveWhatEachGivesAlone)
{
    const auto& c = GetParam();
    FilterChain together[2], alone[2];
    const ChainSetup setups[2] = { c.first, c.second };
    for (int v = 0; v < 2; ++v)
        for (auto* chain : { &together[v], &alone[v] })
        {
            setup (*chain, setups[v]);
            chain->prepare (c.rate);
            chain->set_note_frequency (v == 0 ? 220.0f : 330.0f);
        }
    if (c.second_a_fades_in)
        for (auto* chain : { &together[1], &alone[1] })
        {
            // The reset's jump takes A off at once; switched on again, it fades in.
            StereoBuffer silence (32);
            silence.clear (32);
            chain->set_a_on (false);
            chain->process (silence, 32);
            chain->set_a_on (true);
        }

    const int length = 9600; // past the warm-up and crossfade of a model change at 1600
    std::vector<float> input[2][2];
    juce::Random rng (5);
    for (auto& voice : input)
        for (auto& channel : voice)
        {
            channel.resize ((size_t) length);
            for (auto& x : channel)
                x = 0.8f * (rng.nextFloat() * 2.0f - 1.0f);
        }

    expect_two_as_alone (together, alone, input, c.name, [&] (int i) {
        if (i == 1600 && c.second_switches_to >= 0)
            for (auto* chain : { &together[1], &alone[1] })
                chain->set_model_index (c.second_switches_to);
        if (i == 1600 && c.second_cutoff_b > 0.0f)
            for (auto* chain : { &together[1], &alone[1] })
                chain->set_cutoff_b (c.second_cutoff_b);
        if (i == 3200 && c.second_switches_back)
            for (auto* chain : { &together[1], &alone[1] })
                chain->set_model_index (c.second.model);
    });
}

INSTANTIATE_TEST_SUITE_P (
    Cases, TwoChains,
    ::testing::Values (
        TwoChainCase { "serial_ladders_48k",
                       { true, true, true, 0, 1200, 0.3f, 800, 0.4f },
                       { true, true, true, 0, 3000, 0.8f, 400, 0.9f } },
        TwoChainCase { "parallel_ladders_96k",
                       { true, true, false, 0, 1200, 0.3f, 800, 0.4f },
                       { true, true, false, 0, 500, 0.6f, 2000, 0.2f },
                       96000 },
        TwoChainCase { "a_alone", { true, false, false, 0, 900, 0.9f }, { true, false, false, 0, 4000, 0.1f } },
        TwoChainCase {
            "b_alone", { false, true, true, 0, 1200, 0.3f, 300, 0.7f }, { false, true, true, 0, 1200, 0.3f, 5000, 0.5f } },
        TwoChainCase { "other_models", { true, true, true, 1 }, { true, true, true, 3 } },
        TwoChainCase { "second_switches_models", { true, true, true, 0 }, { true, true, true, 0 }, 48000, 2 },
        TwoChainCase { "second_switches_back", { true, true, true, 0 }, { true, true, true, 0 }, 48000, 2, false, true },
        TwoChainCase { "b_in_one_only", { true, true, true, 0 }, { true, false, true, 0 } },
        TwoChainCase { "serial_and_parallel", { true, true, true, 0 }, { true, true, false, 0 } },
        TwoChainCase { "second_models", { true, true, true, 1, 700, 0.8f }, { true, true, true, 1, 2500, 0.2f } },
        TwoChainCase { "third_models_96k", { true, false, true, 2, 700, 0.8f }, { true, false, true, 2, 2500, 0.5f }, 96000 },
        TwoChainCase { "fourth_models", { true, true, false, 3, 700, 0.9f }, { true, true, false, 3, 2500, 0.3f } },
        TwoChainCase { "ladders_as_a", { true, true, true, 4, 700, 0.9f }, { true, true, true, 4, 2500, 0.3f } },
        TwoChainCase { "a_fades_in", { true, true, true, 0 }, { true, true, true, 0 }, 48000, -1, true },
        // Only the second voice's filter B glides to its new cutoff while the first's holds.
        TwoChainCase { "second_b_glides",
                       { true, true, true, 0, 1200, 0.3f, 800, 0.4f },
                       { true, true, true, 0, 3000, 0.8f, 400, 0.9f },
                       48000,
                       -1,
                       false,
                       false,
                       3000.0f }),
    [] (const ::testing::TestParamInfo<TwoChainCase>& info) { return std::string (info.param.name); });

// A note's history on a chain: runs of noise, each on a model (switching to another part way
// when switch_to >= 0) and each ended by a reset. A run may start from the values the last note
// starts from, and may be given a new cutoff for A before it plays.
struct ChainRun
{
    int model, samples;
    bool a_on = true;
    int switch_to = -1, switch_at = 0;
    bool last_start = false;
    float cutoff_a = 0.0f;
};

struct ChainHistory
{
    const char* name;
    std::vector<ChainRun> runs;
};

void PrintTo (const ChainHistory& h, std::ostream* os)
{
    *os << h.name;
}

class FilterChainReset : public ::testing::TestWithParam<ChainHistory>
{
};

// After a reset every model plays as on a freshly prepared chain, whichever models the notes
// before ran, switched between or only gave coefficients to.
TEST_P (FilterChainReset, LeavesEveryModelAsOnAFreshChain)
{
    const auto in = noise (4800);
    for (int model = 0; model < FilterChain::num_models; ++model)
    {
        FilterChain used, fresh;
        setup (used, {});
        for (const auto& r : GetParam().runs)
        {
            used.set_a_on (r.a_on);
            used.set_model_index (r.model);
            if (r.last_start)
                used.reset (220, false, 1200, 0.3f, 800, 0.4f);
            else
                used.reset (330, false, 3000, 0.7f, 500, 0.2f);
            if (r.cutoff_a > 0.0f)
                used.set_cutoff_a (r.cutoff_a);
            run_chain (used, noise (r.samples, 0.8f), [&] (int i) {
                if (r.switch_to >= 0 && i == r.switch_at)
                    used.set_model_index (r.switch_to);
            });
        }
        used.set_a_on (true);
        used.set_model_index (model);
        used.reset (220, false, 1200, 0.3f, 800, 0.4f);

        ChainSetup s;
        s.model = model;
        setup (fresh, s);
        EXPECT_EQ (run_chain (used, in), run_chain (fresh, in)) << "model " << model;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Histories, FilterChainReset,
    ::testing::Values (ChainHistory { "none", {} }, ChainHistory { "one_model", { { 1, 3200 } } },
                       ChainHistory { "switching_when_reset", { { 0, 3200, true, 2, 1600 } } },
                       ChainHistory { "switched", { { 3, 9600, true, 1, 320 } } },
                       ChainHistory { "two_notes", { { 2, 3200 }, { 0, 3200 } } },
                       ChainHistory { "coefficients_only", { { 2, 3200, false } } }, ChainHistory { "ladder", { { 4, 3200 } } },
                       ChainHistory { "played_from_the_last_start", { { 1, 3200, true, -1, 0, true } } },
                       ChainHistory { "ladder_from_the_last_start", { { 4, 3200, true, -1, 0, true } } },
                       ChainHistory { "cutoff_moved_unplayed", { { 1, 0, true, -1, 0, true, 5000.0f } } },
                       // Every model run and reset: a freshly prepared chain must match it too.
                       ChainHistory { "every_model", { { 0, 640 }, { 1, 640 }, { 2, 640 }, { 3, 640 }, { 4, 640 } } }),
    [] (const auto& info) { return std::string (info.param.name); });

// A chain playing the first model alone (one voice, no partner) gives, sample for sample, the
// model's own pair of channels run on a quarter of the input and brought back four times: with
// the model oversampled (48 kHz) and not (96 kHz), at rest and with the cutoff gliding, from
// different left and right inputs.
struct LoneChainCase
{
    const char* name;
    double rate;
    float glide_to; // a new cutoff for A after 640 samples (0: none)
};

void PrintTo (const LoneChainCase& c, std::ostream* os)
{
    *os << c.name;
}

class LoneChain : public ::testing::TestWithParam<LoneChainCase>
{
};

TEST_P (LoneChain, GivesTheFirstModelsPairSamples)
{
    const auto& c = GetParam();
    const ChainSetup s { true, false, false, 0, 900, 0.85f };
    FilterChain chain;
    setup (chain, s);
    chain.prepare (c.rate);
    chain.reset (220, false, s.cutoff_a, s.reso_a, s.cutoff_b, s.reso_b);
    Oberheim1Filter left, right;
    for (auto* m : { &left, &right })
    {
        m->prepare (c.rate);
        m->reset();
    }
    const float r3 = s.reso_a * s.reso_a * s.reso_a;

    const int length = 3200;
    auto l = noise (length, 0.8f), r = noise (length + 7, 0.6f);
    r.erase (r.begin(), r.begin() + 7);
    auto expectedL = l, expectedR = r;
    for (int i = 0; i < length; i += 32)
    {
        if (i == 640 && c.glide_to > 0.0f)
            chain.set_cutoff_a (c.glide_to);
        auto io = StereoBuffer::view (l.data() + i, r.data() + i, 32);
        chain.process (io, 32);

        // The cutoff the chain gave its models for this block.
        for (auto* m : { &left, &right })
            m->set (chain.get_tracked_cutoff_a(), 0.7f * r3);
        for (int k = i; k < i + 32; ++k)
        {
            expectedL[(size_t) k] *= 0.25f;
            expectedR[(size_t) k] *= 0.25f;
        }
        left.process_pair (right, expectedL.data() + i, expectedR.data() + i, 32);
        for (int k = i; k < i + 32; ++k)
        {
            expectedL[(size_t) k] *= 4.0f;
            expectedR[(size_t) k] *= 4.0f;
        }
    }
    for (int i = 0; i < length; ++i)
    {
        ASSERT_EQ (l[(size_t) i], expectedL[(size_t) i]) << "left at " << i;
        ASSERT_EQ (r[(size_t) i], expectedR[(size_t) i]) << "right at " << i;
    }
    EXPECT_GT (rms (l), 0.01);
}

INSTANTIATE_TEST_SUITE_P (Cases, LoneChain,
                          ::testing::Values (LoneChainCase { "at_rest_48k", 48000, 0.0f },
                                             LoneChainCase { "gliding_48k", 48000, 3500.0f },
                                             LoneChainCase { "at_rest_96k", 96000, 0.0f },
                                             LoneChainCase { "gliding_96k", 96000, 300.0f }),
                          [] (const auto& info) { return std::string (info.param.name); });

// The chain's passes over a block give the plain loops' samples, in the vector lanes and the
// tail: the copy before the input's scaling, and the parallel mean of a scaled output.
TEST (FilterChainKernel, PassesGiveThePlainLoopsSamples)
{
    juce::Random rng (9);
    for (int n = 0; n <= 19; ++n)
    {
        std::vector<float> x ((size_t) n), other ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            x[(size_t) i] = 3.0f * (rng.nextFloat() * 2.0f - 1.0f);
            other[(size_t) i] = rng.nextFloat() * 2.0f - 1.0f;
        }
        auto scaled = x, copy = std::vector<float> ((size_t) n, -7.0f), expected = x;
        copy_then_scale (scaled.data(), copy.data(), 0.25f, n);
        for (auto& v : expected)
            v *= 0.25f;
        ASSERT_EQ (copy, x) << n;
        ASSERT_EQ (scaled, expected) << n;

        auto mean = x;
        average_scaled (mean.data(), other.data(), 4.0f, n);
        for (int i = 0; i < n; ++i)
            expected[(size_t) i] = 0.5f * (x[(size_t) i] * 4.0f + other[(size_t) i]);
        ASSERT_EQ (mean, expected) << n;
    }
}

TEST (FilterChain, LinkedFilterBIgnoresItsOwnCutoff)
{
    const auto in = noise (4800);
    std::vector<float> outs[2];
    for (int k = 0; k < 2; ++k)
    {
        FilterChain chain;
        setup (chain, { true, true, true });
        chain.set_linked (true);
        chain.set_cutoff_b (k == 0 ? 300.0f : 9000.0f);
        outs[k] = run_chain (chain, in);
    }
    EXPECT_EQ (outs[0], outs[1]);
}

struct ShiftCase
{
    double input, shift, rate = kRate;
};

class FrequencyShifterMoves : public ::testing::TestWithParam<ShiftCase>
{
};

// The input and its mirror image stay far under the shifted sine at every rate: a bass note too,
// at 192 and 384 kHz (a Hilbert pair whose band is kept in samples starts near 80 Hz at 192 kHz:
// the 60 Hz note's mirror comes up to -24 dB there and to -11 dB at 384 kHz).
TEST_P (FrequencyShifterMoves, ASineByTheSetShift)
{
    const auto [input, shift, rate] = GetParam();
    FrequencyShifter shifter;
    shifter.prepare (rate);
    shifter.set ((float) shift, 1.0f);
    auto x = sine (input, rate, (int) rate);
    run_blocks (x, 32, [&] (float* p, int n) { shifter.process (p, n); });

    // Three quarters of a second: every frequency here a whole number of cycles.
    const size_t from = (size_t) (rate / 4);
    const double moved = tone_amplitude (x, input + shift, rate, from);
    EXPECT_NEAR (moved, 1.0, 0.02);
    EXPECT_LT (db (tone_amplitude (x, input, rate, from) / moved), -40.0);
    EXPECT_LT (db (tone_amplitude (x, input - shift, rate, from) / moved), -30.0);
}

INSTANTIATE_TEST_SUITE_P (Shifts, FrequencyShifterMoves,
                          ::testing::Values (ShiftCase { 1000, 100 }, ShiftCase { 1000, -250 }, ShiftCase { 1000, 37.5 },
                                             ShiftCase { 1000, -500 }, ShiftCase { 60, 40 }, ShiftCase { 60, 40, 96000 },
                                             ShiftCase { 60, 40, 192000 }, ShiftCase { 60, 40, 384000 },
                                             ShiftCase { 1000, -500, 192000 }, ShiftCase { 60, 40, 8000 }),
                          [] (const auto& info) {
    const auto& c = info.param;
    return std::to_string ((int) c.input) + "Hz" + (c.shift < 0.0 ? "Down" : "Up") + std::to_string ((int) std::abs (c.shift))
         + "At" + std::to_string ((int) c.rate);
});

// Every voice with its filter section on passes through the shifter, at no shift as well: its
// in-phase path is an all-pass whose phase at a bass note's partials sets the waveform's shape,
// and with it the offset a saturation or limiter after it leaves. A 40 Hz sine and its octave
// keep the phase between them (a delay moves it not) as at 48 kHz, below it as above: the pair
// with its band kept in samples turns it by 29 degrees at 32 kHz and by 5.7 at 44.1.
TEST (FrequencyShifter, AtNoShiftABassWaveKeepsItsShapeAtEveryRate)
{
    const auto shape_degrees = [] (double rate) {
        FrequencyShifter shifter;
        shifter.prepare (rate);
        shifter.set (0.0f, 1.0f);
        const int n = (int) rate;
        std::vector<float> x ((size_t) n);
        for (int i = 0; i < n; ++i)
            x[(size_t) i] = (float) (std::sin (kTwoPi * 40.0 * i / rate) + 0.5 * std::sin (kTwoPi * 80.0 * i / rate));
        run_blocks (x, 32, [&] (float* p, int k) { shifter.process (p, k); });
        const auto phase = [&] (double hz) {
            std::complex<double> acc;
            for (size_t i = (size_t) (n / 2); i < x.size(); ++i)
                acc += (double) x[i] * std::polar (1.0, -kTwoPi * hz * (double) i / rate);
            return std::arg (acc);
        };
        const double d = (phase (80.0) - 2.0 * phase (40.0)) * 360.0 / kTwoPi;
        return std::remainder (d, 360.0);
    };
    const double at48 = shape_degrees (48000.0);
    for (const double rate : { 32000.0, 44100.0, 96000.0, 192000.0 })
        EXPECT_NEAR (shape_degrees (rate), at48, 0.3) << rate << " Hz against " << at48 << " degrees at 48 kHz";
}

// A cell of the 32-sample grid cut into pieces (a host's blocks) gives the samples of the cell
// run whole: the guard against denormals on the Hilbert pairs' memories runs only where a piece
// ends its cell, alone, as a pair and as four. A quiet tail falls through the guard's 1e-15; the
// same pieces guarded at every end apart from the whole cells.
TEST (FrequencyShifter, ACellCutIntoPiecesPlaysAsTheWholeCell)
{
    constexpr int length = 96 * 32;
    const auto run = [&] (const std::vector<int>& pieces, bool every_piece, int together) {
        FrequencyShifter s[4];
        std::vector<float> x[4];
        for (int c = 0; c < 4; ++c)
        {
            s[c].prepare (kRate);
            s[c].set (40.0f + 10.0f * c, 1.0f);
            for (int i = 0; i < length; ++i)
                x[c].push_back ((float) (1.0e-12 * std::sin (0.05 * i * (c + 1)) * std::exp (-i / 250.0)));
        }
        for (int start = 0, k = 0; start < length; ++k)
        {
            const int n = pieces[(size_t) k % pieces.size()];
            for (auto& shifter : s)
                shifter.set_ends_cell (every_piece || (start + n) % 32 == 0);
            float* const p[4] = { x[0].data() + start, x[1].data() + start, x[2].data() + start, x[3].data() + start };
            if (together == 4)
                FrequencyShifter::process_four ({ &s[0], &s[1], &s[2], &s[3] }, p, n);
            else
                for (int c = 0; c < 4; c += together)
                    if (together == 2)
                        FrequencyShifter::process_pair (s[c], s[c + 1], p[c], p[c + 1], n);
                    else
                        s[c].process (p[c], n);
            start += n;
        }
        return std::vector<std::vector<float>> (std::begin (x), std::end (x));
    };
    for (const int together : { 1, 2, 4 })
    {
        SCOPED_TRACE (std::to_string (together) + " together");
        const auto whole = run ({ 32 }, false, together);
        for (const auto& pieces : std::vector<std::vector<int>> { { 1 }, { 7, 7, 7, 7, 4 }, { 25, 7 } })
            EXPECT_EQ (run (pieces, false, together), whole) << "first piece " << pieces[0];
        EXPECT_NE (run ({ 7, 7, 7, 7, 4 }, true, together), whole) << "the tail never reaches the guard";
    }
}

// The block of cosines gives poly_cos_cycles bit for bit, in vector lanes and tail, over the
// phases a shifter reaches (either side of zero, a cycle and a quarter).
TEST (FrequencyShifter, CosinesOverABlockAreTheScalarOnes)
{
    std::vector<double> phases { 0.0, -0.0, 0.5, -0.5, 1.0, -1.0, -1.25, 0.25, -0.25, 0.999999999, -1.0000001 };
    for (double p = -1.25; p <= 1.0; p += 0.000731)
        phases.push_back (p);
    phases.push_back (0.123); // an odd count leaves a tail
    std::vector<float> out (phases.size());
    FrequencyShifter::cosines (phases.data(), out.data(), (int) phases.size());
    for (size_t i = 0; i < phases.size(); ++i)
        ASSERT_EQ (out[i], poly_cos_cycles (phases[i])) << phases[i];
}

// A shifter that has run, alone or as one of a pair, gives a fresh shifter's samples after a reset.
TEST (FrequencyShifter, AfterAResetGivesAFreshShiftersSamples)
{
    for (const bool paired : { false, true })
    {
        SCOPED_TRACE (paired ? "paired" : "alone");
        FrequencyShifter left, right, fresh;
        for (auto* s : { &left, &right, &fresh })
            s->prepare (kRate);
        for (auto* s : { &left, &right })
            s->set (310.0f, 0.7f);
        auto l = sine (440, kRate, 3000), r = sine (97, kRate, 3000);
        run_blocks (l, 32, [&] (float* p, int n) {
            if (paired)
                FrequencyShifter::process_pair (left, right, p, r.data() + (p - l.data()), n);
            else
                left.process (p, n);
        });

        for (auto* s : { &left, &right, &fresh })
        {
            if (s != &fresh)
                s->reset();
            s->set (125.0f, 0.5f);
        }
        const auto x = sine (1000, kRate, 4000);
        std::vector<float> out[3] { x, x, x };
        FrequencyShifter* all[] = { &left, &right, &fresh };
        for (int k = 0; k < 3; ++k)
            run_blocks (out[k], 32, [&] (float* p, int n) { all[k]->process (p, n); });
        EXPECT_EQ (out[0], out[2]);
        if (paired)
        {
            EXPECT_EQ (out[1], out[2]);
        }
    }
}

// Two shifters run as a pair give each one's samples: different shifts on the two sides, the same
// shift (where the pair shares one oscillator), the same shift with different mixes, the same
// shift after different ones (the oscillators out of step), the mix settled and gliding, blocks
// of every length.
struct ShifterPairCase
{
    const char* name;
    float left_early, right_early, left_late, right_late, right_mix;
};

class FrequencyShifterPair : public ::testing::TestWithParam<ShifterPairCase>
{
};

TEST_P (FrequencyShifterPair, GivesEachShiftersSamples)
{
    const auto c = GetParam();
    FrequencyShifter left, right, aloneL, aloneR;
    for (auto* s : { &left, &right, &aloneL, &aloneR })
        s->prepare (kRate);
    auto l = sine (440, kRate, 6000), r = sine (97, kRate, 6000);
    auto l2 = l, r2 = r;
    for (int start = 0, k = 0; start < (int) l.size(); ++k)
    {
        const int n = std::min (1 + (k * 7) % 32, (int) l.size() - start);
        const float mix = k < 60 ? 1.0f : 0.4f;
        const float shiftL = k < 30 ? c.left_early : c.left_late, shiftR = k < 30 ? c.right_early : c.right_late;
        left.set (shiftL, mix);
        aloneL.set (shiftL, mix);
        right.set (shiftR, mix * c.right_mix);
        aloneR.set (shiftR, mix * c.right_mix);
        FrequencyShifter::process_pair (left, right, l.data() + start, r.data() + start, n);
        aloneL.process (l2.data() + start, n);
        aloneR.process (r2.data() + start, n);
        start += n;
    }
    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_EQ (l[i], l2[i]) << "left " << i;
        ASSERT_EQ (r[i], r2[i]) << "right " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, FrequencyShifterPair,
                          ::testing::Values (ShifterPairCase { "different", -130.0f, -55.5f, -130.0f, -55.5f, 1.0f },
                                             ShifterPairCase { "same", -130.0f, -130.0f, -130.0f, -130.0f, 1.0f },
                                             ShifterPairCase { "same_shift_other_mix", -130.0f, -130.0f, -130.0f, -130.0f, 0.5f },
                                             ShifterPairCase { "same_after_different", -130.0f, -55.5f, -130.0f, -130.0f, 1.0f }),
                          [] (const auto& info) { return std::string (info.param.name); });

// A shifter's samples against the shift written out sample by sample: the phase steps and wraps,
// the network gives (I, Q), the polynomial gives the oscillator's cosine and sine, and the mix
// glides. Each case changes the shift part-way (from `early` to `late`) and the mix a little
// later; a shift of zero leaves the phase standing wherever the earlier shift left it.
struct ReferenceShifter
{
    HilbertTransformer network;
    Smoother mix { 0.02f };
    double phase = 0.0, increment = 0.0;
    float shift = -666.0f;

    ReferenceShifter()
    {
        mix.prepare (kRate);
        mix.set_jump();
    }
    void set (float s, float m)
    {
        if (s != shift)
            shift = s, increment = s / kRate;
        mix.set_target (m);
    }
    float tick (float x)
    {
        phase += increment;
        if (phase > 1.0)
            phase -= 1.0;
        else if (phase < -1.0)
            phase += 1.0;
        const auto [I, Q] = network.process (x);
        const float C = poly_cos_cycles (phase), S = poly_cos_cycles (phase - 0.25), m = mix.next();
        return (1.0f - m) * I + m * (C * I + S * Q);
    }
};

struct ShiftChange
{
    const char* name;
    float early, late;
};

class FrequencyShifterSamples : public ::testing::TestWithParam<ShiftChange>
{
};

TEST_P (FrequencyShifterSamples, AreTheShiftWrittenOutSampleBySample)
{
    const auto c = GetParam();
    for (const bool paired : { false, true })
    {
        SCOPED_TRACE (paired ? "paired" : "alone");
        FrequencyShifter shifter, other;
        shifter.prepare (kRate);
        other.prepare (kRate);
        ReferenceShifter reference;
        auto x = sine (440, kRate, 8000, 0.8f);
        auto y = sine (97, kRate, 8000, 0.5f);
        std::vector<float> expected (x.size());
        for (int start = 0, k = 0; start < (int) x.size(); ++k)
        {
            const int n = std::min (1 + (k * 11) % 32, (int) x.size() - start);
            const float shift = start < 2500 ? c.early : c.late, mix = start < 4000 ? 1.0f : 0.4f;
            shifter.set (shift, mix);
            other.set (shift, mix); // the pair's side that shares the oscillator
            reference.set (shift, mix);
            for (int i = start; i < start + n; ++i)
                expected[(size_t) i] = reference.tick (x[(size_t) i]);
            if (paired)
                FrequencyShifter::process_pair (shifter, other, x.data() + start, y.data() + start, n);
            else
                shifter.process (x.data() + start, n);
            start += n;
        }
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ (x[i], expected[i]) << "sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Changes, FrequencyShifterSamples,
                          ::testing::Values (ShiftChange { "moving", 310.0f, 125.0f }, ShiftChange { "none", 0.0f, 0.0f },
                                             ShiftChange { "stopped_after_rising", 310.0f, 0.0f },
                                             ShiftChange { "stopped_after_falling", -130.0f, 0.0f },
                                             ShiftChange { "stopped_at_minus_zero", -130.0f, -0.0f },
                                             ShiftChange { "started_from_none", 0.0f, -55.5f }),
                          [] (const auto& info) { return std::string (info.param.name); });

// Four shifters (two stereo pairs, each pair set alike so that it shares its oscillator, the
// pairs apart) run together give each one's samples over blocks longer and shorter than a
// piece, into a fade where the networks' memories are flushed.
TEST (FrequencyShifter, FourTogetherGiveEachShiftersSamples)
{
    FrequencyShifter together[4], alone[4];
    std::vector<float> x[4], expected[4];
    for (int c = 0; c < 4; ++c)
    {
        for (auto* s : { &together[c], &alone[c] })
        {
            s->prepare (kRate);
            s->set (c < 2 ? -130.0f : 0.0f, 1.0f);
        }
        x[c] = sine (97.0 + 150.0 * c, kRate, 2000, 0.5f);
        for (int k = 0; k < 40000; ++k)
            x[c].push_back (0.3f * (float) std::pow (0.996, k));
        expected[c] = x[c];
    }
    FrequencyShifter* const four[4] = { &together[0], &together[1], &together[2], &together[3] };
    for (int start = 0, k = 0; start < (int) x[0].size(); ++k)
    {
        const int n = std::min (1 + (k * 11) % 70, (int) x[0].size() - start);
        FrequencyShifter::process_four (four,
                                        { x[0].data() + start, x[1].data() + start, x[2].data() + start, x[3].data() + start },
                                        n);
        for (int c = 0; c < 4; ++c)
            alone[c].process (expected[c].data() + start, n);
        start += n;
    }
    for (int c = 0; c < 4; ++c)
        ASSERT_EQ (x[c], expected[c]) << "channel " << c;
}

class DriveShapes : public ::testing::TestWithParam<int>
{
};

TEST_P (DriveShapes, KeepFullScaleAtFullScaleAndPassTheInputAtVanishingAmount)
{
    const int type = GetParam();
    for (float d : { 0.1f, 1.902f, 10.0f, 100.0f })
    {
        EXPECT_NEAR (DriveStage::shape (type, d, 1.0f, false), 1.0f, 1.0e-5f) << "amount " << d;
        EXPECT_NEAR (DriveStage::shape (type, d, -1.0f, false), -1.0f, 1.0e-5f) << "amount " << d;
    }
    // Before the first amount arrives the smoother sits at 0: no division by zero.
    EXPECT_EQ (DriveStage::shape (type, 0.0f, 0.3f, false), 0.3f);
}

INSTANTIATE_TEST_SUITE_P (Types, DriveShapes, ::testing::Range (0, 5));

// A stage run beside the silent partner gives, sample for sample, what it gives run alone: on
// both tanh curves settled (the partner's loop), on a curve that is not tanh and with the amount
// gliding (the stage's own loop), oversampled at 48 kHz and not at 96 kHz; the partner stays
// silent, whatever the stage before it played.
struct BesideCase
{
    const char* name;
    int type;
    double rate;
    float glide_to; // a new amount after 96 samples (0: none)
};

void PrintTo (const BesideCase& c, std::ostream* os)
{
    *os << c.name;
}

class DriveBeside : public ::testing::TestWithParam<BesideCase>
{
};

TEST_P (DriveBeside, GivesTheStagesOwnSamples)
{
    const auto& c = GetParam();
    DriveStage beside, alone, silent;
    for (auto* d : { &beside, &alone })
    {
        d->prepare (c.rate);
        d->reset();
        d->type = c.type;
        d->set_amount (3.5f);
    }
    silent.make_silent (c.rate);
    StereoBuffer silentIo (32);
    const int length = 640;
    std::vector<float> x[2] = { noise (length, 0.9f), sine (1700.0, c.rate, length, 0.6f) }, y[2] = { x[0], x[1] };
    for (int i = 0; i < length; i += 32)
    {
        if (i == 96 && c.glide_to > 0.0f)
            for (auto* d : { &beside, &alone })
                d->set_amount (c.glide_to);
        auto a = StereoBuffer::view (x[0].data() + i, x[1].data() + i, 32);
        auto b = StereoBuffer::view (y[0].data() + i, y[1].data() + i, 32);
        beside.process_beside (silent, silentIo, a, 32);
        alone.process (b, 32);
        ASSERT_FALSE (silentIo.has_signal (32)) << "at " << i;
    }
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (x[ch][(size_t) i], y[ch][(size_t) i]) << "channel " << ch << " at " << i;
}

INSTANTIATE_TEST_SUITE_P (Cases, DriveBeside,
                          ::testing::Values (BesideCase { "subtle_48k", DriveStage::subtle, 48000, 0.0f },
                                             BesideCase { "warm_48k", DriveStage::warm, 48000, 0.0f },
                                             BesideCase { "warm_gliding_48k", DriveStage::warm, 48000, 9.0f },
                                             BesideCase { "strong_48k", DriveStage::strong, 48000, 0.0f },
                                             BesideCase { "warm_96k", DriveStage::warm, 96000, 0.0f }),
                          [] (const auto& info) { return std::string (info.param.name); });

// A settled stage switched to another curve plays that curve's scale, even where the two curves'
// gains times their amounts meet (0.7 x 0.252 and 1.2 x 0.147, the same float): what a stage set
// to the second only gives.
TEST (DriveStage, ANewCurveAtTheSameDriveTakesItsOwnScale)
{
    DriveStage switched, fresh;
    for (auto* d : { &switched, &fresh })
    {
        d->prepare (48000.0);
        d->reset();
    }
    StereoBuffer silence (32);
    silence.clear (32);
    switched.type = DriveStage::soft;
    switched.set_amount (0.252f);
    for (int b = 0; b < 2; ++b) // the second block with the amount settled
        switched.process (silence, 32);
    switched.reset();
    for (auto* d : { &switched, &fresh })
    {
        d->type = DriveStage::strong;
        d->set_amount (0.147f);
    }
    std::vector<float> x[2] = { sine (300.0, 48000.0, 256, 0.9f), sine (1700.0, 48000.0, 256, 0.6f) }, y[2] = { x[0], x[1] };
    for (int i = 0; i < 256; i += 32)
    {
        auto a = StereoBuffer::view (x[0].data() + i, x[1].data() + i, 32);
        auto b = StereoBuffer::view (y[0].data() + i, y[1].data() + i, 32);
        switched.process (a, 32);
        fresh.process (b, 32);
    }
    EXPECT_EQ (x[0], y[0]);
    EXPECT_EQ (x[1], y[1]);
}

TEST (DriveStage, StrongCurveFactorChangesWhenTheAmountSettles)
{
    // k d = 0.55 while ramping (inside the curve), 0.6 once settled.
    EXPECT_NE (DriveStage::shape (DriveStage::strong, 0.5f, 0.5f, true),
               DriveStage::shape (DriveStage::strong, 0.5f, 0.5f, false));
}

} // namespace
} // namespace tessaron
