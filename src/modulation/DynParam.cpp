/*
 * Finds a dynamic parameter's object id by its type_id text.
 */
#include "modulation/DynParam.h"

#include "state/ObjectTree.h"
#include "state/StateIds.h"

namespace tessaron
{

juce::String get_dyn_param_type_id (const juce::ValueTree& node)
{
    return node.getProperty (ids::type_id).toString();
}

juce::String find_param_id_in_tree (const juce::ValueTree& tree, const juce::String& name)
{
    // An absent type_id reads as empty text, so an empty name matches a node without one.
    for (const auto& child : tree)
        if (child.hasType (ids::DYN_PARAM) && get_dyn_param_type_id (child) == name)
            return get_object_id (child);

    return {};
}

} // namespace tessaron
