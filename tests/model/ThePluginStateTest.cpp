/*
 * Tests the part of the plugin state that holds author, tags, macro names, module preset names,
 * wavetable, mouse path and modal coefficients, and the stored form of mouse paths. The fixture
 * joins a ThePluginState to a TheState, which share one undo manager, and counts the change
 * signals the part sends. A test then writes through the part, or loads a whole tree through
 * set_plugin_state, and checks the stored value, the undo description and the signal count
 * together. The PathData tests at the end need no fixture: they turn a path into a var, sometimes
 * damage it, and read it back.
 */
#include "engine/wavetable/TessaronWaveTable.h"
#include "modulation/path/PathData.h"
#include "state/ObjectTree.h"
#include "state/StateIds.h"
#include "model/ThePluginState.h"
#include "support/StateTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace tessaron;

namespace
{

struct SignalCounts : Receiver
{
    // Disconnecting here, in the most derived destructor, means no signal can reach the counters
    // once they start to go away.
    ~SignalCounts() override { Receiver::disconnect(); }

    int author = 0, tags = 0, macros = 0, wave_table = 0, module_name = 0, path = 0, left = 0, right = 0;
};

// Member order matters: undo and lock come before the objects built from them, and counts comes
// last, so it is destroyed first, while the part's signals it disconnects from still exist.
struct PluginStateFixture : ::testing::Test
{
    PluginStateFixture()
    {
        // The part is added before the counters are connected, so signals sent while it is added
        // are not counted.
        state.add_part (&part);
        part._on_author_name_changed.connect (&counts, [this] { ++counts.author; });
        part._on_tags_changed.connect (&counts, [this] { ++counts.tags; });
        part._on_macro_names_changed.connect (&counts, [this] { ++counts.macros; });
        part._on_wave_table_changed.connect (&counts, [this] { ++counts.wave_table; });
        part._on_module_preset_name_changed.connect (&counts, [this] { ++counts.module_name; });
        part._on_mouse_path_changed.connect (&counts, [this] { ++counts.path; });
        part._on_modal_coeffs_left_changed.connect (&counts, [this] { ++counts.left; });
        part._on_modal_coeffs_right_changed.connect (&counts, [this] { ++counts.right; });
        // Drops whatever the setup recorded, so each test starts with nothing to undo.
        undo.clearUndoHistory();
    }

    /** The live state with the part's tree replaced by the one given, as a preset would bring it. */
    juce::ValueTree state_with_part (juce::ValueTree new_part)
    {
        // copyState gives a separate copy, so swapping the child below leaves the live state
        // alone. The new part must have no parent yet, because a ValueTree can sit under only one.
        auto tree = parameter_state.copyState();
        auto parts = tree.getChildWithName (ids::PARTS);
        parts.removeChild (parts.getChildWithName (ids::QX4_SPECIFIC_STATE), nullptr);
        parts.appendChild (new_part, nullptr);
        return tree;
    }

    // Builds a one-frame table holding a single sine cycle, in its stored form, so that tests can
    // tell tables apart by name.
    static juce::var table_named (const juce::String& name)
    {
        TessaronWaveTable table;
        juce::Array<float> frame;
        for (int i = 0; i < TessaronWaveTable::frame_size; ++i)
            frame.add (std::sin (juce::MathConstants<float>::twoPi * (float) i / (float) TessaronWaveTable::frame_size));
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE (table.build_levels (frame, TessaronWaveTable::frame_size, 1).wasOk());
        return table.to_var (name);
    }

    test::LogCapture log;
    test::TestProcessor processor;
    VoskUndoManager undo { 3, 30000, 500 };
    std::shared_ptr<LockWithCounter> lock = std::make_shared<LockWithCounter>();
    juce::AudioProcessorValueTreeState parameter_state { processor, &undo, ids::qx4_Plugin, test::make_test_layout() };
    TheState state { 3, lock, parameter_state, &undo };
    bool wave_table_locked = false;
    // The lock is asked through a callback that reads the flag at the time of the call, so a test
    // can change wave_table_locked after the part is built.
    ThePluginState part { &undo, [this] { return wave_table_locked; } };
    SignalCounts counts;
};

} // namespace

