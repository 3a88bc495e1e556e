/*
 * Mixes each channel with the output of its own noise generator, which is fed by that channel's
 * sample, then high-passes the sum. The note is only stored when it changes; process() hands it to
 * both generators together with the three noise amounts, so a new pitch takes effect with the next
 * block. start_note() also resets, while set_note_value() changes the pitch without touching the
 * running noise.
 */
#include "blocks/distort/NoisifyBlock.h"

namespace tessaron
{

NoisifyBlock::NoisifyBlock (const BlockTypeEntry::Args& a)
    : VoiceBlock (a.module_id, a.instance_id, a.type_id, a.name, a.short_name, a.instance, a.sort_order, a.description, a.voice,
                  a.on_param_id, a.smoothed_ids, a.switch_ids, a.context)
{
}

NoisifyBlock::~NoisifyBlock()
{
    Receiver::disconnect();
}

ParamSpecList NoisifyBlock::param_table()
{
    // Bright, Dark and Perlin share this range, centre and default, so a change here moves all
    // three dials.
    auto amount = [] (const char* id, const char* short_name, const char* name, const char* description) {
        return ParamSpec (id, short_name, name)
            .with_range (0.01f, 1.0f, 0.0f)
            .with_centre (0.1f)
            .with_default (0.0f)
            .with_description (description);
    };

    return in_enum_order ({
        param_at (wet, ParamSpec ("Wet", "WET", "Wet")
                           .with_centre (0.1f)
                           .with_default (0.0f)
                           .with_description ("The amount of noise to add.")),
        param_at (bright, amount ("Bright", "BRIGHT", "Bright", "The amount of bright noise.")),
        param_at (dark, amount ("Dark", "DARK", "Dark", "The amount of dark noise.")),
        param_at (perlin, amount ("Perlin", "PERLIN", "Perlin", "The amount of perlin noise.")),
    });
}

BlockTypeEntry NoisifyBlock::catalogue_entry()
{
    BlockTypeEntry e;
    e.display_name = "NOISIFY";
    e.short_name = "Noisify";
    e.type_id = "NoisifyBlk";
    e.description = "Creates adaptive noise. If used in subtle amounts the noise fuses with the signal.";
    e.param_defs = &NoisifyBlock::param_table;
    e.make = BlockTypeEntry::maker_of<NoisifyBlock>();
    return e;
}

void NoisifyBlock::reset()
{
    // Each generator draws its own phase, so a reset does not bring back the same starting point.
    noise_left.randomise_phase();
    noise_right.randomise_phase();
    high_pass.reset();
}

void NoisifyBlock::prepare (double rate)
{
    noise_left.set_sample_rate (rate);
    noise_right.set_sample_rate (rate);
    high_pass.prepare (rate);
}

void NoisifyBlock::start_note (float value)
{
    note = value;
    reset();
}

void NoisifyBlock::process (StereoBuffer& buffer, int n)
{
    if (params.size() < 4 || n <= 0)
        return;

    // The controls are read once per call and hold for all n samples; both generators must be
    // configured before the loop draws from them.
    const float w = get_modulated_param (wet);
    const float b = get_modulated_param (bright);
    const float d = get_modulated_param (dark);
    const float p = get_modulated_param (perlin);
    noise_left.configure (note, b, d, p);
    noise_right.configure (note, b, d, p);

    for (int i = 0; i < n; ++i)
    {
        // The generator takes the sample before the mix overwrites it. A wet of 0.1 keeps 0.9 of
        // the input and adds 0.1 of the generator's output.
        buffer.l[i] = (1.0f - w) * buffer.l[i] + w * noise_left.process_sample (buffer.l[i]);
        buffer.r[i] = (1.0f - w) * buffer.r[i] + w * noise_right.process_sample (buffer.r[i]);
    }

    // The high-pass's guard against denormals runs where the call ends its cell of the grid.
    const bool ends_cell = grid_phase + n >= kSubBlockSize;
    // The filter works on the finished mix, so the plain signal passes through it too, even at wet
    // 0.
    high_pass.process (buffer.l, buffer.r, n, ends_cell);
}

} // namespace tessaron
