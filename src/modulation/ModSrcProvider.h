#pragma once

#include "foundation/signals/Signal.h"
#include "modulation/sources/IModSrc.h"
#include "params/IModSys.h"
#include "foundation/threads/LockedSharedPtr.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace tessaron
{

class ModStripState;
class ModSrcRegistry;

using ModSrcList = std::vector<std::shared_ptr<IModSrc>>;

/** The live modulation sources of an instance, the audio thread's only road to them. The list is
    copy-on-write: the message thread publishes a new list for every change, the audio thread
    adopts the newest with one try at the lock and never waits. */
class ModSrcProvider : public Receiver
{
public:
    explicit ModSrcProvider (std::shared_ptr<IModSys> hub);
    ~ModSrcProvider() override;

    ModSrcProvider (const ModSrcProvider&) = delete;
    ModSrcProvider& operator= (const ModSrcProvider&) = delete;

    // Message thread.
    void add_mod_src (std::shared_ptr<IModSrc> source);
    /** Removes the first source with the uuid, after the modulations of its own parameters. */
    void remove_mod_src (const juce::String& uuid);
    std::shared_ptr<IModSrc> get_mod_src (const juce::String& uuid) const;
    std::shared_ptr<IModSrc> get_mod_src_for_tree (const juce::ValueTree& tree) const;
    bool has_mod_src (const juce::String& uuid) const;
    /** The smallest index from 1 up that no published source of the type uses. */
    int next_free_index (const juce::String& type_name) const;
    /** Adds a source for every child of the strip, then follows the strip: each child inserted
        becomes a source, each child removed takes its source away. Each source is tied to its
        pause switch, if it has one. */
    void follow_strip (ModStripState& strip, const ModSrcRegistry& registry, ISynth* synth);

    /** The newest published list. */
    std::shared_ptr<const ModSrcList> get_sources() const { return list.load(); }

    /** The id of the pause switch of a strip child's source: "z11_MAIN_ADSR_pause" for the main
        envelope, "z11_" + tree type + "_" + index + "_pause" for the numbered slots. */
    static juce::String pause_param_id (const juce::ValueTree& child, const IModSrc& source);

    // Audio thread: each forwards to every source of the adopted list, in list order; the
    // voices' steps leave out the sources that say they have nothing to do (voice_steps_idle,
    // post_voice_idle), as the sources said after the last process_global or voice event.
    void start_voice (int voice);
    void retrigger_voice (int voice);
    void release_voice (int voice);
    void kill_voice (int voice);
    void note_pressure_changed (int voice);
    void note_pitchbend_changed (int voice);
    void note_timbre_changed (int voice);
    void note_key_state_changed (int voice);
    void process_voice (int voice, int num_samples);
    void post_process_voice (int voice, int num_samples);
    /** First copies every source's pause switch into its pause flag. */
    void process_global (int num_samples);
    /** Then advances the sample counter by the sub-block's length, and every display period
        (a hundredth of a second) publishes each source's value for the displays. */
    void post_process_global (int num_samples);
    /** While the instance rests: whether every source can move on by a stretch in one step
        (IModSrc::can_skip_global). */
    bool can_skip_global();
    /** Then the stretch in one step: process_global and post_process_global of all of it, the
        display's publishing included when its period ends with the stretch. */
    void skip_global (int num_samples);
    /** The samples until the display period ends (the display is published at its end). */
    int samples_until_display() const noexcept { return display_countdown; }
    void set_sample_rate (double rate);
    void controller_changed (int channel, int controller, int value);
    void pitch_wheel_changed (float bend);

    /** Any thread. */
    std::int64_t get_sample_counter() const { return sample_counter.load (std::memory_order_relaxed); }

    std::shared_ptr<IModSys> hub;

private:
    const ModSrcList& audio_sources();
    void publish (std::shared_ptr<ModSrcList> new_list);

    template <typename Fn>
    void for_each_source (Fn&& fn)
    {
        for (const auto& source : audio_sources())
            fn (*source);
    }

    /** A voice event may change what the sources' voice steps do: they are asked again. */
    template <typename Fn>
    void for_each_source_event (Fn&& fn)
    {
        for_each_source (fn);
        steppers.fresh = false;
    }

    /** The adopted list's sources whose voice steps do something, gathered where they may have
        changed (after process_global and voice events) rather than at every voice's step. */
    struct VoiceSteppers
    {
        static constexpr int capacity = 64; // a longer list is walked whole
        std::array<IModSrc*, capacity> pre {}, post {};
        int pre_count = 0, post_count = 0;
        const ModSrcList* of = nullptr; // the list they were gathered from
        bool fresh = false;
        bool whole = false; // the list is too long: every source is called
    };

    /** Adopts the newest list and gathers its voice steppers again when they may have changed. */
    const VoiceSteppers& voice_steppers();
    void gather_voice_steppers (const ModSrcList& sources);

    VoiceSteppers steppers; // audio thread

    LockedSharedPtr<ModSrcList> list;
    std::shared_ptr<ModSrcList> audio_list; // the audio thread's adopted list
    // Written by the audio thread only, read by any (the sources' values are shown on screen).
    std::atomic<std::int64_t> sample_counter { 0 };
    // Audio thread: samples per display period and the samples left until the next.
    int display_period = 480;
    int display_countdown = 0;
};

} // namespace tessaron
