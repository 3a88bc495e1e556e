#pragma once

#include "blocks/framework/BlockChainDef.h"
#include "blocks/framework/BlockPanel.h"
#include "blocks/framework/VoiceBlock.h"
#include "dsp/dynamics/OTT2.h"
#include "dsp/core/RingBuffer.h"

namespace tessaron
{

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
