#pragma once

#include "dsp/core/ParamSmoother.h"
#include "fx/IFx.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace tessaron
{

/** One modulated line of the chorus: a power-of-two delay line read before it is written, whose
    delay a sine LFO sweeps around the line's fixed depth, with negative feedback. */
class ChorusDelayLine
{
public:
    using SineTable = juce::dsp::LookupTableTransform<float>;

    ChorusDelayLine (float depth_milliseconds, std::shared_ptr<const SineTable> table);

    /** Sizes the line for twice its depth and restarts writing at slot 0. */
    void prepare (double rate);
    void clear() noexcept { std::fill (buffer.begin(), buffer.end(), 0.0f); }
    void set_speed (float hz) noexcept;

    float process (float x) noexcept
    {
        phase += increment;
        if (phase > 1.0)
            phase -= 1.0;

        const float m = (*lfo_table).processSampleUnchecked ((float) phase);
        const float d = std::abs ((m * depth_scale * depth_ms + centre_ms) * samples_per_ms);

        if (d != delay)
        {
            delay = d;
            whole = (int) d;
            frac = d - (float) whole;
        }

        // Age 0 is the newest stored sample: the input comes out whole + 1 + frac samples late.
        const float a = buffer[(size_t) ((write - 1 - whole) & mask)];
        const float b = buffer[(size_t) ((write - 2 - whole) & mask)];
        const float y = a + frac * (b - a);

        buffer[(size_t) write] = x - y * feedback;
        write = (write + 1) & mask;
        return y;
    }

    /** The LFO moves on by n samples, as n calls of process would move it. */
    void skip (std::int64_t n) noexcept
    {
        phase += (double) n * increment;
        if (phase > 1.0)
            phase -= std::floor (phase);
    }

    int size() const noexcept { return mask + 1; }
    double get_phase() const noexcept { return phase; }

    float depth_ms;
    float base_ms = 0.0f;
    float centre_ms;
    float depth_scale = 1.0f;
    float feedback = 0.0f;
    float samples_per_ms = -1.0f;
    float speed = 20.0f;

private:
    std::vector<float> buffer = std::vector<float> (4, 0.0f);
    int mask = 3;
    int write = 0;
    float delay = 0.0f;
    int whole = 0;
    float frac = 0.0f;

    // The phase runs in cycles, in double precision, wrapped once per cycle.
    double phase = 0.0;
    double increment = 0.0;
    double sample_rate = -1.0;
    std::shared_ptr<const SineTable> lfo_table;
};

/** The multi-line chorus: twenty lines of fixed seeded depths and speeds, even lines carrying the
    right input to the left output and odd lines the left input to the right output. "thick"
    chooses how many sound; lines fade in and out over 10 ms. Produces the wet signal only. */
class Chorus final : public IFx
{
public:
    static constexpr int line_count = 20;
    static constexpr juce::int64 seed = 271828165756LL;

    Chorus();

    void process (const StereoBuffer& in, StereoBuffer& out, int n) override;
    void prepare (double rate) override;
    void reset() override;
    /** The sounding lines' LFOs and the ramps move on; the lines keep what they hold. */
    void skip (std::int64_t samples) override;

    /** The number of lines that sound for a "thick" value: an even number from 2 to 20. */
    static int active_lines_for (float thick) noexcept;

    const ChorusDelayLine& get_line (int k) const noexcept { return *lines[(size_t) k]; }
    float get_line_gain (int k) const noexcept { return line_gains[(size_t) k].value; }

    float depth = 0.5f;
    float rate = 0.5f;
    float feedback = 0.5f;
    float thick = 0.5f;
    double sample_rate = -1.0;

    std::array<float, line_count> pans {};
    std::array<float, line_count> speeds {};

private:
    std::shared_ptr<const ChorusDelayLine::SineTable> lfo_table;
    std::vector<std::unique_ptr<ChorusDelayLine>> lines;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> depth_smoother;
    // Feedback and the level normaliser glide like the depth: a jump in either clicks.
    ParamSmoother feedback_ramp { 0.01f }, normaliser_ramp { 0.01f };
    std::array<ParamSmoother, line_count> line_gains;
    std::array<float, line_count / 2> normalisers {};
};

} // namespace tessaron
