/*
 * Declares a voice block that drives two MagicEq engines from five amounts and a dry/wet mix, and
 * restarts both engines at each note.
 */
#pragma once

#include "blocks/framework/BlockChainDef.h"
#include "blocks/framework/BlockPanel.h"
#include "blocks/framework/VoiceBlock.h"
#include "fx/utils/MagicEq.h"

namespace tessaron
{

/** SMART EQ: five one-knob corrections, one MagicEq per channel. */
class MagicEqBlock final : public VoiceBlock
{
public:
    // These values index the parameters and smoothers, so the order is tied to param_table; a new
    // entry also changes the count that process checks.
    enum Param { unrumble = 0, unmud, warmth, presence, air, wet };

    explicit MagicEqBlock (const BlockTypeEntry::Args& args);
    ~MagicEqBlock() override;

    static BlockTypeEntry catalogue_entry();
    static ParamSpecList param_table();

    juce::String get_widget_name() const override { return "SmartEQWidget"; }
    void build_panel (BlockPanel& panel) override { build_block_panel (panel, module_id, "SMART EQ"); }
    ParamSpecList get_param_defs() const override { return param_table(); }
    ExtraProperties get_extra_properties() const override { return {}; }

    void reset() override;
    void prepare (double rate) override;
    void process (StereoBuffer& buffer, int n) override;
    void start_note (float) override { reset(); }

    // Separate engines, so neither channel's processing state mixes with the other's.
    MagicEq left, right;
};

} // namespace tessaron
