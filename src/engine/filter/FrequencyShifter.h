#pragma once

#include "dsp/HilbertTransformer.h"
#include "dsp/Smoother.h"

namespace tessaron
{

// Single-sideband shift of one channel by a fixed number of hertz (Hilbert pair times a
// quadrature oscillator), blended with the unshifted in-phase signal. Latency 9 samples.
class FrequencyShifter
{
public:
    static constexpr int latency_samples = 9;

    void prepare (double rate) noexcept;
    void reset() noexcept;
    void set (float shiftHz, float mix) noexcept;
    void process (float* channel, int n) noexcept;

    float get_shift() const noexcept { return shift; }

private:
    float shift = -666.0f;
    Smoother mix_smoother { 0.02f };
    double sample_rate = -1.0;
    double phase = 0.0;
    double increment = 0.0;
    HilbertTransformer hilbert;
};

} // namespace tessaron
