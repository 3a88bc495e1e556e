/*
 * Exercises the actions on a single preset: its context menu, rename, delete, favourite switch,
 * init patch and reveal, with the presets being real files on disk. The shared setup writes three
 * presets, opens an editor instance and shows the preset dialog. Tests then reach the page through
 * a recorded menu, a table signal or a direct call, and check files, favourites, settings, log and
 * the last error. The model's lists don't follow files that a test writes or moves afterwards, so
 * several tests call rescan() before they look a preset up again.
 */
#include "ui/DrawnText.h"
#include "PresetDialogsTestSupport.h"
#include "ui/widgets/TextLabel.h"

#include "presets/PresetCollection.h"
#include "ui/framework/kit/ColourRegistry.h"

namespace tessaron
{
namespace
{

using namespace test;

// Base for the action tests, holding two user presets in one folder and a factory preset. The two
// user files being neighbours is what lets a rename of one collide with the other.
struct PresetActions : DialogInstance
{
    void SetUp() override
    {
        // The files are written before open(), so the new instance finds all three in its first
        // listing; the test of the count relies on exactly three.
        lead = user_preset ("LEADS/LEAD ONE");
        other = user_preset ("LEADS/OTHER");
        factory = factory_presets().getChildFile ("Quorvale/SOME FACTORY.tessaron");
        write_preset (factory);
        open();
        editor->show_preset_dialog();
    }

    PresetDialogUix& page() { return *dialog().page; }
    PresetTableWidget& table() { return *in_dialog<PresetTableWidget> ("preset_table"); }

    // Looks the file up in the model's full list, so a test gets the same entry the browser holds.
    // A file written since the last scan isn't there, and its info is then read straight from
    // disk.
    PresetInfo entry_of (const juce::File& file)
    {
        const auto& all = model->preset_browser->all_presets.get_presets();
        const int i = index_in (all, file);
        return i >= 0 ? all[i] : read_preset_info (file);
    }

    /** The menu of a right click on the preset's cell. */
    juce::StringArray menu_of (const juce::File& file)
    {
        const auto entry = entry_of (file);
        const int index = index_in (table().presets, file);
        // A file that is not in the table has a negative index, which is raised to 0 because the
        // page wants a row. The menu itself is for the entry passed beside it.
        page().show_preset_menu (entry, juce::jmax (0, index));
        return menu_texts (last_menu);
    }

    /** Runs "RENAME PATCH" of the preset's menu, types into the alert and ends it with the key. */
    void rename (const juce::File& file, const juce::String& typed,
                 juce::KeyPress key = juce::KeyPress (juce::KeyPress::returnKey))
    {
        menus_shown = 0;
        menu_of (file);
        // An ASSERT in this helper leaves only the helper. The calling test goes on, so its own
        // checks on the files have to notice a rename that never took place.
        ASSERT_TRUE (choose (last_menu, "RENAME PATCH"));
        auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (alert, nullptr);
        auto* field = alert->getTextEditor ("PATCH_NAME");
        ASSERT_NE (field, nullptr);
        EXPECT_EQ (alert->findColour (juce::AlertWindow::textColourId), ColourRegistry::colour ("shade6"));
        EXPECT_EQ (alert->findColour (juce::AlertWindow::outlineColourId), ColourRegistry::colour ("shade3"));
        EXPECT_EQ (field->findColour (juce::TextEditor::textColourId), ColourRegistry::colour ("shade8"));
        // The field's initial text reaches its value asynchronously: a keyboard types later.
        pump_messages (50);
        EXPECT_EQ (field->getText(), entry_of (file)->name);
        // Empty text means that nothing is typed and the key confirms the name already in the
        // field. Otherwise the selection makes the insertion replace the old name instead of
        // adding to it.
        if (typed.isNotEmpty())
        {
            field->selectAll();
            field->insertTextAtCaret (typed);
        }
        // The call goes through the Component base, where keyPressed is public; virtual dispatch
        // still runs the alert's own handling of return and escape.
        static_cast<juce::Component&> (*alert).keyPressed (key);
        pump_until ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, 2000);
        // The alert's result reaches its callback with the next round of the message loop.
        pump_messages (100);
    }

