/*
 * Exercises the patch bar as its user meets it: the shading of the save button, INIT, the arrows
 * through the browser's list, drops on the window, the save dialog and presses by a screen reader.
 * Presets are written into the fixture's folders, and results are read from the model's state,
 * which holds the patch's name, file and unsaved flag. The arrows follow the scanned list, so
 * rescan_presets() has to come after a change on disk and before a step. Loads end later than the
 * call that starts them, hence the waits. Once a test resets the editor, the page and its widgets
 * are gone.
 */
#include "ui/pages/TopRowTestSupport.h"

#include "presets/Packs.h"
#include "state/StateIds.h"

namespace tessaron
{
namespace
{

using namespace test;


using PatchBar = TopRowFixture;
using PatchBarWindow = TopRowWindow;

TEST_F (PatchBar, SaveShowsTheUnsavedFlagOnTheNextTickAndRepaintsOnlyOnChange)
{
    auto& bar = page<SaveUix>();
    auto& save = save_button();
    // The component takes ownership of the object passed to setCachedComponentImage(), so it is
    // created with new and not deleted here. JUCE tells a cached image about each invalidation,
    // which is what gets counted.
    auto* counter = new RepaintCounter (save);
    save.setCachedComponentImage (counter);

    model->state->set_unsaved (true);
    // Read after the flag is set and before the tick, so a higher count afterwards is due to the
    // tick.
    int repaints = counter->repaints;
    bar.on_timer();
    EXPECT_EQ (save.text_clr.name, "save_alert");
    EXPECT_EQ (save.border_strength, 2.0f);
    EXPECT_GT (counter->repaints, repaints);

    // The flag unchanged: no repaint, however many ticks.
    repaints = counter->repaints;
    // A page that repainted on each tick would add 20 here, so one unwanted repaint per tick can't
    // go unnoticed.
    for (int i = 0; i < 20; ++i)
        bar.on_timer();
    EXPECT_EQ (counter->repaints, repaints);

    // A save clears the flag; so does a load.
    const auto file = (root / "work").getChildFile ("SAVED.tessaron");
    // Saving alone doesn't recolour the button; the tick that follows reads the cleared flag.
    ASSERT_TRUE (model->save_patch_file (file));
    bar.on_timer();
    EXPECT_EQ (save.text_clr.name, "shade5");
    EXPECT_EQ (save.border_strength, 1.0f);
    EXPECT_GT (counter->repaints, repaints);

    model->state->set_unsaved (true);
    // Shows the alert colour again first, so that shade5 after the load is a real change and not
    // left over from the save.
    bar.on_timer();
    load (file);
    // Waits on the flag itself, since that is what the next tick reads.
    pump_until ([this] { return ! model->state->is_unsaved(); }, load_wait_ms);
    bar.on_timer();
    EXPECT_EQ (save.text_clr.name, "shade5");

    // Destroys the counter, so the counter pointer must not be used past this point.
    save.setCachedComponentImage (nullptr);
}

TEST_F (PatchBar, InitLoadsTheInitPresetAndLeavesSaveUnshaded)
{
    write_preset (get_factory_presets_dir(), "INIT.tessaron");
    // Another name and a set flag beforehand, so that both checks at the end depend on the load
    // having taken place.
    model->state->set_patch_name ("SOMETHING", false);
    model->state->set_unsaved (true);

    page<SaveUix>().on_init_clicked();
    pump_until ([this] { return ! model->is_loading(); }, load_wait_ms);
    // Leaves time for whatever still follows the load, so a late change that set the unsaved flag
    // would show at the next timer call.
    pump_messages (700);
    ui->on_ui_timer();

    EXPECT_EQ (model->state->get_patch_name(), "INIT");
    EXPECT_NE (save_button().text_clr.name, "save_alert");
}

TEST_F (PatchBar, ClosingTheEditorRightAfterInitIsSafe)
{
    write_preset (get_factory_presets_dir(), "INIT.tessaron");
    page<SaveUix>().on_init_clicked();
    // The editor goes while work started by the click may still be pending; the messages pumped
    // next let that work run without its page.
    editor.reset();
    pump_messages (400);
    // There is no value to compare: getting this far without a crash is the result.
    SUCCEED();
}

// Needs no fixture, as neighbour_path is static and works on the list it is given. A path not in
// the list steps to the first entry going forward and to the last going back.
TEST (PatchBarNeighbours, PreviousAndNextWalkTheListWrappingRound)
{
    const juce::StringArray three { "/p/A.tessaron", "/p/B.tessaron", "/p/C.tessaron" };
    struct Case
    {
        // Names the case in the failure message; previous and next are the expected results for
        // the two directions.
        const char* what;
        juce::StringArray list;
        juce::String current;
        juce::String previous, next;
    } cases[] = {
        { "current not listed", three, "/p/X.tessaron", "/p/C.tessaron", "/p/A.tessaron" },
        { "no current file", three, "", "/p/C.tessaron", "/p/A.tessaron" },
        { "first", three, "/p/A.tessaron", "/p/C.tessaron", "/p/B.tessaron" },
        { "middle", three, "/p/B.tessaron", "/p/A.tessaron", "/p/C.tessaron" },
        { "last", three, "/p/C.tessaron", "/p/B.tessaron", "/p/A.tessaron" },
        { "letter case ignored", three, "/P/b.TESSARON", "/p/A.tessaron", "/p/C.tessaron" },
        { "one entry reloads", { "/p/A.tessaron" }, "/p/A.tessaron", "/p/A.tessaron", "/p/A.tessaron" },
        { "empty list", {}, "/p/A.tessaron", "", "" },
    };

    for (const auto& c : cases)
    {
        // The flag is the direction: false steps back, true forward. From C in the list of three,
        // forward wraps to A; from A, back wraps to C.
        EXPECT_EQ (SaveUix::neighbour_path (c.list, c.current, false), c.previous) << c.what;
        EXPECT_EQ (SaveUix::neighbour_path (c.list, c.current, true), c.next) << c.what;
    }
}

TEST_F (PatchBar, ArrowsLoadTheBrowsersNeighboursAndAnEmptyListDoesNothing)
{
    const auto user = get_user_presets_dir();
    const auto a = write_preset (user, "AAA.tessaron");
    const auto b = write_preset (user, "BBB.tessaron");
    rescan_presets();
    // Fixes the order the steps below rely on: AAA, then BBB.
    ASSERT_EQ (shown_paths(), (juce::StringArray { a.getFullPathName(), b.getFullPathName() }));

    load (a);
    page<SaveUix>().load_next_preset();
    pump_until ([this] { return ! model->is_loading(); }, load_wait_ms);
    EXPECT_EQ (model->state->get_patch_filename(), b.getFullPathName());
    EXPECT_EQ (model->state->get_patch_name(), "BBB");

    // BBB is the last of two entries, so this step wraps round to AAA, and the step back after it
    // wraps to BBB again.
    page<SaveUix>().load_next_preset();
    pump_until ([this] { return ! model->is_loading(); }, load_wait_ms);
    EXPECT_EQ (model->state->get_patch_filename(), a.getFullPathName());

    page<SaveUix>().load_previous_preset();
    pump_until ([this] { return ! model->is_loading(); }, load_wait_ms);
    EXPECT_EQ (model->state->get_patch_filename(), b.getFullPathName());

    // Empties the list while the state still names BBB's file, so the unchanged file name below
    // shows that no load was started.
    a.deleteFile();
    b.deleteFile();
    rescan_presets();
    ASSERT_TRUE (shown_paths().isEmpty());
    // Counted just before the step, so a single line logged by it makes the last check fail.
    const auto lines = log.lines().size();
    page<SaveUix>().load_next_preset();
    EXPECT_FALSE (model->is_loading());
    EXPECT_EQ (model->state->get_patch_filename(), b.getFullPathName());
    EXPECT_EQ (log.lines().size(), lines) << "nothing to do, nothing said";
}

TEST_F (PatchBar, DropTextAndInterestFollowTheFirstPathOnly)
{
    const auto work = root / "work";
    const auto preset = write_preset (work, "DROPPED.tessaron");
    const auto pack = work.getChildFile ("SOUNDS.TessaronPack");
    // The same ending in capitals, to check that letter case doesn't matter.
    const auto upper_pack = work.getChildFile ("LOUD.TESSARONPACK");
    const auto text = work.getChildFile ("notes.txt");
    pack.replaceWithText ("zip");
    upper_pack.replaceWithText ("zip");
    text.replaceWithText ("x");
    // A folder with a preset's ending: the name alone must not be enough, it has to be a file.
    const auto folder = work.getChildFile ("folder.tessaron");
    folder.createDirectory();
    const auto missing = work.getChildFile ("missing.tessaron").getFullPathName();

    // Each case serves two checks: a text other than INVALID FILE also means that the layout takes
    // an interest in the drag.
    struct Case
    {
        juce::StringArray paths;
        juce::String text;
    } cases[] = {
        { { preset.getFullPathName() }, "DROP TO LOAD PRESET" },
        { { pack.getFullPathName() }, "DROP TO INSTALL PACK" },
        { { upper_pack.getFullPathName() }, "DROP TO INSTALL PACK" },
        { { folder.getFullPathName() }, "INVALID FILE" },
        { { missing }, "INVALID FILE" },
        { { text.getFullPathName() }, "INVALID FILE" },
        { { text.getFullPathName(), preset.getFullPathName() }, "INVALID FILE" },
        { { preset.getFullPathName(), text.getFullPathName() }, "DROP TO LOAD PRESET" },
        { {}, "INVALID FILE" },
    };

    // Through the functions the page gave the window's drop layout.
    auto* rows = widget<FileDropLayout<V_Layout>> ("main_rows");
    ASSERT_NE (rows, nullptr);
    for (const auto& c : cases)
    {
        // The two mixed cases hold the same files in opposite order, and only the first path
        // decides: notes.txt first is invalid, the preset first is accepted.
        EXPECT_EQ (rows->files_text (c.paths), c.text) << c.paths.joinIntoString (",");
        EXPECT_EQ (rows->isInterestedInFileDrag (c.paths), c.text != "INVALID FILE") << c.paths.joinIntoString (",");
    }
}

TEST_F (PatchBar, ADroppedPresetLoadsAndADroppedPackInstalls)
{
    const auto work = root / "work";
    const auto preset = write_preset (work, "DROPPED.tessaron");
    auto* rows = widget<FileDropLayout<V_Layout>> ("main_rows");
    ASSERT_NE (rows, nullptr);

    // The second path doesn't exist and must not disturb the load of the first. The two numbers
    // are the drop position.
    rows->filesDropped ({ preset.getFullPathName(), (root / "nothing").getFullPathName() }, 10, 10);
    pump_until ([this] { return ! model->is_loading(); }, load_wait_ms);
    EXPECT_EQ (model->state->get_patch_name(), "DROPPED");
    // Loading a dropped file also moves the preset folder to the folder it came from.
    EXPECT_EQ (model->UiState.preset_folder.get(), work);

    // A pack: a zip archive of one preset.
    const auto pack = work.getChildFile ("MY PACK.TessaronPack");
    {
        // The enclosing block ends the stream's life, so the archive is flushed and closed before
        // it is dropped.
        juce::ZipFile::Builder builder;
        // Compression level 0 stores the preset as it is, under the given name inside the archive.
        builder.addFile (preset, 0, "DROPPED.tessaron");
        juce::FileOutputStream out (pack);
        ASSERT_TRUE (builder.writeToStream (out, nullptr));
    }
    rows->filesDropped ({ pack.getFullPathName() }, 10, 10);
    // The pack unpacks into a folder named after its file without the ending. Nothing is pumped in
    // between, so the installation must be done when filesDropped returns.
    EXPECT_TRUE (get_packs_dir().getChildFile ("MY PACK").getChildFile ("DROPPED.tessaron").existsAsFile());
    EXPECT_EQ (message_line().message, "Installed pack - access via main patch menu.");
}

TEST_F (PatchBarWindow, SaveClosesTheBrowserAndOpensTheSaveDialogWhoseAnswerIsWritten)
{
    const auto current = write_preset (get_user_presets_dir(), "LEADS/CURRENT.tessaron");
    load (current);
    // Set beforehand so that the closing of the browser can be seen.
    browser_shown = true;

    // Pressed as a screen reader presses it.
    auto* handler = save_button().getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    // invoke() answers false when the handler has no press action, so this also checks that the
    // button offers one.
    ASSERT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::press));

