/*
 * Checks the state object that hangs its parts under the parameter tree: how parts are registered,
 * which listeners an edit reaches, and when the state counts as unsaved. StateFixture builds the
 * state, two parts and an undo manager, and SignalLog records the signals; a test registers the
 * parts it needs. Edits go straight into the value trees, and the recorded calls, signals and log
 * lines are compared afterwards. Loads and undo steps hold the unsaved flag still until a delayed
 * step has run, so those tests pump the message loop to get past the delay.
 */
#include "state/ObjectTree.h"
#include "state/StateIds.h"
#include "state/TheState.h"
#include "state/TreeEquivalence.h"
#include "support/StateTestSupport.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace tessaron;

namespace
{

/** Records what reaches a listener. */
struct Calls
{
    juce::StringArray property_changes; // "type.property"
    juce::StringArray children_added;   // "parent>child"
    juce::StringArray children_removed;
    int order_changes = 0;
};

// The inherited constructors let a test make a listener with a type, which is passed over for
// property changes of other types, or one without a type, which hears them regardless.
struct RecordingListener : TheState::Listener
{
    using TheState::Listener::Listener;

    void on_child_added (juce::ValueTree& parent, juce::ValueTree& child) override
    {
        calls.children_added.add (parent.getType().toString() + ">" + child.getType().toString());
    }

    void on_child_removed (juce::ValueTree& parent, juce::ValueTree& child, int) override
    {
        calls.children_removed.add (parent.getType().toString() + ">" + child.getType().toString());
    }

    void on_child_order_changed (juce::ValueTree&, int, int) override { ++calls.order_changes; }

    void on_property_changed (juce::ValueTree& tree, const juce::Identifier& property) override
    {
        calls.property_changes.add (tree.getType().toString() + "." + property.toString());
    }

    Calls calls;
};

// A part that owns its tree and is named after the tree's type, which is why part_map finds it
// under names such as "fx1".
struct TestPart : TheState::Part
{
    explicit TestPart (const juce::Identifier& type)
        : TheState::Part (type.toString()),
          tree (make_object_tree (type))
    {
    }

    juce::ValueTree get_tree() override { return tree; }
    // True only for a tree of the part's own type; the content is neither checked nor changed.
    bool sanitize (juce::ValueTree& incoming) override { return incoming.getType() == tree.getType(); }

    void on_property_changed (juce::ValueTree& t, const juce::Identifier& property) override
    {
        calls.property_changes.add (t.getType().toString() + "." + property.toString());
    }

    void on_child_added (juce::ValueTree& parent, juce::ValueTree& child) override
    {
        calls.children_added.add (parent.getType().toString() + ">" + child.getType().toString());
    }

    juce::ValueTree tree;
    Calls calls;
};

struct SignalLog : Receiver
{
    // Disconnects here because the base destructor runs only after the arrays and counters are
    // gone, and a signal in between would write into dead members.
    ~SignalLog() override { Receiver::disconnect(); }

    juce::Array<bool> unsaved_changes;
    int patch_name_changes = 0;
    int patch_filename_changes = 0;
    juce::StringArray children_added;
    juce::StringArray transactions;
};

struct StateFixture : ::testing::Test
{
    // Connects in the body, when the state and the undo manager are already built, so nothing they
    // emit during construction is recorded.
    StateFixture()
    {
        state._on_unsaved_state_change.connect (&signals, [this] (bool v) { signals.unsaved_changes.add (v); });
        state._on_patch_name_change.connect (&signals, [this] { ++signals.patch_name_changes; });
        state._on_patch_filename_change.connect (&signals, [this] { ++signals.patch_filename_changes; });
        state._on_child_added.connect (&signals, [this] (juce::ValueTree child) {
            signals.children_added.add (child.getType().toString());
        });
        undo._on_new_transaction.connect (&signals, [this] (juce::String name) { signals.transactions.add (name); });
    }

