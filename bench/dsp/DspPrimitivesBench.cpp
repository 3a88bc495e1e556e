// Baseline costs of the dynamics and filter primitives on one 32-sample sub-block.
#include "dsp/filters/Biquad.h"
#include "dsp/core/Buffer.h"
#include "dsp/dynamics/MultibandDynamics.h"
#include "dsp/dynamics/Compressor.h"
#include "dsp/dynamics/GainModulator.h"
#include "dsp/filters/HilbertTransformer.h"
#include "dsp/dynamics/OTT2.h"
#include "dsp/filters/Oversampler.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cstring>

#include <limits>
#include <random>
#include <vector>

namespace
{

using namespace tessaron;

constexpr double kRate = 48000.0;

// A second of noise, played block by block so the detectors see a moving signal.
struct NoiseSource
{
    NoiseSource()
    {
        std::mt19937 rng (5);
        std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
        for (auto& v : samples)
            v = dist (rng);
    }

    void next_block (float* l, float* r)
    {
        std::memcpy (l, samples.data() + pos, sizeof (float) * kSubBlockSize);
        std::memcpy (r, samples.data() + (pos + 7 * kSubBlockSize) % samples.size(), sizeof (float) * kSubBlockSize);
        pos = (pos + kSubBlockSize) % (int) samples.size();
    }

    std::vector<float> samples = std::vector<float> (48000); // a whole number of blocks
    int pos = 0;
};

void BM_Compressor (benchmark::State& state)
{
    Compressor c;
    c.set_max_lookahead_ms (2.0f);
    c.set_lookahead_ms (1.0f);
    c.prepare (kRate);
    c.set_threshold (-20.0f);
    c.set_ratio (4.0f);
    c.set_knee (6.0f);
    NoiseSource noise;
    StereoBuffer io (kSubBlockSize);
    const juce::ScopedNoDenormals noDenormals; // as in the processor's block
    for (auto _ : state)
    {
        noise.next_block (io.l, io.r);
        c.process (io.l, io.r, kSubBlockSize);
        benchmark::DoNotOptimize (io.l[0]);
    }
    state.SetItemsProcessed (state.iterations() * kSubBlockSize);
}
BENCHMARK (BM_Compressor);

void BM_MultibandDynamicsThreeBands (benchmark::State& state)
{
    MultibandDynamics mb;
    mb.prepare (kRate);
    mb.low_split = mb.high_split = true;
    mb.low_control = -0.5f;
    mb.high_control = 0.5f;
    NoiseSource noise;
    StereoBuffer io (kSubBlockSize);
    const juce::ScopedNoDenormals noDenormals; // as in the processor's block
    for (auto _ : state)
    {
        noise.next_block (io.l, io.r);
        mb.process (io, kSubBlockSize);
        benchmark::DoNotOptimize (io.l[0]);
    }
    state.SetItemsProcessed (state.iterations() * kSubBlockSize);
}
BENCHMARK (BM_MultibandDynamicsThreeBands);

void BM_OTT2ThreeBands (benchmark::State& state)
{
    OTT2 ott;
    ott.prepare (kRate);
    ott.low_split = ott.high_split = true;
    ott.low_amount = 0.5f;
    ott.mid_amount = 0.5f;
    ott.high_amount = 0.5f;
    NoiseSource noise;
    StereoBuffer io (kSubBlockSize);
    const juce::ScopedNoDenormals noDenormals; // as in the processor's block
    for (auto _ : state)
    {
        noise.next_block (io.l, io.r);
        ott.process (io, kSubBlockSize);
        benchmark::DoNotOptimize (io.l[0]);
    }
    state.SetItemsProcessed (state.iterations() * kSubBlockSize);
}
BENCHMARK (BM_OTT2ThreeBands);

void BM_BiquadHighpass (benchmark::State& state)
{
    Biquad f;
    f.cutoff = 30.0f;
    f.make_butterworth_highpass (kRate);
    NoiseSource noise;
    StereoBuffer io (kSubBlockSize);
    const juce::ScopedNoDenormals noDenormals; // as in the processor's block
    for (auto _ : state)
    {
        noise.next_block (io.l, io.r);
        f.process_in_place (io.l, kSubBlockSize);
        benchmark::DoNotOptimize (io.l[0]);
    }
    state.SetItemsProcessed (state.iterations() * kSubBlockSize);
}
BENCHMARK (BM_BiquadHighpass);

// The scanline's analytic pair: the pipelined network over one sub-block of noise.
void BM_PipelinedHilbert (benchmark::State& state)
{
    PipelinedHilbert h;
    NoiseSource noise;
    StereoBuffer io (kSubBlockSize);
    float a[kSubBlockSize], b[kSubBlockSize];
    const juce::ScopedNoDenormals noDenormals; // as in the processor's block
    for (auto _ : state)
    {
        noise.next_block (io.l, io.r);
        h.process_block (io.l, a, b, kSubBlockSize);
        benchmark::DoNotOptimize (a[0]);
        benchmark::DoNotOptimize (b[0]);
    }
    state.SetItemsProcessed (state.iterations() * kSubBlockSize);
}
BENCHMARK (BM_PipelinedHilbert);

// The analytic pairs of 24 scanlines over one sub-block of noise each: argument 0 runs each
// pipeline alone, 1 runs them side by side (process_blocks, eight to a register where the machine
// allows). Items: voice-samples.
void BM_PipelinedHilbertVoices (benchmark::State& state)
{
    constexpr int voices = 24;
    std::vector<PipelinedHilbert> h (voices);
    NoiseSource noise;
    StereoBuffer io (kSubBlockSize);
    std::vector<float> x ((size_t) voices * kSubBlockSize), a (x.size()), b (x.size());
    PipelinedHilbert::Block blocks[voices];
    for (int v = 0; v < voices; ++v)
        blocks[v] = {
            &h[(size_t) v], x.data() + v * kSubBlockSize, a.data() + v * kSubBlockSize, b.data() + v * kSubBlockSize, nullptr,
            false
        };
    const bool together = state.range (0) != 0;
    const juce::ScopedNoDenormals noDenormals; // as in the processor's block
    for (auto _ : state)
    {
        for (int v = 0; v < voices; v += 2)
        {
            noise.next_block (io.l, io.r);
            std::memcpy (x.data() + v * kSubBlockSize, io.l, sizeof (float) * kSubBlockSize);
            std::memcpy (x.data() + (v + 1) * kSubBlockSize, io.r, sizeof (float) * kSubBlockSize);
        }
        if (together)
            PipelinedHilbert::process_blocks (blocks, voices, kSubBlockSize);
        else
            for (const auto& p : blocks)
                p.hilbert->process_block (p.x, p.a, p.b, kSubBlockSize);
        benchmark::DoNotOptimize (a.data());
        benchmark::DoNotOptimize (b.data());
    }
    state.SetItemsProcessed (state.iterations() * voices * kSubBlockSize);
}
BENCHMARK (BM_PipelinedHilbertVoices)->Arg (0)->Arg (1);

} // namespace

