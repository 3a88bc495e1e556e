#pragma once

#include "params/ModValueOffsets.h"
#include "params/FloatValue.h"
#include "params/HostParameter.h"
#include "params/ParamDef.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <cstring>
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

    static std::shared_ptr<PluginParam> from_host_param (HostFloatParameter& parameter, int decimals, int num_voices);

    ~PluginParam();

    PluginParam (const PluginParam&) = delete;
    PluginParam& operator= (const PluginParam&) = delete;

    bool has_modulation() const;
    float get_value01() const
    {
        if (const auto* p = direct)
        {
            const float raw = p->get();
            const uint32_t in = FloatMemo::bits_of (raw);
            float v = 0.0f;
            return raw01_memo.find (in, v) ? v : raw01_memo.remember (in, host->value01_of_raw (raw));
        }
        return host != nullptr ? host->get_value01_direct() : value->get_value01();
    }
    bool get_bool() const { return get_value01() > 0.5f; }

    // Readings and settings with modulation; any thread for readings, message thread for settings.
    float get_modulated_value01() const;
    float get_modulated_value() const;

    /** With the voice's offset in place of the mono offset; a negative voice reads the mono form. */
    float get_voice_modulated_value (int voice) const
    {
        // Without a voice offset the answer depends on the host value alone: the short way,
        // small enough to be inlined where the voices read. (A voice outside the offsets takes
        // the long way, to the same value.)
        float raw = 0.0f;
        if (offsets.is_voice_offset_zero (voice) && read_raw (raw))
            return unmodulated_of_raw (raw);
        return voice_modulated_value (voice);
    }

    /** The same with a further offset added to the voice's offset before the scaling. */
    float get_voice_modulated_value (int voice, float extra_offset) const
    {
        if (voice < 0)
            return get_modulated_value();
        return cached_to_real (modulated01 (offsets.get_voice_offset (voice) + extra_offset), voice + 1);
    }

    /** The normalised value that reading converts to its plain value (a voice of 0 or more): a
        reader that adds offsets of its own may keep the conversions itself. */
    float get_voice_modulated_value01 (int voice, float extra_offset) const
    {
        return modulated01 (offsets.get_voice_offset (voice) + extra_offset);
    }

    float to_value01 (float plain) const;
    float to_real (float value01) const;

    void set_value (float plain);
    void set_value01 (float value01);
    void set_choice_index (int index);
    void select_next_choice();
    juce::String get_choice_text() const;
    void randomize (float amount);
    /** The same with the draws taken from the given generator. */
    void randomize (float amount, juce::Random& random);

    // Forwarded to the offsets.
    void reset_offsets() { offsets.reset(); }

    const ParamDef def;
    const std::shared_ptr<FloatValue> value;

private:
    // What the audio thread's readings touch, gathered in one cache line with the offsets'
    // values and voice offsets that follow: a reading of a parameter not read for a while (the
    // first at a note start) loads that line and the host parameter's value, and nothing of
    // the host parameter object.
    // The host parameter's pointer to the parameter, lent by it (null without a host parameter,
    // once it is detached, or when another reader holds the loan).
    alignas (64) HostFloatParameter* direct = nullptr;
    // The normalised value for the raw value last seen by get_value01 (any thread).
    FloatMemo raw01_memo;
    // The plain value at a zero offset, keyed on the host parameter's raw value last seen by
    // unmodulated_of_raw; any thread, as real_cache.
    FloatMemo raw_memo;
    // The plain value last converted per reader (slot 0: the mono form, 1 + v: voice v), keyed
    // on the normalised value. The range's conversion runs through function objects and libm;
    // an unchanged normalised value is answered from here, by any thread.
    std::unique_ptr<FloatMemo[]> real_cache;
    int real_cache_slots = 0;
    // def.mod_scale, beside the other fields the modulated readings use.
    const float mod_scale;

public:
    ModValueOffsets offsets;

private:
    // The value's host parameter when it is one: read without a virtual call.
    HostParameter* const host;

    /** The host parameter's raw value, false without one (or once it is detached). */
    bool read_raw (float& raw) const noexcept
    {
        if (const auto* p = direct)
        {
            raw = p->get();
            return true;
        }
        return host != nullptr && host->read_raw (raw);
    }

    float modulated01 (float offset) const { return modulated01 (offset, get_value01()); }
    float modulated01 (float offset, float value01) const { return juce::jlimit (0.0f, 1.0f, offset * mod_scale + value01); }

    // The plain value at a zero offset while the host parameter holds `raw`, answered from
    // raw_memo while the raw value holds.
    float unmodulated_of_raw (float raw) const noexcept
    {
        const uint32_t in = FloatMemo::bits_of (raw);
        float plain = 0.0f;
        return raw_memo.find (in, plain) ? plain : convert_raw (raw, in);
    }
    float convert_raw (float raw, uint32_t bits) const noexcept;
    // get_voice_modulated_value's long way.
    float voice_modulated_value (int voice) const noexcept;
    void set_in_gesture (float value01);
    void init_real_cache();

    float cached_to_real (float v, int slot) const noexcept
    {
        if (slot < 0 || slot >= real_cache_slots)
            return to_real (v);
        const uint32_t in = FloatMemo::bits_of (v);
        float plain = 0.0f;
        return real_cache[(size_t) slot].find (in, plain) ? plain : convert_and_cache (v, in, slot);
    }
    float convert_and_cache (float v, uint32_t bits, int slot) const noexcept;
};

} // namespace tessaron
