// Training the modal resonator from a dropped audio file, as the filter page does on the message
// thread: a 10 s and a 100 s stereo 24-bit WAV at 48 kHz.
#include "engine/filter/ModalBank.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <map>
#include <memory>

namespace
{

using namespace tessaron;

/** A decaying bell-like tone with inharmonic partials, written once per length. */
struct ToneFile
{
    explicit ToneFile (int seconds)
    {
        constexpr double rate = 48000.0;
        const int n = (int) (rate * seconds);
        juce::AudioBuffer<float> buffer (2, n);
        const double partials[][2] = { { 1.0, 1.0 }, { 2.76, 0.6 }, { 5.4, 0.4 }, { 8.93, 0.25 } };
        for (int i = 0; i < n; ++i)
        {
            double v = 0.0;
            for (const auto& p : partials)
                v += p[1] * std::sin (2.0 * juce::MathConstants<double>::pi * 196.0 * p[0] * i / rate);
            const auto s = (float) (0.2 * v * std::exp (-(double) i / (rate * seconds * 0.5)));
            buffer.setSample (0, i, s);
            buffer.setSample (1, i, 0.9f * s);
        }

        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::FileOutputStream> (file.getFile());
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
        if (writer != nullptr)
        {
            stream.release();
            writer->writeFromAudioSampleBuffer (buffer, 0, n);
        }
    }

    juce::TemporaryFile file { ".wav" };
};

void BM_ModalTrainingFromFile (benchmark::State& state)
{
    static std::map<int, std::unique_ptr<ToneFile>> files;
    const auto seconds = (int) state.range (0);
    auto& tone = files[seconds];
    if (tone == nullptr)
        tone = std::make_unique<ToneFile> (seconds);

    for (auto _ : state)
    {
        const auto banks = ModalBank::train_from_audio (tone->file.getFile());
        benchmark::DoNotOptimize (banks.left->get_num_modes());
        if (banks.refusal.isNotEmpty())
            state.SkipWithError ("the file was refused");
    }
}
BENCHMARK (BM_ModalTrainingFromFile)->Arg (10)->Arg (100)->Unit (benchmark::kMillisecond)->Iterations (5);

} // namespace
