#pragma once

#include "dsp/Buffer.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace tessaron
{

// Optional mono oversampling. The requested order is lowered for high host rates, so that
// order 1 oversamples 2x below 88 kHz and not at all from 88 kHz up.
class Oversampler
{
public:
    explicit Oversampler (int requestedOrder = 0, bool integerLatency = false);

    // Allocates; a rate of -1 (or any non-positive rate) prepares nothing.
    void prepare (double rate);
    // Clamps the order to 0..4 and rebuilds (at the stored rate) only when that changes it;
    // the flag alone rebuilds nothing.
    void set_order (int requestedOrder, bool integerLatency);
    void set_sample_rate (double rate) { prepare (rate); }
    void reset() noexcept;

    // The upsampled block (2^order x n samples), or the channel itself without oversampling.
    Buffer process_up (float* channel, int n) noexcept;
    // Writes the downsampled block back into the channel; nothing without oversampling.
    void process_down (float* channel, int n) noexcept;

    static int effective_order (int requestedOrder, double rate) noexcept;

    int get_order() const noexcept { return order; }
    int get_requested_order() const noexcept { return requested_order; }
    double get_oversampled_rate() const noexcept { return oversampled_rate; }
    float get_latency_samples() const noexcept;

private:
    int requested_order;
    bool integer_latency;
    int order = 0;
    double sample_rate = -1.0;
    double oversampled_rate = -1.0;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampling;
};

} // namespace tessaron
