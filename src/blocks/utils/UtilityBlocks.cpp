/*
 * Implements three stereo utilities: a gain, balance and width stage, a three-band EQ and a
 * five-amount corrective EQ. All follow one course: prepare sets the rate, process returns early
 * if a parameter is absent or the block is empty, moves the smoothers, works in place on the
 * buffer and ends in mix_with_dry. That last step needs the dry copy to have been taken before
 * process.
 */
#include "blocks/utils/UtilityBlocks.h"

#include "blocks/utils/UtilsBlockParts.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{

//==============================================================================
GainBlock::GainBlock (const BlockTypeEntry::Args& a)
    : VoiceBlock (a.module_id, a.instance_id, a.type_id, a.name, a.short_name, a.instance, a.sort_order,
                  a.description, a.voice, a.on_param_id, a.smoothed_ids, a.switch_ids, a.model)
{
}

GainBlock::~GainBlock()
{
    // Done in the destructor body, while the members and the VoiceBlock base still exist.
    Receiver::disconnect();
}

ParamSpecList GainBlock::param_table()
{
    // The rows stand in the order of GainBlock::Param, whose values process uses to read them;
    // moving a row means moving its enumerator too.
    return {
        ParamSpec ("Gain", "GAIN", "Gain").decibels().with_unit ("dB").with_description ("The amount of gain / attenuation."),
        ParamSpec ("Pan", "PAN", "Pan").make_bipolar().with_description ("The panning left or right."),
        ParamSpec ("Wide", "WIDE", "Wide").with_range (0.0f, 2.0f, 0.0f).centered().with_description ("The stereo width."),
        wet_row ("GAIN").with_extra_text ("z10_01"),
    };
}

BlockTypeEntry GainBlock::catalogue_entry()
{
    return utils_entry<GainBlock> ("GAIN", "Gain", "GainBlock", "A utility to change gain and pan of the signal.");
}

float GainBlock::gain_factor (float db) noexcept
{
    // The cut-off gives true silence, where the formula alone would still leave 0.00001 at -100
    // dB.
    return db > -100.0f ? std::pow (10.0f, 0.05f * db) : 0.0f;
}

void GainBlock::prepare (double rate)
{
    prepared_rate = rate;
    // At 48000 Hz the ramp time of 0.005 s is 240 samples.
    gain_ramp.set_time (0.005f, rate);
}

void GainBlock::reset()
{
    // Runs prepare again with the stored rate; the initial -1 keeps this from happening before a
    // rate is known.
    if (prepared_rate > 0.0)
        prepare (prepared_rate);
}

// Gain and pan take their current values at once, so the note's first samples are not coloured by
// a glide from older settings.
void GainBlock::start_note (float)
{
    if (! has_params (*this, 4))
        return;

    gain_ramp.settle_at (gain_factor (get_modulated_param (gain)));
    jump_smoother (pan);
}

void GainBlock::process (StereoBuffer& buffer, int n)
{
    if (! has_params (*this, 4) || n <= 0)
        return;

    // The block's own "Gain" smoother is not used: the factor has its own ramp.
    gain_ramp.update (gain_factor (get_modulated_param (gain)));
    // New targets are set once, ahead of the loop; wet is stepped later, inside mix_with_dry.
    update_smoother (pan);
    update_smoother (wide);
    update_smoother (wet);

    for (int i = 0; i < n; ++i)
    {
        const float a = gain_ramp.next();
        const float p = next_smoothed (pan);
        const float w = next_smoothed (wide);
        const float l = buffer.l[i], r = buffer.r[i];
        const float mid = l + r;
        const float side = (l - r) * w;
        // Stays between 1/3 and 1 for widths from 2 down to 0; a width of -1 would divide by zero.
        const float k = 1.0f / (w + 1.0f);
        // Balance only ever attenuates: pan at 0.5 halves the left side and leaves the right at 1,
        // as min caps its 1.5. At -1 the right side is silent.
        buffer.l[i] = (mid + side) * k * a * std::min (1.0f - p, 1.0f);
        buffer.r[i] = (mid - side) * k * a * std::min (1.0f + p, 1.0f);
    }

    mix_with_dry (*this, buffer, n, wet);
}

//==============================================================================
EQBlock::EQBlock (const BlockTypeEntry::Args& a)
    : VoiceBlock (a.module_id, a.instance_id, a.type_id, a.name, a.short_name, a.instance, a.sort_order,
                  a.description, a.voice, a.on_param_id, a.smoothed_ids, a.switch_ids, a.model)
{
}

EQBlock::~EQBlock()
{
    Receiver::disconnect();
}

