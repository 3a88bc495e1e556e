/*
 * Drives the dialog for saving a preset and the one for a file that already exists, both shown by
 * the editor. The tests emit the widgets' signals or call the dialog's handlers, then look at the
 * file handed to the action, the labels, the patch state, the undo steps, the log and the menus.
 * The action only records the file it gets and writes nothing, so a test that needs a file on disk
 * creates it itself. The tag tests build on the save dialog's fixture, while the existing-file
 * tests have their own.
 */
#include "PresetDialogsTestSupport.h"
#include "support/BuildPaths.h"

#include "state/VoskUndoManager.h"
#include "ui/widgets/buttons/ActionButtons.h"

namespace tessaron
{
namespace
{

using namespace test;

// The helpers look widgets up through the editor's current dialog on each call, so they fit
// whichever dialog show_for opened last. The handed array grows over all dialogs of a test; tests
// that count its entries clear it first.
struct SaveDialog : DialogInstance
{
    void SetUp() override { open(); }

    /** Opens a new save dialog for the preset file; the action records what it is handed. */
    SavePresetDialog& show_for (const juce::File& preset_file)
    {
        editor->show_save_preset_dialog (preset_file, [this] (juce::File f) { handed.add (f); });
        return *editor->save_preset_dialog;
    }

    // Plants the folder the dialog falls back on when the preset does not point to one itself.
    void set_last_subdir (const juce::String& value) { processor->settings->setValue ("LAST_USER_PRESET_SUBDIR", value); }

    TextLabel& label (const juce::String& id)
    {
        return *dynamic_cast<TextLabel*> (editor->save_preset_dialog->kit.find_component (id));
    }
    juce::Component& widget (const juce::String& id) { return *editor->save_preset_dialog->kit.find_component (id); }
    juce::String save_text() { return dynamic_cast<TextActionButton&> (widget ("save")).getButtonText(); }
    // Emits the mouse-down signal directly, without a mouse event. It therefore works on a hidden
    // button too, and modifier keys have to be set through currentModifiers by the caller.
    void press (const juce::String& id) { dynamic_cast<Layoutable&> (widget (id)).observer._on_mouse_down.emit(); }

