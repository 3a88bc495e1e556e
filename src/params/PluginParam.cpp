/*
 * Joins a definition, a stored value and modulation offsets into one readable parameter. A reading
 * takes the normalised value, adds the scaled offset, limits the sum to 0 .. 1 and converts it to
 * a plain value, with memos in front of the conversion.
 */
#include "params/PluginParam.h"

#include "params/HostParameter.h"
#include "params/ValueTreeParameter.h"
#include "state/StateIds.h"

#include <cstring>

namespace tessaron
{

PluginParam::PluginParam (ParamDef def_, std::shared_ptr<FloatValue> value_, int num_voices)
    : def (std::move (def_)),
      value (std::move (value_)),
      mod_scale (def.mod_scale),
      offsets (num_voices),
      host (dynamic_cast<HostParameter*> (value.get()))
{
    jassert (value != nullptr);

    // The host parameter keeps the address of direct and the shared value can outlive this object,
    // so the destructor has to take the loan back.
    if (host != nullptr)
        host->lend_parameter (&direct);

    init_real_cache();
}

PluginParam::~PluginParam()
{
    if (host != nullptr)
        host->take_back_parameter (&direct);
}

namespace
{
ParamDef definition_of_node (const juce::ValueTree& tree)
{
    return get_param_def (tree.getProperty (ids::type_id).toString());
}
} // namespace

// The range and default are read from def, so def must stay declared before value in the class.
PluginParam::PluginParam (juce::ValueTree tree, juce::UndoManager* undo_manager, int num_voices)
    : def (definition_of_node (tree)),
      value (std::make_shared<ValueTreeParameter> (tree, def.range, def.default01, undo_manager, def.short_name)),
      mod_scale (def.mod_scale),
      offsets (num_voices),
      host (nullptr)
{
    init_real_cache();
}

std::shared_ptr<PluginParam> PluginParam::from_host_param (HostFloatParameter& parameter, int decimals, int num_voices)
{
    auto def = get_param_def (parameter.getParameterID());
    // Uses def before the next line moves it away.
    auto value = std::make_shared<HostParameter> (parameter, decimals, def.automatable, def.range);
    return std::make_shared<PluginParam> (std::move (def), std::move (value), num_voices);
}

void PluginParam::init_real_cache()
{
    // One slot per voice plus slot 0 for the mono form: 8 voices need 9 slots.
    real_cache_slots = offsets.get_num_voices() + 1;
    real_cache = std::make_unique<FloatMemo[]> ((size_t) real_cache_slots);
    const float plain = to_real (0.0f);
    for (int i = 0; i < real_cache_slots; ++i)
        real_cache[(size_t) i].remember (FloatMemo::bits_of (0.0f), plain);

    // The memos start as true pairs.
    float raw = 0.0f;
    if (read_raw (raw))
    {
        convert_raw (raw, FloatMemo::bits_of (raw));
        raw01_memo.remember (FloatMemo::bits_of (raw), host->value01_of_raw (raw));
    }
}

float PluginParam::convert_and_cache (float v, uint32_t in, int slot) const noexcept
{
    return real_cache[(size_t) slot].remember (in, to_real (v));
}

float PluginParam::convert_raw (float raw, uint32_t bits) const noexcept
{
    return raw_memo.remember (bits, to_real (modulated01 (0.0f, host->value01_of_raw (raw))));
}

float PluginParam::voice_modulated_value (int voice) const noexcept
{
    if (voice < 0)
        return get_modulated_value();
    // Voice 3 uses slot 4. An offset of 0.5 at scale 1 on a value of 0.75 gives 1.25, limited to
    // 1.
    return cached_to_real (modulated01 (offsets.get_voice_offset (voice)), voice + 1);
}

bool PluginParam::has_modulation() const
{
    return offsets.has_modulation();
}


} // namespace tessaron
