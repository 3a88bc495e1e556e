/*
 * Runs the last stage of the stereo signal in place, one block after another, and keeps two sample
 * counters that tell the indicator how long ago clipping or limiting happened. Each block first
 * refreshes the settings, then passes through trim, DC blocking, multiband, compressor, gain with
 * soft clipping, limiter, a second trim, the invalid-sample guard and the meters. Smoothers carry
 * the gain and the multiband amount from block to block, so a silent stretch that is not rendered
 * has to be reported through skip. Call prepare before process, since it hands the sample rate to
 * the stages.
 */
#include "engine/TheOut.h"
#include "params/ParamIds.h"

#include "dsp/core/Decibels.h"
#include "params/ParamRegistry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessaron
{

// The switch lambdas copy shared pointers to the trims and the limiter, so those members must stay
// declared before the switches in the class.
TheOut::TheOut (ParamRegistry* registry)
    : limiter (std::make_shared<SnappyLimiter> (0.001f)),
      compressor (std::make_shared<Compressor>()),
      multiband (std::make_shared<OTT2>()),
      early_trim_switch ([g = early_trim] (StereoBuffer& io, int n) { g->process (io.l, io.r, n); }),
      late_trim_switch ([g = late_trim] (StereoBuffer& io, int n) { g->process (io.l, io.r, n); }),
      limiter_switch ([l = limiter] (StereoBuffer& io, int n) { l->process (io.l, io.r, n); })
{
    limiter->set_attack_time (0.0f);
    limiter->set_release_time (0.01f);
    limiter->set_knee (12.0f);
    limiter->set_threshold (0.0f);
    limiter->set_makeup_gain (-0.2f);
    limiter->set_ratio (1000.0f);

    compressor->set_attack_ms (10.0f);
    multiband->output_clip = false;

    if (registry != nullptr)
    {
        ParamLookup get (*registry);
        params = { get (param_ids::master_gain), get (param_ids::minus_6db), get (param_ids::limiter_on),
                   get (param_ids::out_comp), get (param_ids::out_ott) };
        // One missing id leaves the whole section unbound, and settings then keep whatever the
        // caller put there. This flag is what lets read_parameters dereference the pointers
        // unchecked.
        bound = get.all_found();
        read_parameters();
    }
}

void TheOut::read_parameters() noexcept
{
    if (! bound)
        return;
    settings.master_gain = params.master_gain->to_real (params.master_gain->get_value01());
    settings.minus_6db = params.minus_6db->get_bool();
    settings.limiter_on = params.limiter_on->get_bool();
    settings.out_comp = params.out_comp->get_modulated_value();
    settings.out_ott = params.out_ott->get_modulated_value();
}

float TheOut::soft_clip (float x) noexcept
{
    // Tested first because every comparison with NaN is false, so it would fall through to the
    // last formula and stay NaN.
    if (std::isnan (x))
        return 0.0f;
    if (x >= -1.0f && x <= 1.0f)
        return x;
    if (x >= 2.0f)
        return 5.0f / 3.0f;
    if (x <= -2.0f)
        return -5.0f / 3.0f;
    // Meets the straight part at 1 and the ceiling at 2 without a step: 1 gives 1, 1.5 gives about
    // 1.458, 2 gives 5/3. The line for negative input mirrors it.
    if (x > 1.0f)
        return (1.0f - x / 3.0f) * x * x + 1.0f / 3.0f;
    return -x * x * (x / 3.0f + 1.0f) - 1.0f / 3.0f;
}

void TheOut::prepare (double rate)
{
    sample_rate = rate;
    left_meter->prepare (rate);
    right_meter->prepare (rate);

    dc_left.prepare (rate);
    dc_right.prepare (rate);
    gain_smoother.prepare (rate);
    gain_smoother.set_jump();

    limiter->prepare ({ rate, (juce::uint32) kSubBlockSize, 2 });

    for (auto* s : { &early_trim_switch, &late_trim_switch, &limiter_switch })
    {
        s->prepare (rate);
        s->set_jump();
    }

    compressor->prepare (rate);
    multiband->prepare (rate);
    ott_amount.prepare (rate);
    ott_taken = false;
    ott_ahead = 0;
}

void TheOut::reset() noexcept
{
    limiter->reset();
    compressor->reset();
    multiband->reset();
    ott_amount.set_jump();
    ott_taken = false;
    ott_ahead = 0;
    dc_left.reset();
    dc_right.reset();
}

void TheOut::skip (std::int64_t samples) noexcept
{
    if (samples <= 0)
        return;

    // Silence neither clips nor makes the limiter act: both counters only count on.
    clip_counter.fetch_add (samples);
    limiter_counter.fetch_add (samples);

    const int steps = (int) std::min<std::int64_t> (samples, std::numeric_limits<int>::max());
    gain_smoother.skip (steps);
    // Steps already taken in advance are not repeated: with 24 ahead, a rest of 100 samples moves
    // the ramp 76, and a rest of 10 moves it none and leaves 14 ahead.
    ott_amount.skip ((int) std::max<std::int64_t> (0, (std::int64_t) steps - ott_ahead));
    ott_ahead = (int) std::max<std::int64_t> (0, (std::int64_t) ott_ahead - samples);
}

void TheOut::process (StereoBuffer& io, int n, int grid_phase) noexcept
{
    if (n <= 0)
        return;
    read_parameters();
    const bool L = settings.limiter_on;
    const bool T = settings.minus_6db;

    // The trim acts at one end only: here without the limiter, after it when the limiter is on, so
    // the level driving the limiter stays the same.
    early_trim_switch.set_on (T && ! L);
    early_trim_switch.process (io, n);
    // The limiter runs at the end of this call, so the reduction read here comes from earlier
    // blocks.
    if (L && limiter->get_max_gain_reduction() < -0.01f)
        limiter_counter.store (0);
    else
        limiter_counter.fetch_add (n);

    DCBlocker::process_pair (dc_left, dc_right, io.l, io.r, n);

    if (grid_phase == 0 || ! ott_taken)
    {
        // The amount steps over the whole rest of the cell at once, one step a sample.
        ott_taken = true;
        ott_amount.set_target (settings.out_ott);
        multiband->mid_amount = ott_amount.next();
        ott_amount.skip (kSubBlockSize - grid_phase - 1);
        // Counted from this block's first sample: at phase 0 with n of 10, 32 become 22 below, and
        // the following 22-sample piece steps nothing.
        ott_ahead = kSubBlockSize - grid_phase;
    }
    else if (ott_ahead < n)
    {
        ott_amount.skip (n - ott_ahead); // a cell taken up again after a rest
    }
    ott_ahead = std::max (0, ott_ahead - n);
    multiband->process (io, n);

    const float c = settings.out_comp;
    // An amount of 0 gives ratio 1.5, threshold 0 and release 80; 0.5 gives 10.75, -10 and 140.
    compressor->set_ratio (1.5f + 18.5f * c);
    compressor->set_threshold (-20.0f * c);
    compressor->set_release_ms (80.0f + 120.0f * c);
    compressor->process (io.l, io.r, n);

    gain_smoother.set_target (db_to_gain (settings.master_gain));
    bool clipped = false;
    if (gain_smoother.steps_left <= 0 && shortcuts)
    {
        // A settled gain: the clipper leaves samples within +-1 as they are, so a block that
        // stays within them is only scaled.
        const float s = gain_smoother.get_target();
        int outside = 0;
        for (int i = 0; i < n; ++i)
        {
            const float l = s * io.l[i];
            const float r = s * io.r[i];
            io.l[i] = l;
            io.r[i] = r;
            // The negated test also catches NaN, which sends the block to the clipper to be zeroed
            // without counting as clipping.
            outside |= (int) ! (std::abs (l) <= 1.0f) | (int) ! (std::abs (r) <= 1.0f);
        }
        if (outside != 0)
            for (int i = 0; i < n; ++i)
            {
                if (std::abs (io.l[i]) > 1.0f || std::abs (io.r[i]) > 1.0f)
                    clipped = true;
                io.l[i] = soft_clip (io.l[i]);
                io.r[i] = soft_clip (io.r[i]);
            }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const float s = gain_smoother.next();
            const float l = s * io.l[i];
            const float r = s * io.r[i];
            if (std::abs (l) > 1.0f || std::abs (r) > 1.0f)
                clipped = true;
            io.l[i] = soft_clip (l);
            io.r[i] = soft_clip (r);
        }
    }
    if (clipped)
        clip_counter.store (0);
    else
        clip_counter.fetch_add (n);

    limiter_switch.set_on (L);
    late_trim_switch.set_on (L && T);
    limiter_switch.process (io, n);
    late_trim_switch.process (io, n);

    // Must precede the meters, so that they measure the cleaned samples.
    Buffer::zap_invalid (io.l, n);
    Buffer::zap_invalid (io.r, n);

    left_meter->process (io.l, n);
    right_meter->process (io.r, n);
}

void TheOut::set_shortcuts (bool on) noexcept
{
    shortcuts = on;
    limiter->shortcuts = on;
    compressor->shortcuts = on;
    for (auto* band : { &multiband->low, &multiband->mid, &multiband->high })
        band->shortcuts = on;
}

int TheOut::get_latency_samples() const noexcept
{
    // Converts milliseconds to whole samples; 5 ms at 48 kHz would be 240.
    int latency = (int) std::lround ((double) multiband->mid.lookahead_ms * 0.001 * multiband->sample_rate);
    // The host asks from the message thread: read the switch itself, not the audio side's copy.
    if (bound ? params.limiter_on->get_bool() : settings.limiter_on)
        latency += limiter->get_delay_in_samples();
    return latency;
}

int TheOut::get_indicator() const noexcept
{
    // Clipping is tested first, so it hides limiter activity while both counters are inside the
    // window.
    if (clip_counter.load() < indicator_window)
        return 2;
    if (limiter_counter.load() < indicator_window)
        return 1;
    return 0;
}

} // namespace tessaron
