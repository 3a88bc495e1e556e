#pragma once

#include "blocks/framework/BlockChainDef.h"
#include "blocks/framework/BlockPanel.h"
#include "blocks/framework/VoiceBlock.h"
#include "dsp/dynamics/Compressor.h"

namespace tessaron
{

/** COMPRESSOR: a downward compressor (RMS detection of the louder channel, automatic make-up),
    mixed with the dry signal. No lookahead, so no latency. */
class CompressorBlock final : public VoiceBlock
{
public:
    enum Param { threshold = 0, ratio, knee, attack, release, wet };

    explicit CompressorBlock (const BlockTypeEntry::Args& args);
    ~CompressorBlock() override;

    static BlockTypeEntry catalogue_entry();
    static ParamSpecList param_table();

    juce::String get_widget_name() const override { return "CompressorBlock"; }
    void build_panel (BlockPanel& panel) override
    {
        panel.bind_slider_sync ("p_0");
        build_block_panel (panel, module_id, "COMP");
    }
    ParamSpecList get_param_defs() const override { return param_table(); }
    ExtraProperties get_extra_properties() const override { return {}; }

    void reset() override { compressor.reset(); }
    void prepare (double rate) override;
    void process (StereoBuffer& buffer, int n) override;

    Compressor compressor;
    double prepared_rate = -1.0;
};

} // namespace tessaron
