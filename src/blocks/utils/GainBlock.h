#pragma once

#include "blocks/framework/BlockChainDef.h"
#include "blocks/framework/BlockPanel.h"
#include "blocks/framework/VoiceBlock.h"

namespace tessaron
{

/** GAIN: gain in dB, balance, stereo width and a dry/wet mix. The gain factor has a smoother of
    its own (0.005 s once prepared); a note start sets it at once. */
class GainBlock final : public VoiceBlock
{
public:
    enum Param { gain = 0, pan, wide, wet };

    explicit GainBlock (const BlockTypeEntry::Args& args);
    ~GainBlock() override;

    static BlockTypeEntry catalogue_entry();
    static ParamSpecList param_table();

    juce::String get_widget_name() const override { return "GainBlock"; }
    void build_panel (BlockPanel& panel) override { build_block_panel (panel, module_id, "GAIN"); }
    ParamSpecList get_param_defs() const override { return param_table(); }
    ExtraProperties get_extra_properties() const override { return {}; }

    void reset() override;
    void prepare (double rate) override;
    void process (StereoBuffer& buffer, int n) override;
    void start_note (float value) override;
    void skip (std::int64_t samples) override;

    /** 10^(dB / 20), and exactly 0 at -100 dB or below. */
    static float gain_factor (float db) noexcept;

    ParamSmoother gain_ramp { 0.02f };
    double prepared_rate = -1.0;
};

} // namespace tessaron