TEST_F (PluginStateFixture, AFreshPartHoldsTheDefaultsAndRecordsThemAsTheDefaultState)
{
    EXPECT_EQ (part.get_author_name(), "UNKNOWN HEROINE");
    EXPECT_TRUE (part.get_tags().isEmpty());
    EXPECT_EQ (part.get_macro_names(), juce::StringArray ({ "MACRO 1", "MACRO 2", "MACRO 3" }));
    EXPECT_EQ (part.get_module_preset_name ("fx1_DELAY_1"), "DEFAULT");
    EXPECT_EQ (TessaronWaveTable (part.get_wave_table()).get_name(), "None");
    EXPECT_FALSE (undo.canUndo());

    const auto defaults = state.default_state.getChildWithName (ids::QX4_SPECIFIC_STATE);
    ASSERT_TRUE (defaults.isValid());
    EXPECT_EQ (defaults.getProperty (ids::AUTHOR_NAME).toString(), "UNKNOWN HEROINE");

    auto path = PathData::from_stored (part.get_mouse_path());
    ASSERT_NE (path, nullptr);
    ASSERT_EQ (path->size(), 100);
    // The ends of the 100 default points: steps of 0.005 from -0.25 lead to -0.25 + 99 * 0.005 =
    // 0.245, while the time reaches the full 2.0 at the last point.
    EXPECT_FLOAT_EQ (path->x[0], -0.25f);
    EXPECT_FLOAT_EQ (path->time[0], 0.0f);
    EXPECT_FLOAT_EQ (path->x[99], 0.245f);
    EXPECT_FLOAT_EQ (path->time[99], 2.0f);
}

// The static readers must cope with a tree that has no part in it. Macro names come back empty
// here, not as the three names a fresh part holds, and the wavetable comes back void.
TEST_F (PluginStateFixture, ReadersOfAnyTreeFallBackToDefaultsOnAnInvalidTree)
{
    EXPECT_EQ (ThePluginState::read_author_name ({}), "UNKNOWN HEROINE");
    EXPECT_TRUE (ThePluginState::read_tags ({}).isEmpty());
    EXPECT_TRUE (ThePluginState::read_macro_names ({}).isEmpty());
    EXPECT_TRUE (ThePluginState::read_wave_table ({}).isVoid());
}

// One typed name and what must be stored for it. Empty or blank input becomes "UNKNOWN HERO",
// which differs from the "UNKNOWN HEROINE" of a part never edited.
struct AuthorCase
{
    const char* typed;
    const char* stored;
};
class AuthorNames : public PluginStateFixture, public ::testing::WithParamInterface<AuthorCase>
{
};

TEST_P (AuthorNames, AreCleanedWithTheirOwnFallback)
{
    part.set_author_name (GetParam().typed, true);
    EXPECT_EQ (part.get_author_name(), GetParam().stored);
    EXPECT_EQ (undo.getUndoDescription(), "Set author name.");
}

INSTANTIATE_TEST_SUITE_P (Typed, AuthorNames,
                          ::testing::Values (AuthorCase { "", "UNKNOWN HERO" }, AuthorCase { "   ", "UNKNOWN HERO" },
                                             AuthorCase { "Ada", "Ada" }));

