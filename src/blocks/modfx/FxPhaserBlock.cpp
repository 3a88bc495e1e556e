#include "blocks/modfx/FxPhaserBlock.h"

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
    BlockTypeEntry e;
    e.display_name = "PHASER";
    e.short_name = "PHASER";
    e.type_id = "PhaserFx";
    e.description = "This is a phaser effect.";
    e.param_defs = &FxPhaserBlock::param_table;
    e.make = BlockTypeEntry::maker_of<FxPhaserBlock>();
    return e;
}

void FxPhaserBlock::create_engine()
{
    auto engine = std::make_shared<Phaser>();
    holder = std::make_shared<FxHolder> (engine);

    auto& c = *holder->connections;
    c.bind_param (&holder->params->wet, param_named ("Wet"));
    c.bind_param (&holder->params->on, on_param);
    c.bind_param (&engine->rate, param_named ("Rate"));
    c.bind_param (&engine->depth, param_named ("Depth"));
    c.bind_param (&engine->centre_hz, param_named ("Freq"));
    c.bind_param (&engine->feedback, param_named ("Feedback"));

    holder->set_silence_tail (2.0);
    holder->set_output_flush (1.0e-7f);
}

} // namespace tessaron
