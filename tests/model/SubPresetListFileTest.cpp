#include "model/SubPresetListFile.h"
#include "model/SubPresetSaveMenu.h"
#include "foundation/app/UserMessage.h"

#include "SectionTestSupport.h"
#include "support/StateTestSupport.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace tessaron
{
namespace
{

// The ids and values are taken as they come, without a check of their lengths, so tests can also
// build invalid entries with it.
SectionMenuEntry entry (const juce::String& key, const juce::String& name, juce::StringArray ids, juce::Array<double> values)
{
    return { key, name, std::move (ids), std::move (values) };
}

class SubPresetListFileTest : public ::testing::Test
{
protected:
    // The file path is made from the folder and the list from the path, so the order of these
    // members matters. GoogleTest builds a new fixture for each test, so each one starts with no
    // list file.
    test::TempFolder temp;
    juce::File file = temp / "user_sub_presets.txt";
    SubPresetListFile list { file };
};

TEST_F (SubPresetListFileTest, EntriesRoundTripInFileOrderWithWindowsLineEnds)
{
    EXPECT_TRUE (list.add_entry (entry ("ADSR", "SHORT", { "slider_A", "slider_D" }, { 0.25, 1.5 })));
    // Same key and same name as the entry before: it is added beside it and does not replace it.
    EXPECT_TRUE (list.add_entry (entry ("ADSR", "SHORT", { "slider_A" }, { 3.0 })));
    EXPECT_TRUE (list.add_entry (entry ("OTHER", "X", { "k" }, { 1.0 })));

    const auto entries = list.read_entries ("ADSR");
    ASSERT_EQ (entries.size(), 2u);
    EXPECT_EQ (entries[0].name, "SHORT");
    EXPECT_EQ (entries[0].ids, juce::StringArray ({ "slider_A", "slider_D" }));
    EXPECT_DOUBLE_EQ (entries[0].values[1], 1.5);
    EXPECT_EQ (entries[1].ids, juce::StringArray ({ "slider_A" }));
    EXPECT_EQ (list.read_entries ("OTHER").size(), 1u);
    // Keys are matched with their case.
    EXPECT_TRUE (list.read_entries ("adsr").empty());

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.contains ("\r\n"));
    // With each CR LF pair removed no line feed may remain, so a single bare one anywhere would
    // fail here.
    EXPECT_FALSE (text.replace ("\r\n", "").contains ("\n"));
}

TEST_F (SubPresetListFileTest, InvalidEntriesAreReadButNeverWrittenAndStayInTheFile)
{
    // A row holds the key, the name and then ids and values in turn. ODD ends in an id without a
    // value, yet still counts as valid through its complete first pair.
    const auto stored = juce::String (R"([["ADSR","",  "slider_A",1],
                                          ["ADSR","NOIDS"],
                                          ["ADSR","EMPTYID","",1],
                                          ["ADSR","ODD","slider_A",2,"slider_D"],
                                          ["ADSR"],
                                          "loose text",
                                          ["ADSR","GOOD","slider_S",0.5]])");
    ASSERT_TRUE (file.replaceWithText (stored));
    // Read back instead of compared with the literal, because replaceWithText can change the line
    // ends.
    const auto written = file.loadFileAsString();

    const auto entries = list.read_entries ("ADSR");
    juce::StringArray valid;
    for (const auto& e : entries)
        if (e.is_valid())
            valid.add (e.name);
    EXPECT_EQ (valid, juce::StringArray ({ "ODD", "GOOD" }));
    // Of the seven rows, the one with a key alone and the loose text give no entry. The other five
    // do, three of them invalid.
    EXPECT_EQ (entries.size(), 5u);

    // One refusal for each rule: an empty name, no ids, and two ids against one value. The file
    // must stay the same to the character.
    EXPECT_FALSE (list.add_entry (entry ("ADSR", "", { "slider_A" }, { 1.0 })));
    EXPECT_FALSE (list.add_entry (entry ("ADSR", "N", {}, {})));
    EXPECT_FALSE (list.add_entry (entry ("ADSR", "N", { "a", "b" }, { 1.0 })));
    EXPECT_EQ (file.loadFileAsString(), written);

    EXPECT_TRUE (list.add_entry (entry ("ADSR", "NEW", { "slider_R" }, { 2.0 })));
    EXPECT_EQ (list.read_entries ("ADSR").size(), 6u);
    // The seven rows from before are all kept, also those that are no entries, and the new one
    // makes eight.
    EXPECT_EQ (list.load().getArray()->size(), 8);
}