TEST_F (PluginStateFixture, TagsAreExactTextsAddedOnceAndRemovedEverywhere)
{
    part.add_tag ("BASS");
    // A new transaction has no actions yet, so a step added by the repeated tag would show in the
    // count.
    undo.beginNewTransaction();
    const int undo_before = undo.getNumActionsInCurrentTransaction();
    part.add_tag ("BASS");
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), undo_before) << "a present tag adds no step";
    part.add_tag ("bass");
    EXPECT_EQ (part.get_tags(), juce::StringArray ({ "BASS", "bass" }));
    // Three adds but two signals: the repeated "BASS" changed nothing, while "bass" differs in
    // case and counts as another tag.
    EXPECT_EQ (counts.tags, 2);

    // set_tags keeps duplicates, so the list still has 3 entries after the absent tag is removed;
    // removing "PAD" then takes both of its entries.
    part.set_tags ({ "PAD", "BASS", "PAD" });
    part.remove_tag ("ABSENT");
    EXPECT_EQ (part.get_tags().size(), 3);
    part.remove_tag ("PAD");
    EXPECT_EQ (part.get_tags(), juce::StringArray ({ "BASS" }));

    part.set_tags ({ "A", "B", "A", "C" });
    part.remove_tags ({ "A", "C" });
    EXPECT_EQ (part.get_tags(), juce::StringArray ({ "B" }));
}

TEST_F (PluginStateFixture, MacroNamesAreTrimmedReplacedOrAppended)
{
    // The index counts from 0 but the undo description counts from 1, so index 1 reads as M2.
    part.set_macro_name (1, "  WOBBLE  ");
    EXPECT_EQ (part.get_macro_names(), juce::StringArray ({ "MACRO 1", "WOBBLE", "MACRO 3" }));
    EXPECT_EQ (undo.getUndoDescription(), "Change macro-name for M2 to WOBBLE");

    part.set_macro_name (0, "   ");
    EXPECT_EQ (part.get_macro_names()[0], "MACRO 1");

    // An index past the end appends right after the last name without filling the gap: 7 lands at
    // position 3.
    part.set_macro_name (7, "EXTRA");
    EXPECT_EQ (part.get_macro_names().size(), 4);
    EXPECT_EQ (part.get_macro_names()[3], "EXTRA");

    part.set_macro_name (-1, "NOPE");
    EXPECT_FALSE (part.get_macro_names().contains ("NOPE"));
    // Only WOBBLE and EXTRA signalled; the blank name and the negative index were ignored.
    EXPECT_EQ (counts.macros, 2);
}

TEST_F (PluginStateFixture, AModulePresetNameJoinsTheCallersTransactionUnlessUndoable)
{
    // With the flag false the name is written into this open transaction, so tags and name are
    // undone as one step. With true it gets a step of its own. The first undo therefore goes from
    // TAPE back to ECHOES, and the second takes back both ECHOES and the tags.
    undo.begin_transaction ("Load factory preset: X");
    part.set_tags ({ "FROM THE PRESET" });
    part.set_module_preset_name ("fx1_DELAY_1", "ECHOES", false);
    undo.end_transaction();
    EXPECT_EQ (counts.module_name, 1);

    part.set_module_preset_name ("fx1_DELAY_1", "TAPE", true);
    EXPECT_EQ (undo.getUndoDescription(), "Set module preset name for module fx1_DELAY_1 to TAPE");

    undo.undo();
    EXPECT_EQ (part.get_module_preset_name ("fx1_DELAY_1"), "ECHOES");
    undo.undo();
    EXPECT_EQ (part.get_module_preset_name ("fx1_DELAY_1"), "DEFAULT");
    EXPECT_TRUE (part.get_tags().isEmpty());
}

TEST_F (PluginStateFixture, AnEqualWriteIsNoChangeAndFiresNothing)
{
    part.set_author_name ("UNKNOWN HEROINE", false);
    part.set_modal_coeffs (part.get_modal_coeffs_left(), part.get_modal_coeffs_right(), false);
    // Counters never go down, so a sum of 0 proves that each of the three is 0.
    EXPECT_EQ (counts.author + counts.left + counts.right, 0);

    part.set_modal_coeffs (juce::var (1), juce::var (2), true);
    EXPECT_EQ (counts.left, 1);
    EXPECT_EQ (counts.right, 1);
    EXPECT_EQ (undo.getUndoDescription(), "Set modal resonator source");
}