    /** A block under the strip, added before the state is made clean again. */
    juce::ValueTree add_block()
    {
        juce::ValueTree block ("BLOCK");
        strip.tree.appendChild (block, nullptr);
        // Clearing the flag may itself emit a signal, so the records are emptied after this line
        // and not before it.
        state.set_unsaved (false);
        signals.unsaved_changes.clear();
        signals.children_added.clear();
        strip.calls = {};
        // The returned tree is a handle to the node under the strip, so a test's edits through it
        // are edits of the live state.
        return block;
    }

    // Members are built from top to bottom and destroyed in reverse. The log comes first to catch
    // what the others write, the parameter state needs the processor and the undo manager, and the
    // state needs the lock and the parameter state. The signal log comes last, so it disconnects
    // while its senders still exist.
    test::LogCapture log;
    test::TestProcessor processor;
    VoskUndoManager undo { 7, 30000, 500 };
    std::shared_ptr<LockWithCounter> lock = std::make_shared<LockWithCounter>();
    juce::AudioProcessorValueTreeState parameter_state { processor, &undo, ids::qx4_Plugin, test::make_test_layout() };
    // The number shows up in the state's log lines as "(7)", which the tests search for.
    TheState state { 7, lock, parameter_state, &undo };
    TestPart strip { ids::fx1 };
    TestPart mods { ids::MODS };
    SignalLog signals;
};

} // namespace

TEST_F (StateFixture, ConstructionHangsACleanPartsTreeLastUnderTheRoot)
{
    const auto root = parameter_state.state;
    // Comparing two ValueTrees compares the nodes and not their content, so this proves that parts
    // is the very child that hangs last.
    EXPECT_EQ (root.getChild (root.getNumChildren() - 1), state.parts);
    EXPECT_TRUE (state.parts.hasType (ids::PARTS));
    EXPECT_EQ (get_object_id (state.parts).length(), 32);
    EXPECT_TRUE (state.parts.hasProperty (ids::dirty));
    EXPECT_FALSE (state.is_unsaved());
    EXPECT_EQ (state.get_patch_name(), "PRESET");
    EXPECT_EQ (state.get_patch_filename(), "");
    EXPECT_TRUE (state.default_state.hasType (ids::DEFAULT_STATE));
    // The default state stands alone, outside the live tree.
    EXPECT_FALSE (state.default_state.getParent().isValid());
    EXPECT_FALSE (state.host_is_pluginval);

    // The defaults apply when the properties are missing altogether.
    state.parts.removeProperty (ids::dirty, nullptr);
    EXPECT_FALSE (state.is_unsaved());
}

TEST_F (StateFixture, RegisteringPartsCopiesThemIntoTheDefaultStateSilently)
{
    auto block = juce::ValueTree ("BLOCK");
    // The block is in place before add_part(), so the default copy has to contain it as well.
    strip.tree.appendChild (block, nullptr);

    state.add_part (&strip);
    state.add_part (&mods);

    EXPECT_EQ (state.get_num_parts(), 2);
    EXPECT_EQ (state.parts.getChild (0), strip.tree);
    EXPECT_EQ (state.parts.getChild (1), mods.tree);

    ASSERT_EQ (state.default_state.getNumChildren(), 2);
    EXPECT_TRUE (trees_equivalent (state.default_state.getChild (0), strip.tree));
    EXPECT_NE (state.default_state.getChild (0), strip.tree) << "a copy, not the live tree";

    EXPECT_EQ (state.part_map.find ("fx1"), &strip);
    EXPECT_EQ (state.part_map.find ("MODS"), &mods);
    EXPECT_EQ (state.part_map.find ("exp1"), nullptr);

    // Registration is part of setting up and not an edit: it must emit nothing, leave the flag
    // clear and keep no hold on the lock.
    EXPECT_TRUE (signals.children_added.isEmpty());
    EXPECT_TRUE (signals.unsaved_changes.isEmpty());
    EXPECT_FALSE (state.is_unsaved());
    EXPECT_EQ (lock->get_count(), 0);
}

