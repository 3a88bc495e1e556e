/*
 * Times one voice's character stages and the master output section on the same noise. Each
 * benchmark sets up its processor at 48 kHz and passes run_blocks a small callable, which is run
 * on 32-frame stereo blocks. The loop and the counters are shared, so the two report in the same
 * units.
 */
#include "engine/TheOut.h"
#include "engine/VoiceStages.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
using tessaron::StereoBuffer;

// A template, so the callable can be inlined instead of going through a std::function. It takes
// the buffer by non-const reference, hence the named io below.
template <typename Process>
void run_blocks (benchmark::State& state, Process&& process)
{
    std::vector<float> l (32), r (32);
    juce::Random rng (1);
    for (auto _ : state)
    {
        for (int i = 0; i < 32; ++i)
        {
            l[(size_t) i] = rng.nextFloat() - 0.5f;
            r[(size_t) i] = rng.nextFloat() - 0.5f;
        }
        auto io = StereoBuffer::view (l.data(), r.data(), 32);
        process (io, 32);
        benchmark::DoNotOptimize (l.data());
    }
    state.SetItemsProcessed (state.iterations() * 32);
    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * 32,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One voice's character stages at 48 kHz: the vibe mode given (0 WARM .. 3 DIGITAL) with BITE
// and FAT on.
void BM_VoiceStagesOneVoice (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    tessaron::VoiceStages stages;
    auto& s = stages.settings;
    s.vibe_on = s.bite_on = s.phat_on = true;
    s.vibe_mode = (int) state.range (0);
    s.vibe_amt = 0.7f;
    stages.prepare (48000);
    stages.start_note (220);
    stages.set_note_frequency (220);
    // Capturing by reference is fine because run_blocks calls the lambda only before it returns,
    // while stages is alive.
    run_blocks (state, [&stages] (StereoBuffer& io, int n) { stages.process (io, n); });
}

BENCHMARK (BM_VoiceStagesOneVoice)->DenseRange (0, 3)->ArgName ("vibe");

// The master output section with compressor, multiband compressor, trim and limiter all on.
void BM_MasterOutput (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    tessaron::TheOut out;
    out.settings.limiter_on = out.settings.minus_6db = true;
    out.settings.out_comp = 0.5f;
    out.settings.out_ott = 0.5f;
    out.prepare (48000);
    run_blocks (state, [&out] (StereoBuffer& io, int n) { out.process (io, n); });
}

BENCHMARK (BM_MasterOutput);

} // namespace
