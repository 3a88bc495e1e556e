// Costs of the modulation effects on one 32-sample sub-block of noise at 48 kHz.
#include "dsp/filters/Diffuser.h"
#include "fx/modfx/Chorus.h"
#include "fx/modfx/Juno60ChorusEngine.h"
#include "fx/modfx/Phaser.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <random>
#include <vector>

namespace
{

using namespace tessaron;

constexpr double kRate = 48000.0;

struct Noise
{
    Noise()
    {
        std::mt19937 rng (3);
        std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
        for (auto& v : samples)
            v = dist (rng);
    }

    // Both channels read the one vector, the right one 5000 samples ahead so that it differs from
    // the left. Only the right index needs wrapping: at pos 43040 it starts at 48040 % 48032 = 8.
    void fill (StereoBuffer& io)
    {
        for (int i = 0; i < kSubBlockSize; ++i)
        {
            io.l[i] = samples[(size_t) (pos + i)];
            io.r[i] = samples[(size_t) (pos + 5000 + i) % samples.size()];
        }
        // Wraps at 48000, not at the vector's size, so pos stays below 48000 and the left channel
        // can be read without a modulo.
        pos = (pos + kSubBlockSize) % 48000;
    }

    // The 32 samples beyond 48000 are room for the unwrapped left read: even from pos 47999, a
    // 32-sample block ends at index 48030.
    std::vector<float> samples = std::vector<float> (48032);
    int pos = 0;
};

void BM_Chorus (benchmark::State& state)
{
    Chorus chorus;
    // The arguments 2, 8 and 20 stand for a thick of 0.1, 0.4 and 1.0, since benchmark arguments
    // are integers.
    chorus.thick = (float) state.range (0) / 20.0f;
    chorus.rate = 0.5f;
    chorus.depth = 0.5f;
    chorus.prepare (kRate);
    Noise noise;
    StereoBuffer io (kSubBlockSize);
    // Flushes denormal floats to zero on this thread until the function returns, so that slow
    // denormal arithmetic in decaying signals does not distort the timing.
    const juce::ScopedNoDenormals no_denormals;
    for (auto _ : state)
    {
        noise.fill (io);
        chorus.process (io, io, kSubBlockSize);
        benchmark::DoNotOptimize (io.l[0]);
    }
    // Counts stereo sample frames, not single samples: 1000 iterations of 32 report 32000 items.
    state.SetItemsProcessed (state.iterations() * kSubBlockSize);
}
BENCHMARK (BM_Chorus)->Arg (2)->Arg (8)->Arg (20);

void BM_Phaser (benchmark::State& state)
{
    Phaser phaser;
    phaser.rate = 0.5f;
    phaser.depth = 0.8f;
    phaser.feedback = 0.5f;
    phaser.prepare (kRate);
    Noise noise;
    StereoBuffer io (kSubBlockSize);
    const juce::ScopedNoDenormals no_denormals;
    for (auto _ : state)
    {
        noise.fill (io);
        phaser.process (io, io, kSubBlockSize);
        benchmark::DoNotOptimize (io.l[0]);
    }
    state.SetItemsProcessed (state.iterations() * kSubBlockSize);
}
BENCHMARK (BM_Phaser);

void BM_Juno60Chorus (benchmark::State& state)
{
    Juno60ChorusEngine engine;
    engine.prepare (kRate);
    engine.set_mode (0);
    engine.set_amount (0.44f);
    Noise noise;
    StereoBuffer io (kSubBlockSize);
    const juce::ScopedNoDenormals no_denormals;
    for (auto _ : state)
    {
        noise.fill (io);
        // This engine takes the two channel pointers and works in place, so the block must be
        // refilled before each pass.
        engine.process (io.l, io.r, kSubBlockSize);
        benchmark::DoNotOptimize (io.l[0]);
    }
    state.SetItemsProcessed (state.iterations() * kSubBlockSize);
}
BENCHMARK (BM_Juno60Chorus);

void BM_SweetDiffuser (benchmark::State& state)
{
    StereoDiffuser diffuser (2, 50.0f, 27893172);
    diffuser.prepare (kRate);
    diffuser.reset();
    Noise noise;
    StereoBuffer io (kSubBlockSize);
    const juce::ScopedNoDenormals no_denormals;
    for (auto _ : state)
    {
        noise.fill (io);
        // Set again for every block on purpose of the measurement: the figure covers the parameter
        // update as well as the processing.
        diffuser.set_params (0.25f, 0.5f, -0.25f);
        diffuser.process (io, kSubBlockSize);
        benchmark::DoNotOptimize (io.l[0]);
    }
    state.SetItemsProcessed (state.iterations() * kSubBlockSize);
}
BENCHMARK (BM_SweetDiffuser);

} // namespace
