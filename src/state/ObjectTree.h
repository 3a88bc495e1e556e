#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace tessaron
{

// Trees of one object (identified by their `object_id`), PARAM trees and small walks over
// trees. Every edit here is made without undo: these trees are being built, or the caller owns
// them outright.

/** A fresh object id: the text of a new version-4 Uuid, 32 lower-case hexadecimal digits. */
juce::String make_object_id();

/** A new tree of the type with one property, a fresh `object_id`. */
juce::ValueTree make_object_tree (const juce::Identifier& type);

/** The tree's `object_id` as text; empty when it has none. */
juce::String get_object_id (const juce::ValueTree& tree);

/** Gives the tree and every descendant (depth first, children in order) a fresh `object_id`.
    Trees are shared: whoever holds a subtree sees the new ids. */
juce::ValueTree renew_object_ids (juce::ValueTree tree);

struct ParamNode
{
    juce::String id;
    juce::var value;
};

/** A PARAM tree with `id` and then `value` (the float stored as a double). */
juce::ValueTree make_param_tree (const juce::String& id, float value);

ParamNode read_param_node (const juce::ValueTree& tree);

/** Sets `value` on the first PARAM child of the parent whose `id` is the id; nothing when none. */
void set_param_node_value (juce::ValueTree parent, const juce::String& id, float value);

/** The `type_id` of every DYN_PARAM tree in the tree, in walk order; a DYN_PARAM's own children
    are not searched. */
juce::StringArray collect_dyn_param_types (const juce::ValueTree& tree);

/** Adds one for every invalid tree met in a walk over the tree and its descendants. */
void count_invalid_trees (const juce::ValueTree& tree, int& counter);
bool has_invalid_trees (const juce::ValueTree& tree);

} // namespace tessaron
