// The SETUP panel of a whole instance's editor: its value menus, name field, setup files and the
// microtuning status, with setups folders of the test's own and a tuning master of its own.

#include "support/MessageLoop.h"
#include "support/StateTestSupport.h"
#include "support/TempFolder.h"
#include "ui/UiTestSupport.h"

#include "foundation/files/DataFolders.h"
#include "foundation/app/UserMessage.h"
#include "model/TheModel.h"
#include "platform/TuningMaster.h"
#include "plugin/TheProcessor.h"
#include "state/SetupIds.h"
#include "state/StateFile.h"
#include "state/VoskUndoManager.h"
#include "ui/pages/TheSetupUix.h"
#include "ui/pages/TheUi.h"
#include "ui/widgets/TextLabel.h"

#include <gtest/gtest.h>

namespace tessaron
{
namespace
{

using test::LogCapture;
using test::ScopedEnvironment;
using test::TempFolder;

/** A tuning master behind the entry points a master library exports. */
struct FakeMaster
{
    // The state is static because the lambdas in api() capture nothing. A test can change it at
    // any moment and the next call through the api sees the new value, so the fixture's
    // constructor resets both fields to keep one test from leaking into the next.
    static inline bool connected = false;
    static inline std::string name = "Just A";

    static std::shared_ptr<const platform::TuningMasterApi> api()
    {
        auto api = std::make_shared<platform::TuningMasterApi>();
        api->has_master = [] { return connected; };
        // The pointer is into the static string and holds only until name is assigned again, so
        // tests rename the scale between calls, not during one.
        api->get_scale_name = [] { return name.c_str(); };
        return api;
    }
};

/** One menu as the page handed it to the display. */
struct ShownMenu
{
    // A copy of the menu, so a test can list it or run its items after the page's own call to the
    // display has returned.
    juce::PopupMenu menu;
    juce::String target;
    int columns = 0;

    /** The items in order: texts, "[HEADER]" for section headers, "--" for separators; a ticked
        item ends in " (ticked)". */
    juce::StringArray items() const
    {
        juce::StringArray result;
        // The iterator stands before the first item until next() is called, and it does not enter
        // sub-menus, so the result is the top level alone.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSeparator)
                result.add ("--");
            else if (item.isSectionHeader)
                result.add ("[" + item.text + "]");
            else
                result.add (item.text + (item.isTicked ? " (ticked)" : ""));
        }
        return result;
    }

    // Runs the item's action directly, as a click would, and tells whether one was found. The
    // match is on the plain text, without the " (ticked)" or brackets that items() adds. Headers
    // and items without an action are passed over, so "SAVE" returns false when the menu offers
    // "OVERWRITE" instead.
    bool choose (const juce::String& text) const
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (const auto& item = it.getItem(); item.text == text && ! item.isSectionHeader && item.action)
            {
                item.action();
                return true;
            }
        return false;
    }
};

// Writes a setup file straight to disk, bypassing the page, so a test decides exactly which
// properties it holds. With no values the file is a bare tree of the given type, which is enough
// for tests that only list names.
juce::File setup_file_with (const juce::File& file, const juce::NamedValueSet& values,
                            const juce::String& type = setup_ids::synth_setup_type)
{
    juce::ValueTree tree { juce::Identifier (type) };
    for (const auto& v : values)
        tree.setProperty (v.name, v.value, nullptr);
    // Needed for targets in sub-folders such as "STUDIO/ROOM.SYNSETUP", as a file stream does not
    // create folders.
    file.getParentDirectory().createDirectory();
    juce::FileOutputStream out (file);
    // A FileOutputStream opens an existing file at its end, so without this a second write would
    // leave the old tree in front and readers would see that one.
    out.truncate();
    tree.writeToStream (out);
    // The stream is flushed and closed by its destructor on the way out, so the caller gets a file
    // that is complete on disk.
    return file;
}

// A file that cannot be read gives an invalid tree, whose properties read as void. The comparisons
// in the tests then fail as ordinary expectations.
juce::ValueTree read_setup_file (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
}

