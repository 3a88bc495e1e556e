/*
 * Checks how an old state tree is brought to the current form: parameter nodes are matched to the
 * processor's layout, envelope settings move from child nodes into host parameters, and fixed
 * modulation sources get ids built from type and index. Modulations refer to sources and
 * destinations by id, so they have to be rewritten together with what they point at. The fixture
 * wires a real TheState to two stub parts, and the tests run the full upgrade or one of its steps
 * and then inspect the tree and the log. The id rules run as a table of cases at the end.
 */
#include "state/ModSrcParamId.h"
#include "state/ObjectTree.h"
#include "state/StateIds.h"
#include "state/TheState.h"
#include "support/StateTestSupport.h"

#include <gtest/gtest.h>

using namespace tessaron;

namespace
{

// Stands in for a real part: it owns a tree of one type, counts how often it is asked to sanitize,
// and can be told to refuse. A refusal is counted as well, so the counter shows whether the step
// ran, not whether it succeeded.
struct SimplePart : TheState::Part
{
    explicit SimplePart (const juce::Identifier& type)
        : TheState::Part (type.toString()),
          tree (make_object_tree (type))
    {
    }

    juce::ValueTree get_tree() override { return tree; }

    bool sanitize (juce::ValueTree& incoming) override
    {
        ++sanitized;
        return accept && incoming.getType() == tree.getType();
    }

    juce::ValueTree tree;
    bool accept = true;
    int sanitized = 0;
};

// The id comes from the caller, so a test can tell a kept id from a replaced one.
juce::ValueTree source (const juce::Identifier& type, const juce::String& object_id, int index)
{
    juce::ValueTree t (type);
    t.setProperty (ids::object_id, object_id, nullptr);
    t.setProperty (ids::MOD_SRC_INDEX, index, nullptr);
    return t;
}

juce::ValueTree dyn_param (const juce::String& object_id, const juce::String& type_id, double value)
{
    juce::ValueTree t (ids::DYN_PARAM);
    t.setProperty (ids::object_id, object_id, nullptr);
    t.setProperty (ids::type_id, type_id, nullptr);
    t.setProperty (ids::value, value, nullptr);
    return t;
}

// Links a source to a destination purely by their ids, which is why changing an id elsewhere must
// also change this node.
juce::ValueTree mod (const juce::String& src, const juce::String& dest)
{
    auto t = make_object_tree (ids::MOD);
    t.setProperty (ids::mod_src_uuid, src, nullptr);
    t.setProperty (ids::mod_dest_uuid, dest, nullptr);
    t.setProperty (ids::type_id, "mod_depth", nullptr);
    t.setProperty (ids::value, 0.5, nullptr);
    return t;
}

const juce::String random_cfo_id = "5e0c5a3b7f2d4c1a9b8e6d4f3a2c1b0e";
const juce::String random_main_adsr_id = "0a1b2c3d4e5f40718293a4b5c6d7e8f9";

/** A state as an older version wrote it: envelope settings as DYN_PARAM nodes, random ids for
    the fixed sources, a parameter that no longer exists and none for the envelope. */
juce::ValueTree make_old_tree()
{
    juce::ValueTree root (ids::qx4_Plugin);
    root.appendChild (make_param_tree ("old_param", 1.0f), nullptr);
    root.appendChild (make_param_tree ("gain", 0.7f), nullptr);
    // The same unknown id a second time, with another value: both copies have to go, not just the
    // first one found.
    root.appendChild (make_param_tree ("old_param", 2.0f), nullptr);

    auto parts = make_object_tree (ids::PARTS);
    auto strip = make_object_tree (ids::mod_strip);

    auto main_adsr = source (ids::MAIN_ADSR, random_main_adsr_id, 0);
    main_adsr.appendChild (dyn_param ("dynA", "A", 0.3), nullptr);
    main_adsr.appendChild (dyn_param ("dynS", "S", 0.6), nullptr);
    // An envelope setting without a host parameter in the expected results; its node has to
    // survive the migration like the other two.
    main_adsr.appendChild (dyn_param ("dynX", "slow_adr", 1.0), nullptr);
    strip.appendChild (main_adsr, nullptr);

    strip.appendChild (source ("CFO", random_cfo_id, 1), nullptr);
    strip.appendChild (source (ids::LFO, "lfo-own-id", 1), nullptr);
    // Already has the form of type, underscore and index, so the upgrade must leave it as it is.
    strip.appendChild (source (ids::EXP, "EXP_2", 2), nullptr);

    auto envelope = source (ids::ADSR, "adsr-id", 2);
    envelope.appendChild (dyn_param ("dynD", "D", 4.0), nullptr);
    strip.appendChild (envelope, nullptr);

    auto mods = make_object_tree (ids::MODS);
    // Both ids differ in case from the nodes they refer to, "dynA" and the lower-case source id,
    // so the upgrade has to match ids without regard to case.
    mods.appendChild (mod (random_cfo_id.toUpperCase(), "DYNA"), nullptr);
    mods.appendChild (mod ("lfo-own-id", "gain"), nullptr);

    parts.appendChild (strip, nullptr);
    parts.appendChild (mods, nullptr);
    root.appendChild (parts, nullptr);
    return root;
}

juce::StringArray param_ids_in_order (const juce::ValueTree& root)
{
    juce::StringArray result;
    for (const auto& child : root)
        if (child.hasType (ids::PARAM))
            result.add (child[ids::id].toString());
    return result;
}

// Returns the first match, or an invalid tree if there is none. A property read from an invalid
// tree converts to 0, so an absent parameter shows up as 0 in a comparison.
juce::ValueTree param_node (const juce::ValueTree& root, const juce::String& id)
{
    for (const auto& child : root)
        if (child.hasType (ids::PARAM) && child[ids::id].toString() == id)
            return child;
    return {};
}

struct UpgradeFixture : ::testing::Test
{
    // The parts are registered by address. They are declared after the state, but all members are
    // built before this body runs, so the addresses are valid here.
    UpgradeFixture()
    {
        state.add_part (&strip);
        state.add_part (&mods);
        state.eternal_object_ids = true;
    }

