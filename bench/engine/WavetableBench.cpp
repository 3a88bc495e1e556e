// One-off costs of the wavetable code: the band tables built for a new sample rate, and a
// dropped 10 s WAV turned into a wavetable.
#include "engine/wavetable/BandlimitedWaveLookupTables.h"
#include "engine/wavetable/WavetableImport.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{

using namespace tessaron;

void BM_BandTablesOneRate (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    for (auto _ : state)
    {
        BandlimitedWaveLookupTables tables (rate);
        benchmark::DoNotOptimize (tables.band_count());
    }
}
BENCHMARK (BM_BandTablesOneRate)->Arg (44100)->Arg (48000)->Arg (96000)->Unit (benchmark::kMillisecond);

/** A 10 s mono 24-bit WAV at 44.1 kHz in a temporary file. */
struct TenSecondWav
{
    explicit TenSecondWav (bool whole_frames)
    {
        constexpr double rate = 44100.0;
        const int n = (int) (rate * 10.0);
        juce::AudioBuffer<float> buffer (1, n);
        auto* x = buffer.getWritePointer (0);

        for (int i = 0; i < n; ++i)
        {
            if (whole_frames)
            {
                // A table of 2048-sample frames (215 of them) whose shape morphs from frame
                // to frame: found by the slice comparison, taken without resampling.
                const double phase = (double) (i % 2048) / 2048.0;
                const double morph = (double) (i / 2048) / 215.0;
                x[i] = (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * phase)
                                + 0.3 * morph * std::sin (juce::MathConstants<double>::twoPi * 5.0 * phase));
            }
            else
            {
                // A sustained 110 Hz note with a few harmonics: found by its pitch, resampled twice.
                double s = 0.0;
                for (int k = 1; k <= 6; ++k)
                    s += std::sin (juce::MathConstants<double>::twoPi * 110.0 * k * i / rate) / k;
                x[i] = (float) (0.4 * s);
            }
        }

        juce::WavAudioFormat wav;
        auto stream = file.getFile().createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 24, {}, 0));
        if (writer != nullptr)
        {
            stream.release();
            writer->writeFromAudioSampleBuffer (buffer, 0, n);
        }
    }

    juce::TemporaryFile file { ".wav" };
};

void BM_ImportTenSecondWav (benchmark::State& state)
{
    const TenSecondWav source (state.range (0) != 0);
    int frames = 0;
    for (auto _ : state)
    {
        const auto imported = import_wavetable_file (source.file.getFile());
        if (imported.table == nullptr)
        {
            state.SkipWithError (imported.result.getErrorMessage().toRawUTF8());
            break;
        }
        frames = imported.table->get_frames();
        benchmark::DoNotOptimize (imported.table->get_stored_samples().begin());
    }
    state.counters["frames"] = frames;
}
// 0: a sustained note (pitch estimate and resampling); 1: a table of whole 2048-sample frames.
BENCHMARK (BM_ImportTenSecondWav)->ArgName ("whole_frames")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

} // namespace
