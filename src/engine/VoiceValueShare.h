#pragma once

#include "dsp/core/Decibels.h"
#include "dsp/core/LastResult.h"
#include "params/ParamIds.h"
#include "params/ParamRegistry.h"
#include "params/PluginParam.h"

#include <cmath>
#include <cstdint>
#include <memory>

namespace tessaron
{

// The voice-level values every voice of a synthesiser reads each sub-block (its level, octave,
// transposition and unison choice), read once for all of them: while a parameter has no voice
// offset, every voice reads the same value of it (the host's value alone), so the first voice
// that asks in a sub-block reads it and the others take that reading, which is what each would
// read. A parameter that may have voice offsets is read by each voice itself.
class VoiceValueShare
{
public:
    enum Value {
        gain,          // the voice gain, from the level in decibels
        transposition, // semitones: 12 x whole octaves + whole semitones
        unison,        // the unison choice (0, 1, 2)
        value_count
    };

    explicit VoiceValueShare (ParamRegistry* registry)
    {
        if (registry == nullptr)
            return;
        ParamLookup get (*registry);
        osc_gain = get (param_ids::osc_gain);
        osc_oct = get (param_ids::osc_oct);
        osc_trans = get (param_ids::osc_trans);
        unison_param = get (param_ids::unison);
        bound = get.all_found();
    }

    // A new sub-block: the values read before may have changed.
    void next_sub_block() noexcept { fresh = false; }

    // The sub-block's reading of the value into `out`; false while a voice reads it itself
    // (no parameters, or one of the value's parameters may have voice offsets).
    bool read (Value k, float& out) noexcept
    {
        // Taken before the parameters' flags: an offset that appears after this reading shows in
        // the count at the next reading, which then reads again.
        const uint32_t seen = ModValueOffsets::first_offsets_seen();
        if (! fresh || seen != offsets_seen)
            read_all (seen);
        out = values[k];
        return shared[k];
    }

private:
    [[gnu::noinline]] void read_all (uint32_t seen) noexcept
    {
        offsets_seen = seen;
        fresh = true;
        for (auto& s : shared)
            s = false;
        if (! bound)
            return;
        const auto uniform = [] (const std::shared_ptr<PluginParam>& p) { return ! p->offsets.may_have_voice_offsets(); };
        // With every voice's offset at zero any voice reads the same value; voice 0 stands for
        // all. The conversions are the ones the voice makes of its own readings.
        if (uniform (osc_gain))
        {
            values[gain] = gain_of_db.get (osc_gain->get_voice_modulated_value (0), db_to_gain);
            shared[gain] = true;
        }
        if (uniform (osc_oct) && uniform (osc_trans))
        {
            const auto whole = [] (float x) { return std::round (x); };
            const float o = octave_steps.get (osc_oct->get_voice_modulated_value (0), whole);
            const float t = semitone_steps.get (osc_trans->get_voice_modulated_value (0), whole);
            values[transposition] = 12.0f * o + t;
            shared[transposition] = true;
        }
        if (uniform (unison_param))
        {
            values[unison] = (float) (int) unison_param->get_voice_modulated_value (0);
            shared[unison] = true;
        }
    }

    std::shared_ptr<PluginParam> osc_gain, osc_oct, osc_trans, unison_param;
    bool bound = false;
    bool fresh = false;
    uint32_t offsets_seen = 0;
    float values[value_count] {};
    bool shared[value_count] {};
    LastResult gain_of_db, octave_steps, semitone_steps;
};

} // namespace tessaron
