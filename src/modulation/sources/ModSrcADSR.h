#pragma once

#include "modulation/sources/AnalogADSR.h"
#include "modulation/sources/IModSrc.h"
#include "modulation/ModStripState.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <vector>

namespace tessaron
{

class PluginParam;

/** The seven parameters of an envelope and its optional slow switch, read per voice. */
struct EnvelopeParams
{
    std::shared_ptr<PluginParam> attack, decay, sustain, release, attack_ratio, decay_release_ratio, amount, slow;

    /** A piece begins or ends: the next apply reads the parameters again. Within a piece they are
        read once for all voices while none of them has a voice's own modulation. */
    void next_piece() const noexcept { shared_fresh = false; }

    /** Looks the parameters up as prefix + suffix; the slow switch only when it exists. */
    void fetch (ISynth* synth, const juce::String& prefix, const juce::String& amount_suffix);
    /** Whether the seven required parameters exist. */
    bool complete() const;
    /** Reads the parameters for the voice into the envelope (slow switch, times, amount). */
    void apply (AnalogADSR& env, int voice, int num_samples) const;
    /** The ids of the parameters that exist, in the source's listing order. */
    juce::StringArray ids() const;
    void reset_to_defaults() const;

private:
    struct Reading
    {
        float amount = 0.0f, attack = 0.0f, decay = 0.0f, sustain = 0.0f, release = 0.0f, attack_ratio = 0.0f,
              decay_release_ratio = 0.0f;
        bool slow = false;
    };
    Reading read (int voice) const;
    void refresh() const;

    static bool same (const Reading& a, const Reading& b) noexcept;

    mutable Reading shared;
    // The name of the shared reading for the envelopes (AnalogADSR::reapply): a new one whenever
    // a refresh reads other values; 0 until the first.
    mutable std::uint64_t shared_name = 0;
    mutable bool shared_fresh = false, shared_varying = false;
    mutable uint32_t offsets_seen = 0;
};

/** A per-voice envelope with a generator of its own for every voice and a numbered parameter
    set ("z01_ADSR_01_A" ...). A source whose index has no parameter set stays silent. */
class ModSrcADSR : public IModSrc
{
public:
    static constexpr const char* type_name = "ADSR";

    ModSrcADSR (juce::ValueTree tree, juce::String uuid, ISynth* synth);

    juce::StringArray get_param_ids() override { return param_ids; }
    void start_voice (int voice) override;
    void retrigger_voice (int voice) override;
    void release_voice (int voice) override;
    void kill_voice (int voice) override;
    void process_voice (int voice, int num_samples) override;
    void post_process_voice (int voice, int num_samples) override;
    void process_global (int) override { params.next_piece(); }
    void post_process_global (int) override { params.next_piece(); }
    bool can_skip_global() override { return true; }
    void set_sample_rate (double rate) override;
    float get_voice_value (int voice) override;
    float get_value() override;
    bool is_bipolar() const override { return false; }
    juce::String get_type_name() const override { return type_name; }
    void reset_params_to_default() override;

    /** False when a required parameter is missing: the source then ignores every event. */
    bool is_active() const { return active; }

    std::vector<AnalogADSR> generators;
    std::vector<float> values;
    // Each voice's level as it opened its present cell: what another voice reads.
    std::vector<float> opened;
    EnvelopeParams params;
    juce::StringArray param_ids;

private:
    AnalogADSR* generator (int voice);
    /** The voice whose level a voice reports: the sounding voice in mono play. */
    int reported_voice (int voice);

    bool active = false;
};

/** The main envelope: it starts, releases and parameterises the amplitude envelope of every
    voice and reports its level. Every modulation strip holds exactly one.

    The envelope itself lives in the voice (ISynth::get_voice_envelope), which sets its
    sample_rate when prepared, calls next() once per output sample and multiplies by its amount,
    and ends the note when it is idle after a block. The voice retriggers it itself in legato
    play; the synthesiser fast-releases it on a stolen voice. */
class ModSrcMainADSR : public IModSrc
{
public:
    static constexpr const char* type_name = "MAIN_ADSR";

    ModSrcMainADSR (juce::ValueTree tree, juce::String uuid, ISynth* synth);

    void start_voice (int voice) override;
    void release_voice (int voice) override;
    void kill_voice (int voice) override;
    void process_voice (int voice, int num_samples) override;
    void post_process_voice (int voice, int num_samples) override;
    void process_global (int) override { params.next_piece(); }
    void post_process_global (int) override { params.next_piece(); }
    bool can_skip_global() override { return true; }
    float get_voice_value (int voice) override;
    float get_value() override;
    bool is_bipolar() const override { return false; }
    juce::String get_type_name() const override { return type_name; }

    std::vector<float> values;
    // Each voice's level as it opened its present cell (ModSrcADSR::opened).
    std::vector<float> opened;
    EnvelopeParams params;

private:
    AnalogADSR* envelope (int voice);
    float value_at (int voice) const;

    bool complete = false;
};

/** The registry's factory for "MAIN_ADSR" trees. */
IModSrc* create_main_adsr_source (juce::ValueTree tree, juce::String uuid, ISynth* synth);

/** Guarantees exactly one "MAIN_ADSR" source in a strip: adds one at the front when there is
    none, and removes any further ones. */
class MainAdsrSanitizer : public ModStripState::ISanitizer
{
public:
    void sanitize (ModStripState& strip) override;
    void sanitize_tree (ModStripState& strip, juce::ValueTree tree) override;
};

} // namespace tessaron
