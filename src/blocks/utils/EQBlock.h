#pragma once

#include "blocks/framework/BlockChainDef.h"
#include "blocks/framework/BlockPanel.h"
#include "blocks/framework/VoiceBlock.h"
#include "fx/utils/ChannelEQ.h"

namespace tessaron
{

/** EQ: a three-band tone control on a ChannelEQ with a fixed layout (low shelf 200 Hz, peak
    500 Hz, high shelf 2000 Hz). Its output is 0.9 times the equalised signal. */
class EQBlock final : public VoiceBlock
{
public:
    enum Param { low = 0, mid, high, wet };

    explicit EQBlock (const BlockTypeEntry::Args& args);
    ~EQBlock() override;

    static BlockTypeEntry catalogue_entry();
    static ParamSpecList param_table();

    juce::String get_widget_name() const override { return "EQWidget"; }
    void build_panel (BlockPanel& panel) override { build_block_panel (panel, module_id, "EQ"); }
    ParamSpecList get_param_defs() const override { return param_table(); }
    ExtraProperties get_extra_properties() const override { return {}; }

    void reset() override { eq.reset(); }
    void prepare (double rate) override;
    void process (StereoBuffer& buffer, int n) override;
    void start_note (float) override { eq.reset(); }

    ChannelEQ eq;
};

} // namespace tessaron