/** Every file under the folder, as paths relative to it. */
juce::StringArray files_under (const juce::File& folder)
{
    juce::StringArray result;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        result.add (entry.getFile().getRelativePathFrom (folder));
    // Directory order differs between file systems, so the case-sensitive sort makes the list fit
    // for comparing as a whole.
    result.sort (false);
    return result;
}

/** An instance with data folders of its own, a tuning master of the test's own and its editor
    open; menus and the desktop's opener are caught. */
struct SetupPage : ::testing::Test
{
    // The order counts: colours, settings and the tuning client are in place before the editor is
    // created, and so are the two hooks, so nothing the page does while opening can reach a real
    // menu or the desktop.
    SetupPage()
    {
        test::fill_test_colours();
        FakeMaster::connected = false;
        FakeMaster::name = "Just A";
        processor.settings->setValue ("DISABLE_OPEN_GL", true);
        model = std::dynamic_pointer_cast<TheModel> (processor.get_model());
        // Replaces the model's client with one that asks FakeMaster, so a tuning master running on
        // the test machine cannot influence the result.
        model->mts_esp.client = std::make_unique<platform::TuningClient> (FakeMaster::api());

        UixBase::menu_display_seam() = [this] (const juce::PopupMenu& menu, juce::Component* target, int columns) {
            menus.push_back ({ menu, target != nullptr ? target->getName() : juce::String(), columns });
        };
        // The opener is kept and put back by the destructor, because the hook is shared and
        // outlives this fixture.
        saved_opener = UixBase::file_opener();
        UixBase::file_opener() = [this] (const juce::File& f) {
            opened.add (f.getFullPathName());
            return true;
        };

        open_editor();

        // A sound that is saved, so that a page marking it unsaved shows.
        model->state->set_unsaved (false);
    }

    // The editor goes first, while the hooks it may call still exist. The hooks are then released
    // because their lambdas capture this fixture, and the client on the fake api is dropped while
    // the model is still alive.
    ~SetupPage() override
    {
        close_editor();
        UixBase::menu_display_seam() = nullptr;
        UixBase::file_opener() = saved_opener;
        model->mts_esp.client.reset();
    }

    // Also used to reopen the window within a test. It finds the setup page by type among the
    // editor's pages, then runs one timer tick by hand so the widgets that refresh on the timer
    // have real content. The ASSERTs leave this method only, not the test that called it.
    void open_editor()
    {
        editor.reset (processor.createEditor());
        ui = dynamic_cast<TheUi*> (editor.get());
        ASSERT_NE (ui, nullptr);
        for (auto& p : ui->uix_set->pages)
            if (auto* found = dynamic_cast<TheSetupUix*> (p.get()))
                page = found;
        ASSERT_NE (page, nullptr);
        ui->on_ui_timer();
    }

    // The raw pointers are views into the editor's own objects, so they are cleared with it.
    // Helpers such as label() and tick() need open_editor() again before they can be used.
    void close_editor()
    {
        editor.reset();
        ui = nullptr;
        page = nullptr;
    }

    // Looks the widget up afresh on each call, so it follows a reopened editor. It needs an open
    // editor, and the id must belong to a TextLabel; press() uses the wider lookup for other
    // widgets.
    TextLabel& label (const juce::String& id)
    {
        auto* found = dynamic_cast<TextLabel*> (ui->kit->find_component (id));
        EXPECT_NE (found, nullptr) << id;
        return *found;
    }

    juce::String text (const juce::String& id) { return label (id).text; }

    /** A press on the widget, as its observer reports one. */
    void press (const juce::String& id) { label_or_layoutable (id).observer._on_mouse_down.emit(); }

    // Asks only for a Layoutable, which is what carries the observer, so widgets that are not text
    // labels can be pressed too.
    Layoutable& label_or_layoutable (const juce::String& id)
    {
        auto* found = dynamic_cast<Layoutable*> (ui->kit->find_component (id));
        EXPECT_NE (found, nullptr) << id;
        return *found;
    }

    /** The menu shown by a press on the widget; fails when none or more than one is shown. */
    ShownMenu menu_of (const juce::String& id)
    {
        // Earlier menus are dropped so that the count below is of this press alone.
        menus.clear();
        press (id);
        EXPECT_EQ (menus.size(), 1u) << id;
        // With no menu caught, an empty one is returned: items() is then empty and choose() false,
        // so the caller fails cleanly instead of reading the back of an empty vector.
        return menus.empty() ? ShownMenu {} : menus.back();
    }

