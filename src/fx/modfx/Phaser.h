#pragma once

#include "fx/IFx.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <vector>

namespace tessaron
{

/** The framework's six-stage phaser algorithm (first-order TPT all-passes whose common cutoff a
    sine LFO sweeps on a logarithmic scale from 20 Hz to min (20 kHz, 0.49 x rate) around a centre,
    cutoffs updated every fourth sample, the output fed back per channel), giving the all-pass
    chain's output alone. The LFO phase runs in double precision, wrapped once per cycle; the sine
    and the stage coefficient are read from tables made at prepare, so processing calls no
    transcendental function. Stereo, at most 32 samples per call. */
class JucePhaser
{
public:
    static constexpr int stages = 6;
    static constexpr int update_interval = 4;
    static constexpr int max_block = 32;

    JucePhaser();

    void set_rate (float hz) noexcept;
    void set_depth (float amount) noexcept;
    void set_centre_frequency (float hz) noexcept;
    void set_feedback (float amount) noexcept;

    void prepare (double rate);
    void reset() noexcept;
    void process (float* left, float* right, int n) noexcept;
    /** The LFO, its update counter and its ramps move on by n samples as processing them would
        move them; the stages keep their states. */
    void skip (std::int64_t n) noexcept;

    /** The cutoff the stages use now, in Hz. */
    float get_cutoff_hz() const noexcept;
    float top_frequency() const noexcept { return (float) std::min (20000.0, 0.49 * sample_rate); }

private:
    float sine_cycles (double cycles) const noexcept;
    float coefficient_at (float position) const noexcept;

    static constexpr int sine_points = 2048;
    static constexpr int coefficient_points = 2048;
    std::array<float, sine_points + 1> sine_table {};
    std::vector<float> coefficient_table;

    double sample_rate = 44100.0;
    double phase = 0.0; // cycles
    float rate = 1.0f, depth = 0.5f, feedback = 0.0f, centre = 1300.0f;
    float norm_centre = 0.5f;
    float position = 0.5f; // where the stages' cutoff sits on the 0..1 log scale

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> lfo_frequency { 1.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> lfo_amplitude;
    std::array<juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>, 2> feedback_gain;
    std::array<float, 2> last_output {};
    std::array<std::array<float, stages>, 2> state {};
    std::array<float, max_block / update_interval + 1> positions {};
    int update_counter = 0;
};

/** The phaser engine of the PHASER block: hands its four settings to the phaser once per block
    and gives the all-pass output; the holder mixes it with the dry signal. */
class Phaser final : public IFx
{
public:
    Phaser() = default;

    void process (const StereoBuffer& in, StereoBuffer& out, int n) override;
    void prepare (double rate) override;
    void reset() override { phaser.reset(); }
    void skip (std::int64_t samples) override { phaser.skip (samples); }

    float rate = 0.5f;
    float depth = 0.5f;
    float centre_hz = 500.0f;
    float feedback = 0.0f;
    double sample_rate = -1.0;
    JucePhaser phaser;
};

} // namespace tessaron
