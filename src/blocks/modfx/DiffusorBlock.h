#pragma once

#include "blocks/framework/BlockChainDef.h"
#include "blocks/framework/BlockPanel.h"
#include "blocks/framework/VoiceBlock.h"
#include "dsp/filters/Diffuser.h"

#include <memory>

namespace tessaron
{

/** SWEET: a two-stage modulated all-pass diffuser per channel, mixed with the block's own dry
    copy. After every reset it passes the dry signal while the diffuser fills, then fades the wet
    signal in. */
class DiffusorBlock final : public VoiceBlock
{
public:
    static constexpr std::int32_t diffuser_seed = 27893172;

    explicit DiffusorBlock (const BlockTypeEntry::Args& args);
    ~DiffusorBlock() override;

    /** Positions in the block's parameters (the table's order, switches apart), for the reads
        of the sample loop. */
    enum Param { wet = 0, sugar };

    static BlockTypeEntry catalogue_entry();
    static ParamSpecList param_table();

    juce::String get_widget_name() const override { return "SweetBlock"; }
    void build_panel (BlockPanel& panel) override { build_block_panel (panel, module_id, "SWEET"); }
    ParamSpecList get_param_defs() const override { return param_table(); }
    ExtraProperties get_extra_properties() const override { return {}; }

    void create_engine() override;
    /** A fresh, unprepared diffuser in place of the sized one. */
    void release_buffers() override;
    void reset() override;
    void settle() override;
    void prepare (double rate) override;
    void process (StereoBuffer& buffer, int n) override;
    /** The diffuser's sweeps, the warm-up count and the wet fade move on. */
    void skip (std::int64_t samples) override;
    void start_note (float /*value*/) override { reset(); }

    std::shared_ptr<StereoDiffuser> diffuser;
    std::shared_ptr<StereoBuffer> dry_copy;
    ParamSmoother wet_fade { 0.02f };
    float size_ms = -1.0f;
    int warmup_length = -1;
    int warmup_remaining = 0;
};

} // namespace tessaron