    /** Types into the name field as a user does: the field's own editor filters each insertion. */
    void type_name (const juce::String& typed)
    {
        auto& field = label ("setup_name");
        field.showEditor();
        auto* ed = field.getCurrentTextEditor();
        ASSERT_NE (ed, nullptr);
        // Characters go in one at a time so that the filter meets each with the text so far, which
        // is how a length limit takes effect in typing.
        for (auto c : typed)
            ed->insertTextAtCaret (juce::String::charToString (c));
        // False means the typed text is kept, so closing the field commits it like Return does.
        field.hideEditor (false);
    }

    // Calls the timer handler directly, so tests count ticks exactly and do not wait for real time
    // to pass.
    void tick (int n)
    {
        for (int i = 0; i < n; ++i)
            ui->on_ui_timer();
    }

    TheSetup& setup() { return *model->setup; }
    juce::File user_setups() const { return get_user_setups_dir(); }
    juce::File factory_setups() const { return get_factory_setups_dir(); }
    juce::File most_recent() const { return get_most_recent_setup_file(); }

    /** What must not move on a setup change: the undo history and the preset's unsaved flag. */
    struct Untouched
    {
        juce::StringArray undo;
        bool unsaved;
    };
    // Taken just before the action under test and handed to expect_same() afterwards. Changes made
    // by the test's own preparation are then already included and do not count.
    Untouched sound_state() const { return { model->get_undo_manager().getUndoDescriptions(), model->state->is_unsaved() }; }
    void expect_same (const Untouched& before) const
    {
        EXPECT_EQ (model->get_undo_manager().getUndoDescriptions(), before.undo);
        EXPECT_EQ (model->state->is_unsaved(), before.unsaved);
    }

    // Members are built from here down and destroyed in reverse. The log, the folders and the
    // environment variables must come before the processor, so that it finds the test's data
    // folders from its first moment and is gone before they are.
    LogCapture log;
    TempFolder user, shared;
    ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    ScopedEnvironment shared_environment { "TESSARON_SHARED_DATA_DIR", shared.folder.getFullPathName() };
    TheProcessor processor;
    std::shared_ptr<TheModel> model;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    TheUi* ui = nullptr;
    TheSetupUix* page = nullptr;
    std::vector<ShownMenu> menus;
    juce::StringArray opened;
    std::function<bool (const juce::File&)> saved_opener;
};

//==============================================================================
TEST_F (SetupPage, AFreshSetupShowsItsDefaultsAndAnyChangeMarksTheName)
{
    EXPECT_EQ (text ("setup_name"), "DEFAULT");
    EXPECT_EQ (text ("master_pitch"), "440");
    EXPECT_EQ (text ("pb_range"), "2");
    EXPECT_EQ (text ("glide_range"), "2");

    // Sets the value through the setup, not through the page, and checks the texts with no tick
    // between, so the page has to follow the change by itself.
    setup().setup->set_value (setup_ids::MasterTune, 432.5);
    EXPECT_EQ (text ("master_pitch"), "432.5");
    EXPECT_EQ (text ("setup_name"), "DEFAULT*");
}

// One value menu with all that is expected of it. The choices 36, 60 and 415 each differ from the
// defaults 2, 2 and 440, so choosing one is a real change.
struct ValueMenuCase
{
    const char* value_id;
    const char* caption_id;
    std::vector<int> values;
    int columns;
    const char* key;
    const char* log_text;
    int choice;
};