    juce::Array<juce::File> handed;
};

// Only a preset lying in a direct sub-folder of the user presets, or at their top, decides the
// directory. Factory presets, packs, no file at all and a folder two levels down fall back on the
// last one used.
TEST_F (SaveDialog, TheDirectoryIsThePresetsOwnSubFolderElseTheLastOneUsed)
{
    set_last_subdir ("LAST");
    struct Case
    {
        juce::File preset;
        const char* directory;
    };
    // TOP gives an empty directory, not LAST: the top of the user presets is a place of its own.
    // A/B/DEEP gives LAST because the directory field holds a single folder name and A/B is two.
    const Case cases[] = {
        { factory_presets().getChildFile ("Quorvale/X.tessaron"), "LAST" },
        { get_packs_dir().getChildFile ("SOME PACK/Y.tessaron"), "LAST" },
        { juce::File(), "LAST" },
        { user_presets().getChildFile ("TOP.tessaron"), "" },
        { user_presets().getChildFile ("BASS/LOW.tessaron"), "BASS" },
        { user_presets().getChildFile ("A/B/DEEP.tessaron"), "LAST" },
    };
    for (const auto& c : cases)
    {
        auto& d = show_for (c.preset);
        EXPECT_EQ (label ("directory").text, c.directory) << c.preset.getFullPathName();
        EXPECT_TRUE (d.is_attached());
        // The dialog covers the whole master area, not just its own panel.
        EXPECT_EQ (d.getBounds(), editor->master->getLocalBounds());
    }
}

// A stored value counts only if it can be one folder's name. Parent steps, absolute paths, both
// kinds of slash and a name of 300 characters, beyond the usual limit of 255, are dropped.
TEST_F (SaveDialog, AStoredSubFolderThatIsNoSingleFolderNamePreFillsNothing)
{
    for (const auto& stored : { juce::String ("../x"), juce::String ("/abs"), juce::String ("a/b"), juce::String (".."),
                                juce::String ("a\\b"), juce::String::repeatedString ("X", 300) })
    {
        set_last_subdir (stored);
        // No preset is given, so the stored folder is the only source for the directory.
        show_for ({});
        EXPECT_EQ (label ("directory").text, "") << stored;
        press ("save");
        // With the directory left empty, the file goes to the top of the user presets and not to a
        // place derived from the stored value.
        EXPECT_EQ (handed.getLast().getParentDirectory(), user_presets()) << stored;
    }
}

// The check for an existing file runs while typing. Its result shows in two places that must
// agree: the overwrite button's visibility and the text of the save button.
TEST_F (SaveDialog, TypingANameOrFolderOfAnExistingFileOffersOverwriteAndVersionize)
{
    user_preset ("KEYS/EXISTING");
    // A folder that carries the preset extension. It must not count as an existing preset, as the
    // case FOLDER LIKE checks.
    user_presets().getChildFile ("FOLDER LIKE.tessaron").createDirectory();
    model->state->set_patch_name ("FRESH", false);
    show_for ({});

    EXPECT_FALSE (widget ("overwrite").isVisible());
    EXPECT_EQ (save_text(), "SAVE");

    // EXISTING counts only together with KEYS, the folder it lies in. The case with blanks around
    // both names shows that they are trimmed before the file is looked up.
    struct Case
    {
        const char* name;
        const char* dir;
        bool exists;
    };
    for (auto c : { Case { "EXISTING", "KEYS", true }, Case { "EXISTING", "", false }, Case { "EXISTING ", " KEYS ", true },
                    Case { "FOLDER LIKE", "", false }, Case { "NEW", "KEYS", false } })
    {
        // The directory label is set first, as the typed name in the next line is checked against
        // the folder shown there. Only the signal carries the name; the name label itself is not
        // changed.
        label ("directory").set_text (c.dir);
        label ("preset")._on_text_changed.emit (c.name);
        EXPECT_EQ (widget ("overwrite").isVisible(), c.exists) << c.name << "|" << c.dir;
        EXPECT_EQ (save_text(), c.exists ? "VERSIONIZE" : "SAVE") << c.name << "|" << c.dir;
    }

    // The directory's own typing does the same with the state's name.
    model->state->set_patch_name ("EXISTING", false);
    label ("directory")._on_text_changed.emit ("KEYS");
    EXPECT_TRUE (widget ("overwrite").isVisible());
    // A half-typed folder name leads to no file, so the offer to overwrite has to vanish again and
    // not stay from the keystroke before.
    label ("directory")._on_text_changed.emit ("KEY");
    EXPECT_FALSE (widget ("overwrite").isVisible());
}

// Save never hands over an existing file but the next free name; overwrite hands over exactly the
// name in the state.
TEST_F (SaveDialog, SaveVersionizesAnExistingNameAndOverwriteHandsTheFileOver)
{
    struct Case
    {
        const char* name;
        juce::StringArray existing;
        const char* written;
    };
    // A number with leading zeros counts on and keeps its width, 009 to 010. A number in brackets
    // counts up, (1) to (2). Any other name gets (2), or the next one free: with LEAD and LEAD (2)
    // present it is (3). The 808 in BASS 808 is taken as part of the name and not counted up to
    // 809.
    const Case cases[] = {
        { "LEAD 009", { "LEAD 009" }, "LEAD 010" },     { "LEAD", { "LEAD" }, "LEAD (2)" },
        { "LEAD", { "LEAD", "LEAD (2)" }, "LEAD (3)" }, { "BASS (1)", { "BASS (1)" }, "BASS (2)" },
        { "BASS 808", { "BASS 808" }, "BASS 808 (2)" }, { "NEW ONE", {}, "NEW ONE" },
    };
    for (const auto& c : cases)
    {
        // Each case starts with an empty user folder, since a file left from an earlier case, such
        // as LEAD (2), would shift the next version number.
        user_presets().deleteRecursively();
        user_presets().createDirectory();
        for (const auto& name : c.existing)
            user_preset (name);
        model->state->set_patch_name (c.name, false);

        show_for ({});
        handed.clear();
        press ("save");
        ASSERT_EQ (handed.size(), 1) << c.name;
        EXPECT_EQ (handed[0], user_presets().getChildFile (juce::String (c.written) + ".tessaron")) << c.name;
        EXPECT_FALSE (editor->save_preset_dialog->is_attached());

        // The save above wrote no file, so the folder still holds just the case's own files. For
        // NEW ONE no such file exists, yet the press reaches the button all the same and hands
        // over the plain name.
        show_for ({});
        handed.clear();
        press ("overwrite");
        EXPECT_EQ (handed, juce::Array<juce::File> { user_presets().getChildFile (juce::String (c.name) + ".tessaron") })
            << c.name;

        // Cancel closes the dialog like the other two buttons, but the action must not run.
        show_for ({});
        handed.clear();
        press ("cancel");
        EXPECT_TRUE (handed.isEmpty());
        EXPECT_FALSE (editor->save_preset_dialog->is_attached());
    }
}

TEST_F (SaveDialog, ANewSubFolderIsMadeOnSaveAndLoggedOnce)
{
    show_for ({});
    // The folder is only typed here; it has to come into being through the save.
    label ("directory").set_text ("NEWDIR");
    press ("save");
    EXPECT_TRUE (user_presets().getChildFile ("NEWDIR").isDirectory());
    EXPECT_EQ (handed.getLast().getParentDirectory(), user_presets().getChildFile ("NEWDIR"));

    // The second save finds the folder in place. It must use it without another log line, so the
    // count below stays at 1.
    show_for ({});
    label ("directory").set_text ("NEWDIR");
    press ("save");
    EXPECT_EQ (log.count_containing ("Create subdir in User Presets:"), 1);
}

// Folder names are shown in capitals, so Keys and KEYS fall together into one entry, and the
// folder beginning with a dot is left out.
TEST_F (SaveDialog, TheFolderMenuListsEachSubFolderOnceAndTheNameMenuOffersFifteen)
{
    for (auto name : { "bass", "Keys", "KEYS", ".hidden" })
        user_presets().getChildFile (name).createDirectory();
    show_for ({});

    dynamic_cast<SavePresetDialogBase&> (*editor->save_preset_dialog).show_directory_menu();
    const auto texts = menu_texts (last_menu);
    EXPECT_EQ (texts, (juce::StringArray { "USER PRESETS/", "BASS", "KEYS", "---", "REVEAL USER PRESETS DIR" }));
    ASSERT_TRUE (choose (last_menu, "BASS"));
    EXPECT_EQ (label ("directory").text, "BASS");
    // The first entry stands for the top of the user presets, which the directory label shows as
    // an empty text.
    ASSERT_TRUE (choose (last_menu, "USER PRESETS/"));
    EXPECT_EQ (label ("directory").text, "");

    const auto name_before = model->state->get_patch_name();
    // press carries no modifiers, so the right button is set in JUCE's global state for this one
    // press and cleared straight after. Left set, it would turn the plain click further down into
    // another menu.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    press ("new_name");
    juce::ModifierKeys::currentModifiers = {};
    const auto names = menu_texts (last_menu);
    // Fifteen suggestions, one separator and the entry that keeps the name make 17.
    ASSERT_EQ (names.size(), 17);
    EXPECT_EQ (names[15], "---");
    EXPECT_EQ (names[16], "NO, THX, I KEEP THE NAME");
    ASSERT_TRUE (choose (last_menu, "NO, THX, I KEEP THE NAME"));
    EXPECT_EQ (model->state->get_patch_name(), name_before);
    // A single generated word is not cut, and a patch name holds at most 40 characters: the
    // shortest suggestion is taken whole.
    auto shortest = names[0];
    // The loop stops before index 15, because the separator there has only three characters and
    // would win as the shortest.
    for (int i = 1; i < 15; ++i)
        if (names[i].length() < shortest.length())
            shortest = names[i];
    ASSERT_TRUE (choose (last_menu, shortest));
    EXPECT_EQ (model->state->get_patch_name(), shortest.trim());

    // A plain click invents a name at once: capitals, digits and blanks, which no lower-case
    // name equals.
    model->state->set_patch_name ("not invented", false);
    press ("new_name");
    const auto invented = model->state->get_patch_name();
    EXPECT_NE (invented, "not invented");
    EXPECT_TRUE (invented.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ")) << invented;
    // Only a name made of several words is held to 25 characters; a single word may be longer, so
    // it is not checked.
    if (invented.containsChar (' '))
    {
        EXPECT_LE (invented.length(), 25) << invented;
    }
}

// The label has no name of its own but shows the state's: entering a text changes the state, and
// the label follows that as well as the undo.
TEST_F (SaveDialog, TheNameLabelFollowsTheStateAlsoThroughUndo)
{
    model->state->set_patch_name ("FIRST", false);
    show_for ({});
    EXPECT_EQ (label ("preset").text, "FIRST");

    label ("preset")._on_new_text_entered.emit ("SECOND");
    EXPECT_EQ (model->state->get_patch_name(), "SECOND");
    EXPECT_EQ (label ("preset").text, "SECOND");

    // A single undo takes back the entered name and leaves FIRST, which was set before the dialog
    // opened.
    model->undo_manager->undo();
    EXPECT_EQ (label ("preset").text, "FIRST");
}

TEST_F (SaveDialog, AKitRebuildBringsAShownDialogBackButNotAClosedOne)
{
    // The layout is reloaded with the text of the project's own layout file, so the rebuild itself
    // is what the test sees and not a changed layout.
    const auto embedded = tessaron::test::ui_resource_dir().getChildFile ("Layout.cpp").loadFileAsString();
    auto reload = [&] {
        // The last argument tells the stream not to copy the text. It reads from the string
        // directly, which therefore has to live as long as the stream.
        juce::MemoryInputStream text (embedded.toRawUTF8(), embedded.getNumBytesAsUTF8(), false);
        ASSERT_TRUE (editor->layout_reader->reload (text, "test"));
    };

    auto& d = show_for ({});
    reload();
    // The same reference is used before and after: the dialog object survives the rebuild and is
    // attached again.
    EXPECT_TRUE (d.is_attached());
    // Once closed, a dialog has to stay closed; a rebuild may bring back only what was showing.
    d.close();
    reload();
    EXPECT_FALSE (d.is_attached());
}

//==============================================================================
TEST_F (SaveDialog, AnEnteredAuthorBecomesTheSoundsAndTheDefaultAndTheMenuOffersTheDefaultBack)
{
    show_for ({});
    auto& author = label ("author");

    // An empty entry is not stored as such: the sound, the author file and the label all take
    // UNKNOWN HERO.
    author._on_new_text_entered.emit ("");
    EXPECT_EQ (model->plugin_state->get_author_name(), "UNKNOWN HERO");
    EXPECT_EQ (get_author_name (*model->author_file), "UNKNOWN HERO");
    EXPECT_EQ (author.text, "UNKNOWN HERO");

    // Now ME MYSELF is both the sound's author and the default, so the right click below has
    // nothing to offer and opens no menu.
    author._on_new_text_entered.emit ("ME MYSELF");
    EXPECT_EQ (log.count_containing ("Changed author name to ME MYSELF"), 1);
    menus_shown = 0;
    author.observer._on_right_mouse_down.emit();
    EXPECT_EQ (menus_shown, 0); // the label shows the default already

    // Changes the sound's author only. The default stays ME MYSELF, and as the label now differs
    // from it, the menu offers it back.
    model->plugin_state->set_author_name ("SOMEONE ELSE", false);
    EXPECT_EQ (author.text, "SOMEONE ELSE");
    author.observer._on_right_mouse_down.emit();
    EXPECT_EQ (menu_texts (last_menu), juce::StringArray { "CHANGE TO: ME MYSELF" });
    ASSERT_TRUE (choose (last_menu, "CHANGE TO: ME MYSELF"));
    EXPECT_EQ (model->plugin_state->get_author_name(), "ME MYSELF");
    EXPECT_EQ (log.count_containing ("Changed author name via menu to ME MYSELF"), 1);

    EXPECT_EQ (model->undo_manager->getUndoDescription(), "Set author name.");
    // The menu's choice is an undo step of its own, so one undo returns to SOMEONE ELSE.
    model->undo_manager->undo();
    EXPECT_EQ (author.text, "SOMEONE ELSE");
}

//==============================================================================
struct TagEditor : SaveDialog
{
    TagListWidget& list (int i) { return dynamic_cast<TagListWidget&> (widget ("tags" + juce::String (i))); }

    // The texts of the marked rows, in the order of the list and not in that of the sound's tags.
    juce::StringArray marked (int i)
    {
        juce::StringArray result;
        for (int row = 0; row < list (i).item_count(); ++row)
            if (list (i).is_selected (row))
                result.add (list (i).item_text (row));
        return result;
    }

    // Finds the row by its text and emits the list's click with the given modifiers in place. A
    // tag that is not in the list stops here, before a row of -1 could be emitted.
    void click (int i, const juce::String& tag, juce::ModifierKeys mods = {})
    {
        const int row = [&] {
            for (int r = 0; r < list (i).item_count(); ++r)
                if (list (i).item_text (r) == tag)
                    return r;
            return -1;
        }();
        ASSERT_GE (row, 0) << tag;
        juce::ModifierKeys::currentModifiers = mods;
        list (i)._on_row_clicked.emit (row);
        juce::ModifierKeys::currentModifiers = {};
        // Lets the message loop run, so that the marks are up to date when a test reads them.
        pump_messages (20);
    }
};

TEST_F (TagEditor, ListsShowTheGroupsAndMarkTheSoundsTags)
{
    // The lower-case bass and the tag ODD belong to no row. They must neither mark anything nor
    // disturb the marks of BASS and WARM.
    model->plugin_state->set_tags ({ "BASS", "WARM", "bass", "ODD" });
    show_for ({});
    EXPECT_EQ (list (0).item_count(), 8);
    EXPECT_EQ (list (1).item_count(), 13);
    EXPECT_EQ (label ("tags0_label").text, "TYPE");
    EXPECT_EQ (label ("tags1_label").text, "TIMBRE");
    EXPECT_EQ (marked (0), juce::StringArray { "BASS" });
    EXPECT_EQ (marked (1), juce::StringArray { "WARM" });
}

TEST_F (TagEditor, ALeftClickAddsOrRemovesOneTagAndASoloClickKeepsOnlyItInItsGroup)
{
    model->plugin_state->set_tags ({ "BASS", "WARM" });
    show_for ({});

    // A newly added tag goes to the end of the sound's tags, whatever its place in the list.
    click (0, "PAD");
    EXPECT_EQ (model->plugin_state->get_tags(), (juce::StringArray { "BASS", "WARM", "PAD" }));
    EXPECT_EQ (model->undo_manager->getUndoDescription(), "Add tag PAD to tags");
    click (0, "PAD");
    EXPECT_EQ (model->plugin_state->get_tags(), (juce::StringArray { "BASS", "WARM" }));
    EXPECT_EQ (model->undo_manager->getUndoDescription(), "Remove tag PAD from tags");

    // Right button, shift, ctrl and alt all mean the same here: solo the clicked tag.
    for (auto mods :
         { juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), juce::ModifierKeys (juce::ModifierKeys::shiftModifier),
           juce::ModifierKeys (juce::ModifierKeys::ctrlModifier), juce::ModifierKeys (juce::ModifierKeys::altModifier) })
    {
        model->plugin_state->set_tags ({ "BASS", "PAD", "WARM" });
        pump_messages (20);
        // Of BASS, PAD and WARM, the first two are of the clicked group and go; WARM is of the
        // other group and stays. LEAD is added at the end, which gives WARM, LEAD.
        click (0, "LEAD", mods);
        EXPECT_EQ (model->plugin_state->get_tags(), (juce::StringArray { "WARM", "LEAD" })) << mods.getRawFlags();
        EXPECT_EQ (model->undo_manager->getUndoDescription(), "Set tag 'LEAD' as only tag in group ");
        EXPECT_EQ (marked (0), juce::StringArray { "LEAD" });

        // Soloing the only tag of a group keeps it.
        click (0, "LEAD", mods);
        EXPECT_EQ (model->plugin_state->get_tags(), (juce::StringArray { "WARM", "LEAD" }));
    }

    // This undo takes back the repeated solo click, which had set what was there already, so LEAD
    // stays marked.
    model->undo_manager->undo();
    pump_messages (20);
    EXPECT_EQ (marked (0), juce::StringArray { "LEAD" });
    // Starts again with two marked tags and a single solo click, so that one undo has to bring
    // both BASS and PAD back.
    model->plugin_state->set_tags ({ "BASS", "PAD", "WARM" });
    click (0, "LEAD", juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    model->undo_manager->undo();
    pump_messages (20);
    EXPECT_EQ (marked (0), (juce::StringArray { "BASS", "PAD" }));
}

//==============================================================================
struct FileExists : DialogInstance
{
    void SetUp() override
    {
        open();
        existing = user_preset ("BASS/MY LEAD");
    }

    // The editor may not have made its dialog yet. Showing it with no file and no action creates
    // the object but does not attach it, so tests can ask for its state in any case.
    FileExistsDialog& dialog()
    {
        if (editor->file_exists_dialog == nullptr)
            editor->show_file_exists_dialog ({}, nullptr);
        return *editor->file_exists_dialog;
    }

    juce::File existing;
    juce::Array<juce::File> handed;
    // An action that can be passed to several dialogs in turn; all of them add to the same array.
    std::function<void (juce::File)> record = [this] (juce::File f) { handed.add (f); };
};

TEST_F (FileExists, ItNamesTheFolderAndFileAndHandsOverTheChosenFile)
{
    editor->show_file_exists_dialog (existing, record);
    auto& d = dialog();
    ASSERT_TRUE (d.is_attached());
    // Only the last folder is shown, with dots standing for the path before it.
    EXPECT_EQ (label_text (d.kit, "dir"), "..." + juce::File::getSeparatorString() + "BASS" + juce::File::getSeparatorString());
    EXPECT_EQ (label_text (d.kit, "filename"), "MY LEAD.tessaron");

    d.on_overwrite();
    EXPECT_EQ (handed, juce::Array<juce::File> { existing });
    EXPECT_FALSE (d.is_attached());

    editor->show_file_exists_dialog (existing, record);
    // The dialog is shown again before each button, as each one closes it; the reference stays
    // good because the editor reuses the object.
    d.on_versionize();
    EXPECT_EQ (handed.getLast(), existing.getSiblingFile ("MY LEAD (2).tessaron"));
    // The action did not write the (2) file, so it is made here. Only then is that name taken and
    // the next free one (3).
    user_preset ("BASS/MY LEAD (2)");
    editor->show_file_exists_dialog (existing, record);
    d.on_versionize();
    EXPECT_EQ (handed.getLast(), existing.getSiblingFile ("MY LEAD (3).tessaron"));

    handed.clear();
    editor->show_file_exists_dialog (existing, record);
    d.on_cancel();
    EXPECT_TRUE (handed.isEmpty());
    EXPECT_FALSE (d.is_attached());
}

TEST_F (FileExists, NothingShowsWithoutAnActionOrForAFileThatIsNoFile)
{
    // A path with no file, a folder and an empty path: each comes with a valid action, so the
    // target alone keeps the dialog away.
    for (auto target : { existing.getSiblingFile ("MISSING.tessaron"), existing.getParentDirectory(), juce::File() })
    {
        editor->show_file_exists_dialog (target, record);
        EXPECT_FALSE (dialog().is_attached()) << target.getFullPathName();
    }
    // The opposite case: the file is there, but without an action there would be nobody to hand it
    // to.
    editor->show_file_exists_dialog (existing, nullptr);
    EXPECT_FALSE (dialog().is_attached());
}

TEST_F (FileExists, ARebuildWhileShownShowsItAgainWithTheSameFileAndAction)
{
    editor->show_file_exists_dialog (existing, record);
    const auto embedded = tessaron::test::ui_resource_dir().getChildFile ("Layout.cpp").loadFileAsString();
    juce::MemoryInputStream text (embedded.toRawUTF8(), embedded.getNumBytesAsUTF8(), false);
    ASSERT_TRUE (editor->layout_reader->reload (text, "test"));

    auto& d = dialog();
    ASSERT_TRUE (d.is_attached());
    EXPECT_EQ (label_text (d.kit, "filename"), "MY LEAD.tessaron");
    // Pressing overwrite after the rebuild shows that not only the label but also the file and the
    // action were carried over.
    d.on_overwrite();
    EXPECT_EQ (handed, juce::Array<juce::File> { existing });
}

} // namespace
} // namespace tessaron