    std::shared_ptr<PresetCollection> favourites() { return model->collections->get_favourites(); }

    juce::File lead, other, factory;
};

// Renaming the preset that is loaded: the top bar shows the new name, and the instance's file is
// the renamed one.
TEST_F (PresetActions, RenamingTheLoadedPresetShowsItsNewNameInTheTopBar)
{
    // Loading finishes in the background, so the test waits until is_loading() turns false. Only
    // then does the state name this file, which the ASSERT below makes a precondition of the
    // rename.
    ASSERT_TRUE (model->load_patch_file (lead, {}, [] {}));
    pump_until ([this] { return ! model->is_loading(); }, 10000);
    pump_messages (100);
    ASSERT_EQ (juce::File (model->state->get_patch_filename()), lead);

    rename (lead, "NEW LEAD NAME");
    const auto renamed = lead.getSiblingFile ("NEW LEAD NAME.tessaron");
    ASSERT_TRUE (renamed.existsAsFile());
    EXPECT_EQ (juce::File (model->state->get_patch_filename()), renamed);
    EXPECT_EQ (model->get_patch_name(), "NEW LEAD NAME");
    pump_messages (100);
    auto* name_field = dynamic_cast<TextLabel*> (editor->kit->find_component ("patch_name"));
    ASSERT_NE (name_field, nullptr);
    EXPECT_EQ (name_field->getText(), "NEW LEAD NAME");
}

// A long name of wide letters is drawn at the grid's own size, as the short names beside it are:
// whole where it fits, else cut after its last whole word, with "..." behind it.
TEST_F (PresetActions, TheGridDrawsALongNameAtItsSizeCutAtAWord)
{
    const juce::String name ("WWWWW MMMMM WWWWW MMMMM W");
    ASSERT_EQ (name.length(), 25);
    user_preset ("LEADS/" + name);
    rescan();
    page().sync_widgets();
    pump_messages (100);

    // The dialog is attached and the messages pumped so that the grid has its layout; with no
    // width there would be nothing to draw and the search below would find no run.
    dialog().attach();
    pump_messages (50);
    auto& grid = table();
    ASSERT_GT (grid.getWidth(), 0);
    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    test::TextRecordingRenderer renderer (image);
    {
        juce::Graphics g (renderer);
        // The grid is painted alone, so the origin is moved to where it sits in the editor. The
        // recorded text then lies inside an image of the editor's size.
        const auto at = editor->getLocalPoint (&grid, juce::Point<int>()).toFloat();
        g.addTransform (juce::AffineTransform::translation (at.x, at.y));
        grid.paintEntireComponent (g, true);
    }

    // What may be drawn of it: its first one, two, ... words (the recorder drops the spaces).
    juce::StringArray allowed;
    {
        // The prefix grows with each word and each state is kept: "WWWWW", "WWWWWMMMMM" and so on
        // up to all 21 letters. A name cut inside a word equals none of the five.
        juce::String prefix;
        for (const auto& word : juce::StringArray::fromTokens (name, " ", ""))
            allowed.add (prefix += word);
    }
    juce::StringArray drawn;
    const test::DrawnRun* long_run = nullptr;
    const test::DrawnRun* short_run = nullptr;
    // The two pointers found below point into this local list, so it has to live until the last
    // expectation has read them.
    const auto runs = renderer.runs();
    for (const auto& run : runs)
    {
        drawn.add (run.describe());
        // Only the beginning is compared, because the run may be cut. The short name has to match
        // as a whole and serves as the measure for the font height.
        if (run.text.startsWith ("WWWWW"))
            long_run = &run;
        if (run.text == "OTHER")
            short_run = &run;
    }
    ASSERT_NE (long_run, nullptr) << drawn.joinIntoString ("\n");
    ASSERT_NE (short_run, nullptr) << drawn.joinIntoString ("\n");
    EXPECT_NEAR (long_run->font_height, short_run->font_height, 0.01f) << drawn.joinIntoString ("\n");
    // U+2026 is the ellipsis character. Where the run holds none, the whole text comes back, so
    // the same line serves both the cut and the uncut name.
    const auto words = long_run->text.upToFirstOccurrenceOf (juce::String::charToString (0x2026), false, false);
    EXPECT_TRUE (allowed.contains (words)) << drawn.joinIntoString ("\n");
    // The mark has to be present exactly when words are lacking: a whole name with an ellipsis
    // fails just as a cut name without one does.
    EXPECT_EQ (long_run->ellipsis, words != name.removeCharacters (" ")) << drawn.joinIntoString ("\n");
}

// The number of presets shown says "PRESET" for one.
TEST_F (PresetActions, TheCountReadsOnePresetForOne)
{
    // One favourite among three presets gives the singular with the switch on; the second press
    // lifts the filter and brings back the plural.
    favourites()->set_member (lead, true);
    auto* fav = dynamic_cast<Layoutable*> (dialog().kit.find_component ("preset_fav"));
    ASSERT_NE (fav, nullptr);
    fav->observer._on_mouse_up.emit();
    pump_messages (50);
    EXPECT_EQ (label_text (dialog().kit, "preset_cnt"), "1 PRESET");
    fav->observer._on_mouse_up.emit();
    pump_messages (50);
    EXPECT_EQ (label_text (dialog().kit, "preset_cnt"), "3 PRESETS");
}

TEST_F (PresetActions, UserPresetsAloneGetRenameAndDelete)
{
    EXPECT_EQ (menu_of (factory), (juce::StringArray { "LOAD", "---", "REVEAL IN DIR", "MAKE THIS THE INIT PATCH" }));
    EXPECT_EQ (menu_of (lead), (juce::StringArray { "LOAD", "---", "REVEAL IN DIR", "MAKE THIS THE INIT PATCH", "RENAME PATCH",
                                                    "---", "DELETE PATCH" }));
    EXPECT_NE (last_menu_target, nullptr);

    // A preset whose file vanished gets no menu, only a log line.
    const int before = menus_shown;
    // The entry is fetched while the file still exists and is then stale, like a row of a list
    // that was scanned before the deletion.
    const auto entry = entry_of (other);
    other.deleteFile();
    page().show_preset_menu (entry, 0);
    EXPECT_EQ (menus_shown, before);
    EXPECT_EQ (log.count_containing ("Can't load patch " + other.getFullPathName() + " as file not exists."), 1);
}

TEST_F (PresetActions, MakeThisTheInitPatchWritesTheSettingAndRevealOpensTheFolderThroughTheOpener)
{
    menu_of (factory);
    ASSERT_TRUE (choose (last_menu, "MAKE THIS THE INIT PATCH"));
    EXPECT_EQ (processor->settings->getValue ("INIT_PATCH"), factory.getFullPathName());
    // A second PropertiesFile reads the settings from disk, which shows that the value was saved
    // and not just held in the running instance's memory.
    juce::PropertiesFile reread (get_settings_file(), make_settings_options());
    EXPECT_EQ (reread.getValue ("INIT_PATCH"), factory.getFullPathName());

    juce::Array<juce::File> opened;
    // The opener is shared through UixBase, so the old one is kept and put back. Its replacement
    // only notes the folder and starts no file manager.
    auto saved = UixBase::file_opener();
    UixBase::file_opener() = [&] (const juce::File& f) {
        opened.add (f);
        return true;
    };
    menu_of (lead);
    ASSERT_TRUE (choose (last_menu, "REVEAL IN DIR"));
    UixBase::file_opener() = saved;
    EXPECT_EQ (opened, juce::Array<juce::File> { lead.getParentDirectory() });
}

TEST_F (PresetActions, AFailedLoadIsShownWithItsPath)
{
    const auto broken = user_presets().getChildFile ("BROKEN.tessaron");
    broken.replaceWithText ("not a preset");
    page().load_preset_file (broken.getFullPathName(), {});
    EXPECT_EQ (last_error(), "Can't load file " + broken.getFullPathName());
    // The folder of the chosen file is the current preset folder after the call, even though the
    // load itself failed.
    EXPECT_EQ (model->UiState.preset_folder.get(), user_presets());
}

TEST_F (PresetActions, RenameKeepsUnchangedAndBlankNamesAndUpperCasesATypedOne)
{
    struct Case
    {
        const char* typed;
        const char* file_after;
    };
    // Each case renames the file the previous one left. Blank input keeps the name, and a typed
    // extension counts as part of it: "x.tessaron" becomes X.TESSARON with the real extension
    // behind it. The longest name has 40 characters.
    for (auto c : { Case { "", "LEAD ONE.tessaron" }, Case { "   ", "LEAD ONE.tessaron" }, Case { "my lead", "MY LEAD.tessaron" },
                    Case { "x.tessaron", "X.TESSARON.tessaron" },
                    // A name as long as the name fields take, whole.
                    Case { "a long patch name for the rename test 12", "A LONG PATCH NAME FOR THE RENAME TEST 12.tessaron" } })
    {
        const auto before = lead;
        rename (lead, c.typed);
        const auto after = before.getSiblingFile (c.file_after);
        EXPECT_TRUE (after.existsAsFile()) << c.typed;
        // For the first two cases both paths are equal, and the file must still be there, so its
        // absence is only asked for after a real change of name.
        if (after != before)
        {
            EXPECT_FALSE (before.exists()) << c.typed;
        }
        // The next round starts from the new file, and the rescan lets the lists know it under
        // that name.
        lead = after;
        rescan();
    }
}

TEST_F (PresetActions, EscapeAndCancelLeaveTheFileAlone)
{
    rename (lead, "GONE", juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (lead.existsAsFile());
    EXPECT_FALSE (lead.getSiblingFile ("GONE.tessaron").exists());
}

TEST_F (PresetActions, ACollisionAsksAndVersionizeCountsUpAndTakesTheFavouriteAlong)
{
    favourites()->set_member (lead, true);
    auto second = user_preset ("LEADS/SECOND");
    rescan();

    // OTHER.tessaron already exists beside it, so the rename stops and the editor's question takes
    // over.
    rename (lead, "OTHER");
    ASSERT_NE (editor->file_exists_dialog, nullptr);
    // The reference is used again for the second collision below, so the editor has to keep this
    // one dialog object after it has been answered.
    auto& asking = *editor->file_exists_dialog;
    EXPECT_TRUE (asking.is_attached());
    EXPECT_TRUE (lead.existsAsFile()); // nothing moves before the answer

    // The question outlives the preset dialog whose action it holds.
    editor->close_preset_dialog();
    asking.on_versionize();
    const auto versioned = other.getSiblingFile ("OTHER (2).tessaron");
    EXPECT_TRUE (versioned.existsAsFile());
    EXPECT_FALSE (lead.exists());
    EXPECT_TRUE (other.existsAsFile());
    EXPECT_TRUE (favourites()->contains (versioned, true));
    EXPECT_FALSE (favourites()->contains (lead, true));

    // rename() works through the preset dialog's page, so the dialog closed above is shown again
    // first.
    editor->show_preset_dialog();
    rename (second, "OTHER");
    asking.on_versionize();
    // Both OTHER and OTHER (2) are taken by now, so the count moves on to the next free number.
    EXPECT_TRUE (other.getSiblingFile ("OTHER (3).tessaron").existsAsFile());
    EXPECT_FALSE (second.exists());
}

TEST_F (PresetActions, DeleteMovesToTheTrashFirstAndThenEmptiesTheCollections)
{
    favourites()->set_member (lead, true);
    menu_of (lead);
    ASSERT_TRUE (choose (last_menu, "DELETE PATCH"));

    // This is the freedesktop trash layout: the file goes to files/, and a .trashinfo record in
    // info/ keeps its original path with spaces written as %20.
    const auto trash = home.folder.getChildFile (".local/share/Trash");
    EXPECT_FALSE (lead.exists());
    EXPECT_TRUE (trash.getChildFile ("files/LEAD ONE.tessaron").existsAsFile());
    const auto record = trash.getChildFile ("info/LEAD ONE.tessaron.trashinfo").loadFileAsString();
    EXPECT_TRUE (record.contains ("Path=" + lead.getFullPathName().replace (" ", "%20"))) << record;
    EXPECT_FALSE (favourites()->contains (lead, true));

    // A second preset of the same name goes in beside the first.
    auto again = user_preset ("LEAD ONE");
    page().delete_preset (again.getFullPathName());
    EXPECT_FALSE (again.exists());
    EXPECT_EQ (trash.getChildFile ("files").getNumberOfChildFiles (juce::File::findFiles), 2);
}

TEST_F (PresetActions, ATrashThatCannotBeMadeChangesNothingAndSaysSo)
{
    favourites()->set_member (other, true);
    const auto blocker = home.folder.getChildFile ("blocked");
    blocker.replaceWithText ("a file where the data folder should be");
    // The data folder is pointed at a plain file, and no directory can be made beneath a file. The
    // delete then has to leave preset and favourite as they were instead of removing them for
    // good.
    ScopedEnvironment xdg ("XDG_DATA_HOME", blocker.getFullPathName());

    page().delete_preset (other.getFullPathName());
    EXPECT_TRUE (other.existsAsFile());
    EXPECT_TRUE (favourites()->contains (other, true));
    EXPECT_TRUE (last_error().startsWith ("Can't move " + other.getFullPathName()));
}

TEST_F (PresetActions, ARenameWhoseMoveFailsChangesNothingAndSaysSo)
{
    favourites()->set_member (other, true);
    const auto entry = entry_of (other);
    const auto moved_away = other.getSiblingFile ("ELSEWHERE.bin");
    // With its source gone the move can't succeed. rename_to() is called directly because the menu
    // is refused for a file that no longer exists.
    ASSERT_TRUE (other.moveFileTo (moved_away));

    page().rename_to (entry, other.getFullPathName(), "NEW NAME");
    EXPECT_FALSE (other.getSiblingFile ("NEW NAME.tessaron").exists());
    EXPECT_TRUE (favourites()->contains (other, true));
    EXPECT_TRUE (last_error().startsWith ("Can't rename " + other.getFullPathName()));
}

TEST_F (PresetActions, ATableEntryCanAlsoBeFavouredAndUnfavoured)
{
    const auto entry = entry_of (lead);
    // The same signal is emitted twice with the same entry: the first adds the favourite, the
    // second takes it away.
    table()._on_fav_clicked.emit (entry, 0);
    EXPECT_TRUE (favourites()->contains (lead, true));
    table()._on_fav_clicked.emit (entry, 0);
    EXPECT_FALSE (favourites()->contains (lead, true));
}

/** Names from outside (a shared pack, a file made by hand) list, rename and delete like any. */
struct UntrustedNames : PresetActions
{
};

TEST_F (UntrustedNames, QuotesNonAsciiAndLongNamesListRenameAndDelete)
{
    // The second name is given as UTF-8 bytes; the R after \x96 is no hex digit, so the escape
    // ends there. The third makes a file name of 209 characters with its extension, below the
    // usual limit of 255 bytes.
    const juce::String names[] = { "SAY \"HI\" 'THERE'", juce::CharPointer_UTF8 ("K\xc3\x96RPER \xe2\x98\x85"),
                                   juce::String::repeatedString ("L", 200) };
    for (const auto& name : names)
    {
        const auto file = user_preset (name);
        rescan();
        const int index = index_in (table().presets, file);
        ASSERT_GE (index, 0) << name;
        EXPECT_EQ (table().get_name (index), entry_of (file)->name) << name;

        rename (file, "PLAIN");
        const auto renamed = user_presets().getChildFile ("PLAIN.tessaron");
        EXPECT_TRUE (renamed.existsAsFile()) << name;
        EXPECT_FALSE (file.exists()) << name;

        // The renamed file is deleted within the round, so PLAIN is free again for the next name
        // and no collision question comes up.
        page().delete_preset (renamed.getFullPathName());
        EXPECT_FALSE (renamed.exists()) << name;
        rescan();
    }
}

} // namespace
} // namespace tessaron
