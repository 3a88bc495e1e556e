/*
 * Compresses a stereo buffer in place and then blends it with the dry signal. The host of the
 * block calls prepare with the sample rate first; each process call then passes the current
 * parameter values to the compressor, runs it and mixes. Parameters are read by enum position, so
 * the table and the enum have to agree.
 */
#include "blocks/utils/CompressorBlock.h"

#include "blocks/utils/DynamicsBlockParts.h"
#include "blocks/utils/UtilsBlockParts.h"

#include <cmath>

namespace tessaron
{

CompressorBlock::CompressorBlock (const BlockTypeEntry::Args& a)
    : VoiceBlock (a.module_id, a.instance_id, a.type_id, a.name, a.short_name, a.instance, a.sort_order, a.description, a.voice,
                  a.on_param_id, a.smoothed_ids, a.switch_ids, a.context)
{
    compressor.detect_louder_channel = true;
}

CompressorBlock::~CompressorBlock()
{
    Receiver::disconnect();
}

ParamSpecList CompressorBlock::param_table()
{
    // The param_at tags tie each row to its enum value, which process uses as an index.
    return in_enum_order ({
        param_at (threshold, threshold_row (-60.0f)),
        param_at (ratio, ParamSpec ("Ratio", "RATIO", "Ratio")
                             .with_range (1.0f, 20.0f, 0.0f)
                             .with_default (0.1f)
                             .with_description ("Ratio of attenuation for signals above threshold.")),
        param_at (knee, knee_row()),
        param_at (attack, ParamSpec ("Attack", "ATTACK", "Attack")
                              .with_range (0.01f, 250.0f, 0.0f)
                              .with_centre (20.0f)
                              .with_default (0.1f)
                              .with_unit ("ms")
                              .with_description ("Time in ms for compressor to act.")),
        param_at (release, release_row (20.0f, 160.0f)),
        param_at (wet, wet_row ("COMPRESSOR").with_extra_text ("z10_01")),
    });
}

BlockTypeEntry CompressorBlock::catalogue_entry()
{
    return utils_entry<CompressorBlock> ("COMPRESSOR", "Comp", "CmprBlk", "A dynamic downward compressor");
}

void CompressorBlock::prepare (double rate)
{
    // The detector is chosen before the compressor is prepared for the rate.
    compressor.set_detector (0);
    compressor.prepare (rate);
    // Stays at -1 until the first prepare.
    prepared_rate = rate;
}

void CompressorBlock::process (StereoBuffer& buffer, int n)
{
    // The 6 is the number of rows in param_table. When the check fails or the buffer is empty, the
    // audio is left as it came.
    if (! has_params (*this, 6) || n <= 0)
        return;

    update_param_smoothers();
    // The five settings are read once per call and hold for all n samples.
    compressor.set_threshold (get_modulated_param (threshold));
    compressor.set_ratio (get_modulated_param (ratio));
    compressor.set_knee (get_modulated_param (knee));
    compressor.set_attack_ms (get_modulated_param (attack));
    compressor.set_release_ms (get_modulated_param (release));

    compressor.process (buffer.l, buffer.r, n);

    // Has to come last: the compressor has overwritten the buffer by now, so it holds the wet
    // signal for the blend.
    mix_with_dry (*this, buffer, n, wet);
}

} // namespace tessaron
