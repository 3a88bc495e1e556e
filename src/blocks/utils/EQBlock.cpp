/*
 * Shapes a stereo signal with three tone bands on one ChannelEQ, then blends it with the dry copy.
 * prepare fixes which bands run and at which frequencies, so process has only the three band gains
 * to set, once per block, before it equalises in place and mixes.
 */
#include "blocks/utils/EQBlock.h"

#include "blocks/utils/UtilsBlockParts.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{

EQBlock::EQBlock (const BlockTypeEntry::Args& a)
    : VoiceBlock (a.module_id, a.instance_id, a.type_id, a.name, a.short_name, a.instance, a.sort_order, a.description, a.voice,
                  a.on_param_id, a.smoothed_ids, a.switch_ids, a.context)
{
}

EQBlock::~EQBlock()
{
    Receiver::disconnect();
}

ParamSpecList EQBlock::param_table()
{
    return in_enum_order ({
        param_at (low, ParamSpec ("band1", "LOW", "Low")
                           .make_bipolar()
                           .with_description ("The gain / attenuation of low frequencies.")),
        param_at (mid, ParamSpec ("band2", "MID", "Mid")
                           .make_bipolar()
                           .with_description ("The gain / attenuation of mid frequencies.")),
        param_at (high, ParamSpec ("band3", "HIGH", "High")
                            .make_bipolar()
                            .with_description ("The gain / attenuation of high frequencies.")),
        param_at (wet, wet_row ("EQ").with_extra_text ("z10_01")),
    });
}

BlockTypeEntry EQBlock::catalogue_entry()
{
    return utils_entry<EQBlock> ("EQ", "Eq", "EQBlock", "A simple 3-band EQ.");
}

void EQBlock::prepare (double rate)
{
    eq.prepare (rate);
    eq.low_cut_hz = 50.0f;
    eq.low_cut_on = 0.0f;
    eq.low_shelf_on = 1.0f;
    eq.low_shelf_hz = 200.0f;
    // A starting value only: process overwrites it from the low parameter before the EQ runs.
    eq.low_shelf_db = 1.0f;
    eq.peak1_on = 1.0f;
    eq.peak1_hz = 500.0f;
    eq.peak2_on = 0.0f;
    eq.high_shelf_on = 1.0f;
    eq.high_shelf_hz = 2000.0f;
}

void EQBlock::process (StereoBuffer& buffer, int n)
{
    if (! has_params (*this, 4) || n <= 0)
        return;

    update_param_smoothers();
    // The low shelf has twice the reach of the other two bands: a parameter value of 0.5 gives 12
    // dB here, but 6 dB on the peak and the high shelf.
    eq.low_shelf_db = get_modulated_param (low) * 24.0f;
    eq.peak1_db = get_modulated_param (mid) * 12.0f;
    eq.high_shelf_db = get_modulated_param (high) * 12.0f;

    eq.process (buffer, buffer, n);
    // Scaled before the mix, so the dry part keeps its full level: where the EQ leaves a sample of
    // 1.0 unchanged, wet at 0.5 gives 0.5 + 0.45 = 0.95.
    Buffer::apply_gain (buffer.l, 0.9f, n);
    Buffer::apply_gain (buffer.r, 0.9f, n);

    mix_with_dry (*this, buffer, n, wet);
}

} // namespace tessaron