ParamSpecList EQBlock::param_table()
{
    // Listed in the order low, mid, high, wet, matching EQBlock::Param.
    return {
        ParamSpec ("band1", "LOW", "Low").make_bipolar().with_description ("The gain / attenuation of low frequencies."),
        ParamSpec ("band2", "MID", "Mid").make_bipolar().with_description ("The gain / attenuation of mid frequencies."),
        ParamSpec ("band3", "HIGH", "High").make_bipolar().with_description ("The gain / attenuation of high frequencies."),
        wet_row ("EQ").with_extra_text ("z10_01"),
    };
}

BlockTypeEntry EQBlock::catalogue_entry()
{
    return utils_entry<EQBlock> ("EQ", "Eq", "EQBlock", "A simple 3-band EQ.");
}

void EQBlock::prepare (double rate)
{
    eq.prepare (rate);
    eq.low_cut_hz = 50.0f;
    // The on fields are floats used as flags; low cut and the second peak stay off, which leaves
    // two shelves and one peak.
    eq.low_cut_on = 0.0f;
    eq.low_shelf_on = 1.0f;
    eq.low_shelf_hz = 200.0f;
    eq.low_shelf_db = 1.0f;
    eq.peak1_on = 1.0f;
    eq.peak1_hz = 500.0f;
    eq.peak2_on = 0.0f;
    eq.high_shelf_on = 1.0f;
    eq.high_shelf_hz = 2000.0f;
}

void EQBlock::process (StereoBuffer& buffer, int n)
{
    if (! has_params (*this, 4) || n <= 0)
        return;

    update_param_smoothers();
    // The gains have to be in place before eq.process, which then uses them for the whole block.
    // Mid at -0.5 means -6 dB at 500 Hz.
    eq.low_shelf_db = get_modulated_param (low) * 24.0f;
    eq.peak1_db = get_modulated_param (mid) * 12.0f;
    eq.high_shelf_db = get_modulated_param (high) * 12.0f;

    // Input and output are the same buffer, so from here the unprocessed signal exists only in the
    // dry copy.
    eq.process (buffer, buffer, n);
    Buffer::apply_gain (buffer.l, 0.9f, n);
    Buffer::apply_gain (buffer.r, 0.9f, n);

    mix_with_dry (*this, buffer, n, wet);
}

//==============================================================================
MagicEqBlock::MagicEqBlock (const BlockTypeEntry::Args& a)
    : VoiceBlock (a.module_id, a.instance_id, a.type_id, a.name, a.short_name, a.instance, a.sort_order,
                  a.description, a.voice, a.on_param_id, a.smoothed_ids, a.switch_ids, a.model)
{
}

MagicEqBlock::~MagicEqBlock()
{
    Receiver::disconnect();
}

ParamSpecList MagicEqBlock::param_table()
{
    // The five amounts come first and wet last, as in MagicEqBlock::Param.
    return {
        ParamSpec ("unrumble", "RUMBLE", "Rumble").with_default (0.5f).with_description ("Removes low frequency rumble."),
        ParamSpec ("unmud", "MUD", "Mud").with_default (0.4f).with_description ("Reduces muddyness."),
        ParamSpec ("warmth", "WARMTH", "Warmth").with_default (0.7f).with_description ("Adds warmth."),
        ParamSpec ("presence", "PRESENCE", "Presence").with_default (0.2f).with_description ("Increases presence."),
        ParamSpec ("air", "AIR", "Air").with_default (0.6f).with_description ("Increases airyness."),
        wet_row ("SMART EQ").with_extra_text ("z10_01"),
    };
}

BlockTypeEntry MagicEqBlock::catalogue_entry()
{
    return utils_entry<MagicEqBlock> ("SMART EQ", "Smart EQ", "MagicEq", "A smart EQ for the everday tasks.");
}

void MagicEqBlock::reset()
{
    // Both engines are reset together, so the channels restart from matching states.
    left.reset();
    right.reset();
}

void MagicEqBlock::prepare (double rate)
{
    left.prepare (rate);
    right.prepare (rate);
}

void MagicEqBlock::process (StereoBuffer& buffer, int n)
{
    if (! has_params (*this, 6) || n <= 0)
        return;

    // Moves the "Wet" smoother; the five amounts glide in the engines instead.
    update_param_smoothers();

    const float r = get_modulated_param (unrumble), m = get_modulated_param (unmud), w = get_modulated_param (warmth),
                p = get_modulated_param (presence), a = get_modulated_param (air);
    // Set before either engine runs, so both channels use the new amounts from the same block on.
    left.set_amounts (r, m, w, p, a);
    right.set_amounts (r, m, w, p, a);

    left.process (buffer.l, n);
    right.process (buffer.r, n);

    // At wet 0 this restores the dry samples, although both engines have still run and kept their
    // state current.
    mix_with_dry (*this, buffer, n, wet);
}

} // namespace tessaron
