#pragma once

#include "blocks/framework/BlockBase.h"
#include "dsp/core/ParamSmoother.h"
#include "dsp/core/Buffer.h"
#include "foundation/signals/Signal.h"

#include <atomic>
#include <cstdint>

namespace juce
{
class Component;
}

namespace tessaron
{

class UiKit;
class BlockPanel;

/** An effect block or a modulation-shaping block. The chain drives it through the virtual
    operations below; every block inherits one linear smoother per smoothed parameter, an on/off
    fade with a dry copy (taken by the sequence before process) and a clip counter.

    Voices are passed by index; -1 stands for no voice (the global value). */
class VoiceBlock : public BlockWithParams, public Receiver
{
public:
    static constexpr int max_block = kSubBlockSize;
    static constexpr std::int64_t clip_window = 10000;

    VoiceBlock (juce::String module_id, juce::String instance_id, juce::String type_id, juce::String name,
                juce::String short_name, int instance, int sort_order, juce::String description, int voice,
                juce::String on_param_id, juce::StringArray smoothed_ids, juce::StringArray switch_ids,
                std::shared_ptr<BlockContext> context);
    ~VoiceBlock() override;

    virtual double get_tail_seconds() const { return 0.0; }
    /** Whether the block still holds sound it may play (an echo to come, a reverb's tail, a loop)
        above the floor of -120 dB: while one does, the instance does not rest (audio thread). */
    virtual bool holds_sound() const { return false; }
    virtual void reset() {}
    /** Called after reset when the whole sound changes while silent: a ramp of the block's own
        that a reset starts from 0 (to glide in under a fade) starts at its target instead. */
    virtual void settle() {}
    virtual void prepare (double /*rate*/) {}
    /** n samples in place, n at most 32, all in one cell of the grid (`grid_phase`). */
    virtual void process (StereoBuffer& /*buffer*/, int /*n*/) {}
    /** The instance rested through `samples` samples of silence (audio thread, once, as it
        wakes): a block whose sound depends on clocks of its own (an LFO's phase, a gate's
        rhythm, a glide, a counter) moves them on to where as many rendered samples of silence
        would have left them, in one go. The smoothers and the fade have moved on already. */
    virtual void skip (std::int64_t /*samples*/) {}
    virtual void start_note (float /*value*/) {}
    virtual void set_note_value (float /*value*/) {}
    virtual int get_latency_samples() const { return 0; }
    virtual float modulate (int /*voice*/, float value) { return value; }
    virtual void set_bipolar (bool /*flag*/) {}
    virtual void start_voice (int /*voice*/) {}
    virtual void release_voice (int /*voice*/) {}
    /** Builds the block's engine; the chain calls it once, when it adopts the block. */
    virtual void create_engine() {}
    /** Components the module widget adds to its kit beyond the layout's: no block of the product adds
        any; the design gallery's test blocks add their stand-ins here. */
    virtual void add_extra_widgets (UiKit& /*kit*/, juce::Component& /*parent*/) {}
    /** The module widget's page builds the block's panel parts (message thread). */
    virtual void build_panel (BlockPanel& /*panel*/) {}
    virtual void on_inserted() {}
    /** Message thread, once the audio thread no longer runs the block after its removal from
        the strip: gives back what its prepare sized for the rate (placing it again prepares it
        anew). */
    virtual void release_buffers() {}
    /** A release that makes the engine again as the chain did when it adopted the block, before
        it knew a rate: nothing is sized until the next prepare. */
    void remake_engine_unprepared();
    virtual void on_removed() {}
    virtual void on_removing() {}
    /** The panel's clear actions. */
    virtual void request_clear() {}
    /** The module strip's add action, after it added this block. */
    virtual void on_user_added() {}

    // Smoothers (audio thread).
    void update_param_smoothers() noexcept;
    void update_smoother (int i) noexcept;
    float next_smoothed (int i) noexcept { return smoothers[(size_t) i].next(); }
    void skip_smoother (int i, int n) noexcept { smoothers[(size_t) i].skip (n); }
    void jump_smoother (int i) noexcept { smoothers[(size_t) i].jump = true; }
    void jump_all_smoothers() noexcept;
    /** A rest of `samples` samples: the smoothers, the fade and the clip counter move on, then
        skip. */
    void skip_rest (std::int64_t samples) noexcept;
    void set_smoother_time (int i, float seconds) noexcept;

    /** For a type whose fade is not 0.02 s: called from its prepare, after the chain re-timed it. */
    void set_fade_time (float seconds) noexcept;

    /** Stores the rate and re-times every smoother and the fade (the chain calls this, then prepare). */
    void retime_for (double rate) noexcept;

    // On state.
    bool is_on() const { return in_use && is_on_param_on(); }
    bool is_fully_off() const noexcept { return ! fade.is_ramping() && fade.value == 0.0f; }
    bool is_fully_on() const noexcept { return ! fade.is_ramping() && fade.value == 1.0f; }
    void set_in_use (bool flag) noexcept;
    bool clipped_recently() const noexcept { return clip_counter.load (std::memory_order_relaxed) < clip_window; }

    ParamSmoother fade { 0.02f };
    double sample_rate = -1.0;
    /** The rate of the block's last prepare through its chain: a block sizes its buffers only
        once it is placed in the strip (or the rate changes while it is placed). */
    double prepared_rate = -1.0;
    std::shared_ptr<StereoBuffer> dry;
    std::vector<ParamSmoother> smoothers;
    bool reset_done = false;
    /** Where the piece being processed starts in the instance's 32-sample grid cell (the
        sequence sets it before process): what moves once per cell moves at the cell's start
        however the host's blocks cut the cells. */
    int grid_phase = 0;
    Signal<juce::String> _on_property_changed { "VoiceBlock::_on_property_changed" };
    std::atomic<std::int64_t> clip_counter { 100000 };
};

} // namespace tessaron
