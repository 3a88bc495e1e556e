// Honest long recordings at high rates, imported as a wavetable and trained as a resonator the
// way a drop does (on the background job): a 100 s stereo 16-bit FLAC holding a held level
// after a second of tone, at 384 kHz (the highest rate accepted) and at 655,350 Hz (refused).
#include "engine/filter/ModalBank.h"
#include "engine/wavetable/WavetableImport.h"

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
    explicit LongFlac (double rate)
    {
        juce::FlacAudioFormat flac;
        auto stream = std::make_unique<juce::FileOutputStream> (file.getFile());
        std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (stream.get(), rate, 2, 16, {}, 0));
        if (writer == nullptr)
            return;
        stream.release();

        const auto total = (juce::int64) (rate * 100.0);
        constexpr int piece = 65536;
        juce::AudioBuffer<float> buffer (2, piece);
        for (juce::int64 at = 0; at < total; at += piece)
        {
            const int n = (int) std::min<juce::int64> (piece, total - at);
            for (int i = 0; i < n; ++i)
            {
                const auto t = (double) (at + i) / rate;
                const auto v = t < 1.0 ? (float) (0.4 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * t)) : 0.3f;
                buffer.setSample (0, i, v);
                buffer.setSample (1, i, v);
            }
            writer->writeFromAudioSampleBuffer (buffer, 0, n);
        }
    }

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
BENCHMARK (BM_ImportHundredSecondFlac)->ArgName ("rate")->Arg (384000)->Arg (655350)->Unit (benchmark::kMillisecond)->Iterations (3);

void BM_TrainFromHundredSecondFlac (benchmark::State& state)
{
    const auto& file = long_flac ((double) state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (ModalBank::train_from_audio (file).left);
}
BENCHMARK (BM_TrainFromHundredSecondFlac)->ArgName ("rate")->Arg (384000)->Arg (655350)->Unit (benchmark::kMillisecond)->Iterations (3);

} // namespace
