/*
 * Runs the patch bar's file actions (export, load, pack making and pack installing) with scripted
 * choosers in place of real dialogs. A test queues files in answers before the call that opens a
 * chooser; each chooser takes the next one, and an empty queue acts as a cancel. What the page
 * asked for is kept in choices, and the outcome is read from the disk, the log and the message
 * line. Loads finish after the call that starts them, so the tests wait for is_loading() to turn
 * false before they check.
 */
#include "ui/pages/TopRowTestSupport.h"

#include "presets/Packs.h"

#include <sys/stat.h>

namespace tessaron
{
namespace
{

using namespace test;

using PatchBarFiles = TopRowFixture;

/** Makes a folder read-only for the life of the object. */
struct ReadOnlyFolder
{
    // Mode 0555 leaves reading and entering but takes away writing, so files can't be created in
    // the folder. The folder is made first, as chmod needs it to exist.
    explicit ReadOnlyFolder (const juce::File& f)
        : folder (f)
    {
        folder.createDirectory();
        ::chmod (folder.getFullPathName().toRawUTF8(), 0555);
    }
    // Gives the owner write access back, without which the folder's entries could not be removed
    // afterwards.
    ~ReadOnlyFolder() { ::chmod (folder.getFullPathName().toRawUTF8(), 0755); }
    juce::File folder;
};

TEST_F (PatchBarFiles, SaveAsThatCannotWriteShowsTheErrorAndNoExport)
{
    auto& bar = page<SaveUix>();
    // The folder stays locked until the end of the test body, so it covers the whole loop below.
    ReadOnlyFolder locked (root / "locked");
    const auto blocker = (root / "work").getChildFile ("a file");
    blocker.replaceWithText ("x");

    // A read-only folder (which the superuser writes into all the same), and a folder that
    // cannot be made because a file stands in its place.
    juce::Array<juce::File> targets { blocker.getChildFile ("MINE.tessaron") };
    // access() answers 0 where writing is allowed, as it is for root; the save would then succeed,
    // so that target is left out.
    if (::access (locked.folder.getFullPathName().toRawUTF8(), W_OK) != 0)
        targets.add (locked.folder.getChildFile ("MINE.tessaron"));

    for (const auto& refused : targets)
    {
        // Cleared for each target, so the error of the previous one can't pass for this one's.
        message_line().error.clear();
        answers.push_back (refused);
        bar.export_state();
        EXPECT_FALSE (refused.existsAsFile()) << refused.getFullPathName();
        EXPECT_EQ (message_line().error, "Save failed - no permission to access the file " + refused.getFullPathName());
        EXPECT_EQ (log.count_containing ("has been exported"), 0);
    }
}

TEST_F (PatchBarFiles, SaveAsSuggestsAFreeNameThenLoadStartsWhereItWent)
{
    auto& bar = page<SaveUix>();
    const auto folder = (root / "work").getChildFile ("exports");
    folder.createDirectory();
    // Takes the name PAD.tessaron in the start folder, which forces the suggestion on to
    // PAD(2).tessaron.
    write_preset (folder, "PAD.tessaron");
    model->state->set_patch_name ("PAD", false);
    model->UiState.preset_folder.set (folder);

    // The answer lies in a subfolder, not in the preset folder, so the start of the next chooser
    // shows which of the two is remembered.
    const auto target = folder.getChildFile ("sub/PAD EXPORT.tessaron");
    target.getParentDirectory().createDirectory();
    answers.push_back (target);
    bar.export_state();

    ASSERT_EQ (choices.size(), 1u);
    EXPECT_EQ (choices[0].title, "Save Patch PAD");
    EXPECT_EQ (choices[0].start, folder.getChildFile ("PAD(2).tessaron"));
    EXPECT_EQ (choices[0].patterns, "*.tessaron");
    EXPECT_TRUE (target.existsAsFile());
    EXPECT_EQ (message_line().message, "Current state has been exported as file '" + target.getFullPathName() + "'");

    // The next load chooser starts in the folder the file went to, and loads what it is given.
    answers.push_back (target);
    bar.load_preset_dialog ({});
    ASSERT_EQ (choices.size(), 2u);
    EXPECT_EQ (choices[1].title, "Load Preset");
    EXPECT_FALSE (choices[1].save);
    EXPECT_EQ (choices[1].start, target.getParentDirectory());
    pump_until ([this] { return ! model->is_loading(); }, load_wait_ms);
    EXPECT_EQ (model->state->get_patch_filename(), target.getFullPathName());

    // Another kind of file from the chooser is ignored; a cancelled chooser does nothing.
    const auto other = folder.getChildFile ("notes.txt");
    other.replaceWithText ("x");
    answers.push_back (other);
    bar.load_preset_dialog ({});
    // The first call took notes.txt, so this one finds the queue empty and counts as cancelled.
    bar.load_preset_dialog ({});
    EXPECT_FALSE (model->is_loading());
    EXPECT_EQ (model->state->get_patch_filename(), target.getFullPathName());
}

TEST_F (PatchBarFiles, AFailedLoadIsShownAsAnError)
{
    const auto broken = (root / "work").getChildFile ("BROKEN.tessaron");
    broken.replaceWithText ("not a preset");

    // The .tessaron ending passes the check by name; it is the content that makes the load fail.
    EXPECT_FALSE (page<SaveUix>().import_preset (broken, {}));
    pump_until ([this] { return ! model->is_loading(); }, load_wait_ms);
    EXPECT_EQ (message_line().error, "Can't load file " + broken.getFullPathName());
}

/** Pack making: a folder of presets chosen, then the place for the pack. */
struct PackMaking : TopRowFixture
{
    PackMaking()
    {
        // One preset at the top and one in a subfolder, so the source has more than one level.
        write_preset (source, "ONE.tessaron");
        write_preset (source, "DEEP/TWO.tessaron");
        // Two tests expect an empty message line, so anything left from setting up is removed
        // here.
        message_line().message.clear();
    }

