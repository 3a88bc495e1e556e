/*
 * Sets out the phaser's controls and joins them to its engine. The table gives each parameter an
 * id, and create_engine looks those ids up again to bind them to the engine's fields and keeps the
 * resulting holder. From then on the block's audio calls go through that holder, so an id in the
 * table and its binding have to stay equal.
 */
#include "blocks/modfx/FxPhaserBlock.h"
#include "blocks/modfx/ModFxBlockParts.h"

#include "fx/modfx/Phaser.h"

namespace tessaron
{

FxPhaserBlock::FxPhaserBlock (const BlockTypeEntry::Args& a)
    : VoiceBlock (a.module_id, a.instance_id, a.type_id, a.name, a.short_name, a.instance, a.sort_order, a.description, a.voice,
                  a.on_param_id, a.smoothed_ids, a.switch_ids, a.context)
{
}

FxPhaserBlock::~FxPhaserBlock()
{
    Receiver::disconnect();
}

ParamSpecList FxPhaserBlock::param_table()
{
    // Defaults are positions along the control from 0 to 1, not values in its unit: the 0.5 of
    // "Freq" lies outside its range of 20 to 20000. "Feedback" is signed and stops at 0.99 either
    // way.
    return {
        ParamSpec ("Rate", "RATE", "Rate")
            .with_range (0.0001f, 99.0f, 0.0f)
            .with_centre (0.1f)
            .with_default (0.5f)
            .with_description ("The speed of the PHASER effect."),
        ParamSpec ("Depth", "DEPTH", "Depth")
            .with_range (0.0f, 1.0f, 0.0f)
            .with_default (0.5f)
            .with_description ("The depth of the PHASER effect."),
        ParamSpec ("Feedback", "FB", "Feedback")
            .with_range (-0.99f, 0.99f, 0.0f)
            .with_centre (0.0f)
            .centered()
            .with_description ("The feedback can be negative or positive."),
        ParamSpec ("Freq", "FREQ", "Freq")
            .with_range (20.0f, 20000.0f, 0.0f)
            .with_centre (500.0f)
            .with_default (0.5f)
            .with_description ("The center frequency of the PHASER effect."),
        ParamSpec ("Wet", "WET", "Wet")
            .with_range (0.0f, 1.0f, 0.0f)
            .with_default (0.5f)
            .with_description ("The dry/wet of the PHASER effect."),
    };
}

BlockTypeEntry FxPhaserBlock::catalogue_entry()
{
    return modfx_parts::entry_of<FxPhaserBlock> ("PHASER", "PhaserFx", "This is a phaser effect.");
}

void FxPhaserBlock::create_engine()
{
    auto engine = std::make_shared<Phaser>();
    // One field is named differently from its parameter: "Freq" drives centre_hz. holder_for adds
    // "Wet" and the on switch.
    holder = modfx_parts::holder_for (*this, engine,
                                      { { &engine->rate, "Rate" },
                                        { &engine->depth, "Depth" },
                                        { &engine->centre_hz, "Freq" },
                                        { &engine->feedback, "Feedback" } });
}

} // namespace tessaron