    juce::ValueTree strip_of (const juce::ValueTree& root) const
    {
        // Looking up a child of an invalid tree gives another invalid tree, so the chain needs no
        // check for a missing PARTS node.
        return root.getChildWithName (ids::PARTS).getChildWithName (ids::mod_strip);
    }

    juce::ValueTree mods_of (const juce::ValueTree& root) const
    {
        return root.getChildWithName (ids::PARTS).getChildWithName (ids::MODS);
    }

    test::LogCapture log;
    test::TestProcessor processor;
    // The order of declaration matters from here on: the parameter state takes the processor and
    // this undo manager, and the state takes the parameter state, so each must be built before its
    // user.
    VoskUndoManager undo { 2, 30000, 500 };
    juce::AudioProcessorValueTreeState parameter_state { processor, &undo, ids::qx4_Plugin, test::make_test_layout() };
    TheState state { 2, std::make_shared<LockWithCounter>(), parameter_state, &undo };
    SimplePart strip { ids::mod_strip };
    SimplePart mods { ids::MODS };
};

} // namespace

TEST_F (UpgradeFixture, OldTreeIsBroughtToTheCurrentForm)
{
    const auto tree = state.upgrade_state (make_old_tree());

    // Parameters: the unknown ones gone, the missing ones added in front, last added first.
    EXPECT_EQ (param_ids_in_order (tree), juce::StringArray ({ "z00_main_adsr_S", "z00_main_adsr_A", "gain" }));
    // Starting from "gain" alone, A goes in front, then S in front of that, which gives S, A,
    // gain.
    EXPECT_EQ (tree.getChild (0)[ids::id].toString(), "z00_main_adsr_S");
    EXPECT_DOUBLE_EQ ((double) param_node (tree, "gain")[ids::value], (double) 0.7f);

    // Envelope values moved from the DYN_PARAM nodes, in single precision.
    EXPECT_EQ ((double) param_node (tree, "z00_main_adsr_A")[ids::value], (double) 0.3f);
    // The node held the double 0.6, but the value passes through a float on its way. The widened
    // float differs slightly from the literal 0.6, so the expected value has to be widened the
    // same way.
    EXPECT_EQ ((double) param_node (tree, "z00_main_adsr_S")[ids::value], (double) 0.6f);
    EXPECT_EQ (strip_of (tree).getChild (0).getNumChildren(), 3) << "the DYN_PARAM nodes stay";

    // Fixed sources got their eternal ids; the others kept theirs.
    const auto strip_tree = strip_of (tree);
    EXPECT_EQ (get_object_id (strip_tree.getChild (0)), "MAIN_ADSR_0UUID");
    EXPECT_EQ (get_object_id (strip_tree.getChild (1)), "CFO_1");
    EXPECT_EQ (get_object_id (strip_tree.getChild (2)), "lfo-own-id");
    EXPECT_EQ (get_object_id (strip_tree.getChild (3)), "EXP_2");
    EXPECT_EQ (get_object_id (strip_tree.getChild (4)), "adsr-id");

    // Modulations follow both the new source id and the new destination.
    const auto first = mods_of (tree).getChild (0);
    EXPECT_EQ (first[ids::mod_src_uuid].toString(), "CFO_1");
    // The old destination named the node with id "dynA". Its type id is "A" and its parent is the
    // main envelope, so the target becomes that envelope's host parameter.
    EXPECT_EQ (first[ids::mod_dest_uuid].toString(), "z00_main_adsr_A");
    const auto second = mods_of (tree).getChild (1);
    EXPECT_EQ (second[ids::mod_src_uuid].toString(), "lfo-own-id");
    EXPECT_EQ (second[ids::mod_dest_uuid].toString(), "gain");

    EXPECT_EQ (log.count_containing ("[ STATIC ] (-) Switched modulation dest_uid DYNA to z00_main_adsr_A"), 1);
    // Built from index 2 and type id "D" of the second envelope. The tree has no parameter node of
    // that name, so the value is reported and dropped.
    EXPECT_EQ (log.count_containing ("[ STATIC ] (-) Ignored DYN PARAM z01_ADSR_02_D"), 1) << "the ADSR rule builds its own id";
    EXPECT_EQ (log.count_containing ("[ STATIC ] (-) Ignored DYN PARAM z00_main_adsr_A"), 0);
    EXPECT_GE (strip.sanitized, 1);
}