TEST_F (SetupPage, ValueMenusOfferTheirValuesAndAChoiceSetsTheSetupAlone)
{
    const ValueMenuCase cases[] = {
        { "pb_range",
          "pb_label",
          { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 18, 24, 36, 48 },
          3,
          setup_ids::PBRange,
          "Change pb range to",
          36 },
        { "glide_range",
          "glide_label",
          { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 18, 24, 36, 48, 60 },
          3,
          setup_ids::GlideRange,
          "Change glide range to",
          60 },
        { "master_pitch",
          "master_label",
          { 415, 427, 430, 432, 435, 439, 440, 442, 443, 444, 451, 466 },
          2,
          setup_ids::MasterTune,
          "Change mastertune to",
          415 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value_id);
        juce::StringArray expected;
        for (auto v : c.values)
            expected.add (juce::String (v));

        // The caption must open the same menu as the value, and the target shows that it is placed
        // at the value widget in both cases.
        for (const auto* id : { c.value_id, c.caption_id })
        {
            const auto shown = menu_of (id);
            EXPECT_EQ (shown.items(), expected) << "in order, none ticked (" << id << ")";
            EXPECT_EQ (shown.columns, c.columns);
            EXPECT_EQ (shown.target, c.value_id);
        }

        // Taken anew for each menu, so a failure points at the choice that moved the undo history
        // or the unsaved flag.
        const auto before = sound_state();
        ASSERT_TRUE (menu_of (c.value_id).choose (juce::String (c.choice)));

        // The menu offers whole numbers, so the type is checked as well as the value: an int 36
        // would compare equal to 36.0 and hide a change in what is stored.
        const auto stored = setup().setup->tree[c.key];
        EXPECT_TRUE (stored.isDouble()) << "stored as a floating-point number";
        EXPECT_EQ ((double) stored, (double) c.choice);
        EXPECT_EQ (text (c.value_id), juce::String (c.choice));
        // A count of exactly one also catches a choice that is handled twice.
        EXPECT_EQ (log.count_containing (juce::String (c.log_text) + " " + juce::String (c.choice)), 1);
        expect_same (before);
    }
    // Three changes in a row still leave a single star.
    EXPECT_EQ (text ("setup_name"), "DEFAULT*");
}

TEST_F (SetupPage, SaveWritesTheNamedFileClearsTheMarkAndThenOffersOverwrite)
{
    setup().setup->set_value (setup_ids::SetupName, juce::String ("LIVE RIG"));
    setup().setup->set_value (setup_ids::PBRange, 12.0);
    EXPECT_EQ (text ("setup_name"), "LIVE RIG*");

    auto shown = menu_of ("setup_label");
    EXPECT_EQ (shown.target, "setup_burger") << "shown at the burger, whichever was pressed";
    EXPECT_EQ (shown.columns, 1);
    EXPECT_EQ (shown.items()[0], "SAVE");

    // Taken after the two set_value calls, so it measures the save alone.
    const auto before = sound_state();
    ASSERT_TRUE (shown.choose ("SAVE"));
    const auto file = user_setups().getChildFile ("LIVE RIG.synsetup");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ ((double) read_setup_file (file)[setup_ids::PBRange], 12.0);
    EXPECT_EQ (text ("setup_name"), "LIVE RIG");
    expect_same (before);

    // The file for this name now exists, which is what turns the first item from "SAVE" to
    // "OVERWRITE".
    EXPECT_EQ (menu_of ("setup_burger").items()[0], "OVERWRITE");
}

TEST_F (SetupPage, LoadingClearsTheMarkAndRewritesTheMostRecentSetup)
{
    const auto file = setup_file_with (user_setups().getChildFile ("STAGE.synsetup"), { { setup_ids::SetupName, "STAGE" },
                                                                                        { setup_ids::PBRange, 24.0 },
                                                                                        { setup_ids::MasterTune, 432.0 } });
    // Puts the star on the name first. Without it the load would have no mark to clear and the
    // check would prove nothing.
    setup().setup->set_value (setup_ids::GlideRange, 7.0);
    EXPECT_EQ (text ("setup_name"), "DEFAULT*");

    const auto before = sound_state();
    ASSERT_TRUE (menu_of ("setup_burger").choose ("STAGE"));

    EXPECT_EQ (text ("setup_name"), "STAGE");
    EXPECT_EQ (text ("pb_range"), "24");
    EXPECT_EQ (text ("master_pitch"), "432");
    // The glide change above was made with the editor open, so the file could already exist under
    // the name DEFAULT. Finding STAGE, 24 and 432 in it shows that the load rewrote it.
    const auto recent = read_setup_file (most_recent());
    EXPECT_EQ (recent[setup_ids::SetupName].toString(), "STAGE");
    EXPECT_EQ ((double) recent[setup_ids::PBRange], 24.0);
    EXPECT_EQ ((double) recent[setup_ids::MasterTune], 432.0);
    EXPECT_EQ (log.count_containing ("Loaded setup from " + file.getFullPathName()), 1);
    expect_same (before);
}

