#pragma once

#include "blocks/framework/BlockChainDef.h"
#include "blocks/framework/BlockPanel.h"
#include "blocks/framework/TailPanel.h"
#include "blocks/framework/VoiceBlock.h"
#include "fx/delay/MicroLooper.h"

#include <atomic>
#include <memory>
#include <vector>

namespace tessaron
{

/** LOOPHOLE: a grid of micro-loopers whose windows open on irregular rhythms. */
class FxLoophole final : public VoiceBlock
{
public:
    explicit FxLoophole (const BlockTypeEntry::Args& args);
    ~FxLoophole() override;

    /** Positions in the block's parameters (the table's order, switches apart), for the reads
        of the sample loop. */
    enum Param { dense = 0, decay, wet };
    enum Switch { reverse_switch = 0 };

    static BlockTypeEntry catalogue_entry();
    static ParamSpecList param_table();

    juce::String get_widget_name() const override { return "LoopholeWidget"; }
    ParamSpecList get_param_defs() const override { return param_table(); }
    ExtraProperties get_extra_properties() const override { return {}; }
    double get_tail_seconds() const override { return 120.0; }
    bool holds_sound() const override { return looper != nullptr && looper->holds_sound(); }

    void reset() override;
    void prepare (double rate) override;
    void process (StereoBuffer& buffer, int n) override;
    void skip (std::int64_t samples) override
    {
        if (auto l = looper)
            l->skip (samples);
    }
    void create_engine() override;
    /** Asks the audio thread to clear the loops before its next block; any thread. */
    void request_clear() override;
    void build_panel (BlockPanel& panel) override { build_tail_panel (panel, *this, "LOOPHOLE"); }
    /** A fresh, unprepared looper in place of the sized one. */
    void release_buffers() override;

    /** Density 0 .. 1 as the looper's hold and gap scales in milliseconds. */
    static void density_to_scales (float dense, float& hold_scale, float& gap_scale) noexcept;

    /** For the window display (message thread): one entry per left line, the played cells of
        its open window or -1; empty without a looper. */
    std::vector<int> window_progress (int cells) const;

    std::shared_ptr<MicroLooper> looper;
    std::atomic<bool> clear_requested { false };
};

} // namespace tessaron
