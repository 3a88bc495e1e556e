/*
 * Turns the table's parameter definitions into the host's parameter layout and supplies the text
 * conversions those parameters use. The definitions are filtered and ordered first, then one
 * parameter is made from each. When a text is asked for, the parameter's stored function tries the
 * model, falls back to number formatting and appends the unit; typed text comes back through a
 * plain number parse.
 */
#include "params/HostParameterLayout.h"

#include <algorithm>
#include <cmath>

namespace tessaron
{

namespace
{
constexpr int32_t no_host_index = -666;
}

std::vector<ParamDef> order_host_params (std::vector<ParamDef> defs)
{
    // Filtered before the index check, so a definition the host does not see cannot switch the
    // order to ids. Among host definitions one missing index is enough: indices 0, 1 and -666 sort
    // all three by id.
    defs.erase (std::remove_if (defs.begin(), defs.end(), [] (const ParamDef& d) { return ! d.is_host_param; }), defs.end());

    const bool by_id = std::any_of (defs.begin(), defs.end(), [] (const ParamDef& d) { return d.host_index == no_host_index; });

    if (by_id)
        std::sort (defs.begin(), defs.end(), [] (const ParamDef& a, const ParamDef& b) { return a.id.compare (b.id) < 0; });
    else
        std::sort (defs.begin(), defs.end(), [] (const ParamDef& a, const ParamDef& b) { return a.host_index < b.host_index; });

    return defs;
}

juce::AudioProcessorValueTreeState::ParameterLayout build_parameter_layout (Value2StringAccessor* model)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& def : order_host_params (ParamDefTable::instance().get_all()))
        layout.add (create_host_parameter (def, model));

    return layout;
}

std::unique_ptr<HostFloatParameter> create_host_parameter (const ParamDef& def, Value2StringAccessor* model)
{
    // The text function copies id, decimals and unit but holds model as a bare pointer, so a
    // non-null model must stay alive as long as the parameter can be asked for a text.
    const auto attributes =
        juce::AudioParameterFloatAttributes()
            .withStringFromValueFunction ([id = def.id, decimals = def.decimals, unit = def.unit, model] (float value, int) {
                return param_value_to_text_with_unit (id, model, value, decimals, unit);
            })
            .withValueFromStringFunction ([] (const juce::String& text) { return param_text_to_value (text); })
            .withLabel ({})
            .withCategory (juce::AudioProcessorParameter::genericParameter)
            .withMeta (false)
            .withAutomatable (def.automatable);

    // The host parameter keeps the value a host set, between the steps of a stepped range too:
    // what the host reads back live is then what a saved project gives back. The model snaps it
    // where it reads it (HostParameter), so live and restored instances sound the same.
    auto stored_range = def.range;
    stored_range.interval = 0.0f;

    // default01 is normalised but the constructor takes a plain default, hence the conversion; the
    // two ranges differ only in their interval.
    return std::make_unique<HostFloatParameter> (juce::ParameterID { def.id, def.version_hint }, def.name, stored_range,
                                                 def.range.convertFrom0to1 (def.default01), attributes);
}

juce::String param_value_to_text (const juce::String& id, Value2StringAccessor* model, float value, int decimals)
{
    if (model != nullptr)
        if (auto text = model->value_to_string (id, value); text.isNotEmpty())
            return text;

    if (decimals == 0)
        return juce::String ((juce::int64) std::llround (value)); // halves away from zero

    if (decimals < 0)
        return juce::String (value);

    return juce::String (value, decimals);
}

juce::String append_unit (const juce::String& text, const juce::String& unit)
{
    return unit.isEmpty() ? text : text + " " + unit;
}

juce::String param_value_to_text_with_unit (const juce::String& id, Value2StringAccessor* model, float value, int decimals,
                                            const juce::String& unit)
{
    return append_unit (param_value_to_text (id, model, value, decimals), unit);
}

float param_text_to_value (const juce::String& text)
{
    // Text that does not start with a number, such as a name the model supplied, reads as 0.
    return text.getFloatValue();
}

} // namespace tessaron