// The property belongs to a block below the part's tree and not to that tree itself. Such an edit
// sets the flag, but the part's property callback stays silent.
TEST_F (StateFixture, DeepEditMarksUnsavedButReachesNoPropertyListener)
{
    state.add_part (&strip);
    auto block = add_block();
    // Adding the block may already have written this line once, so the test compares against the
    // count before the edit.
    const auto lines_before = log.count_containing ("(7) unsaved state property changed to true");

    block.setProperty ("level", 0.5, &undo);

    EXPECT_TRUE (state.is_unsaved());
    EXPECT_EQ (signals.unsaved_changes, juce::Array<bool> { true });
    EXPECT_TRUE (strip.calls.property_changes.isEmpty());
    EXPECT_EQ (log.count_containing ("(7) unsaved state property changed to true"), lines_before + 1);

    // Setting the flag to the value it has changes nothing and emits nothing.
    state.set_unsaved (true);
    EXPECT_EQ (signals.unsaved_changes.size(), 1);
}

// A property on the part's own tree is passed on by type: it reaches the matching part and the
// listener without a type, but neither the other part nor the listener for "exp1".
TEST_F (StateFixture, PartTreePropertiesReachTheirPartAndUntypedListeners)
{
    state.add_part (&strip);
    state.add_part (&mods);
    RecordingListener everything;
    RecordingListener other_type ("exp1");
    state.add_listener (&everything);
    state.add_listener (&other_type);

    strip.tree.setProperty ("on", true, nullptr);

    EXPECT_EQ (strip.calls.property_changes, juce::StringArray ({ "fx1.on" }));
    EXPECT_EQ (everything.calls.property_changes, juce::StringArray ({ "fx1.on" }));
    EXPECT_TRUE (other_type.calls.property_changes.isEmpty());
    EXPECT_TRUE (mods.calls.property_changes.isEmpty());
    EXPECT_TRUE (state.is_unsaved());
}

// Unlike property changes, added children are reported from any depth: INNER lands in the block,
// yet the strip above it hears of it and the other part does not.
TEST_F (StateFixture, ChildrenAddedAtAnyDepthOfAPartReachIt)
{
    state.add_part (&strip);
    state.add_part (&mods);
    auto block = add_block();

    int hook_calls = 0;
    // An ordinary edit calls the hook with false, once for the added child and once more for the
    // removed one.
    state.structure_changed_hook = [&hook_calls] (bool load_ended) {
        EXPECT_FALSE (load_ended);
        ++hook_calls;
    };

    block.appendChild (juce::ValueTree ("INNER"), nullptr);

    EXPECT_EQ (strip.calls.children_added, juce::StringArray ({ "BLOCK>INNER" }));
    EXPECT_TRUE (mods.calls.children_added.isEmpty());
    EXPECT_EQ (signals.children_added, juce::StringArray ({ "INNER" }));
    EXPECT_EQ (hook_calls, 1);
    EXPECT_TRUE (state.is_unsaved());

    // The flag is cleared first, so that the removal alone has to set it again.
    state.set_unsaved (false);
    block.removeChild (0, nullptr);
    EXPECT_EQ (hook_calls, 2);
    EXPECT_TRUE (state.is_unsaved());
}

TEST_F (StateFixture, PatchNameIsCleanedAndChangedOnlyWhenItDiffers)
{
    // Surrounding spaces are trimmed before the name is compared and stored, and the cleaned name
    // is returned.
    EXPECT_EQ (state.set_patch_name ("  DEEP BASS  ", true), "DEEP BASS");
    EXPECT_EQ (state.get_patch_name(), "DEEP BASS");
    EXPECT_EQ (signals.transactions, juce::StringArray ({ "Change patchname" }));
    EXPECT_EQ (signals.patch_name_changes, 1);
    // The rename closes the transaction it opened, so a later edit does not find one still open.
    EXPECT_EQ (undo.transaction_open, 0);

    // The same name after cleaning: no transaction, no edit.
    EXPECT_EQ (state.set_patch_name ("DEEP BASS", true), "DEEP BASS");
    EXPECT_EQ (signals.transactions.size(), 1);
    EXPECT_EQ (signals.patch_name_changes, 1);

    // Nothing is left after trimming, so the name falls back to "PRESET". The false asks for a
    // change without a transaction, which is why the count stays at 1.
    EXPECT_EQ (state.set_patch_name ("   ", false), "PRESET");
    EXPECT_EQ (state.get_patch_name(), "PRESET");
    EXPECT_EQ (signals.transactions.size(), 1) << "not undoable: no transaction of its own";

    state.set_patch_filename ("/presets/DEEP BASS.tessaron");
    EXPECT_EQ (state.get_patch_filename(), "/presets/DEEP BASS.tessaron");
    EXPECT_EQ (signals.patch_filename_changes, 1);
}

