/*
 * Checks that a strip's value tree and the sequence its chain plays stay in step through adding,
 * swapping, removing, undoing and loading. Strip edits go into the tree and from there reach the
 * chain, which publishes a new sequence; tree_ids() reads one side and sequence_ids() the other.
 * Some tests call the chain directly or write into the tree to drive the two apart. The sanitize
 * tests work on detached trees, and the last test sends such a tree through a full state load.
 */
#include "blocks/BlockFixture.h"

#include "state/ObjectTree.h"

namespace tessaron::test
{
namespace
{

class Strip : public BlockFixture
{
};

TEST_F (Strip, ModulesAddedInOrderDriveTheSequenceAndStartFromDefaults)
{
    // Both values are moved away from their default of 0.5, so the checks further down can tell a
    // reset from a value that was never touched.
    set01 ("fx1_GainTest_1_Gain", 0.9f);
    set01 ("fx1_GainTest_1_Mode", 0.0f);

    add ("PassThru_1");
    auto gain = add ("GainTest_1");
    add ("PassThru_2");

    EXPECT_EQ (tree_ids (*fx_strip), juce::StringArray ({ "PassThru_1", "GainTest_1", "PassThru_2" }));
    EXPECT_EQ (sequence_ids (*fx_chain), tree_ids (*fx_strip));
    EXPECT_EQ (gain.getType(), ids::BLOCK_VT);
    EXPECT_EQ (gain.getProperty (ids::BLOCK_NAME).toString(), "GAIN");
    EXPECT_EQ ((int) gain.getProperty (ids::INSTANCE), 1);
    EXPECT_FALSE (gain.hasProperty (ids::object_id));

    EXPECT_FLOAT_EQ (param ("fx1_GainTest_1_Gain")->get_value01(), 0.5f);
    EXPECT_FLOAT_EQ (param ("fx1_GainTest_1_Mode")->get_value01(), 0.5f);
    EXPECT_TRUE (block ("GainTest_1").in_use);
    // Both GainTest instances exist from the start; adding one marks that one alone as in use.
    EXPECT_FALSE (block ("GainTest_2").in_use);
    EXPECT_EQ (preset_names["fx1_GainTest_1"], "DEFAULT");
    EXPECT_EQ (block ("PassThru_2").get_chain_index(), 2);
}

TEST_F (Strip, EditsAreCopyOnWriteAndEachPublishesANewGeneration)
{
    add ("PassThru_1");
    // Holding the old sequence across the edit stands in for a reader that is still using it: it
    // must keep its single block.
    auto before = fx_chain->get_sequence();
    add ("GainTest_1");
    auto after = fx_chain->get_sequence();

    EXPECT_EQ (before->size(), 1);
    EXPECT_EQ (after->size(), 2);
    EXPECT_EQ (after->generation, before->generation + 1);
    // Only the list is copied. The block itself is shared by both sequences, so its state carries
    // over.
    EXPECT_EQ (before->get (0), after->get (0));
}

TEST_F (Strip, SwapMovesTheFirstModuleBehindTheOthersUnderOneUndoStep)
{
    add ("PassThru_1");
    add ("GainTest_1");
    add ("PassThru_2");
    // Closes the step that holds the three adds; otherwise the undo below would take them back
    // together with the swap.
    undo.beginNewTransaction();

    // This is a move, not an exchange: PassThru_1 goes to index 2 and the other two shift forward.
    // Exchanging the ends would give PassThru_2, GainTest_1, PassThru_1.
    fx_strip->swap_modules (0, 2, true);

    EXPECT_EQ (tree_ids (*fx_strip), juce::StringArray ({ "GainTest_1", "PassThru_2", "PassThru_1" }));
    EXPECT_EQ (sequence_ids (*fx_chain), tree_ids (*fx_strip));
    EXPECT_EQ (undo.getUndoDescription(), "Swap Modules 0 and 2 in fx1");

    undo.undo();
    EXPECT_EQ (tree_ids (*fx_strip), juce::StringArray ({ "PassThru_1", "GainTest_1", "PassThru_2" }));
    EXPECT_EQ (sequence_ids (*fx_chain), tree_ids (*fx_strip));
}

TEST_F (Strip, InvalidSwapsChangeNothing)
{
    add ("PassThru_1");
    add ("GainTest_1");
    const int generation = fx_chain->get_sequence()->generation;

    // With two modules the valid indices are 0 and 1, so the pairs cover a target past the end, a
    // negative source and a module swapped with itself.
    for (auto [a, b] : { std::pair { 0, 2 }, std::pair { -1, 0 }, std::pair { 1, 1 } })
        fx_strip->swap_modules (a, b, true);

    EXPECT_EQ (sequence_ids (*fx_chain), juce::StringArray ({ "PassThru_1", "GainTest_1" }));
    // An unchanged generation shows that no new sequence was published, not even one with the same
    // content.
    EXPECT_EQ (fx_chain->get_sequence()->generation, generation);
}

TEST_F (Strip, RemovingAModuleTakesItsModulationsInTheSameUndoStep)
{
    add_source ("SRC", 0.5f);
    add ("PassThru_1");
    auto gain = add ("GainTest_1");
    // One modulation goes to each block, so the test can tell removing the block's own modulations
    // from removing all those of the source.
    mods->add_modulation ("SRC", "fx1_GainTest_1_Gain", 0.5f);
    mods->add_modulation ("SRC", "fx1_PassThru_1_Mix", 0.5f);
    undo.beginNewTransaction();

    fx_strip->remove_module (gain, true);

    EXPECT_EQ (undo.getUndoDescription(), "Remove Module GainTest_1 from fx1");
    EXPECT_FALSE (mods->has_modulation ("SRC", "fx1_GainTest_1_Gain"));
    EXPECT_TRUE (mods->has_modulation ("SRC", "fx1_PassThru_1_Mix"));
    EXPECT_EQ (sequence_ids (*fx_chain), juce::StringArray ({ "PassThru_1" }));
    EXPECT_FALSE (block ("GainTest_1").in_use);
    // The neighbour hears nothing of the removal: its only event is its own insertion.
    EXPECT_EQ (block<PassBlock> ("PassThru_1").events, juce::StringArray ({ "inserted" }));

    // A single undo must bring back both the module and its modulation, at the module's old place.
    undo.undo();
    EXPECT_TRUE (mods->has_modulation ("SRC", "fx1_GainTest_1_Gain"));
    EXPECT_EQ (sequence_ids (*fx_chain), juce::StringArray ({ "PassThru_1", "GainTest_1" }));
}

TEST_F (Strip, RemovedBlockHearsRemovingThenRemoved)
{
    add ("PassThru_1");
    fx_strip->remove_module_at (0);
    EXPECT_EQ (block<PassBlock> ("PassThru_1").events, juce::StringArray ({ "inserted", "removing", "removed" }));

    fx_strip->remove_module_at (5); // not a child: nothing
    EXPECT_EQ (fx_chain->get_sequence()->size(), 0);
}

TEST_F (Strip, UnknownAndRepeatedModulesAreRefused)
{
    add ("PassThru_1");

    BlockBase unknown;
    unknown.instance_id = "Nope_1";
    // A refused module is reported by an invalid tree, which callers have to check before using
    // the result.
    EXPECT_FALSE (fx_strip->add_module (unknown).isValid());
    EXPECT_EQ (log.count_containing ("Can't add pedal Nope_1"), 1);

    EXPECT_FALSE (add ("PassThru_1").isValid());
    EXPECT_EQ (tree_ids (*fx_strip), juce::StringArray ({ "PassThru_1" }));
}

TEST_F (Strip, ChainRefusesInsertsPastTheEndAndInstancesAlreadyInUse)
{
    add ("PassThru_1");

    // Positions from 0 up to the size are accepted. The size is 1 here, so 2 is refused, while 1
    // appends in the last call.
    fx_chain->insert_block ("GainTest_1", 2);
    EXPECT_EQ (log.count_containing ("Can't insert block GainTest_1 at invalid pos 2"), 1);

    fx_chain->insert_block ("PassThru_1", 0);
    EXPECT_EQ (log.count_containing ("block_chain: insert block PassThru_1 is already set to be used!"), 1);

    fx_chain->insert_block ("Ghost_1", 0);
    EXPECT_EQ (log.count_containing ("Can't add block Ghost_1 as it is unknown."), 1);

    fx_chain->insert_block ("GainTest_1", 1); // at size: appends
    EXPECT_EQ (sequence_ids (*fx_chain), juce::StringArray ({ "PassThru_1", "GainTest_1" }));
}

// A module the chain refused (here written straight into the tree, as an old undo step or an
// unsanitised state could) leaves tree and sequence apart: edits must still hit the right block.
TEST_F (Strip, EditsFollowTheInstanceIdWhenTreeAndSequenceDiffer)
{
    add ("PassThru_1");
    add ("GainTest_1");
    BlockBase ghost;
    ghost.instance_id = "Ghost_1";
    // Index -1 appends, giving PassThru_1, GainTest_1, Ghost_1; the move then puts the ghost
    // first. Each real module now stands one place later in the tree than in the sequence.
    fx_strip->tree.addChild (ghost.to_tree(), -1, &undo);
    fx_strip->tree.moveChild (2, 0, &undo);
    ASSERT_EQ (tree_ids (*fx_strip), juce::StringArray ({ "Ghost_1", "PassThru_1", "GainTest_1" }));
    ASSERT_EQ (sequence_ids (*fx_chain), juce::StringArray ({ "PassThru_1", "GainTest_1" }));

    // Tree index 1 is PassThru_1, but sequence index 1 is GainTest_1. Passing the index straight
    // on to the chain would remove the wrong block.
    fx_strip->remove_module_at (1);
    EXPECT_EQ (sequence_ids (*fx_chain), juce::StringArray ({ "GainTest_1" }));
    EXPECT_FALSE (block ("PassThru_1").in_use);

    // This removes the ghost, which the sequence does not hold. GainTest_1 is at sequence index 0
    // and must stay.
    fx_strip->remove_module_at (0);
    EXPECT_EQ (sequence_ids (*fx_chain), juce::StringArray ({ "GainTest_1" }));
}

TEST_F (Strip, InvalidIndexEditsOfTheChainDoNothing)
{
    add ("PassThru_1");

    fx_chain->remove_block_at (3);
    fx_chain->remove_block_at (-1);
    // The source is valid and the target is not; the block must not be taken out before the target
    // is checked.
    fx_chain->move_block (0, 4);

    EXPECT_EQ (sequence_ids (*fx_chain), juce::StringArray ({ "PassThru_1" }));
    EXPECT_TRUE (block ("PassThru_1").in_use);
}

TEST_F (Strip, RemoveAllJoinsTheCallersStep)
{
    add ("PassThru_1");
    add ("GainTest_2");
    undo.beginNewTransaction ("clear all");

    fx_chain->clear();

    EXPECT_EQ (fx_strip->tree.getNumChildren(), 0);
    EXPECT_EQ (fx_chain->get_sequence()->size(), 0);
    // The caller's name is still there, so clear() neither opened a step of its own nor renamed
    // this one.
    EXPECT_EQ (undo.getUndoDescription(), "clear all");
}

TEST_F (Strip, StripPropertiesReachTheirBlockWithoutThePrefix)
{
    struct Heard : Receiver
    {
        // Disconnects while names still exists: the block belongs to the fixture and outlives this
        // local receiver, and its signal would otherwise keep a handler that refers to a destroyed
        // object.
        ~Heard() override { Receiver::disconnect(); }
        juce::StringArray names;
    } heard;

    block ("PassThru_2")._on_property_changed.connect (&heard, [&heard] (juce::String n) { heard.names.add (n); });

    // The property name is the module id, an underscore and the block's own key. PassThru_2 hears
    // only "gear", and the next line, meant for PassThru_1, must not reach it.
    fx_strip->tree.setProperty ("fx1_PassThru_2_gear", 1, nullptr);
    fx_strip->tree.setProperty ("fx1_PassThru_1_gear", 1, nullptr);

    EXPECT_EQ (heard.names, juce::StringArray ({ "gear" }));
}

//==============================================================================
struct SanitizeCase
{
    std::vector<const char*> incoming;
    std::vector<const char*> kept;
    // Text expected once in the log; an empty string skips that check.
    const char* logged;
};

// Uses WithParamInterface because BlockFixture already brings in ::testing::Test, which
// TestWithParam would add a second time.
class StripSanitize : public BlockFixture, public ::testing::WithParamInterface<SanitizeCase>
{
};

TEST_P (StripSanitize, RepairsIncomingModules)
{
    juce::ValueTree incoming ("fx1");

    for (auto* iid : GetParam().incoming)
    {
        BlockBase b;
        b.instance_id = iid;
        incoming.addChild (b.to_tree(), -1, nullptr);
    }

    // Repairs the tree in place and returns true even when it had to remove modules; false is kept
    // for a tree it cannot use.
    EXPECT_TRUE (fx_strip->sanitize (incoming));

    juce::StringArray kept;
    for (auto child : incoming)
        kept.add (child.getProperty (ids::BLOCK_IID).toString());

    juce::StringArray expected;
    for (auto* iid : GetParam().kept)
        expected.add (iid);

    EXPECT_EQ (kept, expected);

    if (*GetParam().logged != 0)
    {
        EXPECT_EQ (log.count_containing (GetParam().logged), 1);
    }
}

// Of two equal instance ids the first is kept, so the third case ends as GainTest_2, PassThru_1
// and the remaining order is unchanged.
INSTANTIATE_TEST_SUITE_P (Modules, StripSanitize,
                          ::testing::Values (SanitizeCase { { "PassThru_1", "GainTest_2" }, { "PassThru_1", "GainTest_2" }, "" },
                                             SanitizeCase { { "PassThru_1", "Reverb_9", "GainTest_2" },
                                                            { "PassThru_1", "GainTest_2" },
                                                            "Removed unavailable pedal: Reverb_9" },
                                             SanitizeCase { { "GainTest_2", "PassThru_1", "GainTest_2" },
                                                            { "GainTest_2", "PassThru_1" },
                                                            "Removed duplicate pedal: GainTest_2" }));

TEST_F (Strip, SanitizeRefusesAnotherStripOrNoTree)
{
    // A default-constructed ValueTree is invalid and stands for a state without this strip.
    juce::ValueTree other ("exp1"), none;
    EXPECT_FALSE (fx_strip->sanitize (other));
    EXPECT_FALSE (fx_strip->sanitize (none));
}

TEST_F (Strip, AHostStateWithADuplicateLoadsEachInstanceOnce)
{
    add ("PassThru_2");

    juce::MemoryBlock chunk;
    state->get_plugin_state (chunk, false);
    // Reading the chunk back gives a separate tree, so the edits below do not touch the live strip
    // until the state is set.
    auto root = juce::ValueTree::readFromData (chunk.getData(), chunk.getSize());
    auto strip = root.getChildWithName (ids::PARTS).getChildWithName ("fx1");
    ASSERT_TRUE (strip.isValid());
    BlockBase b;
    b.instance_id = "GainTest_1";
    // to_tree() is called for each child because a ValueTree node can have only one parent: adding
    // the same node twice would not make a duplicate.
    strip.addChild (b.to_tree(), -1, nullptr);
    strip.addChild (b.to_tree(), -1, nullptr);

    state->set_plugin_state (root, "switch sound", {}, false);

    EXPECT_EQ (tree_ids (*fx_strip), juce::StringArray ({ "PassThru_2", "GainTest_1" }));
    EXPECT_EQ (sequence_ids (*fx_chain), tree_ids (*fx_strip));
}

} // namespace
} // namespace tessaron::test
