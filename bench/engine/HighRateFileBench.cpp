// Honest long recordings at high rates, imported as a wavetable and trained as a resonator the
// way a drop does (on the background job): a 100 s stereo 16-bit FLAC holding a held level
// after a second of tone, at 384 kHz (the highest rate accepted) and at 655,350 Hz (refused).
#include "engine/filter/ModalBank.h"
#include "engine/wavetable/WavetableImport.h"
#include "engine/wavetable/WavetableTestSupport.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <map>
#include <memory>

namespace
{

using namespace tessaron;

struct LongFlac
{
    explicit LongFlac (double rate) { test::write_long_flac (file.getFile(), rate, 100.0, 1.0); }

    juce::TemporaryFile file { ".flac" };
};

const juce::File& long_flac (double rate)
{
    static std::map<double, std::unique_ptr<LongFlac>> files;
    auto& f = files[rate];
    if (f == nullptr)
        f = std::make_unique<LongFlac> (rate);
    return f->file.getFile();
}

void BM_ImportHundredSecondFlac (benchmark::State& state)
{
    const auto& file = long_flac ((double) state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (import_wavetable_file (file).table);
}
BENCHMARK (BM_ImportHundredSecondFlac)
    ->ArgName ("rate")
    ->Arg (384000)
    ->Arg (655350)
    ->Unit (benchmark::kMillisecond)
    ->Iterations (3);

void BM_TrainFromHundredSecondFlac (benchmark::State& state)
{
    const auto& file = long_flac ((double) state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (ModalBank::train_from_audio (file).left);
}
BENCHMARK (BM_TrainFromHundredSecondFlac)
    ->ArgName ("rate")
    ->Arg (384000)
    ->Arg (655350)
    ->Unit (benchmark::kMillisecond)
    ->Iterations (3);

} // namespace
