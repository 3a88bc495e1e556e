#include "params/PluginParam.h"

#include "params/HostParameter.h"
#include "params/ValueTreeParameter.h"
#include "state/StateIds.h"

namespace tessaron
{

PluginParam::PluginParam (ParamDef def_, std::shared_ptr<FloatValue> value_, int num_voices)
    : def (std::move (def_)), value (std::move (value_)), offsets (num_voices)
{
    jassert (value != nullptr);
}

namespace
{
    ParamDef definition_of_node (const juce::ValueTree& tree)
    {
        return get_param_def (tree.getProperty (ids::type_id).toString());
    }
} // namespace

PluginParam::PluginParam (juce::ValueTree tree, juce::UndoManager* undo_manager, int num_voices)
    : def (definition_of_node (tree)),
      value (std::make_shared<ValueTreeParameter> (tree, def.range, def.default01, undo_manager, def.short_name)),
      offsets (num_voices)
{
}

std::shared_ptr<PluginParam> PluginParam::from_host_param (juce::AudioParameterFloat& parameter, int decimals,
                                                           int num_voices)
{
    auto def = get_param_def (parameter.getParameterID());
    auto value = std::make_shared<HostParameter> (parameter, decimals, def.automatable, def.range);
    return std::make_shared<PluginParam> (std::move (def), std::move (value), num_voices);
}

bool PluginParam::has_modulation() const
{
    return offsets.has_modulation();
}

float PluginParam::get_value01() const
{
    return value->get_value01();
}

bool PluginParam::get_bool() const
{
    return get_value01() > 0.5f;
}

} // namespace tessaron
