/*
 * Shapes each stereo sample with a tanh curve around a moving operating point, takes the offset
 * out with a high-pass, then blends the result with the dry buffer. Drive and wet use the
 * inherited smoothers, while the asymmetry has its own ramp, which reset(), settle() and skip()
 * each place differently. process() updates all of these before reading them, and curve, filter
 * and mix must follow in that order.
 */
#include "blocks/distort/AsymDriveBlock.h"

#include "dsp/shaping/Waveshapers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessaron
{

AsymDriveBlock::AsymDriveBlock (const BlockTypeEntry::Args& a)
    : VoiceBlock (a.module_id, a.instance_id, a.type_id, a.name, a.short_name, a.instance, a.sort_order, a.description, a.voice,
                  a.on_param_id, a.smoothed_ids, a.switch_ids, a.context)
{
}

AsymDriveBlock::~AsymDriveBlock()
{
    Receiver::disconnect();
}

ParamSpecList AsymDriveBlock::param_table()
{
    return in_enum_order ({
        param_at (drive, ParamSpec ("Drive", "DRIVE", "Drive")
                             .with_range (0.1f, 10.0f, 0.0f)
                             .with_default (0.0f)
                             .with_description ("Higher values lead to higher saturation / distortion.")),
        param_at (asym, ParamSpec ("Asym", "ASYM", "Asym")
                            .with_range (-0.5f, 0.5f, 0.0f)
                            .centered()
                            .with_description ("Neutral in the center position. Away from center the distortion is applied "
                                               "asymmetrically to the signal.")),
        param_at (wet, ParamSpec ("Wet", "WET", "Wet")
                           .with_default (1.0f)
                           .with_extra_text ("z10_01")
                           .with_description ("The dry/wet of the ASYM effect.")),
    });
}

BlockTypeEntry AsymDriveBlock::catalogue_entry()
{
    BlockTypeEntry e;
    e.display_name = "ASYM";
    e.short_name = "ASym";
    e.type_id = "AsymDrive";
    e.description = "This is an asymmetric distortion effect.";
    e.param_defs = &AsymDriveBlock::param_table;
    // One empty name: it matches no parameter, so every parameter is smoothed.
    e.switch_list = juce::StringArray { juce::String() };
    e.make = BlockTypeEntry::maker_of<AsymDriveBlock>();
    return e;
}

float AsymDriveBlock::shape (float x, float l, float m) noexcept
{
    // Subtracting the curve's value at x = 0 keeps silence at 0 for every operating point. The 0.1
    // keeps the divisor above zero at small l and also sets the ceiling: with m = 0, an input of 1
    // gives about 0.5 at l = 0.1 and about 0.91 at l = 10.
    return (fast_tanh (l * (m + x)) - fast_tanh (l * m)) / (fast_tanh (l * (std::abs (m) + 1.0f)) + 0.1f);
}

void AsymDriveBlock::reset()
{
    jump_all_smoothers();
    // The operating point glides in from 0 after a reset.
    asym_ramp.restart_from_zero();
    high_pass.reset();
}

void AsymDriveBlock::settle()
{
    // A new sound comes in under the switch's fade: the operating point starts where it stands.
    if (params.size() >= 3)
        asym_ramp.settle_at (get_modulated_param (asym));
}

void AsymDriveBlock::prepare (double rate)
{
    high_pass.prepare (rate);
    set_fade_time (0.4f);
    asym_ramp.retime (rate);
}

void AsymDriveBlock::skip (std::int64_t samples)
{
    // An asymmetry the host changed during a rest has been reached by the time it ends.
    asym_ramp.update (get_modulated_param (asym));
    // The count is capped before the cast, since narrowing a larger 64-bit value could turn it
    // negative.
    asym_ramp.skip ((int) std::min<std::int64_t> (samples, std::numeric_limits<int>::max()));
}

void AsymDriveBlock::process (StereoBuffer& buffer, int n)
{
    if (params.size() < 3 || n <= 0)
        return;

    update_param_smoothers();
    asym_ramp.update (get_modulated_param (asym));

    auto& l_ramp = smoothers[drive];

    // While either ramp moves, offset and scale change with every sample. Both ramps advance once
    // per sample, and left and right share that step.
    if (l_ramp.is_ramping() || asym_ramp.is_ramping())
    {
        for (int i = 0; i < n; ++i)
        {
            const float l = l_ramp.next();
            const float m = asym_ramp.next();
            const float offset = fast_tanh (l * m);
            const float scale = 1.0f / (fast_tanh (l * (std::abs (m) + 1.0f)) + 0.1f);
            buffer.l[i] = (fast_tanh (l * (m + buffer.l[i])) - offset) * scale;
            buffer.r[i] = (fast_tanh (l * (m + buffer.r[i])) - offset) * scale;
        }
    }
    else
    {
        // With both ramps at rest, offset and scale hold for the whole call and are computed once.
        // The formula has to match the loop above, or the sound would step when a ramp ends.
        const float l = l_ramp.target;
        const float m = asym_ramp.target;
        const float offset = fast_tanh (l * m);
        const float scale = 1.0f / (fast_tanh (l * (std::abs (m) + 1.0f)) + 0.1f);

        for (int i = 0; i < n; ++i)
        {
            buffer.l[i] = (fast_tanh (l * (m + buffer.l[i])) - offset) * scale;
            buffer.r[i] = (fast_tanh (l * (m + buffer.r[i])) - offset) * scale;
        }
    }

    // The high-pass's guard against denormals runs where the call ends its cell of the grid.
    const bool ends_cell = grid_phase + n >= kSubBlockSize;
    high_pass.process (buffer.l, buffer.r, n, ends_cell);

    const auto& d = *dry;

    for (int i = 0; i < n; ++i)
    {
        // The fade scales the wet share, so at fade 0 only the dry sample remains whatever Wet
        // says; Wet 0.5 at fade 0.5 gives f = 0.25.
        const float f = next_smoothed (wet) * fade.value;
        buffer.l[i] = (1.0f - f) * d.l[i] + f * buffer.l[i];
        buffer.r[i] = (1.0f - f) * d.r[i] + f * buffer.r[i];
    }
}

} // namespace tessaron