TEST_F (PluginStateFixture, UndoingAWavetableChangeSignalsAgain)
{
    part.set_wave_table (table_named ("SINE"));
    EXPECT_EQ (undo.getUndoDescription(), "Set wave table.");
    EXPECT_EQ (counts.wave_table, 1);
    undo.undo();
    // The undo changes the stored table too, so listeners hear of it just as they do of a direct
    // set: one signal for the change, one for its undo.
    EXPECT_EQ (counts.wave_table, 2);
    EXPECT_EQ (TessaronWaveTable (part.get_wave_table()).get_name(), "None");
}

class WavetableLock : public PluginStateFixture, public ::testing::WithParamInterface<bool>
{
};

// With the lock on, a load keeps the live table and sends no wavetable signal, yet the rest of the
// incoming part, such as the author, still arrives.
TEST_P (WavetableLock, DecidesWhetherALoadedStateBringsItsWavetable)
{
    wave_table_locked = GetParam();
    // Copied because a ValueTree is a reference: writing to the part's own tree would change the
    // live state, and that tree already has a parent.
    auto incoming = part.get_tree().createCopy();
    incoming.setProperty (ids::QX4_WAVE_TABLE, table_named ("LOADED"), nullptr);
    incoming.setProperty (ids::AUTHOR_NAME, "SOMEONE", nullptr);

    state.set_plugin_state (state_with_part (incoming), "switch sound", {}, false);

    EXPECT_EQ (part.get_author_name(), "SOMEONE");
    EXPECT_EQ (TessaronWaveTable (part.get_wave_table()).get_name(), GetParam() ? "None" : "LOADED");
    EXPECT_EQ (counts.wave_table, GetParam() ? 0 : 1);
    EXPECT_FALSE (part.loading);
}

INSTANTIATE_TEST_SUITE_P (LockedOrNot, WavetableLock, ::testing::Bool());

// A load merges module names: a name in the incoming tree replaces the live one, and a live name
// it lacks stays. Here A is replaced and B survives.
TEST_F (PluginStateFixture, ALoadKeepsLiveModuleNamesTheIncomingTreeLacks)
{
    part.set_module_preset_name ("fx1_A_1", "LIVE A", false);
    part.set_module_preset_name ("fx1_B_1", "LIVE B", false);

    auto incoming = make_object_tree (ids::QX4_SPECIFIC_STATE);
    incoming.setProperty ("module_preset_name_for_fx1_A_1", "LOADED A", nullptr);

    state.set_plugin_state (state_with_part (incoming), "switch sound", {}, false);

    EXPECT_EQ (part.get_module_preset_name ("fx1_A_1"), "LOADED A");
    EXPECT_EQ (part.get_module_preset_name ("fx1_B_1"), "LIVE B");
}

TEST_F (PluginStateFixture, SanitizeBringsAnOlderWavetableToTheCurrentFormatOnlyForItsOwnType)
{
    auto incoming = make_object_tree (ids::QX4_SPECIFIC_STATE);
    incoming.setProperty (ids::QX4_WAVE_TABLE, juce::var ("not a table"), nullptr);
    // sanitize works on the given tree in place, so the replaced value is read from the same
    // variable. Its result tells whether the tree was of the part's own type.
    ASSERT_TRUE (part.sanitize (incoming));
    EXPECT_TRUE (VarArchive::has_int_format_id (incoming.getProperty (ids::QX4_WAVE_TABLE), 268712888));

    juce::ValueTree other ("SOMETHING_ELSE");
    EXPECT_FALSE (part.sanitize (other));
}

