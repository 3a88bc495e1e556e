#pragma once

#include "params/ModValueOffsets.h"
#include "params/FloatValue.h"
#include "params/ParamDef.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace tessaron
{

/** A run-time parameter: its own copy of the definition, the value (a host parameter or a
    node of the state tree) and its modulation offsets. The audio thread reads it without
    locks. */
class PluginParam
{
public:
    PluginParam (ParamDef def, std::shared_ptr<FloatValue> value, int num_voices);

    /** A parameter of a DYN_PARAM node, defined by the node's "type_id" and keyed by its object id. */
    PluginParam (juce::ValueTree tree, juce::UndoManager* undo_manager, int num_voices);

    static std::shared_ptr<PluginParam> from_host_param (juce::AudioParameterFloat& parameter, int decimals,
                                                         int num_voices);

    PluginParam (const PluginParam&) = delete;
    PluginParam& operator= (const PluginParam&) = delete;

    bool has_modulation() const;
    float get_value01() const;
    bool get_bool() const;

    // Readings and settings with modulation; any thread for readings, message thread for settings.
    float get_modulated_value01() const;
    float get_modulated_value() const;

    /** With the voice's offset in place of the mono offset; a negative voice reads the mono form. */
    float get_voice_modulated_value (int voice) const;

    /** The same with a further offset added to the voice's offset before the scaling. */
    float get_voice_modulated_value (int voice, float extra_offset) const;

    float to_value01 (float plain) const;
    float to_real (float value01) const;

    void set_value (float plain);
    void set_value01 (float value01);
    void set_choice_index (int index);
    void select_next_choice();
    juce::String get_choice_text() const;
    void randomize (float amount);

    // Forwarded to the offsets.
    void reset_offsets() { offsets.reset(); }
    float update_mono_offsets() { return offsets.update_mono(); }
    float update_mono_offsets_locked() { return offsets.update_mono_locked(); }
    void update_voice_offset (int voice) { offsets.update_voice (voice); }
    void update_voice_offset_locked (int voice) { offsets.update_voice_locked (voice); }

    const ParamDef def;
    const std::shared_ptr<FloatValue> value;
    ModValueOffsets offsets;

private:
    float modulated01 (float offset) const;
    void set_in_gesture (float value01);
    void init_real_cache();
    float cached_to_real (float value01, int slot) const noexcept;

    // The plain value last converted per reader (slot 0: the mono form, 1 + v: voice v), packed
    // as (plain bits << 32 | normalised bits). The range's conversion runs through function
    // objects and libm; an unchanged normalised value is answered from here. Any thread may
    // read and fill a slot: both halves travel in one word, and every writer writes a true pair.
    std::unique_ptr<std::atomic<uint64_t>[]> real_cache;
    int real_cache_slots = 0;
};

} // namespace tessaron