// The name and the unsaved flag change within one undo step, so a single undo brings back both.
TEST_F (StateFixture, UndoOfANameChangeRestoresNameAndFlagTogether)
{
    // Empties the history so that the rename is the only step left to undo.
    undo.clearUndoHistory();
    state.set_patch_name ("ONE", true);
    EXPECT_TRUE (state.is_unsaved());

    // The mode has to be on before undo() writes to the trees, since edits made in this mode do
    // not mark the state as unsaved.
    state.enter_undo_redo_mode();
    ASSERT_TRUE (undo.undo());
    state.begin_undo_redo_delay();

    EXPECT_EQ (state.get_patch_name(), "PRESET");
    EXPECT_FALSE (state.is_unsaved());
}

TEST_F (StateFixture, NoEditMarksTheStateWhileALoadRuns)
{
    state.add_part (&strip);
    auto block = add_block();

    // Stands in for a running load: while this is set, edits change the trees but leave the flag
    // alone.
    state.is_setting_state = true;
    block.setProperty ("level", 0.1, nullptr);
    EXPECT_FALSE (state.is_unsaved());

    state.is_setting_state = false;
    block.setProperty ("level", 0.2, nullptr);
    EXPECT_TRUE (state.is_unsaved());
}

TEST_F (StateFixture, LoadedStateCountsAsSavedAfterTheDelayEvenWhenPagesEditedIt)
{
    state.add_part (&strip);
    auto block = add_block();
    // Starts from an unsaved state so that the clearing by the posted step can be seen.
    state.set_unsaved (true);

    state.schedule_unsaved_check (false);
    test::pump_messages (10);
    EXPECT_FALSE (state.is_unsaved()) << "the posted step";

    block.setProperty ("level", 0.3, nullptr); // a page reacting to the load
    EXPECT_FALSE (state.is_unsaved());

    // The counter is back at 0 once the delayed step has run; until then an edit such as the one
    // above does not count.
    ASSERT_TRUE (test::pump_until ([this] { return state.dirty_flag_counter == 0; }, 2000));
    EXPECT_FALSE (state.is_unsaved());
    // Each of these lines must appear exactly once; a second one would mean that a step ran twice
    // for one load.
    EXPECT_EQ (log.count_containing ("_any_property_not_updated 1: false"), 1);
    EXPECT_EQ (log.count_containing ("_any_property_not_updated 2: false"), 1);
    EXPECT_EQ (log.count_containing ("[ STATIC ] (-) dirty flag counter after delay reached 0"), 1);

    block.setProperty ("level", 0.4, nullptr);
    EXPECT_TRUE (state.is_unsaved()) << "an edit after the delay marks it again";
}

// With true, which reports a refused property, the state ends up unsaved although no edit
// followed: what is in memory no longer matches what was loaded.
TEST_F (StateFixture, RefusedPropertyDuringALoadLeavesItUnsaved)
{
    state.schedule_unsaved_check (true);
    ASSERT_TRUE (test::pump_until ([this] { return state.dirty_flag_counter == 0; }, 2000));
    EXPECT_TRUE (state.is_unsaved());
}

