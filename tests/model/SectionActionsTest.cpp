/*
 * Drives the saving, restoring, stepping, randomising, resetting and menus of section sub-presets
 * against a fake model, with the files kept in a temporary folder. The fixture points the user and
 * shared data directories into that folder and hands one recording callback to the helper. A test
 * then judges an action by the names the callback received, the parameter values left behind, and
 * the events, undo description or log lines produced. Stepping round the list and naming a menu
 * are free functions, tested without the fixture.
 */
#include "model/SectionHelper.h"

#include "SectionTestSupport.h"
#include "support/StateTestSupport.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace tessaron
{
namespace
{

using test::ScopedEnvironment;

// Members are built from top to bottom and the order matters: the two environment variables take
// their paths from temp, and both are set before the model and the helper exist. Destruction runs
// the other way, so the helper goes before the model it was given.
class SectionActionsTest : public ::testing::Test
{
protected:
    test::TempFolder temp;
    ScopedEnvironment user_env { "TESSARON_USER_DATA_DIR", (temp / "user").getFullPathName() };
    ScopedEnvironment shared_env { "TESSARON_SHARED_DATA_DIR", (temp / "shared").getFullPathName() };
    test::LogCapture log;
    test::FakeSectionModel model;
    // The registry's groups decide which sections have a folder: a section whose name begins with
    // none of them gets no folder and so no sub-presets.
    SectionHelper helper { model, nullptr, model.instrument.registry.get_groups(), {} };
    juce::StringArray called;
    // Appends instead of overwriting, so a test can check how often the callback ran and in what
    // order, and an empty list proves that it did not run at all.
    SectionCallback callback = [this] (const juce::String& name) { called.add (name); };

    // The id must be one the registry knows, because the result is dereferenced at once.
    PluginParam& param (const juce::String& id) { return *model.instrument.registry.get_param (id); }
    // The value in the parameter's own range, as opposed to the 0 to 1 scale of get_value01() and
    // set_value01().
    float plain (const juce::String& id) { return param (id).value->get_value(); }

    /** Saves the section with one parameter set to the given normalised value. */
    void save_with (const juce::File& folder, const juce::String& name, float cutoff01)
    {
        // The live value is put back after the write, so saving a file leaves the model as the
        // test had set it. ASSERT_TRUE returns from this function alone: if the write fails, the
        // value is not put back and the calling test runs on.
        const float before = param ("fil_cutoff_a").value->get_value01();
        param ("fil_cutoff_a").set_value01 (cutoff01);
        ASSERT_TRUE (write_section_file (collect_section_data ("FIL", model), folder.getChildFile (name)));
        param ("fil_cutoff_a").set_value01 (before);
    }
};

// Saves FIL with three known values, changes them along with fx_wet, and restores. fx_wet lies
// outside the section and must keep its 0.2, and a single undo must bring the cutoff back to where
// it stood just before the restore.
TEST_F (SectionActionsTest, RestoreIsOneUndoStepNamedAfterSectionAndSubPreset)
{
    param ("fil_cutoff_a").set_value01 (0.3f);
    param ("fil_resonance_a").set_value01 (0.6f);
    model.modal.set (ids::MODAL_COEFFS_LEFT, 11);
    ASSERT_TRUE (helper.save_sub_preset ("FIL", "DARK", callback));
    EXPECT_EQ (called, juce::StringArray ({ "DARK" }));
    EXPECT_TRUE (helper.get_user_section_folder ("FIL").getChildFile ("DARK").existsAsFile());

    const float cutoff = plain ("fil_cutoff_a"), resonance = plain ("fil_resonance_a");
    param ("fil_cutoff_a").set_value01 (0.8f);
    param ("fil_resonance_a").set_value01 (0.1f);
    param ("fx_wet").set_value01 (0.2f);
    model.modal.set (ids::MODAL_COEFFS_LEFT, 0);
    const float changed_cutoff = plain ("fil_cutoff_a");
    // Drops what the set-up caused, so the list compared below holds the restore's events alone.
    model.events.clear();

    helper.apply_sub_preset (helper.get_user_section_folder ("FIL"), "FIL", "DARK", callback);
    // The cutoff's tolerance grows with its plain value, so a value of 1000 may be off by 1; the
    // resonance gets a fixed tolerance instead.
    EXPECT_NEAR (plain ("fil_cutoff_a"), cutoff, 1e-3f * std::abs (cutoff));
    EXPECT_NEAR (plain ("fil_resonance_a"), resonance, 1e-5f);
    EXPECT_NEAR (param ("fx_wet").value->get_value01(), 0.2f, 1e-6f);
    EXPECT_EQ (static_cast<int> (model.modal[ids::MODAL_COEFFS_LEFT]), 11);
    // The order is part of the check: the model hears "before" ahead of any change, the state and
    // then the named values are put in place, and "changed" comes last, when everything is there
    // to be read.
    EXPECT_EQ (model.events,
               juce::StringArray ({ "before", "state Restored section FIL with DARK", "named values FIL", "changed" }));
    // One DARK comes from the save and one from the restore, as both report the name they dealt
    // with.
    EXPECT_EQ (called, juce::StringArray ({ "DARK", "DARK" }));
    EXPECT_EQ (model.instrument.undo.getUndoDescription(), "Restored section FIL with DARK");

    ASSERT_TRUE (model.instrument.undo.undo());
    EXPECT_NEAR (plain ("fil_cutoff_a"), changed_cutoff, 1e-3f * std::abs (changed_cutoff));
}

// The menu's SAVE asks the editor for a name; a name that comes back after the helper has gone
// (its page rebuilt or closed while the alert stood) saves nothing.
TEST_F (SectionActionsTest, SaveAsksForANameAndALateNameAfterTheHelperHasGoneSavesNothing)
{
    // Keeps each request's answer function instead of calling it, so the test decides when the
    // name arrives and can destroy the helper first.
    std::vector<std::function<void (const juce::String&)>> pending;
    juce::StringArray suggested;
    const auto ask = [&] (const juce::String&, const juce::String&, const juce::String& suggestion,
                          std::function<void (const juce::String&)> on_name) {
        suggested.add (suggestion);
        pending.push_back (std::move (on_name));
    };
    // Looks the entry up by the start of its text and runs it as a click would. The menu stays in
    // a named local because the iterator walks it in place.
    const auto run_save = [this] (SectionHelper& h) {
        const auto built = h.create_section_menu ("FIL", "FIL", callback);
        for (juce::PopupMenu::MenuItemIterator it (built); it.next();)
            if (it.getItem().text.startsWith ("SAVE"))
                return it.getItem().action();
    };

    helper.ask_name = ask;
    run_save (helper);
    ASSERT_EQ (pending.size(), 1u);
    // The name is typed in mixed case, while the file is expected under the upper-case DARK.
    pending[0]("Dark");
    EXPECT_TRUE (helper.get_user_section_folder ("FIL").getChildFile ("DARK").existsAsFile());

    auto gone = std::make_unique<SectionHelper> (model, nullptr, model.instrument.registry.get_groups(), juce::StringArray());
    gone->ask_name = ask;
    run_save (*gone);
    ASSERT_EQ (pending.size(), 2u);
    // The answer function in pending[1] outlives the helper that handed it out, so calling it next
    // must neither reach into that helper nor write a file.
    gone.reset();
    pending[1]("LATE");
    EXPECT_FALSE (helper.get_user_section_folder ("FIL").getChildFile ("LATE").existsAsFile());

    // ask_name is left unset here, so SAVE has nobody to ask and writes one log line instead.
    SectionHelper unasked { model, nullptr, model.instrument.registry.get_groups(), {} };
    run_save (unasked);
    EXPECT_EQ (log.count_containing ("No name entry"), 1);
}

// A saved FIL section holds no fil_on, so only the merged ids can turn the switch on when the file
// is applied.
TEST_F (SectionActionsTest, SwitchOnIdsAreSetEvenWhenTheFileHasNoValueForThem)
{
    const auto folder = temp / "files";
    ASSERT_TRUE (folder.createDirectory());
    save_with (folder, "ON", 0.4f);
    ASSERT_EQ (param ("fil_on").value->get_value(), 0.0f);

    helper.merge_switch_on_ids ({ "fil_on", "no_such_param" });
    helper.merge_switch_on_ids ({ "fil_on" });
    // Three ids went in and two remain: the repeated fil_on is merged, while the unregistered id
    // stays in the list and must not disturb the restore.
    EXPECT_EQ (helper.switch_on_ids.size(), 2);

    helper.apply_sub_preset (folder, "FIL", "ON", callback);
    EXPECT_EQ (param ("fil_on").value->get_value(), 1.0f);
    // Applying does not use the ids up; they are still there for the next sub-preset.
    EXPECT_EQ (helper.switch_on_ids.size(), 2);
}

// The record is written with the placeholder types FX$ and fx$ while the live part is fx1, so the
// restore has to translate names as well as replace children. The part exp1 belongs to another
// section and must keep its block.
TEST_F (SectionActionsTest, RestoreReplacesOnlyTheSectionsOwnPart)
{
    auto fx1 = model.add_part ("fx1");
    auto other = model.add_part ("exp1");
    other.appendChild (juce::ValueTree ("block"), nullptr);
    fx1.appendChild (juce::ValueTree ("old"), nullptr);

    SectionData data ("FX1");
    data.tree = juce::ValueTree ("FX$");
    juce::ValueTree part ("fx$");
    // The placeholder inside the property name is translated too, so fx$_width must arrive as
    // fx1_width. The object id 99 is planted to show that an id from the record is not taken over
    // by the live part.
    part.setProperty ("fx$_width", 0.25, nullptr).setProperty (ids::object_id, 99, nullptr);
    part.appendChild (juce::ValueTree ("delay"), nullptr);
    part.appendChild (juce::ValueTree ("reverb"), nullptr);
    data.tree.appendChild (part, nullptr);

    restore_section (data, model, "SPACE", {}, callback);
    ASSERT_EQ (fx1.getNumChildren(), 2);
    EXPECT_TRUE (fx1.getChild (1).hasType ("reverb"));
    EXPECT_EQ (static_cast<double> (fx1.getProperty ("fx1_width")), 0.25);
    // The default of 0 lets this pass whether the live part has an id of its own or none; only the
    // planted 99 fails.
    EXPECT_NE (static_cast<int> (fx1.getProperty (ids::object_id, 0)), 99);
    EXPECT_EQ (other.getNumChildren(), 1);

    // The twin has no part here: nothing is applied to it, and the callback still runs.
    data.section = "FX2";
    restore_section (data, model, "TWIN", {}, callback);
    EXPECT_EQ (fx1.getNumChildren(), 2);
    EXPECT_EQ (called, juce::StringArray ({ "SPACE", "TWIN" }));
}

// Tries a missing file, a file that holds no tree and an empty folder. The empty event list shows
// that reading comes first: a failed read ends the action before the model is sent even the
// "before" event.
TEST_F (SectionActionsTest, MissingOrForeignFilesApplyNothingAndSkipTheCallback)
{
    const auto folder = temp / "files";
    ASSERT_TRUE (folder.getChildFile ("BROKEN").create());
    ASSERT_TRUE (folder.getChildFile ("BROKEN").replaceWithText ("not a tree"));

    helper.apply_sub_preset (folder, "FIL", "GONE", callback);
    helper.apply_sub_preset (folder, "FIL", "BROKEN", callback);
    helper.apply_sub_preset ({}, "FIL", "X", callback);
    EXPECT_TRUE (called.isEmpty());
    EXPECT_TRUE (model.events.isEmpty());
    EXPECT_EQ (log.count_containing ("does not exist"), 2);
    EXPECT_EQ (log.count_containing ("Cant read section as reading value tree failed."), 2);
}

// A directory that already bears the sub-preset's name makes the write fail. The second half shows
// that an existing file is no obstacle: saving FREE twice succeeds and calls back both times.
TEST_F (SectionActionsTest, AFailedSaveLogsReturnsFalseAndDoesNotCallBack)
{
    const auto folder = helper.get_user_section_folder ("FIL");
    ASSERT_TRUE (folder.getChildFile ("TAKEN").createDirectory());

    EXPECT_FALSE (helper.save_sub_preset ("FIL", "TAKEN", callback));
    EXPECT_TRUE (called.isEmpty());
    EXPECT_EQ (log.count_containing ("Could not save the current state"), 1);

    ASSERT_TRUE (helper.save_sub_preset ("FIL", "FREE", callback));
    ASSERT_TRUE (helper.save_sub_preset ("FIL", "FREE", callback));
    EXPECT_EQ (called, juce::StringArray ({ "FREE", "FREE" }));
}

// The patch name is put in upper case and, if taken, numbered from 2 upwards: with BASS present
// the answer is BASS(2), and with that present too it is BASS(3).
TEST_F (SectionActionsTest, SuggestedNameIsThePatchNameMadeFreeInTheUserFolder)
{
    model.patch_name = "Bass";
    EXPECT_EQ (helper.suggest_sub_preset_name ("FIL"), "BASS");

    const auto folder = helper.get_user_section_folder ("FIL");
    ASSERT_TRUE (folder.getChildFile ("BASS").create());
    EXPECT_EQ (helper.suggest_sub_preset_name ("FIL"), "BASS(2)");
    ASSERT_TRUE (folder.getChildFile ("BASS(2)").create());
    EXPECT_EQ (helper.suggest_sub_preset_name ("FIL"), "BASS(3)");
}

// FIL has no strip, so the call changes nothing and skips the callback. For FX1 both modules go in
// one undo step, which is why a single undo brings back two children.
TEST_F (SectionActionsTest, ClearingAStripIsOneStepAndSectionsWithoutOneAreLeftAlone)
{
    auto strip = model.add_part ("fx1");
    strip.appendChild (juce::ValueTree ("delay"), nullptr);
    strip.appendChild (juce::ValueTree ("reverb"), nullptr);

    helper.clear_block_strip_section ("FIL", callback);
    EXPECT_TRUE (called.isEmpty());

    helper.clear_block_strip_section ("FX1", callback);
    EXPECT_EQ (strip.getNumChildren(), 0);
    EXPECT_EQ (called, juce::StringArray ({ "DEFAULT" }));
    EXPECT_EQ (model.instrument.undo.getUndoDescription(), "Reset section FX1");
    ASSERT_TRUE (model.instrument.undo.undo());
    EXPECT_EQ (strip.getNumChildren(), 2);
}

// One step round the list. The two name lists are written as words parted by spaces, and the
// prefix in current and expected tells apart equal names from the two lists.
struct StepCase
{
    const char* factory;
    const char* user;
    const char* current; // empty: nothing matches
    bool forward;
    const char* expected; // "f:" or "u:" and the name
};

class StepSubPresetTest : public ::testing::TestWithParam<StepCase>
{
};

TEST_P (StepSubPresetTest, WalksTheRingOfFactoryThenUserNames)
{
    const auto& c = GetParam();
    const auto factory = juce::StringArray::fromTokens (c.factory, " ", "");
    const auto user = juce::StringArray::fromTokens (c.user, " ", "");
    const juce::String current (c.current);

    // The function learns which entry is current through this predicate alone, asking by list and
    // index. In the program the same question can be answered by comparing a file with the live
    // state.
    const auto step = step_sub_preset (
        factory, user,
        [&] (bool is_factory, int index) {
        const auto name = (is_factory ? "f:" : "u:") + (is_factory ? factory : user)[index];
        return name == current;
        },
        c.forward);

    ASSERT_TRUE (step.found);
    EXPECT_EQ ((step.factory ? "f:" : "u:") + step.name, juce::String (c.expected));
}

// Factory names come first, so "A B" with "C" forms the ring f:A, f:B, u:C. Forward from u:C wraps
// to f:A, and backward from f:A wraps to u:C. When nothing matches, both directions give the first
// entry. The last case has an A in each list: from u:A the step must reach f:A, which shows that
// entries are told apart by list and not by name alone.
INSTANTIATE_TEST_SUITE_P (
    Ring, StepSubPresetTest,
    ::testing::Values (StepCase { "A B", "C", "f:B", true, "u:C" }, StepCase { "A B", "C", "f:B", false, "f:A" },
                       StepCase { "A B", "C", "u:C", true, "f:A" }, StepCase { "A B", "C", "f:A", false, "u:C" },
                       StepCase { "A B", "", "f:A", false, "f:B" }, StepCase { "A B", "", "f:B", true, "f:A" },
                       StepCase { "", "C D", "u:C", false, "u:D" }, StepCase { "A B", "C", "", true, "f:A" },
                       StepCase { "A B", "C", "", false, "f:A" }, StepCase { "", "C D", "", false, "u:C" },
                       StepCase { "A", "A", "u:A", true, "f:A" }));

// The predicate claims that everything matches, so the result has to come from the empty lists
// themselves.
TEST (StepSubPreset, NothingListedFindsNothing)
{
    EXPECT_FALSE (step_sub_preset (
                      {}, {}, [] (bool, int) { return true; }, true)
                      .found);
}

// The ring is A (0.1), B (0.2) from the factory folder and C (0.3) from the user folder. Setting
// the cutoff to 0.2 makes B current by its values, though no sub-preset has been applied yet. Next
// then gives C, next wraps to A, and previous goes back to C.
TEST_F (SectionActionsTest, NextAndPreviousApplyFromTheFolderOfTheChosenList)
{
    save_with (helper.get_factory_section_folder ("FIL"), "A", 0.1f);
    save_with (helper.get_factory_section_folder ("FIL"), "B", 0.2f);
    save_with (helper.get_user_section_folder ("FIL"), "C", 0.3f);

    param ("fil_cutoff_a").set_value01 (0.2f);
    helper.load_next_sub_preset ("FIL", callback);
    EXPECT_NEAR (param ("fil_cutoff_a").value->get_value01(), 0.3f, 1e-4f);
    helper.load_next_sub_preset ("FIL", callback);
    helper.load_prev_sub_preset ("FIL", callback);
    EXPECT_EQ (called, juce::StringArray ({ "C", "A", "C" }));

    EXPECT_EQ (log.count_containing ("Cant skip to"), 0);
    // No SEQ file exists, so each direction logs its own message and applies nothing.
    helper.load_next_sub_preset ("SEQ", callback);
    helper.load_prev_sub_preset ("SEQ", callback);
    EXPECT_EQ (log.count_containing ("Cant skip to next sub-preset for section SEQ as nothing has been found."), 1);
    EXPECT_EQ (log.count_containing ("Cant skip to prev sub-preset for section SEQ as nothing has been found."), 1);
}

// With no files at all the random pick is silent: no callback and no log line. Once both folders
// hold a SAME, the factory copy at 0.1 must win over the user copy at 0.9.
TEST_F (SectionActionsTest, RandomTakesAFactoryFileBeforeAUserFileOfTheSameName)
{
    helper.load_random_sub_preset ("FIL", callback);
    EXPECT_TRUE (called.isEmpty());
    EXPECT_EQ (log.count_containing ("sub-preset"), 0);

    save_with (helper.get_factory_section_folder ("FIL"), "SAME", 0.1f);
    save_with (helper.get_user_section_folder ("FIL"), "SAME", 0.9f);

    // Five draws, because an even choice between the two files would pass a single draw half the
    // time but all five only once in 32.
    for (int i = 0; i < 5; ++i)
    {
        // Moves the cutoff away from 0.1, so a draw that applied nothing cannot pass on the value
        // left by the draw before.
        param ("fil_cutoff_a").set_value01 (0.5f);
        helper.load_random_sub_preset ("FIL", callback);
        EXPECT_NEAR (param ("fil_cutoff_a").value->get_value01(), 0.1f, 1e-4f);
    }
    EXPECT_EQ (called.size(), 5);
}

TEST_F (SectionActionsTest, RandomiseWithProbabilityZeroChangesNothingAndOneChangesEveryNonExcluded)
{
    const auto ids = model.instrument.registry.get_param_ids_in_group ("FIL");
    for (const auto& id : ids)
        param (id).set_value01 (0.5f);

    // Reads the values in the order of the ids, so two snapshots can be compared element by
    // element, without a tolerance.
    const auto values = [&] {
        juce::Array<float> v;
        for (const auto& id : ids)
            v.add (param (id).value->get_value01());
        return v;
    };
    const auto before = values();

    // The second argument is the chance that a parameter is changed: 0 must leave each value
    // exactly as it was, and 1 must touch those not listed as excluded.
    helper.randomize_section_params ("FIL", 0.0f, 1.0f, {});
    EXPECT_EQ (values(), before);

    // A continuous parameter almost surely moves; an excluded one stays.
    helper.randomize_section_params ("FIL", 1.0f, 1.0f, { "fil_cutoff_a" });
    EXPECT_EQ (param ("fil_cutoff_a").value->get_value01(), 0.5f);
    EXPECT_NE (param ("fil_resonance_a").value->get_value01(), 0.5f);
    EXPECT_NE (param ("fil_inharm").value->get_value01(), 0.5f);
}

// Counts how often a change gesture starts on each watched parameter. The destructor disconnects
// first, while the map is still alive, because the connected lambdas write to it through this
// object.
class GestureCounter : public Receiver
{
public:
    ~GestureCounter() override { Receiver::disconnect(); }
    void watch (PluginParam& p, const juce::String& id)
    {
        // Only the start is counted, so a gesture with its start and end adds one and not two.
        p.value->_on_gesture_changed.connect (this, [this, id] (bool starting) {
            if (starting)
                ++count[id];
        });
    }
    // Reading an id that had no gesture inserts a zero, so the tests can ask for any id without
    // checking first.
    std::map<juce::String, int> count;
};

// Resets PATH twice. Without kept ids only the parameter that was moved may see a gesture; with a
// kept id the others are all reset by gesture, even those already at their default.
TEST_F (SectionActionsTest, ResetWithoutKeptIdsSendsNoGestureToParametersAtTheirDefault)
{
    GestureCounter gestures;
    for (const auto& id : model.instrument.registry.get_param_ids_in_group ("PATH"))
        gestures.watch (param (id), id);
    const auto path_ids = model.instrument.registry.get_param_ids_in_group ("PATH");
    ASSERT_GE (path_ids.size(), 2);

    // Goes to the end of the range farther from the default, so the value is at least half the
    // range away: a default of 0.7 gives 0, one of 0.2 gives 1.
    param (path_ids[0]).set_value01 (param (path_ids[0]).value->get_default_value01() > 0.5f ? 0.0f : 1.0f);
    // Settling comes before the counts are cleared, so gestures that belong to the change above
    // are not charged to the reset.
    model.instrument.settle();
    gestures.count.clear();
    model.path.set (ids::RECORDED_MOUSE_PATH, 5);

    helper.reset_section ("PATH", callback, {});
    model.instrument.settle();
    EXPECT_GT (gestures.count[path_ids[0]], 0);
    for (int i = 1; i < path_ids.size(); ++i)
        EXPECT_EQ (gestures.count[path_ids[i]], 0) << path_ids[i];
    EXPECT_NEAR (param (path_ids[0]).value->get_value01(), param (path_ids[0]).value->get_default_value01(), 1e-6f);
    EXPECT_EQ (model.instrument.undo.getUndoDescription(), "Reset section PATH");
    // The recorded mouse path is not a parameter, and resetting the section leaves it in place.
    EXPECT_EQ (static_cast<int> (model.path[ids::RECORDED_MOUSE_PATH]), 5);

    param (path_ids[1]).set_value01 (param (path_ids[1]).value->get_default_value01() > 0.5f ? 0.0f : 1.0f);
    const float kept = param (path_ids[1]).value->get_value01();
    gestures.count.clear();
    helper.reset_section ("PATH", callback, { path_ids[1] });
    EXPECT_EQ (param (path_ids[1]).value->get_value01(), kept);
    // path_ids[0] is back at its default from the first reset and still has to show a gesture;
    // only index 1, the kept one, has none and holds its value.
    for (int i = 0; i < path_ids.size(); ++i)
        EXPECT_EQ (gestures.count[path_ids[i]] > 0, i != 1) << path_ids[i];
    EXPECT_EQ (called, juce::StringArray ({ "DEFAULT", "DEFAULT" }));
}

// A copy of what the tests need from a menu item. The action is copied as well, so it can be run
// after the menu has gone.
struct MenuLine
{
    juce::String text;
    bool header = false, separator = false, ticked = false;
    std::function<void()> action;
};

// Lists the top level only, as the iterator does not enter submenus unless told to. Callers pass a
// temporary menu, which is why the items are copied and not referred to.
std::vector<MenuLine> lines_of (const juce::PopupMenu& menu)
{
    std::vector<MenuLine> lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        lines.push_back ({ item.text, item.isSectionHeader, item.isSeparator, item.isTicked, item.action });
    }
    return lines;
}

juce::StringArray texts_of (const std::vector<MenuLine>& lines)
{
    juce::StringArray texts;
    for (const auto& line : lines)
        texts.add (line.separator ? "---" : line.text);
    return texts;
}

// Ticks come from comparing values, so with the cutoff at 0.7 both TWIN and TWO are ticked and ONE
// is not. A heading appears only when its folder has files: adding the factory file F puts
// FACTORY: and F ahead of the user block and moves ONE from index 5 to 7.
TEST_F (SectionActionsTest, SectionMenuListsBothFoldersAndTicksEveryMatchingSubPreset)
{
    save_with (helper.get_user_section_folder ("FIL"), "ONE", 0.2f);
    save_with (helper.get_user_section_folder ("FIL"), "TWO", 0.7f);
    save_with (helper.get_user_section_folder ("FIL"), "TWIN", 0.7f);
    param ("fil_cutoff_a").set_value01 (0.7f);

    auto lines = lines_of (helper.create_section_menu ("FIL", "fil", callback));
    EXPECT_EQ (texts_of (lines), juce::StringArray ({ "SUBPRESETS FOR FILTER", "SAVE  ... ", "---", "RESET TO DEFAULTS",
                                                      "USER:", "ONE", "TWIN", "TWO", "---", "REVEAL DIR" }));
    EXPECT_FALSE (lines[5].ticked);
    EXPECT_TRUE (lines[6].ticked);
    EXPECT_TRUE (lines[7].ticked);

    lines[5].action();
    EXPECT_NEAR (param ("fil_cutoff_a").value->get_value01(), 0.2f, 1e-4f);
    EXPECT_EQ (called, juce::StringArray ({ "ONE" }));

    save_with (helper.get_factory_section_folder ("FIL"), "F", 0.2f);
    lines = lines_of (helper.create_section_menu ("FIL", "fil", callback));
    EXPECT_EQ (lines[4].text, "FACTORY:");
    EXPECT_TRUE (lines[5].ticked);
    EXPECT_TRUE (lines[7].ticked);
}

// Index 3 is the reset entry. For PATH it runs the callback and then counts one after-reset
// action; for FX1, which has a strip, the same place offers to remove the modules.
TEST_F (SectionActionsTest, ResetEntryRunsTheAfterResetActionAndStripSectionsOfferToEmptyTheStrip)
{
    int after = 0;
    auto lines = lines_of (helper.build_section_menu ("PATH", "path", {}, callback, [&] { ++after; }));
    ASSERT_EQ (lines[3].text, "RESET TO DEFAULTS");
    lines[3].action();
    EXPECT_EQ (after, 1);
    EXPECT_EQ (called, juce::StringArray ({ "DEFAULT" }));

    auto strip = model.add_part ("fx1");
    strip.appendChild (juce::ValueTree ("delay"), nullptr);
    lines = lines_of (helper.create_section_menu ("FX1", "FX1", callback));
    EXPECT_EQ (lines[0].text, "SUBPRESETS FOR FX");
    ASSERT_EQ (lines[3].text, "REMOVE ALL MODULES");
    lines[3].action();
    EXPECT_EQ (strip.getNumChildren(), 0);
}

// The section name is matched whatever its case, FX2 loses its number, and a name without a longer
// form is just put in upper case.
TEST (SectionMenuTitle, NamesTheSectionsInFull)
{
    EXPECT_EQ (section_menu_title ("fil"), "FILTER");
    EXPECT_EQ (section_menu_title ("FX2"), "FX");
    EXPECT_EQ (section_menu_title ("Seq"), "SEQUENCER");
    EXPECT_EQ (section_menu_title ("Scale"), "SCALE");
}

} // namespace
} // namespace tessaron
