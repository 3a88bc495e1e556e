// The reverb engines on one 32-sample sub-block at 48 kHz, each in its holder, fully wet, fed
// with noise so that the silence skip never spares them.
#include "fx/reverb/CloudsReverb.h"
#include "fx/FxHolder.h"
#include "fx/reverb/Shimmer2.h"
#include "fx/reverb/SimpleReverb.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <random>
#include <vector>

namespace
{

using namespace tessaron;

constexpr double kRate = 48000.0;
constexpr int kBlock = 32;

// Builds the engine, wraps it in a holder and times the holder. configure runs before the engine
// is wrapped and prepared, so prepare sees the chosen settings; left empty, it tests false and the
// engine keeps its defaults.
template <typename Engine>
void run_holder (benchmark::State& state, std::function<void (Engine&)> configure = {})
{
    auto engine = std::make_shared<Engine>();
    if (configure)
        configure (*engine);
    auto holder = std::make_shared<FxHolder> (engine);
    holder->params->wet = 1.0f;
    holder->set_silence_tail (2.0);
    holder->set_output_flush (1.0e-7f);
    holder->prepare (kRate);

    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-0.25f, 0.25f);
    // One second of noise, 48000 samples, made before the timed loop so that random number
    // generation is not measured.
    std::vector<float> source ((size_t) kRate);
    for (auto& x : source)
        x = dist (rng);

    std::vector<float> l (kBlock), r (kBlock);
    size_t at = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            l[(size_t) i] = source[at];
            // The right channel reads 977 samples ahead, so one vector feeds two different
            // channels. At position 47500 it reads 48477 % 48000 = 477.
            r[(size_t) i] = source[(at + 977) % source.size()];
            at = (at + 1) % source.size();
        }
        // The holder replaces the contents of l and r, which is why they are refilled from source
        // on each pass. That refill is part of the timed work.
        auto io = StereoBuffer::view (l.data(), r.data(), kBlock);
        holder->process_replacing (io, kBlock);
        benchmark::DoNotOptimize (l.data());
    }
    state.SetItemsProcessed (state.iterations() * kBlock);
}

void BM_SimpleReverb (benchmark::State& state)
{
    run_holder<SimpleReverb> (state);
}
void BM_Shimmer2 (benchmark::State& state)
{
    run_holder<Shimmer2> (state);
}
void BM_CloudsReverb (benchmark::State& state)
{
    run_holder<CloudsReverb> (state, [] (CloudsReverb& e) {
        e.size = 0.7f;
        e.space = 0.3f;
    });
}
// Differs from the benchmark above only in lush, so the gap between the two figures is the cost of
// that setting.
void BM_CloudsReverbAllLines (benchmark::State& state)
{
    run_holder<CloudsReverb> (state, [] (CloudsReverb& e) {
        e.size = 0.7f;
        e.space = 0.3f;
        e.lush = 1.0f;
    });
}

BENCHMARK (BM_SimpleReverb);
BENCHMARK (BM_Shimmer2);
BENCHMARK (BM_CloudsReverb);
BENCHMARK (BM_CloudsReverbAllLines);

} // namespace