TEST_F (SetupPage, TheMostRecentSetupIsWrittenOnlyWhileAnEditorIsOpen)
{
    setup().setup->set_value (setup_ids::PBRange, 5.0);
    ASSERT_TRUE (most_recent().existsAsFile());
    EXPECT_EQ ((double) read_setup_file (most_recent())[setup_ids::PBRange], 5.0);

    // The host restores a state whose setup differs while the window is closed.
    close_editor();
    // Removes what the first change wrote, so that any file found later must have been written
    // after the window closed.
    ASSERT_TRUE (most_recent().deleteFile());
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    auto tree = juce::ValueTree::readFromData (chunk.getData(), chunk.getSize());
    // A ValueTree is a handle to shared data, so setting the property on the child changes the
    // tree that is written out below. Going from 5 to 9 makes the restored setup differ from the
    // current one.
    tree.getChildWithName (setup_ids::synth_setup_type).setProperty (setup_ids::PBRange, 9.0, nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    processor.setStateInformation (out.getData(), (int) out.getDataSize());
    // Gives work that the restore posts to the message thread time to run, so an unwanted late
    // write would show in the checks below.
    test::pump_messages (50);

    // Shows that the state did arrive; otherwise the absent file would prove nothing.
    EXPECT_EQ (setup().PBRange.value, 9.0);
    EXPECT_FALSE (most_recent().exists());

    open_editor();
    EXPECT_EQ (text ("pb_range"), "9");
    EXPECT_FALSE (most_recent().exists()) << "opening writes nothing; a change does";
}

TEST_F (SetupPage, TheSetupMenuListsFactoryAndUserSetupsAndRevealsTheUserFolder)
{
    // Written in the order b10, b9 but expected as b9, b10: numbers in names sort by value, where
    // a plain text sort would put b10 first.
    setup_file_with (factory_setups().getChildFile ("b10.synsetup"), {});
    setup_file_with (factory_setups().getChildFile ("b9.synsetup"), {});
    // Expected as plain "ROOM": setups in sub-folders are found, the extension matches in any
    // case, and neither folder nor extension is shown.
    setup_file_with (factory_setups().getChildFile ("STUDIO/ROOM.SYNSETUP"), {});
    factory_setups().getChildFile ("notes.txt").replaceWithText ("not a setup");
    // Only the last extension is removed, so this one is listed as "A.B", not "A".
    setup_file_with (user_setups().getChildFile ("A.B.synsetup"), {});
    setup_file_with (most_recent(), {});
    setup_file_with (user_setups().getChildFile ("OLD/MOST RECENT.synsetup"), {});

    const auto shown = menu_of ("setup_burger");
    EXPECT_EQ (shown.items(), (juce::StringArray { "SAVE", "[FACTORY]", "b9", "b10", "ROOM", "[USER]", "A.B", "MOST RECENT", "--",
                                                   "REVEAL SETUP DIR" }))
        << "the user folder's own most recent setup is left out; one in a sub-folder is a setup like any";

    ASSERT_TRUE (shown.choose ("REVEAL SETUP DIR"));
    // The caught opener records the path and reports success, so no file manager opens during the
    // test.
    EXPECT_EQ (opened, juce::StringArray (user_setups().getFullPathName()));
}

TEST_F (SetupPage, EmptyOrMissingSetupsFoldersLeaveTheirSectionOut)
{
    EXPECT_EQ (menu_of ("setup_burger").items(), (juce::StringArray { "SAVE", "--", "REVEAL SETUP DIR" }));

    setup_file_with (most_recent(), {});
    // Unlike the first press, where the factory section had no setups to show, the folder itself
    // is now gone. The menu must cope with both.
    ASSERT_TRUE (factory_setups().deleteRecursively());
    setup_file_with (user_setups().getChildFile ("MINE.synsetup"), {});
    EXPECT_EQ (menu_of ("setup_burger").items(), (juce::StringArray { "SAVE", "[USER]", "MINE", "--", "REVEAL SETUP DIR" }));
}

TEST_F (SetupPage, TheNameFieldTakesTwelveAcceptedCharactersInUpperCase)
{
    struct Case
    {
        const char* typed;
        const char* stored;
    };
    // The second case loses its six punctuation marks and keeps seven letters. The third is eleven
    // characters and passes whole, which shows that the dot, plus, minus, underscore and space are
    // accepted. The last types thirteen letters and loses the "m".
    const Case cases[] = {
        { "my tuning", "MY TUNING" },
        { "a/b\\c:d*e?f\"g", "ABCDEFG" },
        { "x_1.2+3-4 y", "X_1.2+3-4 Y" },
        { "abcdefghijklm", "ABCDEFGHIJKL" },
    };

    // The cases share one field, so each expected name also shows that typing replaced the name
    // before it instead of adding to it.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        const auto before = sound_state();
        type_name (c.typed);
        EXPECT_EQ (setup().SetupName.value, c.stored);
        EXPECT_EQ (text ("setup_name"), juce::String (c.stored) + "*");
        EXPECT_EQ (log.count_containing ("Changed setup name to " + juce::String (c.stored)), 1);
        expect_same (before);
    }
}

