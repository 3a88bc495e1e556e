#pragma once

#include "dsp/core/RingBuffer.h"
#include "fx/reverb/CloudTables.h"
#include "fx/IFx.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace tessaron
{

namespace clouds
{

/** Samples every piece of the cloud reverb processes in one go; longer blocks are cut. */
constexpr int chunk = 32;

/** A delay line whose read position follows a sine, updated every `period` samples. */
struct ModDelay
{
    ModDelay (int rate, Random15& random);
    void resize (int rate);
    void update() noexcept;
    void process (const double* input, int n) noexcept;
    /** Moves the sine and the positions on as `n` processed samples would. */
    void skip (std::int64_t n) noexcept;
    void clear() noexcept;

    int period = 8;
    std::vector<double> buffer;
    std::array<double, chunk> output {};
    int write = 0, read = 0, read_prev = 0;
    int counter = 0;
    double phase = 0.5;
    double frac = 0.0;
    int delay = 10000;
    double depth = 0.0;
    double increment = 0.0;
};

/** A Schroeder allpass, plain or with a sine-modulated delay. */
struct AllpassStage
{
    AllpassStage (int rate, Random15& random);
    void resize (int rate);
    void compute_read() noexcept;
    void process (const double* input, int n) noexcept;
    /** Moves the sine and the write position on as `n` processed samples would. */
    void skip (std::int64_t n) noexcept;
    void clear() noexcept;

    static int size_for (int rate) noexcept;

    int size = 0;
    std::vector<double> buffer;
    std::array<double, chunk> output {};
    int write = 0;
    int counter = 0;
    double phase = 0.5;
    int index1 = 0, index2 = 1;
    double frac = 0.0;
    int delay = 100;
    double coefficient = 0.0;
    double depth = 0.0;
    double increment = 0.0;
    bool modulated = false;
};

/** Up to eight allpass stages in series whose delays, depths and speeds come from a seed. */
struct AllpassChain
{
    AllpassChain (int rate, Random15& random);
    void resize (int rate);
    void reseed() noexcept;
    void update_delays() noexcept;
    void set_depth (double samples) noexcept;
    void set_rate (double hz) noexcept;
    void set_modulated (bool flag) noexcept;
    void set_coefficient (double g) noexcept;
    void process (const double* input, int n) noexcept;
    void skip (std::int64_t n) noexcept;
    const double* output() const noexcept { return stages[(size_t) (active - 1)].output.data(); }
    void clear() noexcept;

    int rate;
    std::vector<AllpassStage> stages;
    int base_delay = 0;
    double mod_rate = 0.0;
    std::array<double, 24> seeds {};
    std::int32_t seed = 23456;
    double cross = 0.0;
    int active = 1;
};

/** A tap delay whose tap spacing, signs and levels come from a seed. */
struct MultiTap
{
    static constexpr int max_taps = 50;

    explicit MultiTap (int rate);
    void resize (int rate);
    void reseed() noexcept;
    void update() noexcept;
    void process (const double* input, int n) noexcept;
    void skip (std::int64_t n) noexcept;
    void clear() noexcept;

    std::vector<double> buffer;
    std::array<double, chunk> output {};
    int size;
    int write = 0;
    std::array<double, 100> seeds {};
    std::int32_t seed = 0;
    double cross = 0.0;
    int count = 1;
    double length = 1.0;
    double gain = 1.0;
    double decay = 0.0;
    int taps = 1;
    std::array<double, max_taps> tap_gains {};
    std::array<int, max_taps> tap_positions {};
};

/** One feedback line: a late allpass chain and a modulated delay, fed back through a DC blocker
    whose corner stays in Hz at every rate (its pole 0.995 at 48 kHz). */
struct RevLine
{
    /** The feedback's own delay; the line's delay is shortened by it so the loop lasts the
        line's delay time. */
    static constexpr int feedback_delay = chunk;

    RevLine (int rate, Random15& random);
    void process (const double* input, int n) noexcept;
    void skip (std::int64_t n) noexcept;
    const double* tap() const noexcept { return diffuse_first ? late.output() : delay_line.output.data(); }
    void clear() noexcept;

    ModDelay delay_line;
    AllpassChain late;
    std::array<double, chunk> line_out {}, line_in {};
    RingBuffer feedback { 2 * chunk, feedback_delay };
    float dc_x1 = 0.0f, dc_y1 = 0.0f;
    float dc_pole = 0.995f;
    double feedback_gain = 0.0;
    bool diffuse_first = true;
};

/** A value that moves to a new target in equal steps over a set number of samples. */
struct Glide
{
    double now = 0.0, target = 0.0, step = 0.0;
    int left = 0;

    void to (double t, int samples) noexcept
    {
        if (t == target)
            return;
        target = t;
        left = std::max (1, samples);
        step = (target - now) / left;
    }

    void settle() noexcept
    {
        now = target;
        left = 0;
    }

    void skip (std::int64_t n) noexcept
    {
        if (left <= 0 || n <= 0)
            return;
        if (n >= left)
            settle();
        else
        {
            now += step * (double) n;
            left -= (int) n;
        }
    }

    double next() noexcept
    {
        if (left > 0 && --left == 0)
            now = target;
        else if (left > 0)
            now += step;
        return now;
    }
};

/** One channel: taps, an early allpass chain and up to twelve feedback lines. A change of the
    line count or the early level glides over 10 ms: lines fade in and out, the level
    normaliser and the early gain move in steps too small to click. */
struct RevChannel
{
    static constexpr int num_params = 29;
    static constexpr int num_lines = 12;

    RevChannel (int rate, int index, Random15& random);

    void set_param (int id, double value) noexcept { apply_param (id, value, false); }
    void set_param_deferred (int id, double value) noexcept { apply_param (id, value, true); }
    void update_lines() noexcept;
    void reseed_late() noexcept;
    /** Re-converts every duration and speed for the rate; buffers grow to hold it. */
    void set_sample_rate (int r);
    void process (const double* input, int n) noexcept;
    /** Moves every clock on as `n` samples of silence processed would. */
    void skip (std::int64_t n) noexcept;
    void clear() noexcept;

    std::array<double, num_params> params {};
    int rate;
    MultiTap taps;
    AllpassChain early;
    std::vector<RevLine> lines;
    std::array<double, chunk> work {}, out {};
    std::int32_t line_seed = 0, late_seed = 0;
    int active_lines = 12;
    double early_gain = 0.0, main_gain = 0.0;
    /** A line fades out at its output (its tail goes with it) and in at its input (it starts
        empty, and its first echo must not start on a step either). */
    std::array<Glide, num_lines> line_gains {}, line_inputs {};
    std::array<double, chunk> faded_input {};
    Glide norm_glide, early_glide;
    /** The glides take their targets at once at the next process (after a clear). */
    bool glides_settle = true;
    double line_cross = 0.0;
    int channel_index;
    std::array<double, 36> line_values {};

private:
    void apply_param (int id, double value, bool deferred) noexcept;
    void regenerate_line_values() noexcept;
};

/** Two channels and the 29 numbered parameters, handed in normalised and converted here. */
class RevCtrler
{
public:
    explicit RevCtrler (int rate = 44100);

    double scale_param (int id) const noexcept;
    void set_param (int id, double p) noexcept;
    void set_param_deferred (int id, double p) noexcept;
    void set_sample_rate (int r);
    /** Any n: processed in chunks. */
    void process (const float* left_in, const float* right_in, float* left_out, float* right_out, int n) noexcept;
    void skip (std::int64_t n) noexcept;
    void clear() noexcept;

    int rate;
    Random15 random;
    RevChannel left, right;
    std::array<double, chunk> in_left {}, in_right {};
    std::array<double, RevChannel::num_params> normalised {};
};

} // namespace clouds

/** The CLOUDS engine: a fixed voicing of the cloud reverb, moved by four controls. */
class CloudsReverb final : public IFx
{
public:
    enum Id { early_level = 26, line_count = 7, line_delay = 8, decay_time = 9 };

    CloudsReverb();

    void process (const StereoBuffer& in, StereoBuffer& out, int n) override;
    /** The lines' sines run on through a rest, so the reverb wakes as if it had never slept. */
    void skip (std::int64_t samples) override;
    void prepare (double rate) override;
    void reset() override { ctrl->clear(); }

    float early = 0.5f;
    float lush = 0.5f;
    float space = 0.5f;
    float size = 0.5f;
    float last_early = -1.0f, last_lush = -1.0f, last_space = -1.0f, last_size = -1.0f;
    double sample_rate = -1.0;
    std::shared_ptr<clouds::RevCtrler> ctrl;

private:
    void apply_controls() noexcept;
};

} // namespace tessaron