    // Initialised after the fixture base and before the constructor body, which already writes
    // presets into it.
    juce::File source = get_user_presets_dir().getChildFile ("MYPACK");
    // Where the pack is first written, named after the source folder: MYPACK gives
    // MYPACK.TessaronPack. The copy to the chosen place comes after that.
    juce::File rendered = get_rendered_wavs_dir().getChildFile ("MYPACK.TessaronPack");

    // Queues the two answers in the order the page asks for them, source folder then destination,
    // and waits for the second chooser. An empty File as target stands for a cancel.
    void run (juce::File target)
    {
        answers.push_back (source);
        answers.push_back (target);
        page<SaveUix>().create_pack();
        pump_until ([this] { return choices.size() >= 2; }, 2000);
    }
};

TEST_F (PackMaking, TheChosenPlaceGetsThePackAndTheRenderedCopyGoes)
{
    const auto target = (root / "work").getChildFile ("out.TessaronPack");
    // The copy has to replace a file that is already there; this text is 13 bytes and no archive,
    // so the size and type checks below would catch it.
    target.replaceWithText ("an older file");
    run (target);

    ASSERT_EQ (choices.size(), 2u);
    EXPECT_TRUE (choices[0].folders);
    EXPECT_EQ (choices[0].title, "Select a directory containing the presets.");
    EXPECT_EQ (choices[0].start, get_user_presets_dir());
    EXPECT_TRUE (choices[1].save);
    EXPECT_EQ (choices[1].start.getFileName(), "MYPACK.TessaronPack");

    EXPECT_TRUE (is_pack_file (target));
    EXPECT_GT (target.getSize(), 100);
    EXPECT_FALSE (rendered.exists());
    EXPECT_EQ (message_line().message, "Successfully created pack MYPACK.TessaronPack");
}

TEST_F (PackMaking, ACancelledPlaceKeepsTheRenderedPackAndSaysNothing)
{
    run (juce::File());
    // With no place chosen, the rendered file is the only copy of the pack, so it must stay.
    EXPECT_TRUE (rendered.existsAsFile());
    EXPECT_TRUE (message_line().message.isEmpty());
    EXPECT_TRUE (message_line().error.isEmpty());
}

TEST_F (PackMaking, ThePacksOwnPlaceKeepsIt)
{
    // Source and destination are the same file here: removing the rendered copy after a successful
    // copy would delete the pack itself.
    run (rendered);
    EXPECT_TRUE (rendered.existsAsFile());
    EXPECT_EQ (message_line().message, "Successfully created pack MYPACK.TessaronPack");
}

TEST_F (PackMaking, AFailedCopyKeepsThePackAndSaysSo)
{
    // A folder stands where the pack should go: the copy cannot replace it.
    const auto blocked = (root / "work").getChildFile ("blocked.TessaronPack");
    // The inner folder makes the blocker non-empty, since an empty folder could go with a plain
    // delete and leave the place free.
    blocked.getChildFile ("inside").createDirectory();
    run (blocked);

    EXPECT_TRUE (rendered.existsAsFile());
    EXPECT_TRUE (message_line().error.startsWith ("Can't copy the pack ")) << message_line().error;
    EXPECT_TRUE (message_line().message.isEmpty());
}

TEST_F (PackMaking, AFolderWithoutPresetsIsReported)
{
    const auto empty = (root / "work").getChildFile ("empty");
    empty.createDirectory();
    // One answer is enough: without presets the page stops before asking for a destination, as the
    // count of choices confirms.
    answers.push_back (empty);
    page<SaveUix>().create_pack();
    pump_messages (100);

    EXPECT_EQ (choices.size(), 1u);
    EXPECT_EQ (message_line().error, "The directory does not contain any preset.");
}

TEST_F (PatchBarFiles, InstallPackChoosesFromDownloadsAndReportsTheInstallersAnswer)
{
    // The name has the right ending but the content is no zip, so the file gets past the chooser
    // and it is the installer that refuses it.
    const auto not_a_pack = (root / "downloads").getChildFile ("fake.TessaronPack");
    not_a_pack.replaceWithText ("no zip");
    answers.push_back (not_a_pack);
    page<SaveUix>().choose_and_install_pack();

    ASSERT_EQ (choices.size(), 1u);
    EXPECT_EQ (choices[0].title, "Select a .TessaronPack file.");
    EXPECT_EQ (choices[0].start, get_downloads_dir());
    EXPECT_EQ (choices[0].patterns, "*.TessaronPack");
    EXPECT_TRUE (message_line().error.isNotEmpty());
    EXPECT_TRUE (message_line().message.isEmpty());
}

} // namespace
} // namespace tessaron