TEST_F (StateFixture, FlagHoldsStillWithinTheDelayAfterAnUndo)
{
    state.add_part (&strip);
    auto block = add_block();
    undo.clearUndoHistory();

    // The flag's change to unsaved is recorded along with this edit, so undoing the transaction
    // also turns it back to false.
    undo.begin_transaction ("edit");
    block.setProperty ("level", 0.9, &undo);
    undo.end_transaction();
    EXPECT_TRUE (state.is_unsaved());

    state.enter_undo_redo_mode();
    ASSERT_TRUE (undo.undo());
    state.begin_undo_redo_delay();
    EXPECT_FALSE (state.is_unsaved()) << "the undo restored the recorded flag";

    // A second undo before the first one's delay ran out extends the mode: the message loop has
    // not run since, so the first delay is still pending however busy the machine is.
    state.enter_undo_redo_mode();
    state.begin_undo_redo_delay();

    block.setProperty ("level", 0.1, nullptr);
    EXPECT_FALSE (state.is_unsaved());

    // The first delay's end leaves the mode on; only the second one's ends it.
    const juce::String first_end = "The State: redo/undo-delay finished with count=1";
    const juce::String mode_end = "The State: is no longer in undo/redo mode";
    ASSERT_TRUE (test::pump_until ([this] { return ! state.undo_redo_mode; }, 10000)) << "waited for the mode to end";
    const auto lines = log.lines_containing ("The State: ");
    // Gives the index of the first line that contains the text, or -1 when there is none.
    const auto line_of = [&lines] (const juce::String& text) {
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].contains (text))
                return i;
        return -1;
    };
    EXPECT_EQ (log.count_containing (first_end), 1);
    EXPECT_EQ (log.count_containing (mode_end), 1);
    // Has to be checked on its own: a missing line gives -1, which would pass the comparison
    // below.
    EXPECT_GE (line_of (first_end), 0);
    EXPECT_LT (line_of (first_end), line_of (mode_end)) << lines.joinIntoString ("\n");
    block.setProperty ("level", 0.2, nullptr);
    EXPECT_TRUE (state.is_unsaved());
}

TEST_F (StateFixture, DestroyedListenerLeavesAndHearsNothingMore)
{
    state.add_part (&strip);
    auto block = add_block();

    auto listener = std::make_unique<RecordingListener>();
    state.add_listener (listener.get());
    EXPECT_TRUE (state.listeners.contains (listener.get()));

    // A listener takes itself off the state's list when it is destroyed, so the test makes no call
    // to remove it.
    listener.reset();
    EXPECT_EQ (state.listeners.size(), 1) << "only the part is left";

    block.appendChild (juce::ValueTree ("AFTER"), nullptr); // would reach a dead listener
    EXPECT_EQ (strip.calls.children_added.size(), 1);
}

// The list changes in the middle of a round of calls. The round must go on without touching the
// destroyed entry.
TEST_F (StateFixture, ListenerDestroyedByAnotherListenersCallbackIsSkipped)
{
    state.add_part (&strip);
    auto block = add_block();

    auto victim = std::make_unique<RecordingListener>();

    struct Killer : TheState::Listener
    {
        std::unique_ptr<RecordingListener>* target = nullptr;
        void on_child_added (juce::ValueTree&, juce::ValueTree&) override { target->reset(); }
    } killer;
    killer.target = &victim;

    state.add_listener (&killer);
    state.add_listener (victim.get());

    block.appendChild (juce::ValueTree ("X"), nullptr);
    EXPECT_EQ (victim, nullptr);
    // The strip, itself a listener, and the killer remain.
    EXPECT_EQ (state.listeners.size(), 2);
}

TEST_F (StateFixture, DelayedStepsDoNothingOnceTheStateIsGone)
{
    auto second_lock = std::make_shared<LockWithCounter>();
    test::TestProcessor other_processor;
    // Has its own processor and so its own parameter tree, which keeps the second state apart from
    // the fixture's.
    juce::AudioProcessorValueTreeState other_parameters { other_processor, &undo, ids::qx4_Plugin, test::make_test_layout() };

    {
        // Leaves scope with both of its delayed steps still pending, so they come due after the
        // state is gone.
        TheState short_lived { 9, second_lock, other_parameters, &undo };
        short_lived.schedule_unsaved_check (true);
        short_lived.begin_undo_redo_delay();
    }

    // Gives the pending steps time to come due; with too short a wait the zero counts below would
    // prove nothing.
    test::pump_messages (700);
    EXPECT_EQ (log.count_containing ("_any_property_not_updated 2"), 0);
    EXPECT_EQ (log.count_containing ("dirty flag counter after delay"), 0);
    EXPECT_EQ (log.count_containing ("undo/redo mode"), 0);
}
