#pragma once

#include "dsp/core/Buffer.h"
#include "dsp/core/RingBuffer.h"
#include "dsp/core/Smoother.h"

#include <juce_dsp/juce_dsp.h>

#include <limits>

namespace tessaron
{

// One band of the three-band compressor: an upward stage that only drives the detector and a
// downward stage whose gain is applied to the lookahead-delayed input. Both stages share one
// envelope in dB.
class OTT2Band
{
public:
    void set_amount (float a) noexcept;
    void prepare (double rate);
    void reset() noexcept;
    void process (StereoBuffer& io, int n) noexcept;
    int get_latency_samples() const noexcept;

    Smoother amount { 0.02f };
    float down_attack_ms = 20.0f;
    float down_release_ms = 60.0f;
    float threshold_scale_db = -60.0f;
    float knee_db = 10.0f;
    float ratio = 2.0f;
    bool clip = false;
    double sample_rate = 44100.0;
    float envelope_db = 0.0f;
    RingBuffer ring_left, ring_right;
    float up_attack_ms = 20.0f;
    float up_release_ms = 1.0f;
    float lookahead_ms = 1.0f;
    bool boost_limit = false;
    // Off, every sample takes the whole path (what the shortcuts are held to).
    bool shortcuts = true;

private:
    // Whether a settled amount `a` allows the bounds, which it brings up to date.
    bool update_bounds (float a) noexcept;
    // Amplitudes below which a curve is flat at 0: the input's for the upward stage, the
    // delayed input's times the detector gain for the downward stage.
    struct Bounds
    {
        float amount = std::numeric_limits<float>::quiet_NaN(), knee = 0.0f, threshold_scale = 0.0f;
        float input = 0.0f, detector = 0.0f;
        bool usable = false;
    } bounds;
};

// Three-band upward and downward compressor with Linkwitz-Riley crossovers at 400 Hz and
// 4000 Hz. With both splits off the mid band processes the whole signal.
class OTT2
{
public:
    OTT2();

    void prepare (double rate);
    void reset() noexcept;
    void process (StereoBuffer& io, int n) noexcept;
    int get_latency_samples() const noexcept { return low.get_latency_samples(); }

    float low_amount = 0.0f, mid_amount = 0.0f, high_amount = 0.0f;
    bool low_split = false, high_split = false, output_clip = true;
    float low_crossover = 400.0f, high_crossover = 4000.0f;
    double sample_rate = 44100.0;
    OTT2Band low, mid, high;

private:
    using Crossover = juce::dsp::LinkwitzRileyFilter<float>;
    Crossover low_left, low_right, high_left, high_right;
    StereoBuffer low_band { kSubBlockSize }, high_band { kSubBlockSize };
};

} // namespace tessaron
