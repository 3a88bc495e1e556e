#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace tessaron
{

/** The "type_id" of a DYN_PARAM node as text; empty when absent. */
juce::String get_dyn_param_type_id (const juce::ValueTree& node);

/** The object id of the first direct child of type DYN_PARAM whose "type_id" is the name;
    empty when there is none. */
juce::String find_param_id_in_tree (const juce::ValueTree& tree, const juce::String& name);

/** A new DYN_PARAM node with a fresh object id and the definition id as its "type_id". */
juce::ValueTree make_dyn_param_node (const juce::String& definition_id);

/** Appends such a node to the tree, without undo. */
void add_dyn_param_node (juce::ValueTree tree, const juce::String& definition_id);

/** Makes the direct DYN_PARAM children of the tree match the DYN_PARAM nodes found anywhere in
    the reference: unlisted ones go (first match first), missing ones are appended, the others
    keep their place and properties. No undo. */
void sync_dyn_param_nodes (juce::ValueTree tree, const juce::ValueTree& reference);

} // namespace tessaron
