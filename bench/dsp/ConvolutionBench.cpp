// The real FFT and the partitioned convolution behind SHIMMER's dense tail.
#include "dsp/fft/PartitionedConvolution.h"
#include "dsp/fft/RealFft.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{

using namespace tessaron;

std::vector<float> noise (int n)
{
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> x ((size_t) n);
    for (auto& v : x)
        v = dist (rng);
    return x;
}

// One forward and one inverse transform of state.range(0) samples.
void BM_RealFftForwardAndInverse (benchmark::State& state)
{
    const int n = (int) state.range (0);
    RealFft fft (n);
    auto x = noise (n);
    std::vector<float> re ((size_t) fft.bins()), im ((size_t) fft.bins()), y ((size_t) n);
    for (auto _ : state)
    {
        fft.forward (x.data(), re.data(), im.data());
        fft.inverse (re.data(), im.data(), y.data());
        benchmark::DoNotOptimize (y.data());
    }
}
BENCHMARK (BM_RealFftForwardAndInverse)->Arg (1024)->Arg (4096);

// One 32-sample sub-block through a 0.68 s response at 48 kHz in 512-sample partitions (SHIMMER's):
// fifteen sub-blocks of sixteen only gather input, the sixteenth runs the transforms.
void BM_PartitionedConvolutionSubBlock (benchmark::State& state)
{
    const auto response = noise (32653);
    PartitionedConvolution convolution;
    convolution.set_response (response.data(), (int) response.size(), 512);
    auto x = noise (4096);
    std::vector<float> y (32);
    size_t at = 0;
    for (auto _ : state)
    {
        convolution.process (x.data() + at, y.data(), 32);
        at = (at + 32) & 4095;
        benchmark::DoNotOptimize (y.data());
    }
}
BENCHMARK (BM_PartitionedConvolutionSubBlock);

} // namespace
