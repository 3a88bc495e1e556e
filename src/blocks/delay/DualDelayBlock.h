#pragma once

#include "blocks/framework/BlockChainDef.h"
#include "blocks/framework/BlockPanel.h"
#include "blocks/framework/VoiceBlock.h"
#include "blocks/delay/DelayPanelDisplays.h"
#include "fx/delay/DualDelay.h"
#include "modulation/BpmSync.h"

#include <memory>

namespace tessaron
{

/** DUAL DELAY: one delay per channel with its own rate and feedback, a shared tone, a spill of
    each channel's feedback into the other line and a link of the two feedbacks. */
class DualDelayBlock final : public VoiceBlock
{
public:
    explicit DualDelayBlock (const BlockTypeEntry::Args& args);
    ~DualDelayBlock() override;

    /** Positions in the block's parameters (the table's order, switches apart), for the reads
        of the sample loop and the panel; the engine's tempo binds by name. */
    enum Param { tone = 0, feedback_left, feedback_right, wet, rate_left, rate_right, spill, bpm };
    enum Switch { sync_switch = 0, link_switch };

    static BlockTypeEntry catalogue_entry();
    static ParamSpecList param_table();

    juce::String get_widget_name() const override { return "DualDelayBlock"; }
    ParamSpecList get_param_defs() const override { return param_table(); }
    ExtraProperties get_extra_properties() const override { return {}; }
    double get_tail_seconds() const override { return 120.0; }
    bool holds_sound() const override { return engine != nullptr && engine->holds_sound(); }

    void reset() override;
    void prepare (double rate) override;
    void process (StereoBuffer& buffer, int n) override;
    void create_engine() override;
    void release_buffers() override;

    /** As the DELAY panel with two rates, and the link: while linked the right feedback dial
        moves the left feedback; unlinking by the link button leaves the right feedback at the
        left one's value. */
    void build_panel (BlockPanel& panel) override;
    void refresh_panel (BlockPanel& panel, const DelayPanelDisplays& shown);
    /** The link button's press, after the button switched "Link": copies the left feedback to
        the right one when it unlinked. */
    void on_link_pressed();

    bool is_linked() const;
    /** The tooltip texts of the two rate controls (message thread). */
    juce::String describe_left_rate() const;
    juce::String describe_right_rate() const;

    std::shared_ptr<DualDelay> engine;
    std::shared_ptr<BpmSync> sync_left, sync_right;
    float rate_left_cache = -1.0f;
    float rate_right_cache = -1.0f;
    float tempo_cache = -1.0f;
    juce::String tooltip_left_shown, tooltip_right_shown;
    bool was_linked = false;
};

} // namespace tessaron
