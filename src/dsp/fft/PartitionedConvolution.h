#pragma once

#include "dsp/fft/RealFft.h"

#include <memory>
#include <vector>

namespace tessaron
{

/** Convolution of a mono signal with a long impulse response, in the frequency domain: the
    response is cut into partitions of one block each, and every block of input is transformed
    once and multiplied with every partition's spectrum against the input of as many blocks
    before (uniformly partitioned overlap-save). The output is the convolution delayed by one
    block: a block's result is computed when its last sample arrives and read out during the next.

    set_response prepares everything off the audio thread; process and reset then allocate
    nothing and take no lock. */
class PartitionedConvolution
{
public:
    PartitionedConvolution() = default;

    /** Takes `length` samples of response in partitions of `block` samples (a power of two, 2 or
        more) and clears the state. */
    void set_response (const float* response, int length, int block);

    /** Convolves n samples; in and out may be the same array. Output is silence until a response
        is set. */
    void process (const float* in, float* out, int n) noexcept;

    void reset() noexcept;

    int block_size() const noexcept { return block; }
    int partition_count() const noexcept { return partitions; }

private:
    void run_block() noexcept;

    int block = 0;
    int partitions = 0;
    /** Floats between one bin array and the next: bins rounded up to whole cache lines. */
    int stride = 0;
    int position = 0;
    int newest = 0;
    std::unique_ptr<RealFft> fft;
    /** Each partition's spectrum, real then imaginary, already divided by the transform size. */
    std::vector<float> response_spectra;
    /** The spectra of the last `partitions` input frames, a ring; newest is the latest. */
    std::vector<float> input_spectra;
    std::vector<float> sum_re, sum_im;
    /** The previous block and the one arriving: the frame the next transform reads. */
    std::vector<float> frame;
    std::vector<float> result;
    /** The block being read out: the convolution of the frame before. */
    std::vector<float> output;
};

} // namespace tessaron
