/*
 * Checks the registry that keeps modulations as children of a tree and answers queries by source
 * and destination. Adding and removing go through the undo manager and change the tree; the lookup
 * map, the depth parameters and the signals follow from the tree, so undo and direct edits have
 * the same effect. Some tests therefore append raw nodes, as a stored state might contain them, to
 * reach cases the public calls refuse or merge: duplicates, missing sources and depths that are
 * not numbers.
 */
#include "ModulationFixture.h"

#include "state/ObjectTree.h"

namespace tessaron::test
{
namespace
{

const juce::String cutoff_id = "fil_cutoff_a";

struct SignalLog : Receiver
{
    explicit SignalLog (ModulationRegistry& registry)
    {
        registry._on_modulation_added.connect (this, [this] (juce::String s, juce::String d) { added.add (s + ">" + d); });
        registry._on_modulation_removed.connect (this, [this] (juce::String s, juce::String d) { removed.add (s + ">" + d); });
    }
    // Must happen before the arrays are destroyed, since the connected lambdas write into them
    // through this object.
    ~SignalLog() override { Receiver::disconnect(); }
    juce::StringArray added, removed;
};

// Builds a node without asking the registry, so it can describe a pair that adding would refuse.
// An empty source or destination leaves the property out altogether, which is not the same as
// storing an empty string.
juce::ValueTree mod_child (const juce::String& src, const juce::String& dst, double depth)
{
    auto child = make_object_tree (ids::MOD);
    if (src.isNotEmpty())
        child.setProperty (ids::mod_src_uuid, src, nullptr);
    if (dst.isNotEmpty())
        child.setProperty (ids::mod_dest_uuid, dst, nullptr);
    child.setProperty (ids::type_id, "mod_depth", nullptr);
    child.setProperty (ids::value, depth, nullptr);
    return child;
}

} // namespace

using Modulations = ModulationFixture;

TEST_F (Modulations, AddIsOneNamedUndoStepAndUndoRemovesIt)
{
    add_source ("SRC");
    SignalLog signals (*mods);

    mods->add_modulation ("SRC", cutoff_id, 0.25f);

    ASSERT_EQ (mods->tree.getNumChildren(), 1);
    const auto child = mods->tree.getChild (0);
    EXPECT_EQ (child[ids::mod_src_uuid].toString(), "SRC");
    EXPECT_EQ (child[ids::mod_dest_uuid].toString(), cutoff_id);
    EXPECT_EQ (child[ids::type_id].toString(), "mod_depth");
    // The depth arrives as a float and is stored as a double. 0.25 is exact in both, so the next
    // line can compare without a tolerance.
    EXPECT_TRUE (child[ids::value].isDouble());
    EXPECT_EQ ((double) child[ids::value], 0.25);
    EXPECT_EQ (undo.getUndoDescription(), "Add modulation : SRC => " + cutoff_id);
    EXPECT_TRUE (mods->has_modulation ("SRC", cutoff_id));
    EXPECT_TRUE (mods->has_modulations_from ("SRC"));
    EXPECT_FLOAT_EQ (mods->get_depth_param ("SRC", cutoff_id)->get_value(), 0.25f);
    EXPECT_EQ (signals.added, juce::StringArray ("SRC>" + cutoff_id));

    // Undo only puts the tree back; the map, the depth parameter and the removed signal have to
    // follow from that change.
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (mods->tree.getNumChildren(), 0);
    EXPECT_FALSE (mods->has_modulation ("SRC", cutoff_id));
    EXPECT_EQ (mods->get_depth_param ("SRC", cutoff_id), nullptr);
    EXPECT_EQ (signals.removed, juce::StringArray ("SRC>" + cutoff_id));
}

TEST_F (Modulations, AddingAnExistingPairUpdatesItsDepth)
{
    add_source ("SRC");
    mods->add_modulation ("SRC", cutoff_id, 0.25f);
    // Held across the second call to show that the same depth object takes the new value, so
    // whoever already holds it sees the change.
    const auto depth = mods->get_depth_param ("SRC", cutoff_id);

    mods->add_modulation ("SRC", cutoff_id, -0.5f);
    EXPECT_EQ (mods->tree.getNumChildren(), 1);
    EXPECT_FLOAT_EQ (depth->get_value(), -0.5f);

    // Goes back to 0.25, not to an empty tree, so the second call must have been an undo step of
    // its own.
    ASSERT_TRUE (undo.undo());
    EXPECT_FLOAT_EQ (depth->get_value(), 0.25f);
}

TEST_F (Modulations, UnknownSourceIsRefusedWithALogLine)
{
    mods->add_modulation ("GHOST", cutoff_id, 0.5f);
    EXPECT_EQ (mods->tree.getNumChildren(), 0);
    // The refusal must come before an undo step is opened, or the user could undo something that
    // never happened.
    EXPECT_FALSE (undo.canUndo());
    EXPECT_EQ (log.count_containing ("ModulationRegistry wants to create modulation for non-existing ModSrc=GHOST"), 1);
}

TEST_F (Modulations, RemoveOneOfTwoStoredDuplicatesKeepsTheOtherActing)
{
    auto source = add_source ("SRC", 1.0f);
    SignalLog signals (*mods);
    // Appended directly, because adding the same pair twice would update the first node. The later
    // node decides the depth, here 0.5.
    mods->tree.appendChild (mod_child ("SRC", cutoff_id, 0.25), nullptr);
    mods->tree.appendChild (mod_child ("SRC", cutoff_id, 0.5), nullptr);
    EXPECT_FLOAT_EQ (mods->get_depth_param ("SRC", cutoff_id)->get_value(), 0.5f);

    // Removing the acting node must fall back to the remaining one with 0.25. Forgetting the pair
    // here would leave a stored modulation without effect.
    mods->tree.removeChild (1, nullptr);
    ASSERT_TRUE (mods->has_modulation ("SRC", cutoff_id));
    EXPECT_FLOAT_EQ (mods->get_depth_param ("SRC", cutoff_id)->get_value(), 0.25f);
    // The pair is still modulated, so listeners hear nothing yet; the signal comes when the last
    // node goes.
    EXPECT_TRUE (signals.removed.isEmpty());

    params->update_global_offsets();
    EXPECT_FLOAT_EQ (param (cutoff_id)->offsets.mono.load(), 0.25f);

    mods->remove_modulation ("SRC", cutoff_id);
    EXPECT_FALSE (mods->has_modulation ("SRC", cutoff_id));
    EXPECT_EQ (signals.removed.size(), 1);
}

TEST_F (Modulations, SanitizeDropsUnknownDestinationsAndDuplicatesButKeepsUnknownSources)
{
    juce::ValueTree incoming (ids::MODS);
    incoming.appendChild (mod_child ("A", cutoff_id, 0.1), nullptr);
    incoming.appendChild (mod_child ("A", "no_such_param", 0.2), nullptr);
    incoming.appendChild (mod_child ("A", "", 0.3), nullptr); // reads as INVALID
    incoming.appendChild (mod_child ("GHOST", cutoff_id, 0.4), nullptr);
    incoming.appendChild (mod_child ("A", cutoff_id, 0.5), nullptr);

    // Five nodes become two. The unknown and the missing destination go, and of the two A nodes
    // the later one with 0.5 stays, as in the live tree where the later node decides. GHOST stays
    // although no such source exists.
    ASSERT_TRUE (mods->sanitize (incoming));
    ASSERT_EQ (incoming.getNumChildren(), 2);
    EXPECT_EQ (incoming.getChild (0)[ids::mod_src_uuid].toString(), "GHOST");
    EXPECT_EQ ((double) incoming.getChild (1)[ids::value], 0.5);

    juce::ValueTree other ("OTHER");
    EXPECT_FALSE (mods->sanitize (other));
}

TEST_F (Modulations, QueriesAndComputerFollowTheMap)
{
    add_source ("A", 1.0f);
    add_source ("B", 0.5f);
    mods->add_modulation ("A", cutoff_id, 0.5f);
    mods->add_modulation ("B", cutoff_id, -1.0f);
    mods->add_modulation ("A", "fil_resonance_a", 0.2f);
    ASSERT_TRUE (params->has_param ("fil_resonance_a"));

    auto sources = mods->get_sources_of (cutoff_id);
    // Sorted because the order of the answer is not part of what is checked.
    sources.sort (false);
    EXPECT_EQ (sources, juce::StringArray ({ "A", "B" }));

    const auto destinations = mods->get_destinations_of ("A");
    ASSERT_EQ (destinations.size(), 2u);
    for (const auto& d : destinations)
    {
        // The names must be those of the destination parameter's own definition, so a list of
        // destinations can be shown without further lookups.
        EXPECT_EQ (d.name, param (d.mod_dest_uuid)->def.name);
        EXPECT_EQ (d.short_name, param (d.mod_dest_uuid)->def.short_name);
    }

    const auto computer = mods->create_mod_value_offset_computer (cutoff_id);
    EXPECT_EQ (computer->get_num_sources(), 2);
    EXPECT_FLOAT_EQ (computer->compute_mono_offsets().first, 0.0f); // 0.5 x 1 - 1 x 0.5
    EXPECT_FALSE (mods->has_modulations_from ("C"));
    EXPECT_TRUE (mods->get_destinations_of ("C").empty());
}

TEST_F (Modulations, SourceLeftOutOfTheComputerWithALogLine)
{
    // The node stays in the tree, but a missing source has nothing to read, so the computer is
    // built without it.
    mods->tree.appendChild (mod_child ("GHOST", cutoff_id, 0.4), nullptr);
    EXPECT_FALSE (mods->create_mod_value_offset_computer (cutoff_id)->has_sources());
    // At least one line, as building a computer when the node was appended may already have logged
    // the same.
    EXPECT_GE (log.count_containing ("ModulationRegistry::create_mod_value_offset_computer - non existing src:GHOST"), 1);
}

TEST_F (Modulations, RemoveAllJoinsTheOpenStep)
{
    add_source ("A");
    add_source ("B");
    mods->add_modulation ("A", cutoff_id, 0.5f);
    mods->add_modulation ("B", cutoff_id, 0.5f);
    mods->add_modulation ("A", "fil_resonance_a", 0.5f);

    // Opened by the caller, who has a larger action in mind. The removals must join this step, so
    // its name is still there afterwards.
    undo.begin_transaction ("Remove block");
    // Takes out both nodes aimed at the cutoff and leaves the one from A to the resonance, which
    // the next call removes by its source.
    mods->remove_all_modulations_to (cutoff_id);
    EXPECT_EQ (mods->tree.getNumChildren(), 1);
    EXPECT_EQ (undo.getUndoDescription(), "Remove block");

    mods->remove_all_modulations_from ("A");
    EXPECT_EQ (mods->tree.getNumChildren(), 0);

    // A single undo brings back three nodes, which shows that neither removal opened a step of its
    // own.
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (mods->tree.getNumChildren(), 3);
}

TEST_F (Modulations, RemovingInvalidDestinationDoesNothing)
{
    // INVALID is also what a node without a destination reads as, so it names no parameter, and
    // the call must return without opening an undo step.
    mods->remove_modulation ("A", "INVALID");
    EXPECT_FALSE (undo.canUndo());
}

TEST_F (Modulations, NanDepthReadsAsZero)
{
    add_source ("A", 1.0f);
    // With a source at 1 the product would be NaN, and a sum stays NaN once one term is. Reading
    // the depth as zero stops it before it reaches an offset.
    mods->tree.appendChild (mod_child ("A", cutoff_id, std::nan ("")), nullptr);
    EXPECT_EQ (mods->get_depth_param ("A", cutoff_id)->get_value(), 0.0f);

    // Both paths are run, as the mono sum and the voice sum are made by separate calls.
    params->update_global_offsets();
    params->update_voice_offsets (0);
    EXPECT_EQ (param (cutoff_id)->offsets.mono.load(), 0.0f);
    EXPECT_EQ (param (cutoff_id)->offsets.get_voice_offset (0), 0.0f);
}

} // namespace tessaron::test
