#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace tessaron
{

/** The "type_id" of a DYN_PARAM node as text; empty when absent. */
juce::String get_dyn_param_type_id (const juce::ValueTree& node);

/** The object id of the first direct child of type DYN_PARAM whose "type_id" is the name;
    empty when there is none. */
juce::String find_param_id_in_tree (const juce::ValueTree& tree, const juce::String& name);

} // namespace tessaron
