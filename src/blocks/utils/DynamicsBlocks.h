#pragma once

#include "blocks/BlockChainDef.h"
#include "blocks/BlockPanel.h"
#include "blocks/VoiceBlock.h"
#include "dsp/Compressor.h"
#include "dsp/OTT2.h"
#include "dsp/RingBuffer.h"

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

/** LIMITER: ratio 40, 1 ms attack, peak detection of the louder channel and a 1 ms lookahead;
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

/** OTT: the three-band upward and downward compressor with one depth per band, optional low and
    high bands, and a dry path delayed by the compressor's lookahead. */
class OTT2Block final : public VoiceBlock
{
public:
    enum Param { band1 = 0, band2, band3, wet };
    enum Switch { use_low = 0, use_high };

    explicit OTT2Block (const BlockTypeEntry::Args& args);
    ~OTT2Block() override;

    static BlockTypeEntry catalogue_entry();
    static ParamSpecList param_table();

    juce::String get_widget_name() const override { return "OTTWidget"; }
    ParamSpecList get_param_defs() const override { return param_table(); }
    ExtraProperties get_extra_properties() const override { return {}; }

    void reset() override;
    void prepare (double rate) override;
    void process (StereoBuffer& buffer, int n) override;
    void start_note (float value) override;
    int get_latency_samples() const override;
    /** The low and high dials greyed while their band is off, the gear and the title, and a
        press on either dial that switches its band on. */
    void build_panel (BlockPanel& panel) override;

    OTT2 ott;
    std::shared_ptr<RingBuffer> dry_left, dry_right;
    double prepared_rate = -1.0;
};

} // namespace tessaron
