/*
 * Runs a three-band OTT2 compressor and blends it with a dry signal delayed to match. prepare
 * creates the delay lines from the compressor's latency, and until then process does nothing and
 * the reported latency is 0. In process the band depths are set once per block, while two switches
 * decide whether the low and high bands are split off. build_panel ties those switches to their
 * dials.
 */
#include "blocks/utils/OTT2Block.h"

#include "blocks/utils/DynamicsBlockParts.h"
#include "blocks/utils/UtilsBlockParts.h"

#include <cmath>

namespace tessaron
{

OTT2Block::OTT2Block (const BlockTypeEntry::Args& a)
    : VoiceBlock (a.module_id, a.instance_id, a.type_id, a.name, a.short_name, a.instance, a.sort_order, a.description, a.voice,
                  a.on_param_id, a.smoothed_ids, a.switch_ids, a.context)
{
}

OTT2Block::~OTT2Block()
{
    Receiver::disconnect();
    dry_right.reset();
    dry_left.reset();
}

ParamSpecList OTT2Block::param_table()
{
    auto band = [] (const char* id, const char* short_name, const char* name, const char* range) {
        return ParamSpec (id, short_name, name)
            .make_bipolar()
            .with_description (juce::String ("Turn left for upwards- and right for downwards-compression of the ") + range
                               + " range. Neutral in center position.");
    };

    // Four parameters and two switches make up the six entries that process checks for. Switches
    // are numbered from 0 in an enum of their own, so use_low and band1 share the value 0 without
    // meaning the same entry.
    return in_enum_order ({
        param_at (band1, band ("band1", "LOW", "Low", "low")),
        param_at (band2, band ("band2", "MAIN/MID", "Main/Mid", "mid")),
        param_at (band3, band ("band3", "HIGH", "High", "high")),
        switch_at (use_low, ParamSpec ("use_low", "USE LOW", "Use low")
                                .with_choices ({ "OFF", "ON" }, 0)
                                .with_description ("If active there is an extra dial for the low range.")),
        switch_at (use_high, ParamSpec ("use_high", "USE HIGH", "Use high")
                                 .with_choices ({ "OFF", "ON" }, 0)
                                 .with_description ("If active there is an extra dial for the high range.")),
        param_at (wet, wet_row ("OTT")),
    });
}

BlockTypeEntry OTT2Block::catalogue_entry()
{
    // The two names must match the ids of the switch rows in param_table.
    return utils_entry<OTT2Block> ("OTT", "Ott", "OttBlock", "A coloring multi-band compressor for sound design.",
                                   { "use_low", "use_high" });
}

void OTT2Block::reset()
{
    ott.reset();
    // Param values run without gaps from band1 (0) to wet (3), so the loop reaches every smoother
    // of the block.
    for (int i = band1; i <= wet; ++i)
        jump_smoother (i);
    if (dry_left != nullptr)
        dry_left->clear();
    if (dry_right != nullptr)
        dry_right->clear();
}

// Unlike reset, this leaves the delay lines alone, so dry samples already in them still come out.
void OTT2Block::start_note (float)
{
    ott.reset();
    for (int i = band1; i <= wet; ++i)
        jump_smoother (i);
}

void OTT2Block::prepare (double rate)
{
    ott.prepare (rate);
    for (int i = band1; i <= band3; ++i)
        if (i < (int) smoothers.size())
            set_smoother_time (i, 0.05f);

    // Only after ott.prepare, so that the delay fits the latency at the new rate.
    const int d = ott.get_latency_samples();
    dry_left = make_dry_delay (d);
    dry_right = make_dry_delay (d);
    prepared_rate = rate;
}

int OTT2Block::get_latency_samples() const
{
    return dry_left != nullptr ? ott.get_latency_samples() : 0;
}

void OTT2Block::process (StereoBuffer& buffer, int n)
{
    if (! has_params (*this, 6) || dry_left == nullptr || n <= 0)
        return;

    // The depths change once per block: one step now, the other n after processing.
    for (int i = band1; i <= band3; ++i)
        update_smoother (i);
    ott.low_amount = next_smoothed (band1);
    ott.mid_amount = next_smoothed (band2);
    ott.high_amount = next_smoothed (band3);
    // 1 is the index of "ON" in the switch's list of choices.
    ott.low_split = get_switch_value (use_low) == 1;
    ott.high_split = get_switch_value (use_high) == 1;

    ott.process (buffer, n);

    update_smoother (wet);
    mix_with_delayed_dry (*this, *dry_left, *dry_right, buffer, n, wet);

    // Without this, a depth would move one step per block: a glide of 0.05 s, 2400 samples at
    // 48000 Hz, would take 2400 blocks.
    for (int i = band1; i <= band3; ++i)
        skip_smoother (i, n);
}

void OTT2Block::build_panel (BlockPanel& panel)
{
    auto low = get_switch_param (use_low);
    auto high = get_switch_param (use_high);

    if (low != nullptr)
        panel.link_greyed_out_to_param (low->def.id, "low_lo");
    if (high != nullptr)
        panel.link_greyed_out_to_param (high->def.id, "high_lo");

    build_block_panel (panel, module_id, "OTT");

    // Asked after the panel is built, so a layout without this dial gets no press link. p_0 and
    // p_2 belong to band1 and band3.
    if (low != nullptr && panel.has_widget ("p_0"))
        panel.on_mouse_down_for_all ({ "p_0" }, { low->def.id });
    if (high != nullptr && panel.has_widget ("p_2"))
        panel.on_mouse_down_for_all ({ "p_2" }, { high->def.id });
}

} // namespace tessaron
