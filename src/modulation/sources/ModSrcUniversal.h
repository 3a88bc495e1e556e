#pragma once

#include "modulation/sources/IModSrc.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace tessaron
{

class PluginParam;

/** How a universal source gets the parts that live in other code: the LFO and the random
    source. A missing maker leaves a still part in that place (value 0, unipolar). */
struct UniversalPartMakers
{
    /** Asked by a starting LFO before it restarts its phase: true when a shared (not per-voice)
        LFO should keep running because the step sequencer restarts it instead. */
    using SequencerHold = std::function<bool (bool per_voice)>;

    struct LfoPart
    {
        std::shared_ptr<IModSrc> source;
        /** Audio thread: puts the LFO's shared (voice-independent) phase back to 0. */
        std::function<void()> restart_shared_phase;
    };

    std::function<LfoPart (juce::ValueTree tree, juce::String uuid, ISynth* synth, SequencerHold hold)> make_lfo;
    std::function<std::shared_ptr<IModSrc> (juce::ValueTree tree, juce::String uuid, ISynth* synth)> make_random;
};

/** A modulation slot whose kind a parameter picks: LFO, envelope, random, MIDI, keyboard or
    function. It builds all six as parts on its own tree for its whole life and forwards the
    modulation events to the one active part; the parameter's choice takes effect at the next
    voice start or sequencer step. LFO, random and function values are scaled by an amount.

    The active part is an atomic index into the parts the source owns, so switching on the audio
    thread never frees anything and readers on other threads see a part that stays alive. */
class ModSrcUniversal : public IModSrc
{
public:
    static constexpr const char* type_name = "UNI";
    static constexpr int num_kinds = 6;

    enum Kind { kind_lfo = 0, kind_env = 1, kind_rnd = 2, kind_midi = 3, kind_kbd = 4, kind_fun = 5 };

    ModSrcUniversal (juce::ValueTree tree, juce::String uuid, ISynth* synth, const UniversalPartMakers& makers = {});
    ~ModSrcUniversal() override;

    juce::StringArray get_param_ids() override { return param_ids; }
    void start_voice (int voice) override;
    void retrigger_voice (int voice) override;
    void release_voice (int voice) override;
    void kill_voice (int voice) override;
    void process_voice (int voice, int num_samples) override;
    void post_process_voice (int voice, int num_samples) override;
    bool voice_steps_idle() override;
    /** Also notices the sequencer steps taken since the last sub-block. */
    void process_global (int num_samples) override;
    void post_process_global (int num_samples) override;
    bool can_skip_global() override;
    void set_sample_rate (double rate) override;
    void controller_changed (int channel, int controller, int value) override;
    void pitch_wheel_changed (float bend) override;
    float get_voice_value (int voice) override;
    float get_value() override;
    bool is_bipolar() const override;
    juce::String get_type_name() const override { return type_name; }

    /** Audio thread: makes the part the type parameter names the active one. */
    void update_type();
    /** Audio thread: a step of the sequencer (type update, restart of a shared LFO). */
    void on_sequencer_step();
    /** The amount scaling of the LFO, random and function kinds, clamped to the active range. */
    float apply_amount (float value, int voice) const;
    void prepare_parts (double rate);

    int get_active_type() const { return active_type.load (std::memory_order_acquire); }
    /** The part of a kind; null outside 0..5. */
    IModSrc* get_part (int kind) const;
    IModSrc* get_active_part() const { return get_part (get_active_type()); }

    std::shared_ptr<PluginParam> type_param, amount_param, lfo_poly, lfo_retrig;
    juce::ValueTree tree;
    juce::StringArray param_ids;
    std::array<std::shared_ptr<IModSrc>, num_kinds> parts;
    std::function<void()> restart_lfo_phase;

private:
    std::atomic<int> active_type { -1 };
    std::uint64_t seen_steps = 0; // the sequencer's step count last noticed; audio thread
};

/** The default tree of the kind "UNI"; with an MSEG value (the LFO's starting shape) when one
    is given. */
juce::ValueTree make_default_universal_tree (const juce::var& default_mseg = {});

/** Writes the curves, controller and kind a "UNI" tree lacks, without undo. */
void fill_universal_defaults (juce::ValueTree tree);

/** The registry's factory for "UNI" trees. */
IModSrc* create_universal_source (juce::ValueTree tree, juce::String uuid, ISynth* synth, const UniversalPartMakers& makers);

} // namespace tessaron
