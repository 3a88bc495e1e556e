/*
 * Feeds an ensemble chorus from one amount and one three-way mode, and shows the mode as buttons
 * and lamps. process hands both settings to the engine before each piece of audio. On the panel a
 * button press writes the mode parameter, whose change callback then refreshes the lamps, so the
 * buttons touch neither the engine nor the lamps themselves. The engine is a member, so the block
 * needs no create_engine step.
 */
#include "blocks/modfx/Juno60ChorusBlock.h"

namespace tessaron
{

Juno60ChorusBlock::Juno60ChorusBlock (const BlockTypeEntry::Args& a)
    : VoiceBlock (a.module_id, a.instance_id, a.type_id, a.name, a.short_name, a.instance, a.sort_order, a.description, a.voice,
                  a.on_param_id, a.smoothed_ids, a.switch_ids, a.context)
{
}

Juno60ChorusBlock::~Juno60ChorusBlock()
{
    Receiver::disconnect();
}

ParamSpecList Juno60ChorusBlock::param_table()
{
    // Wet and Mode both have position 0, in separate enums, since switches are counted apart.
    return in_enum_order ({
        param_at (wet, ParamSpec ("Wet", "WET", "Wet")
                           .with_default (0.5f)
                           .with_centre (0.44f)
                           .with_description ("Set the amount of the effect. At the center position it sounds as the classic "
                                              "two-mode ensemble chorus it is modelled on.")),
        switch_at (mode_switch, ParamSpec ("Mode", "MODE", "Mode").with_choices ({ "MODE I", "MODE II", "MODE I+II" }, 0)),
    });
}

BlockTypeEntry Juno60ChorusBlock::catalogue_entry()
{
    BlockTypeEntry e;
    e.display_name = "J-60 CHORUS";
    e.short_name = "J-60";
    e.type_id = "J60Chorus";
    e.description = "Emulation of an iconic ensemble effect.";
    e.param_defs = &Juno60ChorusBlock::param_table;
    e.switch_list = { "Mode" };
    e.make = BlockTypeEntry::maker_of<Juno60ChorusBlock>();
    return e;
}

void Juno60ChorusBlock::process (StereoBuffer& buffer, int n)
{
    // The switches follow the smoothed parameters in params, so index num_smoothed is the first
    // switch, Mode.
    if (num_switches > 0 && params[(size_t) num_smoothed] != nullptr)
        engine.set_mode (get_switch_value (mode_switch));

    if (num_smoothed > 0 && params.front() != nullptr)
        engine.set_amount (get_modulated_param (wet));

    engine.process (buffer.l, buffer.r, n);
}

void Juno60ChorusBlock::build_panel (BlockPanel& panel)
{
    auto mode = get_switch_param (mode_switch);

    if (mode != nullptr)
    {
        panel.on_param_change (mode->def.id, [this, &panel] (float) { update_lamps (panel); });

        // At least 2, so that the division by choices - 1 below cannot be by zero.
        const int choices = juce::jmax (2, mode->def.choices.size());

        for (int k = 1; k <= 3; ++k)
            for (const auto& id : { "btn_" + juce::String (k), "lab_" + juce::String (k) })
                if (panel.has_widget (id))
                    panel.on_mouse_down (id, [mode, k, choices] {
                        mode->value->begin_gesture();
                        // With three choices, buttons 1, 2 and 3 write 0, 0.5 and 1.
                        mode->value->set_value01_now ((float) (k - 1) / (float) (choices - 1));
                        mode->value->end_gesture();
                    });

        if (panel.has_widget ("s_0"))
            panel.set_widget_visible ("s_0", false);

        // The callback above answers changes, so the lamps need this call to show the mode the
        // panel opens with.
        update_lamps (panel);
    }

    build_block_panel (panel, module_id, "J-60");
}

void Juno60ChorusBlock::update_lamps (BlockPanel& panel)
{
    auto mode = get_switch_param (mode_switch);
    if (mode == nullptr)
        return;

    // The lamp of the mode that plays.
    const int m = get_switch_value (mode_switch);

    for (int k = 0; k < 3; ++k)
    {
        // Modes count from 0 and widget ids from 1: mode 1 lights led2 and greys out led1 and
        // led3.
        const auto id = "led" + juce::String (k + 1);
        if (panel.has_widget (id))
            panel.set_widget_greyed_out (id, m != k);
    }
}

} // namespace tessaron
