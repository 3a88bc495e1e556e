#pragma once

#include "blocks/framework/BlockChainDef.h"
#include "blocks/framework/BlockPanel.h"
#include "blocks/framework/VoiceBlock.h"
#include "blocks/delay/DelayPanelDisplays.h"
#include "fx/FxHolder.h"
#include "fx/delay/StereoDelay2.h"
#include "modulation/BpmSync.h"

#include <memory>

namespace tessaron
{

/** DELAY: a stereo feedback delay at a rate in repeats per bar, with a low and a high cut in the
    feedback path and a ping-pong mode. */
class FxDelayBlock final : public VoiceBlock
{
public:
    /** Positions in the block's parameters (the table's order, switches apart), for the reads
        of the sample loop and the panel; the engine binds by name. */
    enum Param { rate = 0, lows, highs, feedback, wet, bpm };
    enum Switch { ping_pong_switch = 0, sync_switch, symmetry_switch };

    explicit FxDelayBlock (const BlockTypeEntry::Args& args);
    ~FxDelayBlock() override;

    static BlockTypeEntry catalogue_entry();
    static ParamSpecList param_table();

    juce::String get_widget_name() const override { return "DelayFxBlockWidget"; }
    ParamSpecList get_param_defs() const override { return param_table(); }
    ExtraProperties get_extra_properties() const override { return {}; }
    double get_tail_seconds() const override { return 120.0; }
    bool holds_sound() const override { return holder != nullptr && holder->holds_sound(); }

    void reset() override;
    void settle() override;
    void prepare (double rate) override;
    void process (StereoBuffer& buffer, int n) override;
    void skip (std::int64_t samples) override
    {
        if (holder != nullptr)
            holder->skip (samples);
    }
    void create_engine() override;
    void on_user_added() override;
    /** The tempo menu, the rate as a note value with its menu, the gear and the title. */
    void build_panel (BlockPanel& panel) override;
    /** The module widget's tick: tempo, rate and tooltip when they changed, "SYM" greyed while
        ping-pong is off. */
    void refresh_panel (BlockPanel& panel, const DelayPanelDisplays& shown);
    void release_buffers() override;

    /** The tooltip text of the rate control (message thread). */
    juce::String describe_rate() const;

    std::shared_ptr<StereoDelay2> engine;
    std::shared_ptr<FxHolder> holder;
    std::shared_ptr<BpmSync> sync;
    // What the panel shows now (message thread); -1 makes its first tick write every display.
    float rate_cache = -1.0f;
    float tempo_cache = -1.0f;
    juce::String tooltip_shown;
};

} // namespace tessaron
