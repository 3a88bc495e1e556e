#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace tessaron
{

/** The stages of AnalogADSR, kept as plain ints so that the stage field has a fixed width. */
struct EnvelopeStage
{
    enum : std::int32_t { idle = 0, attack = 1, decay = 2, sustain = 3, release = 4 };
};

/** A rendered envelope for drawing: one level per sample, and the points at which the
    envelope entered decay, sustain, release and idle. */
struct EnvelopeCurve
{
    double sample_rate = -1.0;
    juce::Array<float> points;
    std::int32_t decay_start = 0;
    std::int32_t sustain_start = 0;
    std::int32_t release_start = 0;
    std::int32_t idle_start = 0;
};

/** Attack-decay-sustain-release envelope with exponential segments. Each segment runs towards a
    target beyond its end (1 + attack_ratio above, -decay_release_ratio below) and stops on the
    sample that crosses its end, so the ratios set the curvature and the lengths stay exact.

    A plain record: no allocation, no locks. Owners write sample_rate and slow directly; the
    voice reads stage, value and amount. Everything runs on the audio thread except
    render_curve, which builds a generator of its own. */
class AnalogADSR
{
public:
    AnalogADSR();

    void set_attack_samples (double n);
    void set_decay_samples (double n);
    void set_release_samples (double n);
    void set_sustain (double s);
    void set_attack_ratio (double r);
    void set_decay_release_ratio (double r);

    /** Times in seconds. Cheap when nothing changed, so owners call it once per block with
        modulated values. Non-finite or negative times count as 0. */
    void set_params (int block_length, float attack_s, float decay_s, float sustain_level, float release_s,
                     float attack_ratio_value, float decay_release_ratio_value, float amount_value);
    /** The same for an owner that names its readings: `reading` (not 0) stands for these six
        inputs, whoever applies them. */
    void set_params (int block_length, float attack_s, float decay_s, float sustain_level, float release_s,
                     float attack_ratio_value, float decay_release_ratio_value, float amount_value, std::uint64_t reading);
    /** set_params of the named reading again, when the last set_params applied that very reading
        with the switches and rate as they are now: only the amount is taken. False (nothing
        done) otherwise, or for reading 0. */
    bool reapply (std::uint64_t reading, float amount_value) noexcept
    {
        if (reading == 0 || ! applied.valid || applied.reading != reading
            || std::memcmp (&applied.rate, &sample_rate, sizeof sample_rate) != 0 || applied.slow != slow
            || applied.fast_release != fast_release_set || applied.attack_locked != attack_locked)
            return false;
        amount = std::isfinite (amount_value) ? amount_value : 0.0f;
        return true;
    }

    /** A new note from silence. */
    void start();
    /** Attack again from the present level; the attack length in force stays until it completes. */
    void retrigger();
    void note_off();
    /** Release now; the next set_params shortens the release to fast_release_seconds. */
    void fast_release();
    void reset();

    float next();
    // n values of next into out.
    void next_block (float* out, int n);
    // next_block for several envelopes (outs[k] for envs[k]): those in a rising or falling segment
    // that holds for the whole block step side by side in vector lanes, the others alone; each
    // envelope is left, and gives, what its own next_block gives.
    static void next_blocks (AnalogADSR* const* envs, float* const* outs, int count, int n);
    void advance (int n);

    bool is_idle() const { return stage == EnvelopeStage::idle; }
    bool is_releasing() const { return stage == EnvelopeStage::release; }
    float get_level() const { return (float) value; }

    /** At most max_curve_points points: longer envelopes (times are not bounded here) end
        their curve early, before idle. */
    static void render_curve (EnvelopeCurve& curve, double rate, float attack_s, float decay_s, float sustain_level,
                              int hold_samples, float release_s, float attack_ratio_value, float decay_release_ratio_value);
    static constexpr int max_curve_points = 1 << 20;

    static double calc_coef (double n, double ratio);

    static constexpr double fast_release_seconds = 0.005;
    static constexpr double slow_factor = 10.0;
    /** Least rounding slack at segment ends. */
    static constexpr double edge_tolerance = 1.0e-9;

    std::int32_t stage = EnvelopeStage::idle;
    double value = 0.0;
    // The samples stepped since the release fell silent: the one that landed on 0 and those after
    // it (0 until a release ends; start, retrigger and reset clear it). Stops counting at silent_count_limit.
    std::int32_t silent_samples = 0;
    static constexpr std::int32_t silent_count_limit = 1 << 30;
    double attack_samples = 0.0;
    double attack_base = 0.0;
    double attack_coef = 0.0;
    double attack_ratio = 0.0;
    double decay_samples = 0.0;
    double decay_base = 0.0;
    double decay_coef = 0.0;
    double release_samples = 0.0;
    double release_base = 0.0;
    double release_coef = 0.0;
    double decay_release_ratio = 0.0;
    double sustain = 0.0;
    bool fast_release_set = false;
    double sample_rate = -1.0;
    bool attack_locked = false;
    bool slow = false;
    float amount = 1.0f;

    // Rounding slack at each segment's end: half the segment's last step (at least
    // edge_tolerance), so that a segment of n samples ends on sample n despite the rounding
    // that a long recursion gathers, and never a sample early.
    double attack_edge = edge_tolerance;
    double decay_edge = edge_tolerance;
    double release_edge = edge_tolerance;

private:
    // What set_params last applied, and the switches and rate it applied them with; any setter
    // forgets it.
    struct Applied
    {
        float inputs[6] {};
        std::uint64_t reading = 0; // the owner's name for the inputs, 0 for none
        double rate = 0.0;
        bool slow = false, fast_release = false, attack_locked = false, valid = false;
    };
    Applied applied;

    void step();
    template <bool write>
    void run (float* out, int n);
    template <bool write>
    void fall (float* out, int& i, int n, double coef, double base, double end, double landing, std::int32_t next);
};

} // namespace tessaron
