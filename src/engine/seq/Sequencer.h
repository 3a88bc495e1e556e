#pragma once

#include "engine/seq/SequencerBase.h"
#include "params/ParamRegistry.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <vector>

namespace tessaron
{

/** The instrument's step sequencer: its settings are the host parameters of the "SEQ" section,
    and five lanes (pitch, duration, probability, state, velocity) shape each step's note. */
class Sequencer final : public SequencerBase
{
public:
    static constexpr int num_lanes = 5;
    static constexpr int max_steps = 16;

    Sequencer (std::shared_ptr<Playhead> playhead, const ParamRegistry& registry);
    ~Sequencer() override;

    int get_retrig_mode() override;
    bool is_on() override;
    bool is_step_enabled (int step_counter) override;
    int get_transpose (int step) override;
    float get_probability (int step) override;
    float get_velocity (int step) override;
    float get_duration (int step) override;
    bool get_step_on (int step) override;
    bool is_synced() override;
    double get_bpm() override;
    double get_step_length() override;
    void apply_step_modifiers (SeqNote& note, int step_counter) override;

    /** The lane's sixteen parameters; empty for another name. */
    const std::vector<std::shared_ptr<PluginParam>>& get_lane_values (const juce::String& lane_name) const;
    /** The lane's size choice; none for "state". */
    std::shared_ptr<PluginParam> get_lane_size_param (const juce::String& lane_name) const;
    /** The number of the lane's size choice (16 for "state"); any thread, allocates nothing. */
    int get_lane_length (const juce::String& lane_name) const;
    int get_lane_length (int lane) const noexcept;
    /** The chosen number of steps, 1 .. 16; any thread, allocates nothing. */
    int get_step_count() const noexcept;
    /** The lane index of step counter a in a lane of b steps, by the play direction. */
    int step_index (int counter, int length);

    void register_modifier (std::shared_ptr<StepModifier> modifier);
    std::shared_ptr<StepModifier> find_modifier (const juce::String& lane_name) const;
    void make_modifiers();

    std::shared_ptr<PluginParam> seq_on, seq_retrig_mode, seq_sync_bpm, seq_bpm, seq_tuplet_type, seq_step_dur, seq_direction,
        seq_seq_size_step, seq_mod_size_transpose, seq_mod_size_duration, seq_mod_size_probability, seq_mod_size_velocity;
    std::vector<std::shared_ptr<PluginParam>> seq_trans, seq_dura, seq_prob, seq_velo, seq_step_on;

    int num_steps = max_steps;
    std::map<juce::String, std::shared_ptr<StepModifier>> lanes;
    // Read by the pages while the audio thread writes them.
    std::array<std::atomic<int>, num_lanes> lane_positions;

    /** The play position of a lane by number; -1 before its first step or for another number. */
    int get_lane_position (int lane) const noexcept
    {
        return juce::isPositiveAndBelow (lane, num_lanes) ? lane_positions[(size_t) lane].load (std::memory_order_relaxed) : -1;
    }
    /** Emitted on the message thread (see dispatch_signals) for each retrigger. */
    Signal<> retrigger { "Sequencer::retrigger" };
    /** Whether every parameter id was found. */
    bool params_found = false;

protected:
    void deliver_retrigger() override;

private:
    // Drains the audio thread's reports on the message thread while a message loop runs. The
    // pages read the playing positions themselves (lane_positions) on their own tick, so the
    // reports need no frame rate: a few drains a second keep the ring far from full (it holds
    // 1024) and wake an idle process seldom, with or without an editor.
    static constexpr int signal_pump_hz = 5;
    struct SignalPump final : juce::Timer
    {
        explicit SignalPump (SequencerBase& s)
            : sequencer (s)
        {
        }
        void timerCallback() override { sequencer.dispatch_signals(); }
        SequencerBase& sequencer;
    };

    const std::vector<std::shared_ptr<PluginParam>>* lane_list (int lane) const;

    /** A size choice with the number of each of its choice texts, read once at construction so
        that the audio thread finds a length without touching a string. */
    struct SizeChoice
    {
        std::shared_ptr<PluginParam> param;
        std::array<int, 32> numbers {};
        int count = 0;

        void bind (std::shared_ptr<PluginParam> p);
        int number (int otherwise) const noexcept;
    };

    SizeChoice step_count_choice;
    std::array<SizeChoice, num_lanes> lane_size_choices;

    SignalPump pump { *this };
};

} // namespace tessaron
