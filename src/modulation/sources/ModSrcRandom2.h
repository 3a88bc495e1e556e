#pragma once

#include "dsp/dynamics/BallisticsFollower.h"
#include "foundation/signals/Signal.h"
#include "modulation/sources/IModSrc.h"
#include "modulation/sources/LFOPhasor.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <memory>

namespace tessaron
{

class PluginParam;

/** What draws a new random value (the TRIGGER parameter's index). */
enum class RandomTrigger {
    clock = 0, // every quarter of a clock cycle
    note_on = 1,
    note_off = 2,
    legato = 3, // the first note of a phrase
    thresh = 4  // INPUT crosses 0 upwards
};

/** Random values in [0, 1) drawn on a chosen event and approached with a rise and a fall time,
    once for all voices or once per voice; unipolar or bipolar (-0.5..0.5). The clock, the
    polyphony and the polarity are the parameters of the LFO with the same number
    ("cfo<index>_RATE", ...); INPUT, TRIGGER, RISE and FALL are its own ("rnd<index>_..."). Each
    source draws from a generator of its own. An index without a parameter set leaves the
    source at 0. */
class ModSrcRandom2 : public IModSrc, public Receiver
{
public:
    static constexpr const char* type_name = "RND";
    static constexpr int slot_count = LFOPhasor::slot_count;
    static constexpr int global_slot = LFOPhasor::global_slot;

    ModSrcRandom2 (juce::ValueTree tree, juce::String uuid, ISynth* synth);
    ~ModSrcRandom2() override;

    juce::StringArray get_param_ids() override { return param_ids; }
    void start_voice (int voice) override;
    void retrigger_voice (int voice) override;
    void release_voice (int voice) override;
    void kill_voice (int voice) override;
    void process_voice (int voice, int num_samples) override;
    void process_global (int num_samples) override;
    // A global source draws at each quarter of its cycle, which a stretch in one step would
    // pass over: only the polyphonic one, whose voices draw, moves on in one step.
    bool can_skip_global() override;
    void set_sample_rate (double rate) override;
    float get_voice_value (int voice) override;
    float get_value() override;
    bool is_bipolar() const override;
    juce::String get_type_name() const override { return type_name; }

    /** The slot a voice's values live in: the mono voice's in mono play, the voice's own when
        running per voice, else the global one. */
    int slot_for (int voice);
    /** A new target for the slot from the source's generator. */
    void draw_value (int slot);
    RandomTrigger get_trigger() const;

    bool is_complete() const { return phasor != nullptr; }

    juce::ValueTree tree;
    std::shared_ptr<PluginParam> input_param, trigger_param, bipolar_param, fall_param, rise_param;
    std::shared_ptr<LFOPhasor> phasor;
    BallisticsFollowerBank followers { slot_count };
    juce::StringArray param_ids;
    /** Set to 1 whenever a value is drawn; the page counts it up and clears it. */
    std::atomic<int> new_value_flash { 0 };
    std::array<float, slot_count> last_input;
    /** The source's own generator, seeded at random; tests seed it. */
    juce::Random random;

private:
    int voice_slot_of (int voice) const { return voice >= 0 && voice < global_slot ? voice : global_slot; }
    void follow (int slot, int voice, int num_samples);
    void check_threshold (int slot, int voice);
};

} // namespace tessaron
