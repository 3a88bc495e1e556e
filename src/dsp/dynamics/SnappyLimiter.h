#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <limits>
#include <vector>

namespace tessaron
{

// Feed-forward compressor on the loudest channel. Each gain reduction is faded in over a
// lookahead time and applied to the audio delayed by the same time, so peaks are caught
// before they pass.
class SimpleCompressor : public juce::dsp::ProcessorBase
{
public:
    // Delays every channel by a whole number of samples.
    class Delay : public juce::dsp::ProcessorBase
    {
    public:
        void prepare (const juce::dsp::ProcessSpec& spec) override;
        void process (const juce::dsp::ProcessContextReplacing<float>& context) override;
        void reset() override { buffer.clear(); }

        int get_delay_in_samples() const noexcept { return bypassed ? 0 : delay_in_samples; }

        juce::dsp::ProcessSpec spec { -1.0, 0, 0 };
        float delay_time = 0.0f;
        int delay_in_samples = 0;
        bool bypassed = false;
        int write_position = 0;
        juce::AudioBuffer<float> buffer;
        double sample_rate = -1.0;
    };

    explicit SimpleCompressor (float lookaheadSeconds);

    void prepare (const juce::dsp::ProcessSpec& spec) override;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) override;
    void reset() override;

    // Two channels of n samples, in place (n at most the prepared block size).
    void process (float* left, float* right, int n) noexcept;

    void set_ratio (float ratio) noexcept { slope = 1.0f / ratio - 1.0f; }
    void set_threshold (float db) noexcept { threshold = db; }
    void set_knee (float db) noexcept
    {
        knee = db;
        half_knee = db * 0.5f;
    }
    void set_makeup_gain (float db) noexcept { makeup = db; }
    void set_attack_time (float seconds) noexcept;
    void set_release_time (float seconds) noexcept;

    // Other threads may read these while the audio thread writes them.
    float get_max_gain_reduction() const noexcept { return deepest_reduction.load (std::memory_order_relaxed); }
    bool is_reducing() const noexcept { return get_max_gain_reduction() < -0.01f; }

    int get_lookahead_samples() const noexcept { return lookahead_samples; }

    // Off, every sample takes the whole gain computer (what the shortcuts are held to).
    bool shortcuts = true;
    int get_delay_in_samples() const noexcept { return delay.get_delay_in_samples(); }

private:
    static float coefficient_for (float seconds, double rate) noexcept;
    // True where every reduction is 0 (the state at rest all run long).
    bool compute_gain (const float* side, float* reduction, int n) noexcept;
    void curve_in_lanes (const float* side, float* reduction, int n, float quiet_below, float& loudest, float& loudest_quiet,
                         float& deepest) noexcept;
    // zeros: every value is 0.
    void push_and_fade (const float* values, int n, bool zeros) noexcept;
    void push_in_lanes (const float* values, int n) noexcept;
    void walk_back (int index, float next, float step) noexcept;
    void read_faded (float* out, int n) noexcept;

    // Gain computer; the level below which the curve is 0, for the threshold and knee it was found for.
    struct Quiet
    {
        float threshold = std::numeric_limits<float>::quiet_NaN(), half_knee = 0.0f, level = -1.0f;
    } quiet;
    double gc_sample_rate = 0.0;
    float knee = 0.0f, half_knee = 0.0f, threshold = -10.0f;
    float attack_time = 0.01f, release_time = 0.15f;
    float slope = -0.5f, makeup = 0.0f;
    std::atomic<float> loudest_input { -std::numeric_limits<float>::infinity() };
    std::atomic<float> deepest_reduction { 0.0f };
    float state = 0.0f;
    float attack_coefficient = 1.0f, release_coefficient = 1.0f;

    // Lookahead fade-in of reductions.
    double la_sample_rate = 0.0;
    int block_size = -1;
    float lookahead_time = 0.0f;
    int lookahead_samples = 0;
    int write_position = 0;
    int last_pushed = 0;
    std::vector<float> lookahead;

    juce::AudioBuffer<float> side_chain;
    Delay delay;
    double sample_rate = -1.0;
};

// The master output's brick-wall limiter.
class SnappyLimiter : public SimpleCompressor
{
public:
    using SimpleCompressor::SimpleCompressor;
};

} // namespace tessaron
