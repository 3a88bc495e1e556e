#pragma once

#include "dsp/core/Buffer.h"

#include <cstdint>

namespace tessaron
{

// Dynamics of one band: downward compression of strength `control` when it is 0 or above,
// upward compression towards a floor of 120 x `control` dB below 0.
class BandDynamics
{
public:
    void process (StereoBuffer& io, int n) noexcept;
    void reset() noexcept
    {
        gain_db = 0.0f;
        silent_count = 0;
    }
    void set_sample_rate (double rate) noexcept { sample_rate = rate; }

    float control = 0.0f;
    float attack_ms = 20.0f;
    float release_ms = 60.0f;
    float threshold_db = -60.0f;
    float knee_db = 10.0f;
    float ratio = 2.0f;
    bool clip = false;
    double sample_rate = -1.0;
    float gain_db = 0.0f;
    int32_t silent_count = 0;

    // Silent samples after which returning sound starts without boost.
    static constexpr int32_t kSilenceReset = 500;

private:
    void process_downward (float* left, float* right, int n) noexcept;
    void process_upward (float* left, float* right, int n) noexcept;
};

} // namespace tessaron
