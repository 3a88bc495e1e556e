/*
 * Wraps a phaser engine as a block by handing reset, settle, prepare, process and skip to an
 * effect holder. The order matters: create_engine fills the holder, and the other calls except
 * skip need it in place. process sends the buffer together with grid_phase, the start of the piece
 * within its grid cell.
 */
#pragma once

#include "blocks/framework/BlockChainDef.h"
#include "blocks/framework/BlockPanel.h"
#include "blocks/framework/VoiceBlock.h"
#include "fx/FxHolder.h"

#include <memory>

namespace tessaron
{

/** PHASER: the six-stage phaser in an effect holder, which mixes its all-pass output with the dry
    signal by "Wet". */
class FxPhaserBlock final : public VoiceBlock
{
public:
    explicit FxPhaserBlock (const BlockTypeEntry::Args& args);
    ~FxPhaserBlock() override;

    static BlockTypeEntry catalogue_entry();
    static ParamSpecList param_table();

    juce::String get_widget_name() const override { return "FxPhaserBlock"; }
    void build_panel (BlockPanel& panel) override { build_block_panel (panel, module_id, "PHASER"); }
    ParamSpecList get_param_defs() const override { return param_table(); }
    ExtraProperties get_extra_properties() const override { return {}; }

    void create_engine() override;
    void reset() override { holder->request_reset(); }
    void settle() override { holder->request_settle(); }
    void prepare (double rate) override { holder->prepare (rate); }
    void process (StereoBuffer& buffer, int n) override { holder->process_replacing (buffer, n, grid_phase); }
    void skip (std::int64_t samples) override
    {
        // With no holder yet, a rest has no engine to move on.
        if (holder != nullptr)
            holder->skip (samples);
    }

    // Null until create_engine, which puts a new holder here on each call.
    std::shared_ptr<FxHolder> holder;
};

} // namespace tessaron