TEST_F (SetupPage, WithoutAMasterTheTuningWidgetsAreGreyAndThePressOpensNothing)
{
    // A mode that would otherwise read "CONTINUAL", so "NO MASTER" is shown to win over the stored
    // mode.
    setup().setup->set_value (setup_ids::Microtuning, 2);
    // Eleven ticks are one full refresh interval, so at least one refresh falls among them
    // wherever the counter stood.
    tick (11);

    EXPECT_EQ (text ("mts_mode"), "NO MASTER");
    EXPECT_TRUE (label ("mts_mode").greyed_out);
    EXPECT_TRUE (label ("mts_label").greyed_out);
    EXPECT_FALSE (label ("scale_name").isVisible());
    EXPECT_EQ (label ("mts_mode").get_tooltip(), "MTS-ESP is not connected.");

    test::keep_artefact (ui->createComponentSnapshot (ui->getLocalBounds()), "setup_panel_no_master");

    // Clears and presses by hand, because menu_of() counts a press without a menu as a failure.
    menus.clear();
    press ("mts_mode");
    EXPECT_TRUE (menus.empty());
}

TEST_F (SetupPage, WithAMasterTheModeShowsAndTheScaleNameOnlyWhileRetuning)
{
    FakeMaster::connected = true;
    FakeMaster::name = "Bohlen-Pierce";

    struct Case
    {
        int mode;
        const char* text;
        bool scale_shown;
    };
    for (const auto& c : { Case { 0, "OFF", false }, Case { 1, "NOTE-ON", true }, Case { 2, "CONTINUAL", true } })
    {
        SCOPED_TRACE (c.mode);
        setup().setup->set_value (setup_ids::Microtuning, c.mode);
        // Refreshes directly instead of ticking: changing FakeMaster sends no notice, so the page
        // learns of it only when it asks again.
        page->update_mts_widgets();
        EXPECT_EQ (text ("mts_mode"), c.text);
        EXPECT_FALSE (label ("mts_mode").greyed_out);
        EXPECT_FALSE (label ("mts_label").greyed_out);
        EXPECT_EQ (label ("scale_name").isVisible(), c.scale_shown);
        // The scale text is checked only while visible; what a hidden label holds is left open.
        if (c.scale_shown)
        {
            EXPECT_EQ (text ("scale_name"), "Bohlen-Pierce");
        }
        EXPECT_EQ (label ("mts_mode").get_tooltip(), "MTS-ESP is connected. Click to change the re-tuning mode.");
    }

    test::keep_artefact (ui->createComponentSnapshot (ui->getLocalBounds()), "setup_panel_continual");

    // A mode of a newer version, written past the setup's checks.
    setup().setup->tree.setProperty (setup_ids::Microtuning, 7, nullptr);
    page->update_mts_widgets();
    EXPECT_EQ (text ("mts_mode"), "");
}

