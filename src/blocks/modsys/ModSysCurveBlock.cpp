/*
 * Bends a modulation value with a power function whose exponent comes from the block's single
 * parameter. The static curve does the arithmetic and keeps no state; modulate supplies it with
 * the voice's parameter value and the polarity flag. The parameter's range of -2 to 2 gives
 * exponents from 4 down to 0.25.
 */
#include "blocks/modsys/ModSysCurveBlock.h"

#include <cmath>

namespace tessaron
{

ModSysCurveBlock::ModSysCurveBlock (const BlockTypeEntry::Args& a)
    : VoiceBlock (a.module_id, a.instance_id, a.type_id, a.name, a.short_name, a.instance, a.sort_order, a.description, a.voice,
                  a.on_param_id, a.smoothed_ids, a.switch_ids, a.context)
{
}

ModSysCurveBlock::~ModSysCurveBlock()
{
    Receiver::disconnect();
}

ParamSpecList ModSysCurveBlock::param_table()
{
    return in_enum_order (
        { param_at (curve_param, ParamSpec ("Curve", "CURVE", "Curve")
                                     .with_range (-2.0f, 2.0f, 0.0f)
                                     .centered()
                                     .with_description ("Higher values shift the curve up, lower values shift the curve down.")
                                     .not_modulatable()) });
}

BlockTypeEntry ModSysCurveBlock::catalogue_entry()
{
    BlockTypeEntry e;
    e.display_name = "CURVE";
    e.short_name = "Crve";
    e.type_id = "ModSysCurve";
    e.description = "Modifies the sensitivity of the modulation source.";
    e.param_defs = &ModSysCurveBlock::param_table;
    e.instances = 1;
    e.make = BlockTypeEntry::maker_of<ModSysCurveBlock>();
    return e;
}

float ModSysCurveBlock::curve (float value, float a, bool is_bipolar) noexcept
{
    // The curve at 0 (every block's default) is the straight line: x^1 is x, without a power.
    const float e = a == 0.0f ? 1.0f : std::pow (2.0f, -a);
    const float x = is_bipolar ? value * 2.0f : value;
    // The power is taken of the magnitude and the sign put back, since std::pow of a negative base
    // with a fractional exponent is NaN. With a = 1, e is 0.5: a unipolar 0.25 becomes 0.5, while
    // a bipolar -0.125 is doubled to -0.25, bent to -0.5 and halved to -0.25.
    float y = e == 1.0f ? x : x >= 0.0f ? std::pow (x, e) : -std::pow (-x, e);

    if (is_bipolar)
        y *= 0.5f;

    return y;
}

float ModSysCurveBlock::modulate (int for_voice, float value)
{
    // A block without its parameter leaves the value unbent.
    if (params.empty() || params.front() == nullptr)
        return value;

    return curve (value, get_modulated_param (curve_param, for_voice), bipolar.load (std::memory_order_relaxed));
}

} // namespace tessaron
