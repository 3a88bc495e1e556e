#pragma once

#include "blocks/framework/BlockChainDef.h"
#include "blocks/framework/BlockPanel.h"
#include "blocks/framework/VoiceBlock.h"
#include "dsp/filters/StereoHighPass.h"

namespace tessaron
{

/** ASYM: a tanh drive around a movable operating point, so that the two half-waves clip
    differently; a 10 Hz high-pass (its output soft-clipped) takes the offset away. Its on/off
    fade lasts 0.4 s. */
class AsymDriveBlock final : public VoiceBlock
{
public:
    enum Param { drive = 0, asym, wet };

    explicit AsymDriveBlock (const BlockTypeEntry::Args& args);
    ~AsymDriveBlock() override;

    static BlockTypeEntry catalogue_entry();
    static ParamSpecList param_table();

    juce::String get_widget_name() const override { return "AsymBlock"; }
    void build_panel (BlockPanel& panel) override { build_block_panel (panel, module_id, "ASYM"); }
    ParamSpecList get_param_defs() const override { return param_table(); }
    ExtraProperties get_extra_properties() const override { return {}; }

    void reset() override;
    void settle() override;
    void prepare (double rate) override;
    void process (StereoBuffer& buffer, int n) override;
    void skip (std::int64_t samples) override;
    void start_note (float) override { reset(); }

    /** The curve for drive l and operating point m, before the high-pass. */
    static float shape (float x, float l, float m) noexcept;

    StereoHighPass high_pass { true };
    ParamSmoother asym_ramp { 0.02f };
};

} // namespace tessaron
