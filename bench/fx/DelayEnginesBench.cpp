// The delay category's engines on one 32-sample sub-block of noise, at 48 kHz.
#include "fx/delay/DualDelay.h"
#include "fx/delay/GrainFx.h"
#include "fx/delay/MicroLooper.h"
#include "fx/delay/StereoDelay2.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{

using namespace tessaron;

constexpr double kRate = 48000.0;

/** A second of noise, handed out one sub-block at a time. */
struct Noise
{
    // The seed is fixed, so each run of the same build measures the engines on the same samples.
    // Left and right take alternate draws, which keeps the two channels different.
    Noise()
        : l (48000),
          r (48000)
    {
        std::mt19937 rng (7);
        std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
        for (size_t i = 0; i < l.size(); ++i)
            l[i] = dist (rng), r[i] = dist (rng);
    }

    // Moves on before copying, so the first block starts at sample 32. 48000 is exactly 1500
    // blocks of 32: the last start is 47968, the copy ends at the end of the vectors, and the next
    // call wraps to 0. A block size that does not divide 48000 could read past the end.
    StereoBuffer next()
    {
        pos = (pos + 32) % (int) l.size();
        std::copy_n (l.begin() + pos, 32, io_l.begin());
        std::copy_n (r.begin() + pos, 32, io_r.begin());
        return StereoBuffer::view (io_l.data(), io_r.data(), 32);
    }

    // io_l and io_r hold the current block. Engines overwrite these copies, so the noise in l and
    // r stays as generated.
    std::vector<float> l, r, io_l = std::vector<float> (32), io_r = std::vector<float> (32);
    int pos = 0;
};

void BM_TempoDelay (benchmark::State& state)
{
    StereoDelay2 engine (5000);
    engine.prepare (kRate);
    engine.delay_ms = 375.0f;
    engine.feedback = 0.6f;
    engine.ping_pong = 1.0f;
    Noise noise;
    for (auto _ : state)
    {
        // The two 32-sample copies are inside the timed loop and count towards the figure. They
        // have to be, since the engine is given the same buffer as input and output.
        auto io = noise.next();
        engine.process (io, io, 32);
        benchmark::DoNotOptimize (io.l[0]);
    }
}
BENCHMARK (BM_TempoDelay);

void BM_DualDelay (benchmark::State& state)
{
    DualDelay engine (5000);
    engine.prepare (kRate);
    engine.set_times (375.0f, 500.0f);
    engine.set_feedback (0.6f, 0.5f, false);
    engine.set_tone (0.5f);
    engine.set_spill (0.3f);
    Noise noise;
    for (auto _ : state)
    {
        auto io = noise.next();
        engine.process (io, 32);
        benchmark::DoNotOptimize (io.l[0]);
    }
}
BENCHMARK (BM_DualDelay);

/** Calm 0 (the most grains at once) and Calm 0.5 (the default). */
void BM_Grains (benchmark::State& state)
{
    GrainFx engine (20, 10.0f);
    engine.prepare (kRate);
    const float calm = (float) state.range (0) / 100.0f;
    // Calm 0 makes the first two arguments 2.0 and 0.02; calm 0.5 makes them 7.0 and 9 * 0.125 +
    // 0.02 = 1.145. The other arguments are the same in both runs.
    engine.set_params (10.0f * calm + 2.0f, 9.0f * calm * calm * calm + 0.02f, 0.375f, 0.0f, 0.5f, 0.1f, 1.0f, 0.0f);
    Noise noise;
    for (auto _ : state)
    {
        auto io = noise.next();
        engine.process (io, io, 32);
        benchmark::DoNotOptimize (io.l[0]);
    }
}
BENCHMARK (BM_Grains)->Arg (0)->Arg (50);

void BM_Looper (benchmark::State& state)
{
    MicroLooper engine (6, 1000.0f, 1000.0f);
    engine.prepare (kRate);
    engine.set_params (0.8f, 523.0f, 4069.0f, 0.5f, false);
    Noise noise;
    for (auto _ : state)
    {
        auto io = noise.next();
        engine.process (io, 32);
        benchmark::DoNotOptimize (io.l[0]);
    }
}
BENCHMARK (BM_Looper);

} // namespace
