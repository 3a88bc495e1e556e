/*
 * Holds peaks down with a Compressor set up as a limiter and blends the result with an equally
 * delayed dry signal. prepare sets the fixed character and creates the dry delay lines; process
 * updates threshold, knee and release once per block. The delay lines also mark the block as
 * prepared: without them process leaves the buffer alone and the latency is 0.
 */
#include "blocks/utils/LimiterBlock.h"

#include "blocks/utils/DynamicsBlockParts.h"
#include "blocks/utils/UtilsBlockParts.h"

#include <cmath>

namespace tessaron
{

LimiterBlock::LimiterBlock (const BlockTypeEntry::Args& a)
    : VoiceBlock (a.module_id, a.instance_id, a.type_id, a.name, a.short_name, a.instance, a.sort_order, a.description, a.voice,
                  a.on_param_id, a.smoothed_ids, a.switch_ids, a.context)
{
    compressor.detect_louder_channel = true;
}

LimiterBlock::~LimiterBlock()
{
    Receiver::disconnect();
    dry_right.reset();
    dry_left.reset();
}

ParamSpecList LimiterBlock::param_table()
{
    return in_enum_order ({
        param_at (threshold, threshold_row (-12.0f)),
        param_at (knee, knee_row()),
        param_at (release, release_row (10.0f, 80.0f)),
        param_at (wet, wet_row ("LIMITER").with_extra_text ("z10_01")),
    });
}

BlockTypeEntry LimiterBlock::catalogue_entry()
{
    return utils_entry<LimiterBlock> ("LIMITER", "Lim", "LimiterBlock", "A dynamic downward limiter");
}

void LimiterBlock::reset()
{
    compressor.reset();
    if (dry_left != nullptr)
        dry_left->clear();
    if (dry_right != nullptr)
        dry_right->clear();
}

void LimiterBlock::prepare (double rate)
{
    compressor.set_detector (1);
    compressor.set_hold_ceiling (true);
    // By the ratio alone, a level 10 dB over the threshold comes out 0.25 dB over it.
    compressor.set_ratio (40.0f);
    compressor.set_attack_ms (1.0f);
    compressor.set_lookahead_ms (1.0f);
    compressor.automatic_makeup = false;
    compressor.prepare (rate);

    // Read after compressor.prepare, because the sample count of 1 ms depends on the rate: 48
    // samples at 48000 Hz.
    const int d = compressor.get_lookahead_samples();
    dry_left = make_dry_delay (d);
    dry_right = make_dry_delay (d);
    prepared_rate = rate;
}

int LimiterBlock::get_latency_samples() const
{
    return dry_left != nullptr ? compressor.get_lookahead_samples() : 0;
}

void LimiterBlock::process (StereoBuffer& buffer, int n)
{
    if (! has_params (*this, 4) || dry_left == nullptr || n <= 0)
        return;

    update_param_smoothers();
    compressor.set_threshold (get_modulated_param (threshold));
    compressor.set_knee (get_modulated_param (knee));
    compressor.set_release_ms (get_modulated_param (release));

    compressor.process (buffer.l, buffer.r, n);

    // The limited signal is late by the lookahead; blending it with an undelayed dry signal would
    // cause comb filtering at partial wet settings.
    mix_with_delayed_dry (*this, *dry_left, *dry_right, buffer, n, wet);
}

} // namespace tessaron
