#pragma once

#include "blocks/BlockChainDef.h"
#include "blocks/BlockPanel.h"
#include "blocks/TailPanel.h"
#include "blocks/VoiceBlock.h"
#include "fx/DualDelay.h"
#include "fx/FxHolder.h"
#include "fx/GrainFx.h"
#include "fx/MicroLooper.h"
#include "fx/StereoDelay2.h"
#include "modulation/BpmSync.h"

#include <atomic>
#include <memory>
#include <vector>

namespace tessaron
{

/** GRAINS: the strip's signal replayed as a cloud of reversed, octave-jumping, detuned grains. */
class FxGrainsBlock final : public VoiceBlock
{
public:
    explicit FxGrainsBlock (const BlockTypeEntry::Args& args);
    ~FxGrainsBlock() override;

    static BlockTypeEntry catalogue_entry();
    static ParamSpecList param_table();

    juce::String get_widget_name() const override { return "FxGrainsBlock"; }
    ParamSpecList get_param_defs() const override { return param_table(); }
    ExtraProperties get_extra_properties() const override { return {}; }
    double get_tail_seconds() const override { return 120.0; }
    bool holds_sound() const override { return holder != nullptr && holder->holds_sound(); }

    void reset() override;
    void prepare (double rate) override;
    void process (StereoBuffer& buffer, int n) override;
    void create_engine() override;
    void request_clear() override;
    void build_panel (BlockPanel& panel) override { build_tail_panel (panel, *this, "GRAINS"); }
    /** A fresh, unprepared engine and holder in place of the sized ones. */
    void release_buffers() override;

    /** Glitter (-2 .. 2) as the engine's pitch in semitones and octave probability. */
    static void glitter_to_pitch (float glitter, float& pitch, float& probability) noexcept;

    std::shared_ptr<FxHolder> holder;
    std::shared_ptr<GrainFx> engine;
};

/** A delay panel's displays, made when the panel is built: its tick looks nothing up by name. */
struct DelayPanelDisplays
{
    std::function<void()> tempo, rate, rate_right;
    std::function<void (bool)> grey_symmetry;
};

/** DELAY: a stereo feedback delay at a rate in repeats per bar, with a low and a high cut in the
    feedback path and a ping-pong mode. */
class FxDelayBlock final : public VoiceBlock
{
public:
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
    void prepare (double rate) override;
    void process (StereoBuffer& buffer, int n) override;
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

/** DUAL DELAY: one delay per channel with its own rate and feedback, a shared tone, a spill of
    each channel's feedback into the other line and a link of the two feedbacks. */
class DualDelayBlock final : public VoiceBlock
{
public:
    explicit DualDelayBlock (const BlockTypeEntry::Args& args);
    ~DualDelayBlock() override;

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

/** LOOPHOLE: a grid of micro-loopers whose windows open on irregular rhythms. */
class FxLoophole final : public VoiceBlock
{
public:
    explicit FxLoophole (const BlockTypeEntry::Args& args);
    ~FxLoophole() override;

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

/** The four blocks of the "DELAY" category, in catalogue order. */
std::vector<BlockTypeEntry> delay_catalogue_entries();

} // namespace tessaron