TEST_F (SetupPage, AMasterThatComesOrGoesShowsByTheEleventhTick)
{
    // Moves away from the refresh made on opening. Counting that as tick 1, these are ticks 2 to 4
    // and the next refresh is tick 12, so the connection shows after 8 ticks. The disconnection
    // then waits for tick 23, the full 11.
    tick (3);
    ASSERT_EQ (text ("mts_mode"), "NO MASTER");

    // Refreshed on the first tick after the editor opened, then on every 11th: 550 ms at 50 ms.
    for (const bool connect : { true, false })
    {
        SCOPED_TRACE (connect);
        FakeMaster::connected = connect;
        int ticks = 0;
        // Runs until the text agrees with the connection: while connecting it waits for "NO
        // MASTER" to go, while disconnecting for it to return. The cap of 20 turns a page that
        // does not refresh into a failed check instead of an endless loop.
        while (ticks < 20 && (text ("mts_mode") == "NO MASTER") == connect)
        {
            ui->on_ui_timer();
            ++ticks;
        }
        EXPECT_LE (ticks, 11);
        // Zero ticks would mean the text was already right before the loop, so the change itself
        // was not observed.
        EXPECT_GE (ticks, 1);
    }
}

TEST_F (SetupPage, AModeChoiceSetsTheSetupAndRefreshesAtOnce)
{
    FakeMaster::connected = true;
    setup().setup->set_value (setup_ids::Microtuning, 0);
    page->update_mts_widgets();
    // The starting point: the scale name is hidden in mode 0, so its showing later is the work of
    // the choice.
    ASSERT_FALSE (label ("scale_name").isVisible());

    const auto shown = menu_of ("mts_mode");
    EXPECT_EQ (shown.items(), (juce::StringArray { "OFF", "NOTE-ON", "CONTINUAL" }));
    EXPECT_EQ (shown.target, "mts_mode");
    EXPECT_EQ (shown.columns, 1);

    const auto before = sound_state();
    ASSERT_TRUE (shown.choose ("NOTE-ON"));
    // The mode is kept as an int, unlike the ranges and the pitch, which are stored as doubles.
    EXPECT_TRUE (setup().setup->tree[setup_ids::Microtuning].isInt());
    EXPECT_EQ (setup().Microtuning.value, 1);
    // The choice must also reach the flags of the tuning side: NOTE-ON means enabled but not
    // continual.
    EXPECT_TRUE (model->mts_esp.enabled.load());
    EXPECT_FALSE (model->mts_esp.continual.load());
    EXPECT_EQ (text ("mts_mode"), "NOTE-ON") << "without waiting for a tick";
    EXPECT_TRUE (label ("scale_name").isVisible());
    expect_same (before);
}

//==============================================================================
// Names and files from outside: a loaded setup or a host state can name the setup anything.

TEST_F (SetupPage, SaveNamesTheFileLegallyInsideTheUserFolderOrSavesNothing)
{
    struct Case
    {
        juce::String name;
        juce::String file;
    };
    // Separators are dropped and so are leading dots: "../../ESCAPED" becomes "....ESCAPED" and
    // then "ESCAPED". A name of 300 letters is cut to 100 before the extension is added.
    const Case cases[] = {
        { "../../ESCAPED", "ESCAPED.synsetup" },
        { "/tmp/ABSOLUTE", "tmpABSOLUTE.synsetup" },
        { "A/B", "AB.synsetup" },
        { juce::String::repeatedString ("N", 300), juce::String::repeatedString ("N", 100) + ".synsetup" },
        { ".hidden", "hidden.synsetup" },
    };

    const auto root = user.folder;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name.substring (0, 20));
        // files_under() returns a finished list, so deleting while looping over it is sound. Each
        // case then starts from an empty folder and cannot pass on a file left by the one before.
        for (const auto& f : files_under (user_setups()))
            user_setups().getChildFile (f).deleteFile();

        setup().setup->set_value (setup_ids::SetupName, c.name);
        ASSERT_TRUE (menu_of ("setup_burger").choose ("SAVE"));
        const auto after = files_under (user_setups());
        // Asks whether the list contains the file, not whether it equals it, because the name
        // change itself also writes the most recent setup here.
        EXPECT_TRUE (after.contains (c.file)) << after.joinIntoString (", ");
        for (const auto& f : after)
            EXPECT_FALSE (f.containsChar ('/')) << f << ": every file is a direct child";
    }

    // Nothing but what the user setups folder holds was written anywhere in the data folders.
    for (const auto& f : files_under (root))
        if (f.contains (".synsetup"))
        {
            EXPECT_TRUE (root.getChildFile (f).getParentDirectory() == user_setups()) << f;
        }
}