TEST_F (SubPresetListFileTest, MissingDamagedAndNonArrayFilesGiveNoEntriesAndTakeTheNextSave)
{
    EXPECT_TRUE (list.load().isVoid());
    EXPECT_TRUE (list.read_entries ("ADSR").empty());

    ASSERT_TRUE (file.replaceWithText ("[[\"ADSR\", broken"));
    EXPECT_TRUE (list.read_entries ("ADSR").empty());

    // This is valid JSON but an object, not an array. The save keeps it as the first element of a
    // new array and puts the entry second, hence the size of 2 below.
    ASSERT_TRUE (file.replaceWithText (R"({"ADSR": 1})"));
    EXPECT_TRUE (list.read_entries ("ADSR").empty());
    ASSERT_TRUE (list.add_entry (entry ("ADSR", "A", { "slider_A" }, { 1.0 })));
    const auto loaded = list.load();
    ASSERT_TRUE (loaded.isArray());
    ASSERT_EQ (loaded.size(), 2);
    EXPECT_TRUE (loaded[0].isObject());
    EXPECT_EQ (list.read_entries ("ADSR").size(), 1u);
}

TEST_F (SubPresetListFileTest, FirstEntryCreatesTheFileAndItsFolder)
{
    // Neither of the two folders exists yet.
    const SubPresetListFile nested { temp / "a/b/user_sub_presets.txt" };
    EXPECT_TRUE (nested.add_entry (entry ("ADSR", "A", { "slider_A" }, { 1.0 })));
    EXPECT_EQ (nested.read_entries ("ADSR").size(), 1u);
}

TEST_F (SubPresetListFileTest, AFailedWriteIsReportedAndKeepsTheOldFile)
{
    // A folder where the list file should be cannot be replaced by a file.
    ASSERT_TRUE (file.getChildFile ("keep").create());
    EXPECT_FALSE (list.add_entry (entry ("ADSR", "A", { "slider_A" }, { 1.0 })));
    EXPECT_TRUE (file.isDirectory());

    // Here the parent of the list file is itself a plain file, so the folder for the list cannot
    // be created.
    const SubPresetListFile under_a_file { temp / "plain/user_sub_presets.txt" };
    ASSERT_TRUE ((temp / "plain").replaceWithText ("x"));
    EXPECT_FALSE (under_a_file.add_entry (entry ("ADSR", "A", { "slider_A" }, { 1.0 })));
}

struct NameCase
{
    const char* typed;
    const char* saved;
};

class EnteredNameTest : public ::testing::TestWithParam<NameCase>
{
};

TEST_P (EnteredNameTest, IsUpperCasedWithoutForbiddenCharacters)
{
    EXPECT_EQ (clean_entered_name (GetParam().typed), juce::String (GetParam().saved));
}

// The third case shows that a name made only of forbidden characters comes out empty, which the
// menu refuses to save. Hyphen, digits, underscore and plus stay.
INSTANTIATE_TEST_SUITE_P (Names, EnteredNameTest,
                          ::testing::Values (NameCase { "soft pad", "SOFT PAD" }, NameCase { "a.b,c[d]e'f\"g", "ABCDEFG" },
                                             NameCase { "[].,'\"", "" }, NameCase { "x-1_+", "X-1_+" }));

class MenuEntryApplyTest : public ::testing::Test
{
protected:
    test::InstrumentParams instrument;
    const juce::StringArray controls { "slider_A", "slider_D", "slider_S", "slider_R", "slider_ratio_A", "slider_ratio_DR" };

    // Gives null for a control that is not in the map, which is how the tests stand for an unbound
    // control. It captures the fixture, so it must not be used after the fixture has gone.
    ControlParamLookup lookup = [this] (const juce::String& control) -> std::shared_ptr<PluginParam> {
        const std::map<juce::String, juce::String> bound { { "slider_A", "z00_main_adsr_A" },
                                                           { "slider_D", "z00_main_adsr_D" },
                                                           { "slider_S", "z00_main_adsr_S" },
                                                           { "slider_R", "z00_main_adsr_R" },
                                                           { "slider_ratio_A", "z00_main_adsr_ratio_a" },
                                                           { "slider_ratio_DR", "z00_main_adsr_ratio_dr" } };
        const auto it = bound.find (control);
        return it == bound.end() ? nullptr : instrument.registry.get_param (it->second);
    };

    // For bound controls only, as the result of the lookup is used without a check.
    float plain (const char* control) { return lookup (control)->value->get_value(); }
};

