#pragma once

#include "params/ModValueSource.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace tessaron
{

class ISynth;
class PluginParam;

/** A modulation source: it hears the voice, expression, controller and timing events of the
    synthesiser and answers one value per voice (by the voice's index), one global value and a
    display value. Always held by shared pointer; the events and value readings run on the audio
    thread, the rest on the message thread. */
class IModSrc : public ModValueSource
{
public:
    explicit IModSrc (juce::String uuid = {}, ISynth* synth = nullptr);
    virtual ~IModSrc();

    IModSrc (const IModSrc&) = delete;
    IModSrc& operator= (const IModSrc&) = delete;

    virtual void set_sample_counter (const std::atomic<std::int64_t>* counter) { sample_counter = counter; }
    virtual void on_created() {}
    virtual void reset_strip() {}
    /** The ids of the source's own parameters. */
    virtual juce::StringArray get_param_ids() { return {}; }

    virtual void start_voice (int /*voice*/) {}
    /** Whether start_voice leaves every value any source reads as it was, but for the voice's
        offsets it may have summed (ParamRegistry::update_voice_offsets). False by default. */
    virtual bool start_keeps_values() const { return false; }
    virtual void retrigger_voice (int /*voice*/) {}
    virtual void release_voice (int /*voice*/) {}
    virtual void kill_voice (int /*voice*/) {}
    virtual void note_pressure_changed (int /*voice*/) {}
    virtual void note_pitchbend_changed (int /*voice*/) {}
    virtual void note_timbre_changed (int /*voice*/) {}
    virtual void note_key_state_changed (int /*voice*/) {}
    virtual void process_voice (int /*voice*/, int /*num_samples*/) {}
    /** Audio thread: true while process_voice of every voice changes nothing, until the next
        process_global or voice event (start, retrigger, release, kill) of any voice, so the
        provider may leave the calls out until then. It asks after each process_global and
        after each voice event. False (always called) by default. */
    virtual bool voice_steps_idle() { return false; }
    virtual void post_process_voice (int /*voice*/, int /*num_samples*/) {}
    virtual void process_global (int /*num_samples*/) {}
    virtual void post_process_global (int /*num_samples*/) {}
    /** Audio thread, while the instance rests (no voice sounds, nothing audible reads the
        source): whether process_global and post_process_global of a stretch of any length, in
        one call, leave the source as the same stretch in sub-blocks would (to within the rounding
        of a phase moved on in one step), reading it only at the stretch's end. False for a source
        that must step sub-block by sub-block (the default). */
    virtual bool can_skip_global() { return false; }
    virtual void set_sample_rate (double /*rate*/) {}
    virtual void controller_changed (int /*channel*/, int /*controller*/, int /*value*/) {}
    virtual void pitch_wheel_changed (float /*bend*/) {}

    /** A slow test sine of the sample counter, so that a bare source moves visibly. */
    float get_voice_value (int voice) override;
    float get_value() override;
    float get_display_value() override { return get_value(); }
    virtual bool is_bipolar() const { return true; }
    virtual juce::String get_type_name() const = 0;

    /** What a display shows: the global value and bipolar flag as the audio thread last took
        them (publish_shown_value). Any thread; the value readings above belong to the audio
        thread, since they move the source's curve, strip and slew state. */
    float get_shown_value() const noexcept { return shown_value.load (std::memory_order_relaxed); }
    bool is_shown_bipolar() const noexcept { return shown_bipolar.load (std::memory_order_relaxed); }
    /** Audio thread: takes the global value and bipolar flag for the displays. */
    void publish_shown_value();
    virtual void reset_params_to_default() {}

    juce::String uuid;
    ISynth* synth;
    const std::atomic<std::int64_t>* sample_counter = nullptr;
    int index = -1;
    /** Read by the sources that can be paused; the provider sets it from pause_param at the
        start of every sub-block, the interface may set it too. */
    std::atomic<bool> paused { false };
    /** True while post_process_voice does nothing, so the provider leaves the call out. A source
        whose post_process_voice is the empty default sets it when it is built; a source that
        forwards to a part follows the part, on the audio thread, in process_global or a voice
        event (the provider takes the flag after each of them, as voice_steps_idle). */
    std::atomic<bool> post_voice_idle { false };
    /** The switch that pauses the source ("z11_EXP_1_pause" ...); none for sources without one.
        Set before the source is published. */
    std::shared_ptr<PluginParam> pause_param;

private:
    float test_sine() const;

    std::atomic<float> shown_value { 0.0f };
    std::atomic<bool> shown_bipolar { false };
};

} // namespace tessaron
