/*
 * Turns each channel into magnitude and phase through a Hilbert pair, builds new waveforms from
 * that phase, and matches their level to the input's. The phase helpers work in cycles rather than
 * radians, so wrapping is a matter of whole numbers. process() carries the previous phase, the
 * accumulated phases and two level followers from sample to sample; reset() clears them, and
 * skip() lets only the levels fall. prepare() must run first, as it sets up the followers and
 * their release factor.
 */
#include "blocks/distort/MalSyncBlock.h"

#include "dsp/core/FastLog.h"
#include "dsp/shaping/Waveshapers.h"

#include <cmath>

namespace tessaron
{

MalSyncBlock::MalSyncBlock (const BlockTypeEntry::Args& a)
    : VoiceBlock (a.module_id, a.instance_id, a.type_id, a.name, a.short_name, a.instance, a.sort_order, a.description, a.voice,
                  a.on_param_id, a.smoothed_ids, a.switch_ids, a.context)
{
}

MalSyncBlock::~MalSyncBlock()
{
    Receiver::disconnect();
}

ParamSpecList MalSyncBlock::param_table()
{
    return in_enum_order ({
        param_at (sync, ParamSpec ("MalSync", "SYNC", "Sync")
                            .with_range (0.0f, 32.0f, 0.0f)
                            .with_centre (1.0f)
                            .with_default (0.5f)
                            .with_description ("Higher values lead to higher frequency.")),
        param_at (phat, ParamSpec ("Phat", "PHAT", "Phat").with_default (0.0f).with_description ("Phattens the signal.")),
        param_at (skew, ParamSpec ("Skew", "SKEW", "Skew")
                            .with_default (0.0f)
                            .with_description ("This is the opposite of a skew-limiter, but acting at audio rate on the phase.")),
        param_at (wet, ParamSpec ("Wet", "WET", "Wet")
                           .with_default (1.0f)
                           .with_description ("Mixes the dry signal with the mal-synced signal. Set to full for sonic mayhem.")),
    });
}

BlockTypeEntry MalSyncBlock::catalogue_entry()
{
    BlockTypeEntry e;
    e.display_name = "MAL-SYNC";
    e.short_name = "MAL-SYNC";
    e.type_id = "Malsync";
    e.description = "This is like hard oscillator sync, but as an audio effect!";
    e.param_defs = &MalSyncBlock::param_table;
    e.make = BlockTypeEntry::maker_of<MalSyncBlock>();
    return e;
}

float MalSyncBlock::phase_cycles (float q, float i) noexcept
{
    const float c = std::abs (q), d = std::abs (i);
    const float hi = c > d ? c : d;

    // With both inputs at 0 the division below would be 0 / 0, so silence gets phase 0.
    if (hi == 0.0f)
        return 0.0f;

    // Dividing the smaller by the larger keeps r within 0 .. 1, where the polynomial holds; the
    // last factor, 1 / (2 pi), turns radians into cycles.
    const float r = (c < d ? c : d) / hi;
    const float r2 = r * r;
    float f = r * (1.0f + r2 * (-0.32762277f + r2 * (0.15931422f - 0.046496473f * r2))) * 0.15915494f;

    // These three folds unfold the first eighth of the circle to the full one, and their order
    // matters. For q = -1, i = 0 the polynomial gives 0, the first fold 0.25 and the last 0.75;
    // for q = 0, i = -1 the middle fold gives 0.5.
    if (c > d)
        f = 0.25f - f;
    if (i < 0.0f)
        f = 0.5f - f;
    if (q < 0.0f)
        f = 1.0f - f;

    return f;
}

float MalSyncBlock::cos_cycles (float p) noexcept
{
    // Cosine is even, so the sign can go, and only the fraction of a cycle counts, so callers may
    // pass phases outside 0 .. 1. Centring on 0.5 leaves a polynomial in t squared: p = 0 gives
    // 0.9975 and p = 0.5 gives -0.9975, slightly short of 1.
    float a = std::abs (p);
    a -= (float) (long long) a;
    const float t = a - 0.5f;
    const float s = t * t;
    return -((s * (s * (59.87f - s * 55.9f) - 19.45375f)) + 0.9975f);
}

float MalSyncBlock::level_db (float x) noexcept
{
    // 20 log10 x = 6.0206 log2 x; the floor of -100 dB also catches 0 and below.
    const float db = 6.02059991f * fast_log2 (x);
    return db > -100.0f ? db : -100.0f;
}

void MalSyncBlock::reset()
{
    jump_all_smoothers();
    hilbert_left.reset();
    hilbert_right.reset();
    sub_phase_left = sub_phase_right = 0.0f;
    prev_phase_left = prev_phase_right = 0.0f;
    skew_phase_left = skew_phase_right = 0.0f;
    reference_follower.reset();
    output_follower.reset();
    reference_level = output_level = 0.0f;
    // A fixed share of the level difference is compensated, from the first sample on.
    amount.jump = true;
    amount.update (level_amount);
}

void MalSyncBlock::skip (std::int64_t samples)
{
    if (samples <= 0)
        return;

    // Silence lets both level followers fall at their release, so that a woken block matches
    // the next sound's level from where a running one would.
    const double fall = std::pow ((double) release_per_sample, (double) samples);
    reference_level = (float) (reference_level * fall);
    output_level = (float) (output_level * fall);
    // The followers hold their own state, so the lowered levels are written back; otherwise the
    // next sample would continue from the level before the rest.
    reference_follower.reset (reference_level);
    output_follower.reset (output_level);
}

void MalSyncBlock::prepare (double new_rate)
{
    for (auto* f : { &reference_follower, &output_follower })
    {
        f->prepare ({ new_rate, (juce::uint32) kSubBlockSize, 1 });
        f->setAttackTime (attack_ms);
        f->setReleaseTime (release_ms);
    }

    // As the followers compute their release from its time in milliseconds.
    release_per_sample = (float) std::exp (-2.0 * juce::MathConstants<double>::pi * 1000.0 / new_rate / (double) release_ms);
    amount.retime (new_rate);
    rate = new_rate;
    // Runs after the followers are prepared and before the shorter 5 ms smoothing times are set;
    // wet is not in that list and keeps its own time.
    reset();

    for (int i : { (int) sync, (int) phat, (int) skew })
        if (i < (int) smoothers.size())
            smoothers[(size_t) i].set_time (0.005f, new_rate);
}

void MalSyncBlock::process (StereoBuffer& buffer, int n)
{
    update_param_smoothers();

    if (params.size() < 4 || n < 1)
        return;

    for (int i = 0; i < n; ++i)
    {
        const auto [iL, qL] = hilbert_left.process (buffer.l[i]);
        const auto [iR, qR] = hilbert_right.process (buffer.r[i]);

        const float mL = std::sqrt (iL * iL + qL * qL);
        reference_level = reference_follower.processSample (0, mL);

        const float pL = phase_cycles (qL, iL);
        const float pR = phase_cycles (qR, iR);
        const float mR = std::sqrt (iR * iR + qR * qR);

        // The difference is left wrapped: a phase going from 0.99 to 0.01 gives -0.98. The
        // accumulators below therefore jump back with the input, which restarts the skewed phase
        // in each cycle.
        const float dL = pL - prev_phase_left;
        const float dR = pR - prev_phase_right;
        prev_phase_left = pL;
        prev_phase_right = pR;

        const float k = next_smoothed (skew);
        const float ratio = 10.0f * k + 1.0f;

        skew_phase_left += ratio * dL;
        skew_phase_right += ratio * dR;

        for (float* p : { &skew_phase_left, &skew_phase_right })
        {
            if (*p > 1.0f)
                *p -= 1.0f;
            if (*p < -1.0f)
                *p += 1.0f;
        }

        // Skew fades from the input's magnitude to a cosine of the sped-up phase; at k = 0.5 the
        // phase runs 6 times as fast and both parts weigh half.
        const float wR = (1.0f - k) * mR + k * cos_cycles (skew_phase_right);
        const float wL = (1.0f - k) * mL + k * cos_cycles (skew_phase_left);

        const float s = next_smoothed (sync);
        sub_phase_left += 0.5f * dL;
        sub_phase_right += 0.5f * dR;

        // The last factor is a sine of the input phase. It is close to 0 where the phase wraps,
        // which hides the jump of the synced cosine when s is not a whole number.
        float yR = cos_cycles (s * pR) * wR * cos_cycles (pR - 0.25f);
        float yL = cos_cycles (s * pL) * wL * cos_cycles (pL - 0.25f);

        if (sub_phase_left > 1.0f)
            sub_phase_left -= 1.0f;
        if (sub_phase_right > 1.0f)
            sub_phase_right -= 1.0f;

        const float h = next_smoothed (phat);
        // h acts inside and outside the tanh, so it sets both saturation and level, and 0 adds
        // nothing.
        yR += h * fast_tanh (cos_cycles (sub_phase_right) * h * wR);
        yL += h * fast_tanh (cos_cycles (sub_phase_left) * h * wL);

        // Both channels take the gain measured on the left.
        const float ref_db = level_db (reference_level);
        // The follower hears the signal before the gain, so the correction does not feed back into
        // its own measurement.
        output_level = output_follower.processSample (0, yL);
        const float out_db = level_db (output_level);
        const float g_db = amount.next() * (ref_db - out_db);
        // The factor turns dB into a power of two. With the reference at -20 dB and the output at
        // -10 dB, g_db settles at -8 and the gain at about 0.4.
        const float gain = g_db > -100.0f ? fast_exp2 (g_db * 0.166096405f) : 0.0f;

        const float w = next_smoothed (wet);
        // The dry part is the pair's in-phase output, not the raw input, so it has passed the same
        // filter as the phase that drives the wet part.
        buffer.l[i] = yL * gain * w + (1.0f - w) * iL;
        buffer.r[i] = yR * gain * w + (1.0f - w) * iR;
    }

    hilbert_left.snap_to_zero();
    hilbert_right.snap_to_zero();
}

} // namespace tessaron
