/*
 * Collects input into blocks while handing out the block computed before, so calls of any length
 * work. When a block fills, its frame is transformed into a ring of input spectra, the ring is
 * multiplied with the response's partitions and summed, and one inverse transform gives the next
 * output block. The response must be set first, as it sizes the arrays and creates the transform
 * that the other methods use.
 */
#include "dsp/fft/PartitionedConvolution.h"

#include "dsp/fft/FftKernels.h"

#include <algorithm>
#include <cassert>

namespace tessaron
{

void PartitionedConvolution::set_response (const float* response, int length, int block_samples)
{
    assert (block_samples >= 2 && (block_samples & (block_samples - 1)) == 0);

    block = block_samples;
    // Rounds up, so a short last partition still counts. A length of 1000 with blocks of 256 gives
    // 4 partitions, the last with 232 samples, and 257 bins at a stride of 272. An empty response
    // still gets one partition, all zeros.
    partitions = std::max (1, (length + block - 1) / block);
    const int bins = block + 1;
    stride = (bins + 15) / 16 * 16;
    fft = std::make_unique<RealFft> (2 * block);

    response_spectra.assign ((size_t) partitions * 2 * (size_t) stride, 0.0f);
    input_spectra.assign (response_spectra.size(), 0.0f);
    sum_re.assign ((size_t) stride, 0.0f);
    sum_im.assign ((size_t) stride, 0.0f);
    frame.assign (2 * (size_t) block, 0.0f);
    result.assign (2 * (size_t) block, 0.0f);
    output.assign ((size_t) block, 0.0f);

    // Each partition zero-padded to the transform's size; the inverse transform's factor is
    // taken out here, once.
    const float scale = 1.0f / (float) (2 * block);
    std::vector<float> padded (2 * (size_t) block);
    for (int p = 0; p < partitions; ++p)
    {
        std::fill (padded.begin(), padded.end(), 0.0f);
        const int from = p * block;
        const int count = std::min (block, length - from);
        for (int i = 0; i < count; ++i)
            padded[(size_t) i] = response[from + i] * scale;
        float* re = response_spectra.data() + (size_t) p * 2 * (size_t) stride;
        fft->forward (padded.data(), re, re + stride);
    }

    reset();
}

void PartitionedConvolution::reset() noexcept
{
    std::fill (input_spectra.begin(), input_spectra.end(), 0.0f);
    std::fill (frame.begin(), frame.end(), 0.0f);
    std::fill (output.begin(), output.end(), 0.0f);
    position = 0;
    newest = 0;
}

void PartitionedConvolution::process (const float* in, float* out, int n) noexcept
{
    if (fft == nullptr)
    {
        std::fill (out, out + n, 0.0f);
        return;
    }

    int done = 0;
    while (done < n)
    {
        // Never runs past the block's end, so run_block sees a full frame exactly when position
        // reaches block.
        const int count = std::min (n - done, block - position);
        // The input is taken before the output is written over it.
        std::copy (in + done, in + done + count, frame.data() + block + position);
        std::copy (output.data() + position, output.data() + position + count, out + done);
        position += count;
        done += count;
        if (position == block)
        {
            run_block();
            position = 0;
        }
    }
}

void PartitionedConvolution::run_block() noexcept
{
    const size_t pair = 2 * (size_t) stride;
    // Advancing the ring overwrites its oldest spectrum, the one no partition needs any more.
    newest = newest + 1 == partitions ? 0 : newest + 1;
    float* x = input_spectra.data() + (size_t) newest * pair;
    fft->forward (frame.data(), x, x + stride);

    std::fill (sum_re.begin(), sum_re.end(), 0.0f);
    std::fill (sum_im.begin(), sum_im.end(), 0.0f);
    const int bins = block + 1;
    // Partition p belongs with the input from p blocks ago, so the slot steps backwards as p
    // rises. With 4 partitions and newest = 1 the slots are 1, 0, 3, 2.
    int slot = newest;
    for (int p = 0; p < partitions; ++p)
    {
        const float* xs = input_spectra.data() + (size_t) slot * pair;
        const float* h = response_spectra.data() + (size_t) p * pair;
        fft_kernels::multiply_accumulate (xs, xs + stride, h, h + stride, sum_re.data(), sum_im.data(), bins);
        slot = slot == 0 ? partitions - 1 : slot - 1;
    }

    fft->inverse (sum_re.data(), sum_im.data(), result.data());
    // Overlap-save: the second half is the linear convolution; the first is wrapped around.
    std::copy (result.begin() + block, result.end(), output.begin());
    // The block just finished becomes the earlier half of the next frame; process then overwrites
    // the second half with new input.
    std::copy (frame.begin() + block, frame.end(), frame.begin());
}

} // namespace tessaron
