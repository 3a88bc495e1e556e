/*
 * Checks how sync_dyn_param_nodes brings a tree's children in line with a reference tree. Each row
 * builds both trees from lists of type ids, syncs the first and compares a text of its children.
 * Marks go on the present tree only, so the text tells kept nodes from newly made ones.
 */
#include "params/DynParam.h"
#include "state/ObjectTree.h"
#include "state/StateIds.h"

#include <gtest/gtest.h>

namespace tessaron::test
{

namespace
{
// Each DYN_PARAM child as "type=mark", the mark telling children of the same type apart.
juce::String describe (const juce::ValueTree& tree)
{
    juce::StringArray list;
    for (const auto& child : tree)
        list.add (get_dyn_param_type_id (child) + "=" + child.getProperty ("mark").toString());
    return list.joinIntoString (",");
}

juce::ValueTree tree_of (const juce::StringArray& types, bool marked)
{
    auto tree = make_object_tree (ids::UNI);
    for (int i = 0; i < types.size(); ++i)
    {
        auto node = make_dyn_param_node (types[i]);
        if (marked)
            node.setProperty ("mark", i + 1, nullptr);
        tree.appendChild (node, nullptr);
    }
    return tree;
}
} // namespace

TEST (DynParamSync, ChildrenFollowTheReferenceKeepingPlacePropertiesAndTheLaterOfTwins)
{
    struct Case
    {
        juce::StringArray present, reference;
        const char* result;
    };

    // In the first row "a" goes, "b" keeps its mark 2 and "c" arrives unmarked. A reference naming
    // "b" twice still leaves one node.
    const Case cases[] = {
        { { "a", "b" }, { "b", "c" }, "b=2,c=" }, { { "b" }, { "b", "b" }, "b=1" }, { { "x", "x", "b" }, { "b" }, "b=3" },
        { { "b", "b" }, { "b" }, "b=2" },         { {}, { "a", "b" }, "a=,b=" },
    };

    for (const auto& c : cases)
    {
        auto tree = tree_of (c.present, true);
        sync_dyn_param_nodes (tree, tree_of (c.reference, false));
        EXPECT_EQ (describe (tree), c.result) << c.present.joinIntoString (",") << " / " << c.reference.joinIntoString (",");
    }
}

} // namespace tessaron::test