// The DIGITAL vibe at the note's frequency: a wide bend takes the rate far past any sample rate
// (and a broken note to infinity or NaN), and every block must still cost what an ordinary one
// does. One iteration: a 32-sample sub-block of 48 channels (24 stereo voices). Argument 0 is an
// ordinary rate for comparison.
void BM_GainModulatorAtExtremeRates (benchmark::State& state)
{
    const float rates[] = {
        300.0f, 5.5e8f, 3.0e38f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), -5.5e8f
    };
    std::vector<tessaron::GainModulator> mods (48);
    for (auto& g : mods)
    {
        g.prepare (48000.0);
        g.set_rate (rates[state.range (0)]);
        g.set (-3.0f, 0.0f, 0.0f, 1.0f);
    }

    std::vector<float> y (32, 0.5f);
    for (auto _ : state)
    {
        for (auto& g : mods)
            g.process (y.data(), 32);
        benchmark::DoNotOptimize (y.data());
    }
}
BENCHMARK (BM_GainModulatorAtExtremeRates)->DenseRange (0, 5);

// Two voices' stereo oversamplers (twice the rate at 48 kHz) up and down over a sub-block: one
// after the other (0) and in one loop (1).
void BM_OversamplerTwoVoices (benchmark::State& state)
{
    Oversampler a (1, false, 2), b (1, false, 2);
    a.prepare (kRate);
    b.prepare (kRate);
    NoiseSource noise;
    float l[kSubBlockSize], r[kSubBlockSize], ol[kSubBlockSize], orr[kSubBlockSize];
    const bool together = state.range (0) == 1;
    for (auto _ : state)
    {
        noise.next_block (l, r);
        noise.next_block (ol, orr);
        if (together)
        {
            Oversampler::process_up_frames (a, l, r, b, ol, orr, kSubBlockSize);
            Oversampler::process_down_frames (a, l, r, b, ol, orr, kSubBlockSize);
        }
        else
        {
            a.process_up (l, r, kSubBlockSize);
            b.process_up (ol, orr, kSubBlockSize);
            a.process_down (l, r, kSubBlockSize);
            b.process_down (ol, orr, kSubBlockSize);
        }
        benchmark::DoNotOptimize (l[0] + ol[0]);
    }
}
BENCHMARK (BM_OversamplerTwoVoices)->DenseRange (0, 1)->ArgName ("together");
