#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

namespace tessaron
{

// A decaying peak follower with a held clip flag. The audio thread writes it; the editor reads
// the level and the flag from the message thread.
class PeakMeter
{
public:
    explicit PeakMeter (float timeValue)
    {
        t = timeValue;
        decay = (1.0f - t) * 0.99992f + t * 0.992f;
        if (timeValue == 2.0f)
        {
            t = 1.0f;
            decay = 0.9f;
        }
        hold_length = hold_for (44100.0);
    }

    static std::shared_ptr<PeakMeter> make (float timeValue) { return std::make_shared<PeakMeter> (timeValue); }

    void prepare (double rate) noexcept
    {
        sample_rate = rate;
        hold_length = hold_for (rate);
    }

    void process (const float* x, int n) noexcept
    {
        float l = level.load (std::memory_order_relaxed);
        bool clip = clipped.load (std::memory_order_relaxed);
        for (int i = 0; i < n; ++i)
        {
            const float b = std::abs (x[i]);
            if (b > l)
            {
                peak = std::max (peak, b);
                l = b;
            }
            else
                l = l > 0.001f ? l * decay : 0.0f;

            if (b > 1.0f)
            {
                clip = true;
                hold_counter = hold_length;
            }
        }
        if (clip)
        {
            hold_counter -= n;
            if (hold_counter < 0)
                clip = false;
        }
        level.store (l, std::memory_order_relaxed);
        clipped.store (clip, std::memory_order_relaxed);
    }

    float get_level() const noexcept { return level.load (std::memory_order_relaxed); }
    bool is_clipped() const noexcept { return clipped.load (std::memory_order_relaxed); }

    float get_db() const noexcept
    {
        const float l = get_level();
        return l <= 0.000001f ? -range : 20.0f * std::log10 (l) + 3.0103f;
    }

    // The position of 0 dB on the meter.
    float get_zero_fraction() const noexcept { return range / (range + 12.0f); }

    float get_decay() const noexcept { return decay; }
    int get_hold_length() const noexcept { return hold_length; }

    std::atomic<float> level { 0.0f };
    float display = 0.0f;
    float decay;
    float t;
    int hold_counter = -1;
    int hold_length;
    double sample_rate = 44100.0;
    float range = 60.0f;
    float peak = 0.0f;
    std::atomic<bool> clipped { false };

private:
    int hold_for (double rate) const noexcept { return (int) (((1.0f - t) * 0.4f + 0.1f) * rate); }
};

// The meter's position from its floor to 12 dB above full scale, 0..1.
inline float level_to_meter_fraction (const PeakMeter& meter) noexcept
{
    const float f = (meter.range + meter.get_db()) / (meter.range + 12.0f);
    return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}

// A fixed gain on both channels; a switch's crossfade smooths it in and out.
struct Gainer
{
    float gain = 0.5f;

    void process (float* left, float* right, int n) const noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            left[i] *= gain;
            right[i] *= gain;
        }
    }
};

} // namespace tessaron