TEST_F (UpgradeFixture, SecondUpgradeChangesNothing)
{
    const auto once = state.upgrade_state (make_old_tree());
    // A deep copy is needed, because once and the tree passed to the second upgrade share the same
    // nodes, and a change made in place would show in both.
    const auto snapshot = once.createCopy();
    const auto twice = state.upgrade_state (once);

    EXPECT_TRUE (twice.isEquivalentTo (snapshot)) << twice.toXmlString() << "\nwas\n" << snapshot.toXmlString();
}

TEST_F (UpgradeFixture, StoredEnvelopeParametersKeepTheirValues)
{
    // A current tree carries both the host parameter and the envelope's DYN_PARAM node.
    auto tree = make_old_tree();
    // The envelope's own node still says 0.3. The stored 5.0 must win, or loading a current state
    // would bring back an outdated setting.
    tree.appendChild (make_param_tree ("z00_main_adsr_A", 5.0f), nullptr);

    const auto upgraded = state.upgrade_state (tree);
    EXPECT_EQ ((double) param_node (upgraded, "z00_main_adsr_A")[ids::value], 5.0);
    EXPECT_EQ ((double) param_node (upgraded, "z00_main_adsr_S")[ids::value], (double) 0.6f) << "absent from the tree: migrated";
}

TEST_F (UpgradeFixture, MigrationFindsTheEnvelopeTreesUnderParts)
{
    auto tree = make_old_tree();
    tree.appendChild (make_param_tree ("z00_main_adsr_A", 0.0f), nullptr);
    tree.appendChild (make_param_tree (make_mod_src_param_id ("z01_ADSR", 2, "D"), 0.0f), nullptr);

    // Called directly, this step overwrites the 0.0 in both added nodes. The full upgrade protects
    // stored values, as the test above shows; here the second argument is empty and nothing is
    // held back.
    TheState::migrate_main_adsr (tree, {});

    EXPECT_EQ ((double) param_node (tree, "z00_main_adsr_A")[ids::value], (double) 0.3f);
    EXPECT_EQ ((double) param_node (tree, "z01_ADSR_02_D")[ids::value], 4.0) << "not the main envelope's parameter";
    EXPECT_EQ (log.count_containing ("Ignored DYN PARAM z00_main_adsr_S"), 1) << "no node: logged and left alone";
    EXPECT_EQ (mods_of (tree).getChild (0)[ids::mod_dest_uuid].toString(), "z00_main_adsr_A");
}

TEST (ModSrcParamId, IndexHasTwoDigitsUpToNine)
{
    EXPECT_EQ (make_mod_src_param_id ("z01_ADSR", 3, "A"), "z01_ADSR_03_A");
    // Two digits are a minimum width: 3 becomes 03, while 12 stays as it is.
    EXPECT_EQ (make_mod_src_param_id ("z01_ADSR", 12, "ratio_a"), "z01_ADSR_12_ratio_a");
    EXPECT_EQ (make_mod_src_param_id ("ADSR", 1, "A"), "ADSR_01_A");
}

TEST_F (UpgradeFixture, EternalIdsOnlyWhileSwitchedOn)
{
    state.eternal_object_ids = false;
    const auto tree = state.upgrade_state (make_old_tree());

    EXPECT_EQ (get_object_id (strip_of (tree).getChild (1)), random_cfo_id);
    // The id even keeps its upper-case spelling, which shows that the modulation was not rewritten
    // at all.
    EXPECT_EQ (mods_of (tree).getChild (0)[ids::mod_src_uuid].toString(), random_cfo_id.toUpperCase());
    EXPECT_EQ (strip.sanitized, 0);
}

