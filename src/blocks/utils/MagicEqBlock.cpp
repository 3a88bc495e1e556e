/*
 * Corrects a stereo signal with two mono MagicEq engines, one per channel, and blends the result
 * with the dry copy. process hands the same five amounts to both engines once per block, then lets
 * each work in place on its channel. The engines are prepared and reset as a pair, so neither side
 * starts from a different state.
 */
#include "blocks/utils/MagicEqBlock.h"

#include "blocks/utils/UtilsBlockParts.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{

MagicEqBlock::MagicEqBlock (const BlockTypeEntry::Args& a)
    : VoiceBlock (a.module_id, a.instance_id, a.type_id, a.name, a.short_name, a.instance, a.sort_order, a.description, a.voice,
                  a.on_param_id, a.smoothed_ids, a.switch_ids, a.context)
{
}

MagicEqBlock::~MagicEqBlock()
{
    Receiver::disconnect();
}

ParamSpecList MagicEqBlock::param_table()
{
    // Each row is tagged with its Param value, the same index process uses to read the parameter.
    return in_enum_order ({
        param_at (unrumble, ParamSpec ("unrumble", "RUMBLE", "Rumble")
                                .with_default (0.5f)
                                .with_description ("Removes low frequency rumble.")),
        param_at (unmud, ParamSpec ("unmud", "MUD", "Mud").with_default (0.4f).with_description ("Reduces muddyness.")),
        param_at (warmth, ParamSpec ("warmth", "WARMTH", "Warmth").with_default (0.7f).with_description ("Adds warmth.")),
        param_at (presence,
                  ParamSpec ("presence", "PRESENCE", "Presence").with_default (0.2f).with_description ("Increases presence.")),
        param_at (air, ParamSpec ("air", "AIR", "Air").with_default (0.6f).with_description ("Increases airyness.")),
        param_at (wet, wet_row ("SMART EQ").with_extra_text ("z10_01")),
    });
}

BlockTypeEntry MagicEqBlock::catalogue_entry()
{
    return utils_entry<MagicEqBlock> ("SMART EQ", "Smart EQ", "MagicEq", "A smart EQ for the everday tasks.");
}

void MagicEqBlock::reset()
{
    left.reset();
    right.reset();
}

void MagicEqBlock::prepare (double rate)
{
    left.prepare (rate);
    right.prepare (rate);
}

void MagicEqBlock::process (StereoBuffer& buffer, int n)
{
    // Six is the full table: five amounts and wet. If one is absent, the buffer passes through
    // untouched.
    if (! has_params (*this, 6) || n <= 0)
        return;

    // Moves the "Wet" smoother; the five amounts glide in the engines instead.
    update_param_smoothers();

    const float r = get_modulated_param (unrumble), m = get_modulated_param (unmud), w = get_modulated_param (warmth),
                p = get_modulated_param (presence), a = get_modulated_param (air);
    // Both channels must get identical amounts, or the tone would differ between left and right
    // and shift the stereo image.
    left.set_amounts (r, m, w, p, a);
    right.set_amounts (r, m, w, p, a);

    left.process (buffer.l, n);
    right.process (buffer.r, n);

    // Comes last, as it overwrites the buffer with the blend of dry and processed samples.
    mix_with_dry (*this, buffer, n, wet);
}

} // namespace tessaron