TEST (PathDataRecord, RoundTripsAndRefusesWhatIsNotAPath)
{
    const auto stored = PathData::make_default()->to_var();
    auto back = PathData::from_stored (stored);
    ASSERT_NE (back, nullptr);
    EXPECT_EQ (back->size(), 100);
    EXPECT_FLOAT_EQ (back->last_time, 2.0f);

    EXPECT_EQ (PathData::from_stored (juce::var()), nullptr);
    EXPECT_EQ (PathData::from_stored (juce::var ("PathData")), nullptr);

    // The right format id, but lists of different lengths.
    PathData broken;
    broken.add_point (0.0f, 0.0f, 0.0f);
    // Leaves x with one entry and y with two.
    broken.y.add (1.0f);
    EXPECT_EQ (PathData::from_stored (broken.to_var()), nullptr);

    PathData nan_path;
    nan_path.add_point (std::nanf (""), 0.0f, 0.0f);
    EXPECT_EQ (PathData::from_stored (nan_path.to_var()), nullptr);
}

TEST (PathDataRecord, RefusesTimesOutOfOrderOrRangeAndPathsTooLong)
{
    // Starts from a valid path with times 0 and 1, applies one change and reads the result back,
    // so a refusal can only come from that change.
    auto stored_with = [] (std::function<void (PathData&)> change) {
        PathData path;
        path.add_point (0.0f, 0.0f, 0.0f);
        path.add_point (0.5f, 0.5f, 1.0f);
        change (path);
        return PathData::from_stored (path.to_var());
    };

    EXPECT_NE (stored_with ([] (PathData&) {}), nullptr);
    EXPECT_NE (stored_with ([] (PathData& p) { p.add_point (0.1f, 0.1f, 1.0f); }), nullptr) << "equal times are fine";
    EXPECT_NE (stored_with ([] (PathData& p) { p.add_point (0.1f, 0.1f, 600.0f); }), nullptr) << "ten minutes";
    EXPECT_EQ (stored_with ([] (PathData& p) { p.add_point (0.1f, 0.1f, 0.5f); }), nullptr) << "time going back";
    EXPECT_EQ (stored_with ([] (PathData& p) { p.add_point (0.1f, 0.1f, 600.5f); }), nullptr) << "past ten minutes";
    // -0.5 still comes before 1.0, so the order holds and only the lower limit refuses it.
    EXPECT_EQ (stored_with ([] (PathData& p) { p.time.set (0, -0.5f); }), nullptr) << "a negative time";
    // last_time is stored apart from the point times and is checked by itself: the points stay
    // valid here and in the next case.
    EXPECT_EQ (stored_with ([] (PathData& p) { p.last_time = std::numeric_limits<float>::infinity(); }), nullptr);
    EXPECT_EQ (stored_with ([] (PathData& p) { p.last_time = 1.0e6f; }), nullptr);

    // One point per millisecond of ten minutes at most; a block of the wrong size is no list of floats.
    auto crowded = stored_with ([] (PathData& p) {
        // Two points exist already, so counting from 2 gives exactly max_points, the largest size
        // accepted; the <= in the next case adds one more. The repeated time 1.0 keeps the order
        // valid.
        for (int i = 2; i < PathData::max_points; ++i)
            p.add_point (0.0f, 0.0f, 1.0f);
    });
    EXPECT_NE (crowded, nullptr);
    EXPECT_EQ (stored_with ([] (PathData& p) {
                   for (int i = 2; i <= PathData::max_points; ++i)
                       p.add_point (0.0f, 0.0f, 1.0f);
               }),
               nullptr);

    PathData path;
    path.add_point (0.0f, 0.0f, 0.0f);
    auto stored = path.to_var();
    // A float takes 4 bytes, so 6 bytes cannot be a whole number of them.
    stored.getArray()->set (2, juce::var (juce::MemoryBlock (6)));
    EXPECT_EQ (PathData::from_stored (stored), nullptr);
    stored.getArray()->remove (4);
    // Puts a well-formed list back in place of the bad block, so that the missing last entry is
    // the only thing left to refuse.
    stored.getArray()->set (2, stored[1]);
    EXPECT_EQ (PathData::from_stored (stored), nullptr) << "the last time is missing";
}
