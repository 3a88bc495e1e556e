/*
 * Describes the plain reverb to the catalogue and builds its engine, while the base class runs the
 * audio. Three table rows drive engine fields and the fourth, the wet amount, is bound by
 * bind_holder itself.
 */
#include "blocks/reverb/FxReverbBlock.h"
#include "blocks/reverb/ReverbBlockParts.h"

#include "fx/reverb/SimpleReverb.h"

namespace tessaron
{

ParamSpecList FxReverbBlock::param_table()
{
    return {
        unit_param ("Width", "WIDTH", "Width", 0.5f, "The width of the REVERB effect."),
        unit_param ("Damp", "DAMP", "Damp", 0.5f, "How much the reverb gets dampened."),
        unit_param ("Size", "SIZE", "Size", 0.5f, "The size of the REVERB effect. High values lead to long tails."),
        unit_param ("Wet", "WET", "Wet", 0.5f, "The dry/wet of the REVERB effect."),
    };
}

BlockTypeEntry FxReverbBlock::catalogue_entry()
{
    auto e = reverb_entry ("REVERB", "REVERB", "ReverbFx", "This is an 80s reverb.");
    e.param_defs = &FxReverbBlock::param_table;
    e.make = BlockTypeEntry::maker_of<FxReverbBlock>();
    return e;
}

void FxReverbBlock::create_engine()
{
    auto engine = std::make_shared<SimpleReverb>();
    holder = std::make_shared<FxHolder> (engine);
    // Each id here must equal the id of a row in param_table, as the parameter is looked up by
    // that string.
    bind_holder ({ { "Size", &engine->size }, { "Width", &engine->width }, { "Damp", &engine->damp } });
    // The gain has no row in the table, so each new engine gets this fixed value here.
    engine->gain = 0.7f;
    // Not prepared here: the chain prepares a block it adopts before the block runs.
}

} // namespace tessaron
