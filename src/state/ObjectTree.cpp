/*
 * Builds trees that carry an object id or a parameter value, and walks existing ones recursively
 * to renew, collect or count. Tree arguments are handles on shared data, so an edit shows up for
 * every holder even though the handle is passed by value. Edits pass no undo manager and so cannot
 * be undone.
 */
#include "state/ObjectTree.h"

#include "state/StateIds.h"

namespace tessaron
{

juce::String make_object_id()
{
    // juce::Uuid seeds a new generator for every id and sets the version-4 bits.
    return juce::Uuid().toString();
}

juce::ValueTree make_object_tree (const juce::Identifier& type)
{
    juce::ValueTree tree (type);
    tree.setProperty (ids::object_id, make_object_id(), nullptr);
    return tree;
}

juce::String get_object_id (const juce::ValueTree& tree)
{
    return tree.getProperty (ids::object_id).toString();
}

juce::ValueTree renew_object_ids (juce::ValueTree tree)
{
    if (! tree.isValid())
        return tree;

    // Set whatever the type, so a PARAM child gains an object_id beside its own id.
    tree.setProperty (ids::object_id, make_object_id(), nullptr);

    for (auto child : tree)
        renew_object_ids (child);

    return tree;
}

juce::ValueTree make_param_tree (const juce::String& id, float value)
{
    juce::ValueTree tree (ids::PARAM);
    tree.setProperty (ids::id, id, nullptr);
    tree.setProperty (ids::value, (double) value, nullptr);
    return tree;
}

ParamNode read_param_node (const juce::ValueTree& tree)
{
    // A missing property comes back as an empty text or a void value, not as an error.
    return { tree.getProperty (ids::id).toString(), tree.getProperty (ids::value) };
}

void set_param_node_value (juce::ValueTree parent, const juce::String& id, float value)
{
    for (auto child : parent)
    {
        if (child.hasType (ids::PARAM) && child.getProperty (ids::id).toString() == id)
        {
            child.setProperty (ids::value, (double) value, nullptr);
            // Only the first match is changed; a later PARAM with the same id keeps its value.
            return;
        }
    }
}

namespace
{
void collect_dyn_param_types_into (const juce::ValueTree& tree, juce::StringArray& types)
{
    if (tree.hasType (ids::DYN_PARAM))
    {
        // A tree without type_id adds an empty text, keeping one entry per tree found.
        types.add (tree.getProperty (ids::type_id).toString());
        return;
    }

    for (const auto& child : tree)
        collect_dyn_param_types_into (child, types);
}
} // namespace

juce::StringArray collect_dyn_param_types (const juce::ValueTree& tree)
{
    juce::StringArray types;
    collect_dyn_param_types_into (tree, types);
    return types;
}

// The counter is added to and not reset, so one counter can sum several walks.
void count_invalid_trees (const juce::ValueTree& tree, int& counter)
{
    if (! tree.isValid())
    {
        ++counter;
        return;
    }

    for (const auto& child : tree)
        count_invalid_trees (child, counter);
}

bool has_invalid_trees (const juce::ValueTree& tree)
{
    int counter = 0;
    count_invalid_trees (tree, counter);
    return counter != 0;
}

} // namespace tessaron
