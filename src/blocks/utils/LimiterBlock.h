#pragma once

#include "blocks/framework/BlockChainDef.h"
#include "blocks/framework/BlockPanel.h"
#include "blocks/framework/VoiceBlock.h"
#include "dsp/dynamics/Compressor.h"
#include "dsp/core/RingBuffer.h"

namespace tessaron
{

/** LIMITER: ratio 40, peak detection of the louder channel and a 1 ms lookahead over which the
    reduction ramps in (its 1 ms attack), so that a transient leaves the block at its ceiling;
    the dry signal is delayed by the same lookahead, which is the block's latency. */
class LimiterBlock final : public VoiceBlock
{
public:
    enum Param { threshold = 0, knee, release, wet };

    explicit LimiterBlock (const BlockTypeEntry::Args& args);
    ~LimiterBlock() override;

    static BlockTypeEntry catalogue_entry();
    static ParamSpecList param_table();

    juce::String get_widget_name() const override { return "LimiterBlock"; }
    void build_panel (BlockPanel& panel) override
    {
        panel.bind_slider_sync ("p_0");
        build_block_panel (panel, module_id, "LIMITER");
    }
    ParamSpecList get_param_defs() const override { return param_table(); }
    ExtraProperties get_extra_properties() const override { return {}; }

    void reset() override;
    void prepare (double rate) override;
    void process (StereoBuffer& buffer, int n) override;
    int get_latency_samples() const override;

    Compressor compressor;
    std::shared_ptr<RingBuffer> dry_left, dry_right;
    double prepared_rate = -1.0;
};

} // namespace tessaron