TEST_F (MenuEntryApplyTest, NamedControlsTakeTheirValuesOthersTheirDefaultsInOneUndoStep)
{
    // Puts all controls at a known position that the undo at the end must bring back.
    for (const auto& c : controls)
        lookup (c)->set_value01 (0.9f);
    const float d_before = plain ("slider_D");

    // Writes the 0.9 edits into the tree before the entry is applied. Otherwise they could land in
    // the entry's own transaction, and undoing it would go back past them.
    instrument.settle();
    // The unknown control and its 3.0 are ignored, slider_A takes the plain value 0.5, and the
    // five controls the entry does not name go to their defaults.
    apply_menu_entry (entry ("ADSR", "PLUCK", { "slider_A", "not_a_control" }, { 0.5, 3.0 }), controls, lookup, instrument.undo);
    // The new values must be in the tree, and so in the undo history, before undo is called.
    instrument.settle();

    EXPECT_NEAR (plain ("slider_A"), 0.5f, 1e-4f);
    for (const auto* c : { "slider_D", "slider_S", "slider_R", "slider_ratio_A", "slider_ratio_DR" })
        EXPECT_NEAR (lookup (c)->value->get_value01(), lookup (c)->value->get_default_value01(), 1e-6f) << c;

    EXPECT_EQ (instrument.undo.getUndoDescription(), "Used Subpreset from ADSR::PLUCK");
    ASSERT_TRUE (instrument.undo.undo());
    instrument.settle();
    EXPECT_NEAR (plain ("slider_D"), d_before, 1e-3f);
    EXPECT_NEAR (lookup ("slider_A")->value->get_value01(), 0.9f, 1e-4f);
}

TEST_F (MenuEntryApplyTest, SavedEntryHoldsThePresentRealValuesOfBoundControls)
{
    lookup ("slider_S")->set_value (0.75f);
    const auto saved = make_menu_entry ("ADSR", "KEEP", { "slider_S", "unbound", "slider_A" }, lookup);
    EXPECT_TRUE (saved.is_valid());
    // The unbound control drops out together with its value, so the remaining ids and values still
    // pair up and slider_S keeps index 0.
    EXPECT_EQ (saved.ids, juce::StringArray ({ "slider_S", "slider_A" }));
    EXPECT_NEAR (saved.values[0], 0.75, 1e-4);

    // With no bound control the entry has no ids, which makes it invalid.
    EXPECT_FALSE (make_menu_entry ("ADSR", "NONE", { "unbound" }, lookup).is_valid());
}

class SubPresetSaveMenuTest : public MenuEntryApplyTest
{
protected:
    test::TempFolder temp;
    UserMessage messages;
    // The lookup, the controls and the undo manager come from the base fixture, which is built
    // first. The folder and the messages are declared above because the menu takes them here.
    SubPresetSaveMenu menu {
        nullptr,         "ADSR",   lookup, controls, temp / "user_sub_presets.txt", temp / "factory_sub_presets.txt",
        instrument.undo, &messages
    };

    juce::StringArray menu_texts()
    {
        juce::StringArray texts;
        // Kept in a variable because the iterator refers to the menu and does not copy it.
        const auto built = menu.build_menu();
        for (juce::PopupMenu::MenuItemIterator it (built); it.next();)
            texts.add (it.getItem().isSeparator ? "---" : it.getItem().text);
        return texts;
    }
};

TEST_F (SubPresetSaveMenuTest, ListsFactoryThenUserEntriesOfItsKey)
{
    EXPECT_EQ (menu_texts(), juce::StringArray ({ "SAVE SUB-PRESET AS ...", "---" }));

    ASSERT_TRUE (menu.factory_list.add_entry (entry ("ADSR", "PLUCK", { "slider_A" }, { 0.1 })));
    // Stored in the same file under another key, so it must not show up in this menu.
    ASSERT_TRUE (menu.factory_list.add_entry (entry ("LFO", "SLOW", { "x" }, { 0.1 })));
    EXPECT_EQ (menu_texts(), juce::StringArray ({ "SAVE SUB-PRESET AS ...", "---", "PLUCK" }));

    EXPECT_TRUE (menu.save_entry (menu.user_list, "MINE"));
    EXPECT_TRUE (menu.save_entry (menu.user_list, "MINE"));
    EXPECT_FALSE (menu.save_entry (menu.user_list, ""));
    // The second separator appears only once there are user entries. The repeated name is listed
    // twice, and the refused empty name left nothing behind.
    EXPECT_EQ (menu_texts(), juce::StringArray ({ "SAVE SUB-PRESET AS ...", "---", "PLUCK", "---", "MINE", "MINE" }));
    // Every control of the fixture is bound, so the saved entry names them all, in their order.
    EXPECT_EQ (menu.user_list.read_entries ("ADSR")[0].ids, controls);
}

