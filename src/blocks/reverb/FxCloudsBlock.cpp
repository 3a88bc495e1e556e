/*
 * Describes the clouds reverb to the catalogue and builds its engine; running the audio is left to
 * the base class. The engine's fields are tied to parameters by id, so the ids in the table and
 * those in create_engine have to match.
 */
#include "blocks/reverb/FxCloudsBlock.h"
#include "blocks/reverb/ReverbBlockParts.h"

#include "fx/reverb/CloudsReverb.h"

namespace tessaron
{

ParamSpecList FxCloudsBlock::param_table()
{
    return {
        unit_param ("Size", "SIZE", "Size", 0.7f, "The size of the CLOUDS effect. High values lead to long tails."),
        unit_param ("Space", "SPACE", "Space", 0.3f, "The spaciness of the CLOUDS."),
        unit_param ("Early", "EARLY", "Early", 0.5f, "The amount of early reflections of the CLOUDS effect."),
        unit_param ("Lush", "LUSH", "Lush", 0.5f, "The lushness of the CLOUDS effect."),
        unit_param ("Wet", "WET", "Wet", 0.5f, "The dry/wet of the CLOUDS effect."),
    };
}

BlockTypeEntry FxCloudsBlock::catalogue_entry()
{
    auto e = reverb_entry ("CLOUDS", "CLOUDS", "CloudsFx", "This is a vintage, epic reverb.");
    e.param_defs = &FxCloudsBlock::param_table;
    e.make = BlockTypeEntry::maker_of<FxCloudsBlock>();
    return e;
}

void FxCloudsBlock::create_engine()
{
    auto engine = std::make_shared<CloudsReverb>();
    holder = std::make_shared<FxHolder> (engine);
    // The holder must exist before this call, which dereferences it. The addresses point into the
    // engine, so they are valid only while that engine lives.
    bind_holder (
        { { "Size", &engine->size }, { "Space", &engine->space }, { "Lush", &engine->lush }, { "Early", &engine->early } });

    // With a rate already known the new engine is made ready at once; otherwise it waits for
    // prepare.
    if (sample_rate > 0.0)
        holder->prepare (sample_rate);
}

} // namespace tessaron
