/*
 * Passes the block's audio calls on to one effect holder, which create_engine makes. Until then
 * the holder is null, so create_engine must run before reset, settle, prepare or process. The
 * class adds no state beyond that holder, which is given the buffer and the grid phase and works
 * on the buffer in place.
 */
#pragma once

#include "blocks/framework/BlockChainDef.h"
#include "blocks/framework/BlockPanel.h"
#include "blocks/framework/VoiceBlock.h"
#include "fx/FxHolder.h"

#include <memory>

namespace tessaron
{

/** CHORUS: the twenty-line chorus in an effect holder, which mixes its wet output with the dry
    signal by "Wet". */
class FxChorusBlock final : public VoiceBlock
{
public:
    explicit FxChorusBlock (const BlockTypeEntry::Args& args);
    ~FxChorusBlock() override;

    static BlockTypeEntry catalogue_entry();
    static ParamSpecList param_table();

    juce::String get_widget_name() const override { return "FxChorusBlock"; }
    void build_panel (BlockPanel& panel) override { build_block_panel (panel, module_id, "CHORUS"); }
    ParamSpecList get_param_defs() const override { return param_table(); }
    ExtraProperties get_extra_properties() const override { return {}; }

    void create_engine() override;
    void reset() override { holder->request_reset(); }
    void settle() override { holder->request_settle(); }
    void prepare (double rate) override { holder->prepare (rate); }
    void process (StereoBuffer& buffer, int n) override { holder->process_replacing (buffer, n, grid_phase); }
    void skip (std::int64_t samples) override
    {
        // A rest may come before the engine is made; there is then nothing to move on.
        if (holder != nullptr)
            holder->skip (samples);
    }

    std::shared_ptr<FxHolder> holder;
};

} // namespace tessaron
