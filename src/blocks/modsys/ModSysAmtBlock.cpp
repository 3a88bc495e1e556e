/*
 * Scales a modulation value by the block's single parameter and limits the result to the range of
 * the signal's polarity. The work is done by the static amount, which holds no state; modulate
 * only gathers its inputs, the parameter as modulated for the given voice and the polarity flag.
 * That flag is a relaxed atomic, so it can be switched while values are being computed, but it
 * orders no other data.
 */
#include "blocks/modsys/ModSysAmtBlock.h"

#include <algorithm>

namespace tessaron
{

ModSysAmtBlock::ModSysAmtBlock (const BlockTypeEntry::Args& a)
    : VoiceBlock (a.module_id, a.instance_id, a.type_id, a.name, a.short_name, a.instance, a.sort_order, a.description, a.voice,
                  a.on_param_id, a.smoothed_ids, a.switch_ids, a.context)
{
}

ModSysAmtBlock::~ModSysAmtBlock()
{
    Receiver::disconnect();
}

ParamSpecList ModSysAmtBlock::param_table()
{
    return in_enum_order ({ param_at (amt, ParamSpec ("Amt", "AMT", "Amt")
                                               .with_range (0.0f, 2.0f, 0.0f)
                                               .with_default (0.5f)
                                               .with_description ("The amount of the modulation signal.")) });
}

BlockTypeEntry ModSysAmtBlock::catalogue_entry()
{
    BlockTypeEntry e;
    e.display_name = "AMT";
    e.short_name = "Amt";
    e.type_id = "ModSysAmt";
    e.description = "Modifies the absolute amount of the modulation source.";
    e.param_defs = &ModSysAmtBlock::param_table;
    e.instances = 1;
    e.make = BlockTypeEntry::maker_of<ModSysAmtBlock>();
    return e;
}

float ModSysAmtBlock::amount (float value, float a, bool is_bipolar) noexcept
{
    const float y = a * value;

    // With value 0.4 and a = 2, y is 0.8: cut to 0.5 when bipolar, kept when unipolar.
    if (is_bipolar)
        return y < -0.5f ? -0.5f : std::min (y, 0.5f);

    return y < 0.0f ? 0.0f : std::min (y, 1.0f);
}

float ModSysAmtBlock::modulate (int for_voice, float value)
{
    // Without a parameter to read, the value passes through neither scaled nor clamped.
    if (params.empty() || params.front() == nullptr)
        return value;

    return amount (value, get_modulated_param (amt, for_voice), bipolar.load (std::memory_order_relaxed));
}

} // namespace tessaron