TEST_F (SetupPage, AHostStateNamingTheSetupOutsideTheFolderSavesInsideIt)
{
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    auto tree = juce::ValueTree::readFromData (chunk.getData(), chunk.getSize());
    tree.getChildWithName (setup_ids::synth_setup_type).setProperty (setup_ids::SetupName, "../../../HOSTILE", nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    processor.setStateInformation (out.getData(), (int) out.getDataSize());
    test::pump_messages (50);
    // The page shows the name just as the host gave it, so it is the save below that has to turn
    // it into a legal file name.
    ASSERT_EQ (text ("setup_name"), "../../../HOSTILE");

    ASSERT_TRUE (menu_of ("setup_burger").choose ("SAVE"));
    EXPECT_TRUE (user_setups().getChildFile ("HOSTILE.synsetup").existsAsFile());
    // Searches the whole user data folder, so a file that landed beside or above the setups folder
    // would be found as well.
    for (const auto& f : files_under (user.folder))
        EXPECT_FALSE (f.contains ("HOSTILE") && user.folder.getChildFile (f).getParentDirectory() != user_setups()) << f;
}

TEST_F (SetupPage, ANameWithNothingLegalSavesNothingAndSaysSo)
{
    for (const juce::String name : { "..", "/", " ", "" })
    {
        SCOPED_TRACE (name.quoted());
        for (const auto& f : files_under (user_setups()))
            user_setups().getChildFile (f).deleteFile();
        // Cleared for each name, so a message left by an earlier case cannot satisfy the check at
        // the end.
        processor.user_message->error = {};

        setup().setup->set_value (setup_ids::SetupName, name);
        ASSERT_TRUE (menu_of ("setup_burger").choose ("SAVE"));
        // The change of name writes the most recent setup while the editor is open. That file
        // standing alone shows that SAVE added none.
        EXPECT_EQ (files_under (user_setups()), juce::StringArray ("MOST RECENT.synsetup"));
        EXPECT_TRUE (processor.user_message->error.isNotEmpty()) << "the message line tells the user";
    }
}

TEST_F (SetupPage, SetupFilesThatAreNotSetupsChangeNothingAndTheirErrorGoesToTheLog)
{
    const auto good = setup_file_with (user_setups().getChildFile ("GOOD.synsetup"),
                                       { { setup_ids::SetupName, "GOOD" }, { setup_ids::PBRange, 24.0 } });
    juce::MemoryBlock bytes;
    good.loadFileAsData (bytes);

    // The first half of a valid file: it begins like a setup but ends in the middle of its data.
    user_setups().getChildFile ("CUT.synsetup").replaceWithData (bytes.getData(), bytes.getSize() / 2);
    {
        // The inner block closes the stream, so the full 50 MiB of zeros, 50 writes of 1,048,576
        // bytes, is on disk before the menu is opened.
        juce::FileOutputStream big (user_setups().getChildFile ("BIG.synsetup"));
        const juce::HeapBlock<char> chunk (1 << 20, true);
        for (int i = 0; i < 50; ++i)
            big.write (chunk, 1 << 20);
    }

    // A deep copy is needed: a plain copy of a ValueTree shares its data and would equal the setup
    // whatever the load did to it.
    const auto before_values = setup().setup->tree.createCopy();
    const auto before = sound_state();

    for (const auto* name : { "CUT", "BIG" })
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (menu_of ("setup_burger").choose (name));
        // The count includes the full path, so each file must be reported once under its own name.
        EXPECT_EQ (log.count_containing ("Cant load setup - the file "
                                         + user_setups().getChildFile (juce::String (name) + ".synsetup").getFullPathName()),
                   1);
        EXPECT_TRUE (setup().setup->tree.isEquivalentTo (before_values));
        // No star either: a load that fails must not count as a change.
        EXPECT_EQ (text ("setup_name"), "DEFAULT");
    }
    expect_same (before);
}

} // namespace
} // namespace tessaron
