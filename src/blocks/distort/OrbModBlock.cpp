/*
 * Translates the block's controls into settings for the orbit engine, which does the sound
 * processing and receives the wet amount as well, so no mixing happens here. Settings are handed
 * over at the start of each process() call and hold for that call. A new note is only stored and
 * reaches the engine the same way, without a reset, so the orbit runs on across notes.
 */
#include "blocks/distort/OrbModBlock.h"

namespace tessaron
{

OrbModBlock::OrbModBlock (const BlockTypeEntry::Args& a)
    : VoiceBlock (a.module_id, a.instance_id, a.type_id, a.name, a.short_name, a.instance, a.sort_order, a.description, a.voice,
                  a.on_param_id, a.smoothed_ids, a.switch_ids, a.context)
{
}

OrbModBlock::~OrbModBlock()
{
    Receiver::disconnect();
}

ParamSpecList OrbModBlock::param_table()
{
    // Mode stands before Wet in this table but is counted in the Switch enum, so Wet has index 4
    // among the parameters although it is the sixth entry.
    return in_enum_order ({
        param_at (character, ParamSpec ("Amt", "CHAR", "Char")
                                 .with_default (0.0f)
                                 .with_description ("The character of ORBIT modulation. Most pronounced in center position.")),
        param_at (ratio, ParamSpec ("Ratio", "RATIO", "Ratio")
                             .with_range (-4.0f, 4.0f, 0.0f)
                             .centered()
                             .with_description ("The ratio of the ORBIT modulation frequency.")),
        param_at (flux, ParamSpec ("Flux", "FLUX", "Flux")
                            .with_range (-1.0f, 1.0f, 0.0f)
                            .centered()
                            .with_description ("The flux parameter adds inharmonics.")),
        param_at (inharm, ParamSpec ("Inharm", "INHRM", "Inharm").with_range (-0.3f, 0.3f, 0.0f).centered()),
        switch_at (mode_switch, ParamSpec ("Mode", "MODE", "Mode")
                                    .with_choices ({ "PARABEL", "CIRCLE", "ELLIPSE" }, 0)
                                    .with_description ("The form of the ORBIT.")),
        param_at (wet, ParamSpec ("Wet", "WET", "Wet")
                           .with_default (1.0f)
                           .with_extra_text ("z10_01")
                           .with_description ("The dry/wet of the ORBIT distortion.")),
    });
}

BlockTypeEntry OrbModBlock::catalogue_entry()
{
    BlockTypeEntry e;
    e.display_name = "ORBIT";
    e.short_name = "ORBIT";
    e.type_id = "OrbMod";
    e.description = "Orbit Modulation - this is a new, non-linear modulation synthesis technique.";
    e.param_defs = &OrbModBlock::param_table;
    // Has to match the id given to Mode in param_table(); a listed switch is left out of the
    // smoothed parameters.
    e.switch_list = { "Mode" };
    e.make = BlockTypeEntry::maker_of<OrbModBlock>();
    return e;
}

void OrbModBlock::reset()
{
    orbit.reset();

    // Wet has index 4, so at least five smoothers must exist before it may jump.
    if ((int) smoothers.size() > wet)
        jump_smoother (wet);
}

void OrbModBlock::process (StereoBuffer& buffer, int n)
{
    if (params.size() < 6 || n <= 0)
        return;

    const int mode = get_switch_value (mode_switch);
    // Two flags encode three modes: PARABEL uses the chainsaw alone, CIRCLE sets both flags, and
    // ELLIPSE clears both.
    orbit.modulator_through_hilbert = mode == circle;
    orbit.modulator_from_chainsaw = mode != ellipse;
    // Flux is cubed on the way, which gives fine control near the centre and keeps the sign: 0.5
    // becomes 12.5 and -0.5 becomes -12.5.
    orbit.set_params (get_modulated_param (character), get_modulated_param (ratio), note, get_modulated_param (inharm),
                      flux_to_engine (get_modulated_param (flux)), get_modulated_param (wet));
    // Its guards against denormals run where the call ends its cell of the grid.
    orbit.set_ends_cell (grid_phase + n >= kSubBlockSize);
    orbit.process (buffer, n);
}

void OrbModBlock::build_panel (BlockPanel& panel)
{
    static const juce::StringArray texts { "1/3",  "1/2",  "2/3",  "1",  "2",  "2.5",  "3",  "4",
                                           "-1/3", "-1/2", "-2/3", "-1", "-2", "-2.5", "-3", "-4" };
    juce::Array<float> values;

    for (const auto& text : texts)
    {
        // The sign comes off first and the fraction is split by hand, because getFloatValue()
        // would read "2/3" as 2. For "-2/3" the magnitude is 2 / 3, and the value added is about
        // -0.667.
        const bool negative = text.startsWithChar ('-');
        const auto magnitude = negative ? text.substring (1) : text;
        const float value = magnitude.containsChar ('/')
                              ? magnitude.upToFirstOccurrenceOf ("/", false, false).getFloatValue()
                                    / magnitude.fromFirstOccurrenceOf ("/", false, false).getFloatValue()
                              : magnitude.getFloatValue();
        // One value is added per text in the same order, so each menu label and its number share
        // an index.
        values.add (negative ? -value : value);
    }

    // The suffix 1 equals the position of Ratio in the enum; a panel without that widget is built
    // without the menu.
    if (panel.has_widget ("p_1"))
        panel.add_value_menu ("p_1", texts, values);

    build_block_panel (panel, module_id, "ORBIT");
}

} // namespace tessaron