// The save item asks the editor for a name; a name that comes back after the menu has gone (its
// page closed while the alert stood) writes nothing.
TEST_F (SubPresetSaveMenuTest, TheSaveItemAsksForANameAndALateNameAfterTheMenuHasGoneWritesNothing)
{
    std::vector<std::function<void (const juce::String&)>> pending;
    const auto ask = [&pending] (const juce::String&, const juce::String&, const juce::String&,
                                 std::function<void (const juce::String&)> on_name) { pending.push_back (std::move (on_name)); };
    const auto run_save_item = [] (SubPresetSaveMenu& m) {
        const auto built = m.build_menu();
        for (juce::PopupMenu::MenuItemIterator it (built); it.next();)
            if (it.getItem().text == "SAVE SUB-PRESET AS ...")
                return it.getItem().action();
    };

    menu.ask_name = ask;
    run_save_item (menu);
    ASSERT_EQ (pending.size(), 1u);
    pending[0]("my pad");
    ASSERT_EQ (menu.user_list.read_entries ("ADSR").size(), 1u);
    // The typed name went through the same clean-up as above and was stored in upper case.
    EXPECT_EQ (menu.user_list.read_entries ("ADSR")[0].name, "MY PAD");

    // A file of its own, which does not exist yet, so any write by the late answer would show.
    const auto other_file = temp / "other_sub_presets.txt";
    auto gone = std::make_unique<SubPresetSaveMenu> (nullptr, "ADSR", lookup, controls, other_file,
                                                     temp / "factory_sub_presets.txt", instrument.undo, &messages);
    gone->ask_name = ask;
    run_save_item (*gone);
    ASSERT_EQ (pending.size(), 2u);
    // The menu is destroyed while its callback is still pending. The callback must notice this and
    // not touch the menu.
    gone.reset();
    pending[1]("late");
    EXPECT_FALSE (other_file.existsAsFile());

    test::LogCapture log;
    // No ask_name is set on this one: choosing the save item must log that once and not call an
    // empty function.
    SubPresetSaveMenu unasked { nullptr,         "ADSR",   lookup, controls, other_file, temp / "factory_sub_presets.txt",
                                instrument.undo, &messages };
    run_save_item (unasked);
    EXPECT_EQ (log.count_containing ("No name entry"), 1);
}

TEST_F (SubPresetSaveMenuTest, AFailedSaveIsShownToTheUser)
{
    test::LogCapture log;
    // A folder with something in it stands where the list file belongs, so the write fails.
    ASSERT_TRUE ((temp / "user_sub_presets.txt").getChildFile ("keep").create());
    EXPECT_FALSE (menu.save_entry (menu.user_list, "MINE"));
    // The text for the user is waited for on the message loop, for up to 2 s.
    test::pump_until ([this] { return messages.error.isNotEmpty(); }, 2000);
    EXPECT_TRUE (messages.error.contains ("Could not save the sub-preset MINE"));
    EXPECT_EQ (log.count_containing ("Could not save the sub-preset MINE"), 1);
}

TEST_F (SubPresetSaveMenuTest, InstanceTextStandsForTheHashInControlIds)
{
    // Collects the ids the menu looks up. The lambda below holds it by reference, so it must
    // outlive the menu.
    std::vector<juce::String> asked;
    SubPresetSaveMenu numbered { nullptr,
                                 "ADSR",
                                 [&] (const juce::String& id) {
        asked.push_back (id);
        return lookup ("slider_A");
                                },
                                 { "env#_a" },
                                 temp / "u.txt",
                                 temp / "f.txt",
                                 instrument.undo,
                                 nullptr };
    numbered.instance_text = "3";
    ASSERT_TRUE (numbered.save_entry (numbered.user_list, "N"));
    EXPECT_EQ (asked, std::vector<juce::String> ({ "env3_a" }));
    // The lookup was asked for env3_a, but the stored id keeps its hash, so the entry is not tied
    // to instance 3.
    EXPECT_EQ (numbered.user_list.read_entries ("ADSR")[0].ids, juce::StringArray ({ "env#_a" }));
}

} // namespace
} // namespace tessaron
