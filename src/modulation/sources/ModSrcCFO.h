#pragma once

#include "foundation/signals/Signal.h"
#include "foundation/signals/ValueTreeSignals.h"
#include "modulation/sources/IModSrc.h"
#include "modulation/sources/LFOPhasor.h"
#include "modulation/curves/MSEG.h"
#include "modulation/sources/ModSrcOutput.h"
#include "foundation/threads/LockedSharedPtr.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <memory>

namespace tessaron
{

class PluginParam;

/** The LFO: the multi-segment shape of the source's "MSEG" tree property, read at the phase of
    an LFOPhasor that runs once for all voices or once per voice at a tempo-synced rate.
    Unipolar (0..1) or bipolar (-0.5..0.5). Its parameters are the numbered host parameters
    "cfo<index>_BPM" ... "cfo<index>_BIPOLAR". An index without a parameter set leaves the
    source at 0.

    A shape edit is built into a new MSEG on the message thread and handed over through `mseg`;
    the audio side adopts it with a single try at the lock when it reads a value. */
class ModSrcCFO : public IModSrc, public Receiver
{
public:
    static constexpr const char* type_name = "CFO";

    /** The predicate is asked at note starts while RETRIG is on; empty means "never hold". */
    ModSrcCFO (juce::ValueTree tree, juce::String uuid, ISynth* synth, LFOPhasor::RetriggerPredicate predicate = {});
    ~ModSrcCFO() override;

    void reset_strip() override { output.reset_strip(); }
    juce::StringArray get_param_ids() override { return param_ids; }
    void start_voice (int voice) override;
    void retrigger_voice (int voice) override;
    void release_voice (int voice) override;
    void kill_voice (int voice) override;
    void process_voice (int voice, int num_samples) override;
    /** A shared phase moves in process_global alone: the voices' steps have nothing to do. */
    bool voice_steps_idle() override
    {
        return phasor == nullptr || (! phasor->steps_per_voice() && output.get_slew() == nullptr);
    }
    void process_global (int num_samples) override;
    // Its phase moves on in one step over any length.
    bool can_skip_global() override { return phasor == nullptr || output.is_timeless(); }
    void set_sample_rate (double rate) override;
    float get_voice_value (int voice) override;
    float get_value() override;
    bool is_bipolar() const override;
    juce::String get_type_name() const override { return type_name; }

    /** Message thread: reads the "MSEG" property and publishes a new shape (also as the current
        one when initial). */
    void reload_mseg (bool initial);

    // Queries of the shape display (message thread). They read what the audio side last
    // published of its phases (atomics), never the phasor itself.
    struct DisplayPoint
    {
        float position = 0.0f;
        float value = 0.0f;
    };
    float get_play_position (int voice) const;
    /** Where the slot's voice (slot 24: none) stands and the newest shape's value there. */
    DisplayPoint get_display_point (int slot) const;
    bool is_slot_running (int slot) const;
    /** Whether the phases run per voice: the POLY switch, unless the synthesiser played mono
        when the audio side last looked. */
    bool is_running_per_voice() const;

    /** False when the index has no parameter set: the source then ignores events and reads 0. */
    bool is_complete() const { return phasor != nullptr; }

    juce::ValueTree tree;
    std::shared_ptr<LFOPhasor> phasor;
    std::shared_ptr<PluginParam> bipolar_param;
    LockedSharedPtr<MSEG> mseg;
    juce::StringArray param_ids;
    ModSrcOutput output;
    ValueTreeSignals tree_signals;

private:
    /** Audio side: copies a slot's phase and running flag for the display. */
    void publish_slot (int slot) noexcept;

    std::shared_ptr<MSEG> audio_mseg; // the audio side's adopted shape
    std::array<std::atomic<float>, LFOPhasor::slot_count> shown_phase {};
    std::array<std::atomic<bool>, LFOPhasor::slot_count> shown_running {};
    std::atomic<bool> shown_mono { false };
};

} // namespace tessaron
