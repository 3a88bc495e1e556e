/*
 * Describes the chorus block's five controls and builds the engine they drive. param_table names
 * the parameters, and create_engine uses the same names to tie them to fields of a Chorus, which
 * the holder then runs for the block. A name changed in the table must change in the bindings too.
 */
#include "blocks/modfx/FxChorusBlock.h"
#include "blocks/modfx/ModFxBlockParts.h"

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
    // One string serves as both the first and the last name of the spec, and all five controls run
    // from 0 to 1.
    auto unit = [] (const char* id, const char* short_name, float default01, const char* text) {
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
    return modfx_parts::entry_of<FxChorusBlock> ("CHORUS", "ChorusFx", "This is a classical chorus effect.");
}

void FxChorusBlock::create_engine()
{
    auto engine = std::make_shared<Chorus>();
    // "Wet" is absent from the pairs because holder_for binds it itself, along with the on switch.
    holder = modfx_parts::holder_for (*this, engine,
                                      { { &engine->rate, "Rate" },
                                        { &engine->depth, "Depth" },
                                        { &engine->thick, "Thick" },
                                        { &engine->feedback, "Feedback" } });
}

} // namespace tessaron
