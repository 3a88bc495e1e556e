/*
 * Generates an envelope by repeating value = value * coef + base, with one pair of constants for
 * each moving segment. The setters derive those constants from lengths in samples and from the
 * curvature ratios; set_params feeds them from seconds and skips the work when nothing has
 * changed. step advances one sample, run does the same for a block, and next_blocks steps several
 * envelopes together. All of them share stage and value, so calls can be mixed freely between
 * samples. sample_rate must be set before set_params, which multiplies the times by it.
 */
#include "modulation/sources/AnalogADSR.h"
#include "modulation/sources/EnvelopeKernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tessaron
{

namespace
{
// A ratio of 0 would make the logarithm in calc_coef infinite; this floor keeps it finite.
constexpr double min_ratio = 1.0e-9;

// A time that is not a finite, positive number (a corrupt value, a NaN from upstream maths)
// becomes 0: the segment then completes on its first sample instead of never ending.
double safe_time (float seconds)
{
    return std::isfinite (seconds) && seconds > 0.0f ? (double) seconds : 0.0;
}

double safe_ratio (double r)
{
    return std::isfinite (r) ? std::max (min_ratio, r) : min_ratio;
}

double safe_length (double n)
{
    return std::isfinite (n) ? n : 0.0;
}

// The last step of a segment towards a target `ratio` beyond its end is ratio x (1 - coef) / coef.
double edge_of (double ratio, double coef)
{
    // Half that last step, with the division by coef left out: slightly less than half, and still
    // finite when a zero length makes coef 0. For ratio 0.3 and 100 samples coef is about 0.98544
    // and the slack about 0.0022, against a last step of about 0.0044.
    return std::max (AnalogADSR::edge_tolerance, 0.5 * ratio * (1.0 - coef));
}
} // namespace

AnalogADSR::AnalogADSR()
{
    // The ratios are still 0 here. A length of 0 makes calc_coef return before it divides by them,
    // and the ratio setters below then derive the constants again.
    set_attack_samples (0.0);
    set_decay_samples (0.0);
    set_release_samples (0.0);
    set_attack_ratio (0.3);
    set_decay_release_ratio (0.0001);
}

// The distance to the target shrinks from 1 + ratio to ratio in n steps, so coef to the power n is
// ratio / (1 + ratio). With n = 2 and ratio 1/3 that is 1/4, so coef is 0.5; the attack base is
// then 2/3 and the level goes 0, 0.667, 1. A length of 0 gives coef 0, which puts the level on the
// target in one step.
double AnalogADSR::calc_coef (double n, double ratio)
{
    if (! (n > 0.0))
        return 0.0;

    return std::exp (-std::log ((1.0 + ratio) / ratio) / n);
}

void AnalogADSR::set_attack_samples (double n)
{
    applied.valid = false;
    attack_samples = safe_length (n);
    attack_coef = calc_coef (attack_samples, attack_ratio);
    // Makes 1 + attack_ratio the level at which the recursion would come to rest; the other bases
    // place their targets the same way.
    attack_base = (1.0 + attack_ratio) * (1.0 - attack_coef);
    attack_edge = edge_of (attack_ratio, attack_coef);
}

void AnalogADSR::set_decay_samples (double n)
{
    applied.valid = false;
    decay_samples = safe_length (n);
    decay_coef = calc_coef (decay_samples, decay_release_ratio);
    // The length is that of a full fall from 1 to 0, so a higher sustain is reached sooner: with
    // ratio 0.0001 and sustain 0.5, after about 92 % of decay_samples. The base depends on
    // sustain, which is why set_sustain derives it too.
    decay_base = (sustain - decay_release_ratio) * (1.0 - decay_coef);
    decay_edge = edge_of (decay_release_ratio, decay_coef);
}

void AnalogADSR::set_release_samples (double n)
{
    applied.valid = false;
    release_samples = safe_length (n);
    release_coef = calc_coef (release_samples, decay_release_ratio);
    release_base = -decay_release_ratio * (1.0 - release_coef);
    release_edge = edge_of (decay_release_ratio, release_coef);
}

void AnalogADSR::set_sustain (double s)
{
    applied.valid = false;
    sustain = std::isfinite (s) ? std::clamp (s, 0.0, 1.0) : 0.0;
    decay_base = (sustain - decay_release_ratio) * (1.0 - decay_coef);
}

void AnalogADSR::set_attack_ratio (double r)
{
    applied.valid = false;
    attack_ratio = safe_ratio (r);
    // Coefficient, base and edge all depend on the ratio, so the stored length is applied again.
    set_attack_samples (attack_samples);
}

void AnalogADSR::set_decay_release_ratio (double r)
{
    applied.valid = false;
    decay_release_ratio = safe_ratio (r);
    set_decay_samples (decay_samples);
    set_release_samples (release_samples);
}

void AnalogADSR::set_params (int block_length, float attack_s, float decay_s, float sustain_level, float release_s,
                             float attack_ratio_value, float decay_release_ratio_value, float amount_value)
{
    // Reading 0 means unnamed, which reapply always refuses.
    set_params (block_length, attack_s, decay_s, sustain_level, release_s, attack_ratio_value, decay_release_ratio_value,
                amount_value, 0);
}

void AnalogADSR::set_params (int, float attack_s, float decay_s, float sustain_level, float release_s, float attack_ratio_value,
                             float decay_release_ratio_value, float amount_value, std::uint64_t reading)
{
    // Taken before the comparison, as the amount is not among the compared inputs and must follow
    // modulation even when the rest is skipped.
    amount = std::isfinite (amount_value) ? amount_value : 0.0f;

    // Applying the same values again, with the same switches and rate, changes nothing: a held
    // note's blocks only compare.
    const float inputs[6] { attack_s, decay_s, sustain_level, release_s, attack_ratio_value, decay_release_ratio_value };
    // Comparing bytes lets a NaN input match itself, which == would not. The switches are compared
    // too: when attack_locked clears at the end of an attack, the next call runs in full and picks
    // up an attack time held back until then.
    if (applied.valid && std::memcmp (applied.inputs, inputs, sizeof inputs) == 0
        && std::memcmp (&applied.rate, &sample_rate, sizeof sample_rate) == 0 && applied.slow == slow
        && applied.fast_release == fast_release_set && applied.attack_locked == attack_locked)
    {
        // The same values may come under a new name, and reapply has to recognise the latest one.
        applied.reading = reading;
        return;
    }

    double a = safe_time (attack_s);
    double d = safe_time (decay_s);
    // 5 ms is 240 samples at 48000 Hz. The slow switch stretches this as well, to 2400 samples.
    double r = fast_release_set ? fast_release_seconds : safe_time (release_s);

    if (slow)
    {
        a *= slow_factor;
        d *= slow_factor;
        r *= slow_factor;
    }

    // The lock holds back the length only; a new attack ratio is still applied below. Comparing
    // with the stored length avoids the exp and log of an unchanged segment.
    if (! attack_locked && a * sample_rate != attack_samples)
        set_attack_samples (a * sample_rate);

    const double s = std::isfinite (sustain_level) ? std::clamp ((double) sustain_level, 0.0, 1.0) : 0.0;
    const bool sustain_changed = s != sustain;

    if (sustain_changed)
        set_sustain (s);

    if (sustain_changed || d * sample_rate != decay_samples)
        set_decay_samples (d * sample_rate);

    if (r * sample_rate != release_samples)
        set_release_samples (r * sample_rate);

    if (safe_ratio (attack_ratio_value) != attack_ratio)
        set_attack_ratio (attack_ratio_value);

    if (safe_ratio (decay_release_ratio_value) != decay_release_ratio)
        set_decay_release_ratio (decay_release_ratio_value);

    std::memcpy (applied.inputs, inputs, sizeof inputs);
    applied.rate = sample_rate;
    applied.slow = slow;
    applied.fast_release = fast_release_set;
    applied.attack_locked = attack_locked;
    // Has to follow the setters above, since each of them clears it.
    applied.valid = true;
    applied.reading = reading;
}

void AnalogADSR::start()
{
    // The constants of a shortened release stay in force until the next set_params, which sees the
    // switch differ from its record and restores the owner's release time.
    fast_release_set = false;
    silent_samples = 0;
    value = 0.0;
    stage = EnvelopeStage::attack;
}

void AnalogADSR::retrigger()
{
    // The level is left alone, so the attack continues from it without a jump.
    fast_release_set = false;
    silent_samples = 0;
    stage = EnvelopeStage::attack;
    attack_locked = true;
}

void AnalogADSR::note_off()
{
    // Also done when idle: the lock never outlasts the note.
    attack_locked = false;

    if (stage != EnvelopeStage::idle)
        stage = EnvelopeStage::release;
}

void AnalogADSR::fast_release()
{
    if (stage == EnvelopeStage::idle)
        return;

    stage = EnvelopeStage::release;
    fast_release_set = true;
}

void AnalogADSR::reset()
{
    fast_release_set = false;
    silent_samples = 0;
    stage = EnvelopeStage::idle;
    value = 0.0;
    attack_locked = false;
}

// The comparisons are written so that a NaN level also ends its segment.
void AnalogADSR::step()
{
    switch (stage)
    {
        case EnvelopeStage::attack:
            value = value * attack_coef + attack_base;
            if (! (value < 1.0 - attack_edge))
            {
                // The step that crosses may overshoot, up to 1 + attack_ratio for a zero length,
                // so the level is set to exactly 1.
                value = 1.0;
                stage = EnvelopeStage::decay;
                attack_locked = false;
            }
            break;

        case EnvelopeStage::decay:
            value = value * decay_coef + decay_base;
            // If sustain is raised above the present level during the decay, this also holds, and
            // the level goes to the new sustain on the next sample.
            if (! (value > sustain + decay_edge))
            {
                value = sustain;
                stage = EnvelopeStage::sustain;
            }
            break;

        case EnvelopeStage::sustain: value = sustain; break;

        case EnvelopeStage::release:
            value = value * release_coef + release_base;
            if (! (value > release_edge))
            {
                value = 0.0;
                stage = EnvelopeStage::idle;
                silent_samples = 1;
            }
            break;

        default:
            // The count stays 0 for an envelope that has not finished a release, so it tells that
            // silence from never having played.
            if (silent_samples > 0 && silent_samples < silent_count_limit)
                ++silent_samples;
            break;
    }
}

float AnalogADSR::next()
{
    step();
    return (float) value;
}

// step() n times, a stage at a time: each segment runs its recursion in a loop of its own with
// its constants in registers, until it crosses its end or the block ends. The same arithmetic
// and comparisons as step(), so the same values.
namespace
{
// v = v * coef + base from sample i on, each value written while `stays` holds for it; returns the
// sample of the first value that does not (v is then that value), or n. Four steps to a turn of
// the loop, each checked on its own.
template <bool write, typename Stays>
int run_segment (float* out, int i, int n, double coef, double base, double& value, Stays stays)
{
    double v = value;
    for (; i + 4 <= n; i += 4)
    {
        const double a = v * coef + base;
        // The comma expression stores the crossing value through the reference and then returns
        // its index. That sample is not written here; the caller puts the landing level there.
        if (! stays (a))
            return value = a, i;
        if (write)
            out[i] = (float) a;
        const double b = a * coef + base;
        if (! stays (b))
            return value = b, i + 1;
        if (write)
            out[i + 1] = (float) b;
        const double c = b * coef + base;
        if (! stays (c))
            return value = c, i + 2;
        if (write)
            out[i + 2] = (float) c;
        v = c * coef + base;
        if (! stays (v))
            return value = v, i + 3;
        if (write)
            out[i + 3] = (float) v;
    }
    // The up to three samples left over: for n = 10 from i = 0 the loop above covers 0 to 7 and
    // this one 8 and 9. After a break, v and i belong to the crossing sample, as in the early
    // returns.
    for (; i < n; ++i)
    {
        v = v * coef + base;
        if (! stays (v))
            break;
        if (write)
            out[i] = (float) v;
    }
    value = v;
    return i;
}
} // namespace

// A falling segment from sample i: v = v * coef + base while v stays above end; at the sample
// it does not, the value lands on `landing` and the stage becomes `next`.
template <bool write>
void AnalogADSR::fall (float* out, int& i, int n, double coef, double base, double end, double landing, std::int32_t next)
{
    i = run_segment<write> (out, i, n, coef, base, value, [end] (double v) { return v > end; });
    // i == n means that the block ran out first; the stage then stays and the next block continues
    // from value.
    if (i < n)
    {
        value = landing;
        stage = next;
        if (next == EnvelopeStage::idle)
            silent_samples = 1;
        if (write)
            out[i] = (float) value;
        // The landing sample is used up, so the next stage starts on the one after it, as with
        // step.
        ++i;
    }
}

// With write false, out is never touched and may be null, which advance relies on. A pass of the
// loop either uses up the block or consumes at least the landing sample, so it always ends.
template <bool write>
void AnalogADSR::run (float* out, int n)
{
    int i = 0;

    while (i < n)
    {
        switch (stage)
        {
            case EnvelopeStage::attack:
            {
                const double end = 1.0 - attack_edge;
                i = run_segment<write> (out, i, n, attack_coef, attack_base, value, [end] (double v) { return v < end; });
                if (i < n)
                {
                    value = 1.0;
                    stage = EnvelopeStage::decay;
                    attack_locked = false;
                    if (write)
                        out[i] = (float) value;
                    ++i;
                }
                break;
            }

            case EnvelopeStage::decay:
                fall<write> (out, i, n, decay_coef, decay_base, sustain + decay_edge, sustain, EnvelopeStage::sustain);
                break;

            case EnvelopeStage::sustain:
                value = sustain;
                if (write)
                    std::fill (out + i, out + n, (float) value);
                i = n;
                break;

            case EnvelopeStage::release:
                fall<write> (out, i, n, release_coef, release_base, release_edge, 0.0, EnvelopeStage::idle);
                break;

            default:
                // Idle (or no stage at all): the level stands.
                if (write)
                    std::fill (out + i, out + n, (float) value);
                // Adds the rest of the block at once. A release that lands on sample 10 of 64 sets
                // the count to 1, and the 53 samples after it make 54. The cap keeps the sum from
                // overflowing.
                if (silent_samples > 0)
                    silent_samples = std::min (silent_samples + (n - i), silent_count_limit);
                i = n;
                break;
        }
    }
}

void AnalogADSR::next_block (float* out, int n)
{
    run<true> (out, n);
}

void AnalogADSR::next_blocks (AnalogADSR* const* envs, float* const* outs, int count, int n)
{
    // The lane kernel's width: a group of its own for every four envelopes, so that one left over
    // runs alone rather than in a pass of four lanes.
    constexpr int group = 4;
    // Both routes give the same values; the choice affects only how the work is done.
    if (n > 32)
    {
        for (int k = 0; k < count; ++k)
            envs[k]->run<true> (outs[k], n);
        return;
    }
    EnvelopeLane lanes[group];
    EnvelopeLane* stepped[group];
    AnalogADSR* owners[group];
    int grouped = 0;
    // Steps the gathered envelopes and empties the group. An owner's level is written only if its
    // lane held for the whole block; otherwise the owner still has its level from the block's
    // start, and run repeats the block from there, overwriting whatever the lane wrote. A held
    // lane has changed no stage, so the level is all there is to hand back.
    const auto step_group = [&] {
        if (grouped == 1)
            owners[0]->run<true> (stepped[0]->out, n);
        else if (grouped > 0 && step_envelope_segments (stepped, grouped, n))
            for (int k = 0; k < grouped; ++k)
            {
                if (stepped[k]->held)
                    owners[k]->value = stepped[k]->value;
                else
                    owners[k]->run<true> (stepped[k]->out, n);
            }
        else
            for (int k = 0; k < grouped; ++k)
                owners[k]->run<true> (stepped[k]->out, n);
        grouped = 0;
    };
    for (int k = 0; k < count; ++k)
    {
        auto& env = *envs[k];
        auto& l = lanes[grouped];
        // The segment's end as run and fall take it.
        switch (env.stage)
        {
            case EnvelopeStage::attack:
                l.coef = env.attack_coef, l.base = env.attack_base, l.end = 1.0 - env.attack_edge, l.rising = true;
                break;
            case EnvelopeStage::decay:
                l.coef = env.decay_coef, l.base = env.decay_base, l.end = env.sustain + env.decay_edge, l.rising = false;
                break;
            case EnvelopeStage::release:
                l.coef = env.release_coef, l.base = env.release_base, l.end = env.release_edge, l.rising = false;
                break;
            // Sustain and idle have no recursion to share. The continue belongs to the for loop,
            // so the lane slot stays free for the next envelope.
            default: env.run<true> (outs[k], n); continue;
        }
        l.value = env.value;
        l.out = outs[k];
        // These pointers stay valid until step_group sets grouped back to 0 and the slots are used
        // again.
        stepped[grouped] = &l;
        owners[grouped] = &env;
        if (++grouped == group)
            step_group();
    }
    // Handles a last group of fewer than four; with none left it does nothing.
    step_group();
}

void AnalogADSR::advance (int n)
{
    run<false> (nullptr, n);
}

void AnalogADSR::render_curve (EnvelopeCurve& curve, double rate, float attack_s, float decay_s, float sustain_level,
                               int hold_samples, float release_s, float attack_ratio_value, float decay_release_ratio_value)
{
    AnalogADSR env;
    env.sample_rate = rate;
    env.set_sustain (sustain_level);
    env.set_attack_ratio (attack_ratio_value);
    env.set_decay_release_ratio (decay_release_ratio_value);
    env.set_attack_samples (safe_time (attack_s) * rate);
    env.set_decay_samples (safe_time (decay_s) * rate);
    env.set_release_samples (safe_time (release_s) * rate);

    curve.sample_rate = rate;
    curve.points.clearQuick();
    // The level before the first step, so point k is the level after k steps: an attack of 100
    // samples puts decay_start at 100.
    curve.points.add (0.0f);
    // A stage that the curve does not reach before the point limit keeps 0.
    curve.decay_start = curve.sustain_start = curve.release_start = curve.idle_start = 0;

    env.start();
    int hold = hold_samples;

    while (env.stage != EnvelopeStage::idle && curve.points.size() < max_curve_points)
    {
        const auto before = env.stage;
        // The point that lands on sustain counts as the first held sample. With hold_samples 3,
        // two more sustain points follow and release_start is sustain_start + 3; for 1 or less the
        // release starts on the very next point.
        const bool sustaining = before == EnvelopeStage::sustain && hold >= 2;

        if (before == EnvelopeStage::sustain && ! sustaining)
            env.stage = EnvelopeStage::release;

        // Noted before step, which may already move the stage on to idle and so hide the release
        // from the switch below.
        const bool released_here = env.stage == EnvelopeStage::release && before != EnvelopeStage::release;
        env.step();
        curve.points.add ((float) env.value);

        if (sustaining)
            --hold;

        const int index = curve.points.size() - 1;

        // A release from a sustain of 0 enters release and idle on the same point.
        if (released_here)
            curve.release_start = index;

        if (env.stage == before)
            continue;

        switch (env.stage)
        {
            case EnvelopeStage::decay: curve.decay_start = index; break;
            case EnvelopeStage::sustain: curve.sustain_start = index; break;
            case EnvelopeStage::release: curve.release_start = index; break;
            case EnvelopeStage::idle: curve.idle_start = index; break;
            default: break;
        }
    }
}

} // namespace tessaron
