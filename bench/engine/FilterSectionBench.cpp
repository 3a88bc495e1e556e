/*
 * Measures the filter section with its stages switched on, first for one voice and then for two
 * voices processed in a single call. Both benchmarks follow the same path: fill in the settings,
 * prepare at 48 kHz, start a note, then feed fresh noise through the section on each iteration.
 * The benchmark argument selects the type of filter A, and both report time per voice-sample, so
 * their figures can be compared directly.
 */
#include "engine/filter/FilterSection.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
using tessaron::FilterSection;
using tessaron::StereoBuffer;

// One voice's filter section at 48 kHz in 32-sample blocks: both filters, both drives, the
// resonator, inharm and chainsaw on. Reported per sample.
void BM_FilterSectionOneVoice (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    FilterSection section;
    auto& s = section.settings;
    s.on = s.drive_on = s.a_on = s.b_on = s.res_on = s.inharm_on = s.chainsaw_on = s.drive_on_two = true;
    // Only filter A follows the argument; filter B keeps its default type in all runs.
    s.type_a = (int) state.range (0);
    s.cutoff_a = 2000;
    s.resonance_a = 0.5f;
    s.cutoff_b = 3000;
    s.resonance_b = 0.3f;
    s.chainsaw = 0.3f;
    s.inharm = 2.0f;
    section.prepare (48000);
    section.start_note (220);

    std::vector<float> l (32), r (32);
    // The fixed seed gives each run the same noise sequence, so runs differ only in the section's
    // work.
    juce::Random rng (1);
    for (auto _ : state)
    {
        // The 64 random draws per iteration fall inside the timed loop and are part of the
        // reported figure.
        for (int i = 0; i < 32; ++i)
        {
            l[(size_t) i] = rng.nextFloat() - 0.5f;
            r[(size_t) i] = rng.nextFloat() - 0.5f;
        }
        auto io = StereoBuffer::view (l.data(), r.data(), 32);
        section.process (io, 32);
        benchmark::DoNotOptimize (l.data());
    }
    state.SetItemsProcessed (state.iterations() * 32);
    // kIsRate divides the count by the elapsed seconds and kInvert takes the reciprocal, giving
    // seconds per sample. A million iterations in 1.6 s are 32 million samples, shown as 50n.
    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * 32,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK (BM_FilterSectionOneVoice)->DenseRange (0, 4)->ArgName ("model");

// Two voices' sections as the synthesiser runs them (process_two), the same settings as above
// and other cutoffs for the second voice. Reported per voice-sample, beside the one-voice figure.
void BM_FilterSectionTwoVoices (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    FilterSection sections[2];
    for (int v = 0; v < 2; ++v)
    {
        auto& s = sections[v].settings;
        s.on = s.drive_on = s.a_on = s.b_on = s.res_on = s.inharm_on = s.chainsaw_on = s.drive_on_two = true;
        s.type_a = (int) state.range (0);
        s.cutoff_a = v == 0 ? 2000 : 900;
        s.resonance_a = 0.5f;
        s.cutoff_b = v == 0 ? 3000 : 1500;
        s.resonance_b = 0.3f;
        s.chainsaw = 0.3f;
        s.inharm = 2.0f;
        sections[v].prepare (48000);
        // The second voice differs in pitch as well as in cutoffs, so the pair does not run on
        // identical values.
        sections[v].start_note (v == 0 ? 220.0f : 330.0f);
    }

    std::vector<float> l (32), r (32), ol (32), orr (32);
    juce::Random rng (1);
    for (auto _ : state)
    {
        for (int i = 0; i < 32; ++i)
            for (auto* x : { &l, &r, &ol, &orr })
                (*x)[(size_t) i] = rng.nextFloat() - 0.5f;
        auto io = StereoBuffer::view (l.data(), r.data(), 32);
        auto other = StereoBuffer::view (ol.data(), orr.data(), 32);
        sections[0].process_two (sections[1], io, other, 32);
        benchmark::DoNotOptimize (l.data());
        benchmark::DoNotOptimize (ol.data());
    }
    // Two voices of 32 frames make 64 voice-samples per iteration; counting 32 here would double
    // the time shown against the one-voice benchmark.
    state.SetItemsProcessed (state.iterations() * 64);
    state.counters["ns_per_sample"] = benchmark::Counter ((double) state.iterations() * 64,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK (BM_FilterSectionTwoVoices)->DenseRange (0, 4)->ArgName ("model");

} // namespace
