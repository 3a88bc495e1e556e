#include "blocks/modfx/FxChorusBlock.h"

#include "fx/modfx/Chorus.h"

namespace tessaron
{

FxChorusBlock::FxChorusBlock (const BlockTypeEntry::Args& a)
    : VoiceBlock (a.module_id, a.instance_id, a.type_id, a.name, a.short_name, a.instance, a.sort_order, a.description, a.voice,
                  a.on_param_id, a.smoothed_ids, a.switch_ids, a.context)
{
}

FxChorusBlock::~FxChorusBlock()
{
    Receiver::disconnect();
}

ParamSpecList FxChorusBlock::param_table()
{
    auto unit = [] (const char* id, const char* short_name, float default01, const char* text)
    {
        return ParamSpec (id, short_name, id).with_range (0.0f, 1.0f, 0.0f).with_default (default01).with_description (text);
    };

    return {
        unit ("Rate", "RATE", 0.3f, "The speed of the CHORUS effect."),
        unit ("Depth", "DEPTH", 0.3f, "The depth of the CHORUS effect."),
        unit ("Feedback", "FB", 0.5f, "The feedback for the chorus."),
        unit ("Thick", "THICK", 0.4f, "The amount of CHORUS lines determines the thickness of the effect."),
        unit ("Wet", "WET", 0.5f, "The dry/wet of the CHORUS effect."),
    };
}

BlockTypeEntry FxChorusBlock::catalogue_entry()
{
    BlockTypeEntry e;
    e.display_name = "CHORUS";
    e.short_name = "CHORUS";
    e.type_id = "ChorusFx";
    e.description = "This is a classical chorus effect.";
    e.param_defs = &FxChorusBlock::param_table;
    e.make = BlockTypeEntry::maker_of<FxChorusBlock>();
    return e;
}

void FxChorusBlock::create_engine()
{
    auto engine = std::make_shared<Chorus>();
    holder = std::make_shared<FxHolder> (engine);

    auto& c = *holder->connections;
    c.bind_param (&holder->params->wet, param_named ("Wet"));
    c.bind_param (&holder->params->on, on_param);
    c.bind_param (&engine->rate, param_named ("Rate"));
    c.bind_param (&engine->depth, param_named ("Depth"));
    c.bind_param (&engine->thick, param_named ("Thick"));
    c.bind_param (&engine->feedback, param_named ("Feedback"));

    holder->set_silence_tail (2.0);
    holder->set_output_flush (1.0e-7f);
}

} // namespace tessaron
