/*
 * Checks the helpers that give tree nodes their object ids, build and set PARAM nodes, collect
 * DYN_PARAM types and count invalid trees. The tests build small trees by hand and look at the
 * nodes afterwards. Since a ValueTree is a handle to a shared node, changes made through a root
 * show in the handles kept to its children.
 */
#include "state/ObjectTree.h"
#include "state/StateIds.h"

#include <gtest/gtest.h>

#include <regex>

using namespace tessaron;

TEST (ObjectTree, IdsAreFreshVersionFourUuidsInLowerCaseHex)
{
    const auto a = get_object_id (make_object_tree (ids::PARTS));
    const auto b = get_object_id (make_object_tree (ids::PARTS));

    EXPECT_NE (a, b);

    for (const auto& id : { a, b })
    {
        EXPECT_TRUE (std::regex_match (id.toStdString(), std::regex ("[0-9a-f]{32}"))) << id;
        // Without the dashes of 8-4-4-4-12, the version digit lands at index 8 + 4 = 12 and the
        // variant digit at 12 + 4 = 16.
        EXPECT_EQ (id[12], '4') << id;                                   // version
        EXPECT_TRUE (juce::String ("89ab").containsChar (id[16])) << id; // variant
    }
}

TEST (ObjectTree, MadeTreeHoldsOnlyItsIdAndMissingIdReadsEmpty)
{
    const auto tree = make_object_tree (ids::MODS);
    EXPECT_TRUE (tree.hasType (ids::MODS));
    EXPECT_EQ (tree.getNumProperties(), 1);
    EXPECT_EQ (get_object_id (juce::ValueTree (ids::MOD)), juce::String());
}

TEST (ObjectTree, RenewingIdsReachesEverySubtreeAlsoWhenHeldElsewhere)
{
    auto root = make_object_tree (ids::PARTS);
    auto strip = make_object_tree (ids::mod_strip);
    auto source = make_object_tree (ids::LFO);
    strip.appendChild (source, nullptr);
    root.appendChild (strip, nullptr);

    const juce::StringArray before { get_object_id (root), get_object_id (strip), get_object_id (source) };
    renew_object_ids (root);
    const juce::StringArray after { get_object_id (root), get_object_id (strip), get_object_id (source) };

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NE (before[i], after[i]);
        EXPECT_EQ (after[i].length(), 32);
        // indexOf gives the first match, so a result other than i means an earlier id is the same.
        EXPECT_FALSE (after.indexOf (after[i]) != i); // all three distinct
    }
}

TEST (ObjectTree, ParamNodesAreMadeReadAndSetByIdAmongSiblings)
{
    const auto node = make_param_tree ("cutoff", 0.25f);
    EXPECT_EQ (node.getPropertyName (0), ids::id);
    EXPECT_EQ (node.getPropertyName (1), ids::value);
    EXPECT_TRUE (node[ids::value].isDouble());

    const auto read = read_param_node (node);
    EXPECT_EQ (read.id, "cutoff");
    EXPECT_DOUBLE_EQ ((double) read.value, 0.25);
    EXPECT_TRUE (read_param_node (juce::ValueTree (ids::PARAM)).value.isVoid());

    juce::ValueTree root (ids::qx4_Plugin);
    // Same id but another type, and placed first: the setter must match on both. Of the two real
    // PARAM nodes behind it only the first takes 0.75, while the second stays at 0.0.
    juce::ValueTree impostor ("NOT_PARAM");
    impostor.setProperty (ids::id, "cutoff", nullptr);
    root.appendChild (impostor, nullptr);
    root.appendChild (make_param_tree ("cutoff", 0.0f), nullptr);
    root.appendChild (make_param_tree ("cutoff", 0.0f), nullptr);

    set_param_node_value (root, "cutoff", 0.75f);
    EXPECT_FALSE (root.getChild (0).hasProperty (ids::value));
    EXPECT_DOUBLE_EQ ((double) root.getChild (1)[ids::value], 0.75);
    EXPECT_DOUBLE_EQ ((double) root.getChild (2)[ids::value], 0.0);

    set_param_node_value (root, "unknown", 1.0f); // nothing to set, nothing changes
    EXPECT_EQ (root.getNumChildren(), 3);
}

TEST (ObjectTree, DynParamTypesAreCollectedInOrderWithoutSearchingInsideThem)
{
    auto dyn = [] (const char* type) {
        juce::ValueTree t (ids::DYN_PARAM);
        if (type != nullptr)
            t.setProperty (ids::type_id, type, nullptr);
        return t;
    };

    juce::ValueTree strip (ids::mod_strip);
    juce::ValueTree lfo (ids::LFO);
    lfo.appendChild (dyn ("rate"), nullptr);
    auto outer = dyn ("shape");
    // hidden sits inside shape, so it must not be listed. The node without type_id, added after
    // lfo, still counts and gives the empty string at the end.
    outer.appendChild (dyn ("hidden"), nullptr);
    lfo.appendChild (outer, nullptr);
    strip.appendChild (lfo, nullptr);
    strip.appendChild (dyn (nullptr), nullptr);

    EXPECT_EQ (collect_dyn_param_types (strip), juce::StringArray ({ "rate", "shape", "" }));
}

TEST (ObjectTree, InvalidTreesAreCounted)
{
    // Starting at 5 shows that the function adds to the caller's counter instead of resetting it.
    int counter = 5;
    count_invalid_trees (make_object_tree (ids::PARTS), counter);
    EXPECT_EQ (counter, 5);
    count_invalid_trees (juce::ValueTree(), counter);
    EXPECT_EQ (counter, 6);

    EXPECT_FALSE (has_invalid_trees (make_object_tree (ids::PARTS)));
    EXPECT_TRUE (has_invalid_trees (juce::ValueTree()));
}