    EXPECT_FALSE (browser_shown);
    EXPECT_EQ (save_dialog_openings, 1);
    EXPECT_EQ (save_dialog_file, current);
    ASSERT_NE (save_dialog_done, nullptr);

    const auto target = get_user_presets_dir().getChildFile ("BASS/NEW ONE.tessaron");
    model->state->set_unsaved (true);
    // Calling the stored callback plays the part of the user confirming the dialog with this file.
    save_dialog_done (target);
    EXPECT_TRUE (target.existsAsFile());
    EXPECT_EQ (model->state->get_patch_name(), "NEW ONE");
    EXPECT_FALSE (model->state->is_unsaved());

    // The dialog's answer after the page is gone writes nothing.
    const auto done = save_dialog_done;
    editor.reset();
    const auto late = get_user_presets_dir().getChildFile ("LATE.tessaron");
    // The page that handed out the callback no longer exists, so the callback has to notice that
    // and return without writing.
    done (late);
    EXPECT_FALSE (late.existsAsFile());
}

TEST_F (PatchBarWindow, ArrowsPressedByAScreenReaderStepLikeAMousePress)
{
    const auto user = get_user_presets_dir();
    const auto a = write_preset (user, "AAA.tessaron");
    const auto b = write_preset (user, "BBB.tessaron");
    rescan_presets();
    load (a);

    // The order of the pairs matters: the first press goes from AAA to BBB, and the second starts
    // there and returns to AAA.
    for (auto [id, expected] : { std::pair<const char*, juce::File> { "patch_next", b }, { "patch_prev", a } })
    {
        auto* button = widget<juce::Component> (id);
        ASSERT_NE (button, nullptr) << id;
        auto* handler = button->getAccessibilityHandler();
        ASSERT_NE (handler, nullptr) << id;
        ASSERT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::press)) << id;
        // Each load has to finish before the next press, which steps from the file then current.
        pump_until ([this] { return ! model->is_loading(); }, load_wait_ms);
        EXPECT_EQ (model->state->get_patch_filename(), expected.getFullPathName()) << id;
    }
}

} // namespace
} // namespace tessaron
