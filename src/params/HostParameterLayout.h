#pragma once

#include "params/HostFloatParameter.h"
#include "params/ParamDef.h"
#include "params/Value2StringAccessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace tessaron
{

/** The host parameters of every host definition of ParamDefTable, in host order. The model is
    the value-text hook of every parameter; it is held, not owned, and may be null. */
juce::AudioProcessorValueTreeState::ParameterLayout build_parameter_layout (Value2StringAccessor* model);

/** The definitions the host sees, in the order it sees them: by host_index when every one has
    an index, otherwise by id (code point order). Definitions that are not host parameters are
    left out. */
std::vector<ParamDef> order_host_params (std::vector<ParamDef> defs);

std::unique_ptr<HostFloatParameter> create_host_parameter (const ParamDef& def, Value2StringAccessor* model);

/** The text of a plain value: the model's text when it gives one, else the value rounded to an
    integer (decimals 0), with that many decimals, or in the framework's default form (-1). */
juce::String param_value_to_text (const juce::String& id, Value2StringAccessor* model, float value, int decimals);

juce::String append_unit (const juce::String& text, const juce::String& unit);

juce::String param_value_to_text_with_unit (const juce::String& id, Value2StringAccessor* model, float value, int decimals,
                                            const juce::String& unit);

/** The plain value of a value text: the number at its start; a unit or anything after it is
    ignored. */
float param_text_to_value (const juce::String& text);

} // namespace tessaron
