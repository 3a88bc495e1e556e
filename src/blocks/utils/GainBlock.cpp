/*
 * Applies gain, balance and stereo width sample by sample, then blends with the dry copy. The dB
 * value becomes a linear factor that glides in gain_ramp, while pan, wide and wet use the block's
 * own smoothers. Each smoother gets its target once per block and is then stepped once per sample.
 */
#include "blocks/utils/GainBlock.h"

#include "blocks/utils/UtilsBlockParts.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessaron
{

GainBlock::GainBlock (const BlockTypeEntry::Args& a)
    : VoiceBlock (a.module_id, a.instance_id, a.type_id, a.name, a.short_name, a.instance, a.sort_order, a.description, a.voice,
                  a.on_param_id, a.smoothed_ids, a.switch_ids, a.context)
{
}

GainBlock::~GainBlock()
{
    Receiver::disconnect();
}

ParamSpecList GainBlock::param_table()
{
    return in_enum_order ({
        param_at (gain, ParamSpec ("Gain", "GAIN", "Gain")
                            .decibels()
                            .with_unit ("dB")
                            .with_description ("The amount of gain / attenuation.")),
        param_at (pan, ParamSpec ("Pan", "PAN", "Pan").make_bipolar().with_description ("The panning left or right.")),
        param_at (wide, ParamSpec ("Wide", "WIDE", "Wide")
                            .with_range (0.0f, 2.0f, 0.0f)
                            .centered()
                            .with_description ("The stereo width.")),
        param_at (wet, wet_row ("GAIN").with_extra_text ("z10_01")),
    });
}

BlockTypeEntry GainBlock::catalogue_entry()
{
    return utils_entry<GainBlock> ("GAIN", "Gain", "GainBlock", "A utility to change gain and pan of the signal.");
}

// For example, -6 dB gives about 0.5 and 20 dB gives 10. A NaN fails the comparison and so yields
// 0 instead of spreading into the audio.
float GainBlock::gain_factor (float db) noexcept
{
    return db > -100.0f ? std::pow (10.0f, 0.05f * db) : 0.0f;
}

void GainBlock::prepare (double rate)
{
    prepared_rate = rate;
    gain_ramp.set_time (0.005f, rate);
}

void GainBlock::reset()
{
    // prepared_rate is -1 until prepare has run, so an earlier reset does nothing.
    if (prepared_rate > 0.0)
        prepare (prepared_rate);
}

void GainBlock::start_note (float)
{
    if (! has_params (*this, 4))
        return;

    // The gain starts at its target instead of gliding from the previous note's level; of the
    // smoothers, only pan jumps with it.
    gain_ramp.settle_at (gain_factor (get_modulated_param (gain)));
    jump_smoother (pan);
}

void GainBlock::skip (std::int64_t samples)
{
    // A gain the host changed during a rest has been reached by the time it ends.
    gain_ramp.update (gain_factor (get_modulated_param (gain)));
    // Clamped before the cast, since a 64-bit count above the int range would not survive the
    // conversion.
    gain_ramp.skip ((int) std::min<std::int64_t> (samples, std::numeric_limits<int>::max()));
}

void GainBlock::process (StereoBuffer& buffer, int n)
{
    if (! has_params (*this, 4) || n <= 0)
        return;

    // The block's own "Gain" smoother is not used: the factor has its own ramp.
    gain_ramp.update (gain_factor (get_modulated_param (gain)));
    update_smoother (pan);
    update_smoother (wide);
    update_smoother (wet);

    for (int i = 0; i < n; ++i)
    {
        const float a = gain_ramp.next();
        const float p = next_smoothed (pan);
        const float w = next_smoothed (wide);
        // Both inputs are copied first, because the right output still needs the left input after
        // buffer.l is overwritten.
        const float l = buffer.l[i], r = buffer.r[i];
        const float mid = l + r;
        const float side = (l - r) * w;
        // Keeps the level in step with the width. At w = 1 the input returns unchanged; at w = 0
        // both sides become l + r; at w = 2, an input of l = 1, r = 0 gives 1 and -1/3.
        const float k = 1.0f / (w + 1.0f);
        buffer.l[i] = (mid + side) * k * a * std::min (1.0f - p, 1.0f);
        buffer.r[i] = (mid - side) * k * a * std::min (1.0f + p, 1.0f);
    }

    mix_with_dry (*this, buffer, n, wet);
}

} // namespace tessaron
