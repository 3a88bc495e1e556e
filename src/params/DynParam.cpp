/*
 * Builds DYN_PARAM nodes, reads them and reconciles them with a reference tree. ValueTree
 * arguments taken by value are handles to shared data, so the edits reach the caller's tree.
 */
#include "params/DynParam.h"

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
    for (const auto& child : tree)
        if (child.hasType (ids::DYN_PARAM) && get_dyn_param_type_id (child) == name)
            return get_object_id (child);

    return {};
}

juce::ValueTree make_dyn_param_node (const juce::String& definition_id)
{
    auto node = make_object_tree (ids::DYN_PARAM);
    node.setProperty (ids::type_id, definition_id, nullptr);
    return node;
}

void add_dyn_param_node (juce::ValueTree tree, const juce::String& definition_id)
{
    tree.appendChild (make_dyn_param_node (definition_id), nullptr);
}

void sync_dyn_param_nodes (juce::ValueTree tree, const juce::ValueTree& reference)
{
    auto wanted = collect_dyn_param_types (reference);
    // Removal waits for a second pass so that this loop does not run over a changing list. With
    // children A, A, B and a reference of A and C, the first A strikes A, the second A and B go
    // stale, and C is appended.
    juce::StringArray stale;

    for (const auto& child : tree)
    {
        if (! child.hasType (ids::DYN_PARAM))
            continue;

        const auto type_id = get_dyn_param_type_id (child);

        // A child strikes every mention of its parameter: a reference naming one twice still
        // asks for one node.
        if (wanted.contains (type_id))
            wanted.removeString (type_id);
        else
            stale.add (type_id);
    }

    for (const auto& type_id : stale)
    {
        for (const auto& child : tree)
        {
            if (get_dyn_param_type_id (child) == type_id)
            {
                // The child iteration must not continue after a removal, hence the break.
                tree.removeChild (child, nullptr);
                break;
            }
        }
    }

    for (const auto& type_id : wanted)
        add_dyn_param_node (tree, type_id);
}

} // namespace tessaron
