#pragma once

#include "dsp/core/Buffer.h"
#include "dsp/filters/ModulatedAllpass.h"

#include <cstdint>
#include <vector>

namespace tessaron
{

// A chain of modulated allpass stages on one channel. Each stage gets its own depth and rate
// factor from a seeded generator, so a given seed always diffuses the same way.
class Diffuser
{
public:
    Diffuser (int stageCount, float delayMs, std::int32_t seed);

    void prepare (double rate);
    void reset() noexcept;
    void set_params (float rate, float depth, float coefficient) noexcept;
    void process (float* channel, int n) noexcept;
    /** Where the next sample falls in the instance's 32-sample grid cell (every stage's). */
    void set_grid_phase (int phase) noexcept
    {
        for (auto& s : stages)
            s.grid_phase = phase;
    }
    /** n samples of silence: every stage's sweep moves on (ModulatedAllpass::skip). */
    void skip (std::int64_t n) noexcept
    {
        for (auto& s : stages)
            s.skip (n);
    }

    int stage_count() const noexcept { return (int) stages.size(); }
    const ModulatedAllpass& get_stage (int k) const noexcept { return stages[(size_t) k]; }

    std::vector<float> depth_factors, rate_factors;

    // The chain's generator: 48-bit linear congruential, u in [0, 0.9999999].
    struct Random
    {
        explicit Random (std::int32_t seed)
            : state ((std::int64_t) seed)
        {
        }
        float next() noexcept;
        std::int64_t state;
    };

private:
    std::vector<ModulatedAllpass> stages;
    float last_coefficient = -1.0f, last_rate = -1.0f, last_depth = -1.0f;
    double sample_rate = -1.0;
};

// Two diffusers, one per channel, seeded apart so the channels decorrelate.
class StereoDiffuser
{
public:
    static constexpr std::int32_t right_seed_offset = 247126;

    StereoDiffuser (int stageCount, float delayMs, std::int32_t seed)
        : left (stageCount, delayMs, seed),
          right (stageCount, delayMs, seed + right_seed_offset)
    {
    }

    void prepare (double rate)
    {
        sample_rate = rate;
        left.prepare (rate);
        right.prepare (rate);
    }

    void reset() noexcept
    {
        left.reset();
        right.reset();
    }

    void set_params (float rate, float depth, float coefficient) noexcept
    {
        left.set_params (rate, depth, coefficient);
        right.set_params (rate, depth, coefficient);
    }

    void skip (std::int64_t n) noexcept
    {
        left.skip (n);
        right.skip (n);
    }

    void set_grid_phase (int phase) noexcept
    {
        left.set_grid_phase (phase);
        right.set_grid_phase (phase);
    }

    void process (StereoBuffer& io, int n) noexcept
    {
        left.process (io.l, n);
        right.process (io.r, n);
    }

    Diffuser left, right;
    double sample_rate = -1.0;
};

} // namespace tessaron