TEST_F (UpgradeFixture, RefusingPartLeavesItsSourcesAlone)
{
    // The source ids are replaced only in a tree that its part has accepted, so the random id must
    // still be there afterwards.
    strip.accept = false;
    const auto tree = state.upgrade_state (make_old_tree());
    EXPECT_EQ (get_object_id (strip_of (tree).getChild (1)), random_cfo_id);
}

TEST_F (UpgradeFixture, TreeWithoutPartsIsLoggedAndStillGetsItsParameters)
{
    juce::ValueTree tree (ids::qx4_Plugin);
    tree.appendChild (make_param_tree ("stale", 1.0f), nullptr);

    const auto upgraded = state.upgrade_state (tree);

    EXPECT_EQ (log.count_containing ("(2) ERROR - cant enforce eternal object ids as value tree is no valid state"), 1);
    EXPECT_EQ (param_ids_in_order (upgraded), juce::StringArray ({ "z00_main_adsr_S", "z00_main_adsr_A", "gain" }));
    // The tree held no "gain" node, so this value comes from the parameter state and not from the
    // file.
    EXPECT_EQ ((double) param_node (upgraded, "gain")[ids::value], 0.25);
    EXPECT_NEAR ((double) param_node (upgraded, "z00_main_adsr_A")[ids::value], 1.1913, 1e-3) << "the plain default";
}

TEST_F (UpgradeFixture, CompleteParameterListKeepsItsOrder)
{
    juce::ValueTree tree (ids::qx4_Plugin);
    // All three parameters are present, in an order unlike the one the upgrade produces when it
    // adds nodes, so any reordering would be seen.
    for (const auto* id : { "z00_main_adsr_S", "gain", "z00_main_adsr_A" })
        tree.appendChild (make_param_tree (id, 0.5f), nullptr);

    EXPECT_EQ (param_ids_in_order (state.upgrade_param_nodes (tree)),
               juce::StringArray ({ "z00_main_adsr_S", "gain", "z00_main_adsr_A" }));
}

struct EternalIdCase
{
    const char* type;
    const char* old_id;
    int index;
    const char* expected;
};

std::ostream& operator<< (std::ostream& out, const EternalIdCase& c)
{
    return out << c.type << " " << c.old_id;
}

class EternalIds : public UpgradeFixture, public ::testing::WithParamInterface<EternalIdCase>
{
};

TEST_P (EternalIds, FixedSourcesGetIdsThatNeverChange)
{
    juce::ValueTree root (ids::qx4_Plugin);
    auto parts = make_object_tree (ids::PARTS);
    auto strip_tree = make_object_tree (ids::mod_strip);
    strip_tree.appendChild (source (juce::Identifier (GetParam().type), GetParam().old_id, GetParam().index), nullptr);
    parts.appendChild (strip_tree, nullptr);
    root.appendChild (parts, nullptr);

    // Works on the tree in place. strip_tree is a handle to the same node that hangs below root,
    // so the new id can be read through it.
    state.enforce_eternal_object_ids (root);
    EXPECT_EQ (get_object_id (strip_tree.getChild (0)), GetParam().expected);
}

// Fixed sources get their type and index, such as CFO with index 2 giving CFO_2. The main envelope
// has its own fixed id, but one that already starts with MAIN_ADSR_ is kept. LFO and UNI sources
// keep whatever id they had.
INSTANTIATE_TEST_SUITE_P (
    Sources, EternalIds,
    ::testing::Values (EternalIdCase { "CFO", "9f8e7d6c5b4a49382716a5b4c3d2e1f0", 2, "CFO_2" },
                       EternalIdCase { "MAIN_ADSR", "9f8e7d6c5b4a49382716a5b4c3d2e1f0", 0, "MAIN_ADSR_0UUID" },
                       EternalIdCase { "MAIN_ADSR", "MAIN_ADSR_custom", 0, "MAIN_ADSR_custom" },
                       EternalIdCase { "MAC", "abc", 3, "MAC_3" }, EternalIdCase { "MATH", "abc", 1, "MATH_1" },
                       EternalIdCase { "MIDI", "abc", 1, "MIDI_1" }, EternalIdCase { "EXP", "abc", 1, "EXP_1" },
                       EternalIdCase { "LFO", "abc", 1, "abc" }, EternalIdCase { "UNI", "abc", 1, "abc" }));
