// The oscillator page on a whole instance: its editor's kit, its model and a factory folder of
// the test's own. Every file it loads is made here in temporary folders.

#include "engine/wavetable/WavetableImport.h"
#include "support/MessageLoop.h"
#include "support/StateTestSupport.h"
#include "support/TempFolder.h"
#include "ui/pages/presets/MenuRows.h"
#include "ui/pages/presets/PageTestFiles.h"
#include "ui/UiTestSupport.h"
#include "ui/VisualizerTestSupport.h"

#include "foundation/files/DataFolders.h"
#include "foundation/app/UserMessage.h"
#include "model/TheModel.h"
#include "params/PluginParam.h"
#include "plugin/TheProcessor.h"
#include "ui/framework/layout/FileDropLayout.h"
#include "ui/pages/OscUix.h"
#include "ui/pages/TheUi.h"
#include "ui/widgets/sliders/LabeledSlider.h"
#include "ui/widgets/displays/TessaronVisualizer.h"
#include "ui/widgets/TextLabel.h"

#include <filesystem>
#include <map>
#include <vector>

namespace tessaron
{
namespace
{

using test::LogCapture;
using test::MenuRow;
using test::rows_of;
using test::saw_samples;
using test::ScopedEnvironment;
using test::TempFolder;
using test::texts_of;
using test::WavBytes;
using test::write_png;
using test::write_wav;

/** An instance with its own user and shared data folders, its editor (software drawing) and the
    oscillator page of that editor. The factory folder is filled before the instance is made. */
struct OscPage : ::testing::Test
{
    OscPage() { test::fill_test_colours(); }

    // The seams belong to UixBase and would outlive the test, while the menu one captures this
    // fixture; they are cleared before anything it uses is gone.
    ~OscPage() override
    {
        UixBase::menu_display_seam() = nullptr;
        UixBase::input_seam() = {};
        juce::PopupMenu::dismissAllActiveMenus();
        // A JUCE processor expects its editor to be deleted before itself, so the order editor,
        // model, processor must be kept.
        editor.reset();
        // The model dies with its processor, whose host parameters it holds.
        model.reset();
        processor.reset();
    }

    // Needs no instance, so a test can fill the folder first and call open() afterwards.
    juce::File factory() const { return get_wavetables_dir(); }

    // Kept out of the constructor so that each test can prepare its files first. It builds the
    // processor, then the editor, and then picks the page and the model out of that editor.
    void open()
    {
        processor = std::make_unique<TheProcessor>();
        // Has to be set before createEditor(), so that the editor is built with software drawing
        // from the start.
        processor->settings->setValue ("DISABLE_OPEN_GL", true);
        editor.reset (processor->createEditor());
        ui = dynamic_cast<TheUi*> (editor.get());
        ASSERT_NE (ui, nullptr);
        model = std::dynamic_pointer_cast<TheModel> (ui->model);
        ASSERT_NE (model, nullptr);

        // Only a plain pointer to the page is kept, so the fixture does not prolong the page's
        // life beyond that of its editor.
        for (auto& p : ui->uix_set->pages)
            if (auto osc = std::dynamic_pointer_cast<OscUix> (p))
                page = osc.get();
        ASSERT_NE (page, nullptr);

        // Collects the texts of errors alone; other messages are dropped, so the counts in the
        // tests are counts of errors.
        if (auto message = processor->get_user_message())
            message->_on_msg.connect (&messages_receiver, [this] (UserMessage::Msg m) {
                if (m.is_error)
                    errors.add (m.text);
            });

        // Takes the place of the real menu display: the menu is copied and its target noted, and
        // the tests then read the rows and run their actions without a menu window.
        UixBase::menu_display_seam() = [this] (const juce::PopupMenu& menu, juce::Component* target, int) {
            shown_menu = menu;
            shown_target = target;
            ++menus_shown;
        };
    }

    juce::Component* widget (const juce::String& id) { return ui->kit->find_component (id); }

    // Emits the widget's own mouse signal instead of sending a mouse event, so neither the
    // widget's position nor anything lying over it matters.
    void press (const juce::String& id)
    {
        auto* l = as_layoutable (widget (id));
        ASSERT_NE (l, nullptr) << id;
        l->observer._on_mouse_down.emit();
        wait_for_job(); // a press may start a load as the model's job
    }

    // Unlike press(), this does not wait for a job.
    void release (const juce::String& id)
    {
        auto* l = as_layoutable (widget (id));
        ASSERT_NE (l, nullptr) << id;
        l->observer._on_mouse_up.emit();
    }

    // An id without a layoutable widget also gives false, so a check for "not greyed" does not
    // prove that the widget exists.
    bool greyed (const juce::String& id)
    {
        auto* l = as_layoutable (widget (id));
        return l != nullptr && l->greyed_out;
    }

    juce::String label_text (const juce::String& id)
    {
        auto* label = dynamic_cast<juce::Label*> (widget (id));
        return label != nullptr ? label->getText() : "(no label)";
    }

    juce::String table_name() const
    {
        auto table = model->get_wavetable();
        return table != nullptr ? table->get_name() : "(none)";
    }

    // The cast has to name the exact template instance the kit builds; with another layout inside
    // FileDropLayout it would give null.
    FileDropLayout<H_Layout>* drop_zone() { return dynamic_cast<FileDropLayout<H_Layout>*> (widget ("wave_drop_lo")); }

    /** A drop starts the import as the model's job; this waits until its answer has landed. */
    void drop (const juce::File& file)
    {
        // A job still running (a followed picture's re-import) would refuse the drop.
        wait_for_job();
        // Calls the drop handler directly, without asking isInterestedInFileDrag() first, so a
        // refusal here is the handler's own.
        drop_zone()->filesDropped (juce::StringArray (file.getFullPathName()), 1, 1);
        wait_for_job();
    }

    void wait_for_job()
    {
        // Being in a helper, a failed ASSERT leaves only this function; the test is marked as
        // failed but its body goes on.
        ASSERT_TRUE (test::pump_until ([this] { return ! model->jobs.is_running(); }, test::load_wait_ms))
            << "waited for the model's import job to end";
    }

    // The name of the step that undo would take back next, empty when there is none.
    juce::String undo_name() const { return model->undo_manager->getUndoDescription(); }

    LogCapture log;
    TempFolder user, shared, files;
    // Members are built in the order written and destroyed in reverse: the variables are set once
    // their folders exist and before the processor is made, and they are restored before the
    // folders go.
    ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    ScopedEnvironment shared_environment { "TESSARON_SHARED_DATA_DIR", shared.folder.getFullPathName() };
    std::unique_ptr<TheProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    // Borrowed from the editor, as is the page below: both are valid only while the editor lives,
    // and a test that closes the editor itself must stop using them.
    TheUi* ui = nullptr;
    std::shared_ptr<TheModel> model;
    OscUix* page = nullptr;
    Receiver messages_receiver;
    // Grows over the whole test, so a test clears it before it counts what one action reported.
    juce::StringArray errors;
    juce::PopupMenu shown_menu;
    juce::Component* shown_target = nullptr;
    int menus_shown = 0;
};

} // namespace

//==============================================================================
TEST_F (OscPage, TheDropZoneNamesWhatTheFirstFileWouldDoAndRefusesAnythingElse)
{
    open();
    auto* zone = drop_zone();
    ASSERT_NE (zone, nullptr);

    struct Case
    {
        juce::StringArray files;
        bool accepted;
        const char* text;
    };
    // The paths name files that this test does not create: the answer comes from the names alone.
    // Case in the extension does not matter, a relative path is refused, and the first file
    // decides: "face.jpeg" with "b.wav" counts as a picture, "notes.txt" with "b.wav" is refused.
    const Case cases[] = {
        { { "/tmp/a/LEAD.WAV" }, true, "DROP TO LOAD WAVETABLE" },
        { { "/tmp/a/pad.flac" }, true, "DROP TO LOAD WAVETABLE" },
        { { "/tmp/a/face.PNG" }, true, "DROP TO CONVERT IMAGE TO WAVETABLE" },
        { { "/tmp/a/face.jpeg", "/tmp/a/b.wav" }, true, "DROP TO CONVERT IMAGE TO WAVETABLE" },
        { { "/tmp/a/notes.txt", "/tmp/a/b.wav" }, false, "INVALID FILE" },
        { { "/tmp/a/notes.txt" }, false, "INVALID FILE" },
        { { "relative.wav" }, false, "INVALID FILE" },
        { {}, false, "INVALID FILE" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.files.joinIntoString (" + "));
        EXPECT_EQ (zone->isInterestedInFileDrag (c.files), c.accepted);
        EXPECT_EQ (OscUix::wavetable_drop_text (c.files), c.text);

        zone->fileDragEnter (c.files, 1, 1);
        EXPECT_EQ (zone->drag_over, c.accepted);
        // The text function answers "INVALID FILE" for a refused drag, but the zone takes over no
        // text in that case and stays empty.
        EXPECT_EQ (zone->drag_text, c.accepted ? juce::String (c.text) : juce::String());
        zone->fileDragExit (c.files);
        EXPECT_FALSE (zone->drag_over);
    }

    // A refused drop loads nothing.
    const auto text_file = files / "notes.txt";
    // This file does exist, unlike the ones above, so the refusal is not due to a missing file.
    text_file.replaceWithText ("not a wavetable");
    const auto before = table_name();
    drop (text_file);
    EXPECT_EQ (table_name(), before);
}

TEST_F (OscPage, DroppedFilesLoadThroughTheCheckedImportAsOneUndoStep)
{
    open();

    // A file to write: its name, its length in samples and the text of its chunk, empty for none.
    struct Case
    {
        const char* file;
        int samples;
        const char* clm;
    };
    const Case cases[] = {
        { "Chunk256.wav", 4096, "<!>256 10000000 wavetable" },
        { "Plain8192.wav", 8192, "" },
        { "Single.wav", 2048, "" },
        { "Short.wav", 3000, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto file = files / c.file;
        ASSERT_TRUE (write_wav (file, c.samples, 48000.0, c.clm));
        drop (file);

        // The state holds what the checked import makes of the file: frame size by its chunk or
        // its length, short audio padded.
        const auto expected = import_wavetable_file (file);
        // The test runs the same import by itself and compares the results. It therefore checks
        // the way from the drop to the state, not the arithmetic of the import.
        ASSERT_NE (expected.table, nullptr);
        // Asks for the same type as well as the same value; a plain comparison of two vars would
        // take the number 1 and the text "1" as equal.
        EXPECT_TRUE (model->plugin_state->get_wave_table().equalsWithSameType (expected.table->to_var()));
        auto table = model->get_wavetable();
        ASSERT_NE (table, nullptr);
        EXPECT_EQ (table->get_name(), c.file);
        EXPECT_EQ (table->get_frames(), expected.table->get_frames());
        // Each drop leaves a step of this name on top, so the name alone does not tell two drops
        // apart; the undo below does that.
        EXPECT_EQ (undo_name(), "Set wave table.");
        EXPECT_TRUE (errors.isEmpty()) << errors.joinIntoString ("\n");
        // The browser's folder follows the drop.
        EXPECT_EQ (model->wavetable_browser->current_folder, files.folder.getFullPathName());
    }

    // The label shows a file outside the factory folder by its file name; undo brings back the
    // table before, label and visualizer with it.
    EXPECT_EQ (label_text ("wt_name"), "SHORT.WAV");
    auto* visualizer = dynamic_cast<TessaronVisualizer*> (widget ("visualizer"));
    ASSERT_NE (visualizer, nullptr);

    // One step back from the last case, "Short.wav", must land on the one before it, "Single.wav";
    // were a drop two steps, the name would not have changed to that.
    model->undo_manager->undo();
    EXPECT_EQ (table_name(), "Single.wav");
    EXPECT_EQ (label_text ("wt_name"), "SINGLE.WAV");
    // The picture is not ready as soon as the table changes, so it is waited for before its pixels
    // are compared.
    ASSERT_TRUE (test::picture_built (*visualizer, 10000));
    auto picture = visualizer->current_picture();
    ASSERT_NE (picture, nullptr);
    // Built here from the table now in the model, so a picture still left over from "Short.wav"
    // would be noticed.
    const auto expected = TessaronVisualizer::build_picture (*model->get_wavetable());
    EXPECT_EQ (picture->pixels, expected->pixels);
}

TEST_F (OscPage, RefusedFilesShowOneLineAndChangeNothing)
{
    open();
    const auto good = files / "Good.wav";
    ASSERT_TRUE (write_wav (good, 4096));
    // A table of a known name is loaded first, so that "nothing changed" can be told from "nothing
    // was ever loaded", and so that there is an undo step to compare with.
    drop (good);
    ASSERT_EQ (table_name(), "Good.wav");
    const auto undo_before = undo_name();
    const auto state_before = model->plugin_state->get_wave_table();
    errors.clear();

    WavBytes truncated;
    truncated.samples = saw_samples (4096, 2048);
    // The header claims 4096 * 2 * 4 = 32768 bytes of audio, while only 4096 samples are given to
    // the file.
    truncated.claimed_data_bytes = 4096 * 2 * 4;

    WavBytes garbage_chunk;
    garbage_chunk.samples = saw_samples (4096, 2048);
    // A chunk of 20000 zero bytes in front of otherwise good samples: the file has to be refused
    // for the chunk alone.
    garbage_chunk.clm = juce::MemoryBlock (20000, true);

    const auto huge_png = files / "huge.png";
    {
        // A PNG header that claims 60000 x 60000 pixels, without the pixels.
        juce::MemoryOutputStream out;
        const unsigned char head[] = { 0x89, 'P',  'N',  'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0,
                                       0,    0xea, 0x60, 0,   0,    0xea, 0x60, 8,    2, 0, 0, 0,  0,   0,   0,   0 };
        out.write (head, sizeof head);
        huge_png.replaceWithData (out.getData(), out.getDataSize());
    }

    const auto empty_wav = files / "empty.wav";
    empty_wav.replaceWithData ("", 0);
    const auto no_samples = files / "nosamples.wav";
    WavBytes silent;
    ASSERT_TRUE (silent.write (no_samples));
    const auto truncated_file = files / "truncated.wav";
    ASSERT_TRUE (truncated.write (truncated_file));
    const auto chunk_file = files / "chunk.wav";
    ASSERT_TRUE (garbage_chunk.write (chunk_file));
    const auto not_png = files / "broken.png";
    not_png.replaceWithText ("this is no picture");

    for (const auto& file : { empty_wav, no_samples, truncated_file, chunk_file, huge_png, not_png })
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        errors.clear();
        // Each file is tried twice, once by a direct call that answers at once and once as a drop
        // that runs as a job. Each way reports one error, hence the two expected below.
        EXPECT_FALSE (page->load_wavetable_file (file));
        drop (file);
        EXPECT_EQ (errors.size(), 2) << errors.joinIntoString ("\n");
        EXPECT_TRUE (errors[0].contains (file.getFileName())) << errors[0];
        EXPECT_EQ (table_name(), "Good.wav");
        EXPECT_EQ (undo_name(), undo_before);
        // Compared with the state saved before the loop, so a small change by one file would also
        // show in all the rounds after it.
        EXPECT_TRUE (model->plugin_state->get_wave_table().equalsWithSameType (state_before));
        // A picture that could not be read must not be linked either, or it would be followed for
        // later changes.
        EXPECT_FALSE (model->source_link.has_file());
    }

    // Two lines for one file, because the loop tries it by the direct call and by the drop.
    EXPECT_EQ (log.count_containing ("wt browser - invalid image: huge.png"), 2);
}

TEST_F (OscPage, APictureIsLinkedReloadedAndFollowedWhileAutoReloadIsOn)
{
    open();
    const auto image = files / "Face.png";
    ASSERT_TRUE (write_png (image, 64, 32));

    // Grey for want of a linked picture, not because the flag is off: the flag is still on here,
    // as the first press further down turns it to false.
    EXPECT_TRUE (greyed ("auto_reload_wt"));
    drop (image);
    ASSERT_EQ (table_name(), "Face.png");
    EXPECT_EQ (model->source_link.get_file(), image.getFullPathName());
    EXPECT_FALSE (greyed ("auto_reload_wt"));

    // The "A" flips the model's flag; greyed while off.
    press ("auto_reload_wt");
    EXPECT_FALSE (model->UiState.auto_reload_wavetable.get());
    EXPECT_TRUE (greyed ("auto_reload_wt"));
    press ("auto_reload_wt");
    EXPECT_TRUE (model->UiState.auto_reload_wavetable.get());
    EXPECT_FALSE (greyed ("auto_reload_wt"));

    // Reload converts the linked file again, as a new step, and keeps the link.
    const auto frames_before = model->get_wavetable()->get_frames();
    ASSERT_TRUE (write_png (image, 48, 32, 1));
    press ("reload_wt");
    // The picture's width becomes the number of frames, so the widths 64, 48 and 40 tell which of
    // the three versions is loaded.
    EXPECT_EQ (model->get_wavetable()->get_frames(), 48);
    EXPECT_NE (frames_before, 48);
    EXPECT_TRUE (model->source_link.has_file());

    // Rewriting the picture re-imports it by itself.
    ASSERT_TRUE (write_png (image, 40, 32, 2));
    // Puts the file's time clearly past the earlier ones, which two writes in quick succession
    // might not do by themselves.
    image.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (10));
    // No press this time: only the message loop runs, for up to five seconds, until the 40 frames
    // of the new picture appear.
    EXPECT_TRUE (test::pump_until ([&] { return model->get_wavetable()->get_frames() == 40; }, 5000));
    EXPECT_FALSE (greyed ("auto_reload_wt"));

    // An audio table replaces the picture's: the model cuts the link, and the "A" greys.
    const auto audio = files / "Lead.wav";
    ASSERT_TRUE (write_wav (audio, 4096));
    drop (audio);
    EXPECT_FALSE (model->source_link.has_file());
    EXPECT_TRUE (greyed ("auto_reload_wt"));
}

TEST_F (OscPage, NamesAndRenamingFollowTheTableAsOneUndoStep)
{
    ASSERT_TRUE (write_wav (factory().getChildFile ("BASIC").getChildFile ("SAW.wav"), 4096));
    ASSERT_TRUE (write_wav (factory().getChildFile ("Loose.wav"), 4096));
    open();

    struct Case
    {
        juce::String name;
        juce::String display;
    };
    // A file found in a factory subfolder is shown with that folder, "BASIC/SAW", one directly in
    // the factory folder without it. A name found nowhere only loses its extension, and of several
    // dots just the last one counts: "My.Lead.v2.wav" gives "My.Lead.v2".
    const Case cases[] = {
        { "SAW.wav", "BASIC/SAW" },         { "Loose.wav", "Loose" },           { "Unknown Table.wav", "Unknown Table" },
        { "no extension", "no extension" }, { "My.Lead.v2.wav", "My.Lead.v2" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (page->wavetable_display_name (c.name), c.display) << c.name;

    const auto lead = files / "Lead.wav";
    ASSERT_TRUE (write_wav (lead, 4096));
    drop (lead);
    // Upper case is a matter of the label; the table itself keeps "Lead.wav", as the undo below
    // shows.
    EXPECT_EQ (label_text ("wt_name"), "LEAD.WAV");

    // The spaces around the name are cut off, and no extension is added.
    page->rename_wavetable ("  My Lead ");
    EXPECT_EQ (table_name(), "My Lead");
    EXPECT_EQ (label_text ("wt_name"), "MY LEAD");
    EXPECT_EQ (undo_name(), "Set wave table.");
    const auto frames = model->get_wavetable()->get_frames();

    // The same name, or nothing, is no step.
    const auto undo_count = model->undo_manager->getUndoDescriptions().size();
    // Steps are counted here because their names would not show the difference: a needless rename
    // would again be called "Set wave table.". A name of spaces is empty once trimmed.
    page->rename_wavetable ("My Lead");
    page->rename_wavetable ("   ");
    EXPECT_EQ (model->undo_manager->getUndoDescriptions().size(), undo_count);

    model->undo_manager->undo();
    EXPECT_EQ (table_name(), "Lead.wav");
    EXPECT_EQ (label_text ("wt_name"), "LEAD.WAV");
    // Renaming keeps the audio, so going back changes the name and leaves the frame count as it
    // was.
    EXPECT_EQ (model->get_wavetable()->get_frames(), frames);
}

namespace
{
/** Confirms the name alert that is open with the text (or with its proposal when null). */
bool confirm_name_alert (const char* text)
{
    // Finds the alert as the modal component on top, so it has to be open already when this is
    // called.
    auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    // False tells the caller that there was no such alert; the tests assert on it, so a missing
    // alert is not taken for a confirmed one.
    if (alert == nullptr)
        return false;
    auto* field = alert->getTextEditor ("preset_name");
    if (field == nullptr)
        return false;
    if (text != nullptr)
        field->setText (text, false);
    // Ends the alert with 1 for confirmed; the menu test ends one with 0 to cancel it.
    alert->exitModalState (1);
    // JUCE delivers the result of a modal component through the message loop, so the rename
    // happens only while messages are pumped.
    test::pump_messages (50);
    return true;
}
} // namespace

TEST_F (OscPage, TheRenameAlertProposesTheDisplayNameAndRenamesWhenItChanges)
{
    ASSERT_TRUE (write_wav (factory().getChildFile ("BASIC").getChildFile ("SAW.wav"), 4096));
    open();
    const auto lower = files / "lead.wav";
    ASSERT_TRUE (write_wav (lower, 4096));
    drop (lower);
    // Makes the stored name lower case while the label shows "LEAD": the two have to differ for
    // the next step.
    page->rename_wavetable ("lead");
    ASSERT_EQ (label_text ("wt_name"), "LEAD");

    // The proposal, unchanged, upper-cases a name that was not.
    page->ask_wavetable_name();
    // The proposal is the label's "LEAD" and the stored name is "lead", so confirming it untouched
    // is a real change.
    ASSERT_TRUE (confirm_name_alert (nullptr));
    EXPECT_EQ (table_name(), "LEAD");

    // The same text as the display name (already upper-case) changes nothing.
    const auto undo_before = undo_name();
    const auto transactions = model->undo_manager->getUndoDescriptions().size();
    // Stored name and proposal are now both "LEAD", so the same confirmation must add no step.
    page->ask_wavetable_name();
    ASSERT_TRUE (confirm_name_alert (nullptr));
    EXPECT_EQ (table_name(), "LEAD");
    EXPECT_EQ (model->undo_manager->getUndoDescriptions().size(), transactions);
    EXPECT_EQ (undo_name(), undo_before);

    // A typed name is cleaned by the alert and becomes the table's name.
    page->ask_wavetable_name();
    // The comma is dropped and the rest put in upper case: "Dark, Lead" becomes "DARK LEAD".
    ASSERT_TRUE (confirm_name_alert ("Dark, Lead"));
    EXPECT_EQ (table_name(), "DARK LEAD");
    EXPECT_EQ (label_text ("wt_name"), "DARK LEAD");
}

TEST_F (OscPage, TheMenuListsFactoryAudioBySubFolderWithThumbnails)
{
    // Each file stands for one rule of the listing: pictures are left out, extensions match in any
    // case, numbers sort by value, and a nested file appears under its top folder.
    const auto wt = factory();
    ASSERT_TRUE (write_wav (wt.getChildFile ("BASIC").getChildFile ("SAW.wav"), 4096));
    ASSERT_TRUE (write_wav (wt.getChildFile ("BASIC").getChildFile ("Wave 10.wav"), 4096));
    ASSERT_TRUE (write_wav (wt.getChildFile ("BASIC").getChildFile ("Wave 2.WAV"), 4096));
    ASSERT_TRUE (write_png (wt.getChildFile ("BASIC").getChildFile ("Picture.png"), 8, 8));
    ASSERT_TRUE (
        write_wav (wt.getChildFile ("V1.5 Classics").getChildFile ("deep").getChildFile ("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234.wav"),
                   4096));
    // A folder that holds no audio must get no row of its own.
    ASSERT_TRUE (write_png (wt.getChildFile ("Only Pictures").getChildFile ("a.png"), 8, 8));
    ASSERT_TRUE (write_wav (wt.getChildFile ("Root.wav"), 4096));

    // Thumbnails: a picture, garbage, and one far above the size cap.
    ASSERT_TRUE (write_png (wt.getChildFile ("BASIC").getChildFile ("SAW.thumb"), 120, 30));
    wt.getChildFile ("BASIC").getChildFile ("Wave 10.thumb").replaceWithText ("garbage");
    // A real picture followed by 200 MB of nothing: only the size cap keeps it out.
    const auto big = wt.getChildFile ("BASIC").getChildFile ("Wave 2.thumb");
    ASSERT_TRUE (write_png (big, 16, 16));
    std::filesystem::resize_file (big.getFullPathName().toStdString(), 200u * 1024u * 1024u);
    open();

    page->show_wavetable_menu();
    wait_for_job(); // the listing and its thumbnails are read as the model's job
    ASSERT_EQ (menus_shown, 1);
    EXPECT_EQ (shown_target, widget ("wt_name"));
    EXPECT_EQ (log.count_containing ("Show WT select menu"), 1);

    const auto rows = rows_of (shown_menu);
    // The folder "V1.5 Classics" appears as "V1", cut at its first dot, and the one with only
    // pictures is missing. File rows are filled up with underscores on the left to 28 characters:
    // 24 of them and the four letters of "ROOT".
    EXPECT_EQ (texts_of (rows), "RENAME ...,--,BASIC,V1,--," + juce::String::repeatedString ("_", 24) + "ROOT");
    ASSERT_GE (rows.size(), 5u);

    // The third row is BASIC and the fourth V1, after RENAME and a separator; the text check above
    // fixes these places.
    const auto basic = rows_of (*rows[2].sub);
    // "WAVE 2" comes before "WAVE 10", which plain text order would turn round. The widths again
    // come to 28: 25 + 3, 22 + 6 and 21 + 7.
    EXPECT_EQ (texts_of (basic), juce::String::repeatedString ("_", 25) + "SAW," + juce::String::repeatedString ("_", 22)
                                     + "WAVE 2," + juce::String::repeatedString ("_", 21) + "WAVE 10");
    ASSERT_EQ (basic.size(), 3u);
    EXPECT_EQ (basic[0].image.getWidth(), 120); // its own picture
    EXPECT_FALSE (basic[1].has_image);          // above the cap
    EXPECT_FALSE (basic[2].has_image);          // garbage
    const auto classics = rows_of (*rows[3].sub);
    // With 30 characters the name is longer than the 28 that others are filled up to, so it gets
    // no underscores and is not cut.
    EXPECT_EQ (texts_of (classics), "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234");
    ASSERT_EQ (classics.size(), 1u);
    EXPECT_EQ (classics[0].image.getBounds(), juce::Rectangle<int> (0, 0, 512, 140)); // missing: blank
    // Blank means fully transparent, not filled with a colour.
    EXPECT_EQ (classics[0].image.getPixelAt (10, 10).getAlpha(), 0);

    // An item loads its file as a drop would, with its folder in the browser.
    basic[0].action();
    wait_for_job();
    EXPECT_EQ (table_name(), "SAW.wav");
    EXPECT_EQ (label_text ("wt_name"), "BASIC/SAW");

    // RENAME asks for a name.
    rows[0].action();
    auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (alert, nullptr);
    // The alert proposes the label's text with the folder in it, not the bare table name
    // "SAW.wav".
    EXPECT_EQ (alert->getTextEditorContents ("preset_name"), "BASIC/SAW");
    // Ends the alert as cancelled, so the table has to keep its name.
    alert->exitModalState (0);
    test::pump_messages (20);
    EXPECT_EQ (table_name(), "SAW.wav");
}

TEST_F (OscPage, AnEmptyFactoryFolderGivesRenameAlone)
{
    open();
    // Builds the menu directly, without showing it or waiting for a job. The separator after
    // RENAME stays even though nothing follows it.
    const auto rows = rows_of (page->build_wavetable_menu());
    EXPECT_EQ (texts_of (rows), "RENAME ...,--");
}

TEST_F (OscPage, StepsSkipFilesThatFailAndEndAfterOnePassWhenNothingLoads)
{
    // By name the broken B lies between A and C, so a step on from A has to pass over it.
    ASSERT_TRUE (write_wav (files / "A.wav", 4096));
    (files / "B.wav").replaceWithText ("broken");
    ASSERT_TRUE (write_wav (files / "C.wav", 4096));
    open();

    // A drop sets the browser's folder, and the steps then walk through the files of that folder.
    drop (files / "A.wav");
    const auto folder = model->wavetable_browser->current_folder;
    ASSERT_EQ (folder, files.folder.getFullPathName());

    errors.clear();
    // From A the walk tries B, which fails and reports one error, and goes on to C.
    press ("wt_next");
    EXPECT_EQ (table_name(), "C.wav");
    EXPECT_EQ (errors.size(), 1);
    // C is the last file, so the next step wraps round to A; the step back after it wraps the
    // other way, to C.
    press ("wt_next");
    EXPECT_EQ (table_name(), "A.wav");
    press ("wt_prev");
    EXPECT_EQ (table_name(), "C.wav");
    EXPECT_EQ (label_text ("wt_name"), "C.WAV");
    EXPECT_EQ (model->wavetable_browser->current_folder, folder);

    // A folder where nothing loads: the walk tries each file once and gives up.
    (files / "A.wav").replaceWithText ("broken now");
    (files / "C.wav").deleteFile();
    (files / "D.wav").replaceWithText ("broken too");
    const auto undo_before = undo_name();
    errors.clear();
    press ("wt_next");
    EXPECT_EQ (table_name(), "C.wav");
    EXPECT_EQ (undo_name(), undo_before);
    // One error each for A, B and D. C, the table still loaded, is no longer on the disk and so is
    // not tried.
    EXPECT_EQ (errors.size(), 3) << errors.joinIntoString ("\n");
}

TEST_F (OscPage, ScanButtonsRunTheirSectionOperations)
{
    open();

    page->show_scan_menu();
    ASSERT_EQ (menus_shown, 1);
    EXPECT_EQ (shown_target, widget ("scan_burger"));
    const auto rows = rows_of (shown_menu);
    ASSERT_FALSE (rows.empty());
    EXPECT_EQ (rows[0].text, "SUBPRESETS FOR SCANLINE");

    // The scale section's menu opens at the burger and at the label.
    for (const auto* id : { "scale_burger", "scale_label" })
    {
        press (id);
        EXPECT_EQ (shown_target, widget (id)) << id;
        const auto scale_rows = rows_of (shown_menu);
        ASSERT_FALSE (scale_rows.empty());
        EXPECT_EQ (scale_rows[0].text, "SUBPRESETS FOR SCALE");
    }
    // One scan menu and two scale menus; the count proves that each press opened a menu of its
    // own, so the checks above did not read an old one.
    EXPECT_EQ (menus_shown, 3);

    // Reset brings every parameter of the section back to its default.
    auto circle = model->get_param ("scan_circle");
    auto size = model->get_param ("scan_size");
    ASSERT_NE (circle, nullptr);
    // Both parameters are moved first, so that the reset has something to bring back.
    circle->set_value (0.9f);
    size->set_value (3.0f);
    press ("scan_reset");
    // Asks only that the value has moved away from 0.9; the size below is checked against its
    // exact default.
    EXPECT_NE (circle->to_real (circle->get_value01()), 0.9f);
    EXPECT_FLOAT_EQ (size->to_real (size->get_value01()), 1.0f);
}

TEST_F (OscPage, TheScanArrowsStepThroughTheSectionsSubPresetsBothWays)
{
    open();
    ASSERT_NE (page->sections, nullptr);
    auto size = model->get_param ("scan_size");
    ASSERT_NE (size, nullptr);
    // Three, so that a step back differs from a step on. The sizes stored are whole numbers; the parameter gives them back within a rounding.
    const auto size_now = [&] { return (int) std::lround (size->to_real (size->get_value01())); };

    size->set_value (2.0f);
    ASSERT_TRUE (page->sections->save_sub_preset ("SCAN", "TWO", {}));
    size->set_value (3.0f);
    ASSERT_TRUE (page->sections->save_sub_preset ("SCAN", "THREE", {}));
    size->set_value (4.0f);
    ASSERT_TRUE (page->sections->save_sub_preset ("SCAN", "FOUR", {}));
    // A size that none of the three sub-presets holds, so the first step is sure to show.
    size->set_value (1.0f);

    press ("scan_next");
    const int first = size_now();
    // The test does not rely on the order in which the three are listed: any of them may come
    // first, and the next must be another.
    EXPECT_TRUE (first >= 2 && first <= 4) << first;
    press ("scan_next");
    const int second = size_now();
    EXPECT_TRUE (second >= 2 && second <= 4 && second != first) << first << " then " << second;
    press ("scan_prev");
    EXPECT_EQ (size_now(), first) << "back to the one before";
}

TEST_F (OscPage, HoldingScanRandomRandomisesOnTicksOneSixElevenAndSixteenAsOneUndoStep)
{
    open();
    // With a fixed seed each run draws the same random values, so the checks for changed values
    // cannot fail by chance now and then.
    UixBase::page_random().setSeed (1234);
    bool held = false;
    // Replaces the real mouse state for the page. The variable is read by reference, so setting it
    // is what presses or lets go of the button.
    UixBase::input_seam().modifiers = [&held] { return juce::ModifierKeys (held ? juce::ModifierKeys::leftButtonModifier : 0); };

    // The section's parameters and the position ones, by value.
    juce::StringArray ids;
    // Takes the position parameters in as well: they are not to be randomised, which can only be
    // checked if they are recorded.
    for (const auto& id : page->get_host_param_ids())
        if (auto p = model->get_param (id); p != nullptr && (p->def.group == "SCAN" || OscUix::scan_position_ids().contains (id)))
            ids.add (id);
    ASSERT_GT (ids.size(), 10);
    const auto values = [&] {
        std::map<juce::String, float> v;
        for (const auto& id : ids)
            v[id] = model->get_param (id)->get_value01();
        return v;
    };
    const auto start = values();
    // The parameter state copies values into its tree on a timer (or when asked); that copy is
    // what the undo history records, in the transaction begun last.
    model->get_state_tree();
    // Starts from an empty history, so the check further down can ask for exactly one step.
    model->undo_manager->clearUndoHistory();

    // A release before the first tick changes nothing.
    held = true;
    press ("scan_random");
    held = false;
    release ("scan_random");
    page->on_timer();
    // The press alone changes no value: the work is done by on_timer(), and the tick above already
    // finds the button up.
    EXPECT_EQ (values(), start);
    EXPECT_FALSE (greyed ("scan_random"));

    // Held for one second of 50 ms ticks.
    held = true;
    press ("scan_random");
    std::vector<int> randomised;
    for (int tick = 1; tick <= 20; ++tick)
    {
        // The ticks are run by hand, so the result does not depend on the speed of the machine.
        page->on_timer();
        // The button is grey just after a tick that randomised and clear again after the next,
        // which makes it a sign of the ticks that did work. Every fifth one does: 1, 6, 11 and 16,
        // at 50 ms a tick four times in a second.
        if (greyed ("scan_random"))
            randomised.push_back (tick);
    }
    held = false;
    release ("scan_random");
    page->on_timer();
    EXPECT_FALSE (greyed ("scan_random"));
    EXPECT_EQ (randomised, (std::vector<int> { 1, 6, 11, 16 }));

    const auto after = values();
    EXPECT_NE (after, start);
    for (const auto& id : OscUix::scan_position_ids())
        EXPECT_EQ (after.at (id), start.at (id)) << id;

    // Asked for again so that the new values are copied into the tree now and get into the history
    // before it is read.
    model->get_state_tree();
    // Four rounds of random values but a single description: the whole hold is one step, and one
    // undo brings back the start.
    EXPECT_EQ (model->undo_manager->getUndoDescriptions(), juce::StringArray ("Randomize scan parameters"));
    model->undo_manager->undo();
    EXPECT_EQ (values(), start);

    // Held again and again: the five position ids stay where they are.
    for (int round = 0; round < 10; ++round)
    {
        held = true;
        press ("scan_random");
        for (int tick = 1; tick <= 20; ++tick)
            page->on_timer();
        held = false;
        release ("scan_random");
        const auto now = values();
        // Checked after each of the ten holds, so a position that moved and later came back by
        // chance would still be caught.
        for (const auto& id : OscUix::scan_position_ids())
            ASSERT_EQ (now.at (id), start.at (id)) << id << " in round " << round;
    }

    // A tick that finds no button down any more ends the hold by itself.
    held = true;
    press ("scan_random");
    // The button goes up here without a release reaching the page, so the tick has to find it out
    // from the modifiers.
    held = false;
    page->on_timer();
    EXPECT_FALSE (page->scan_random_held);
    const auto once = values();
    // The tick above was the first of the hold. Had the hold gone on, these ten would be ticks 2
    // to 11 and would have randomised at 6 and 11.
    for (int tick = 0; tick < 10; ++tick)
        page->on_timer();
    EXPECT_EQ (values(), once);
    release ("scan_random");
}

TEST_F (OscPage, TheScanXMenuSetsThePositionInOneGesture)
{
    open();
    auto x = model->get_param ("scan_x");
    ASSERT_NE (x, nullptr);
    // A position that none of the three menu items sets, so each action has to move the value.
    x->set_value (0.8f);

    auto* slider = dynamic_cast<LabeledSlider*> (widget ("scan_x"));
    ASSERT_NE (slider, nullptr);
    slider->label->observer._on_right_mouse_down.emit();
    test::pump_messages (20);
    ASSERT_EQ (menus_shown, 1);
    EXPECT_EQ (log.count_containing ("Show ScanX menu"), 1);

    const auto rows = rows_of (shown_menu);
    EXPECT_EQ (texts_of (rows), "LEFT,CENTER,RIGHT");

    struct Gestures : juce::AudioProcessorListener
    {
        // This method and the next are pure virtual in JUCE's listener and must be there; only the
        // two gesture calls are counted.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }
        int begins = 0, ends = 0;
    } gestures;
    // Added after the position was set up, so that only the three menu actions are counted.
    processor->addListener (&gestures);

    rows[1].action();
    EXPECT_FLOAT_EQ (x->to_real (x->get_value01()), 0.0f);
    rows[0].action();
    EXPECT_FLOAT_EQ (x->to_real (x->get_value01()), -0.5f);
    rows[2].action();
    EXPECT_FLOAT_EQ (x->to_real (x->get_value01()), 0.5f);
    // The listener is a local object and has to be taken off before it goes out of scope, or the
    // processor would call into a dead one.
    processor->removeListener (&gestures);
    // Three actions give three begins and three ends, so each one opens a gesture and closes it
    // again.
    EXPECT_EQ (gestures.begins, 3);
    EXPECT_EQ (gestures.ends, 3);
}

TEST_F (OscPage, VibeTintAndTheSecondOscillatorsGreyOutsFollowTheirParameters)
{
    open();
    auto* visualizer = dynamic_cast<TessaronVisualizer*> (widget ("visualizer"));
    ASSERT_NE (visualizer, nullptr);
    auto vibe_on = model->get_param ("vibe_on");
    auto vibe_mode = model->get_param ("vibe_mode");
    auto unison = model->get_param ("o2_unison");
    auto o2_on = model->get_param ("o2_on");

    vibe_on->set_value (0.0f);
    vibe_mode->set_value (2.0f);
    // With VIBE off the mode does not matter: mode 2 is set, yet the neutral colour stays.
    EXPECT_EQ (visualizer->tint_colour.name, "shade9");
    EXPECT_TRUE (greyed ("vibe_lo"));

    // A press on the dial switches VIBE on; the tint names the mode.
    press ("vibe_dial");
    EXPECT_TRUE (vibe_on->get_bool());
    EXPECT_EQ (visualizer->tint_colour.name, "tint_clr_2");
    EXPECT_FALSE (greyed ("vibe_lo"));
    vibe_mode->set_value (3.0f);
    EXPECT_EQ (visualizer->tint_colour.name, "tint_clr_3");
    vibe_on->set_value (0.0f);
    // The mode control switches VIBE on as the dial does.
    press ("vibe_mode");
    EXPECT_TRUE (vibe_on->get_bool());

    struct Case
    {
        float unison;
        bool greyed;
    };
    // Ends on 0 again, so that greying is seen to come back after it was lifted and not just to be
    // there at the start.
    for (const auto c : { Case { 0.0f, true }, Case { 1.0f, false }, Case { 4.0f, false }, Case { 0.0f, true } })
    {
        unison->set_value (c.unison);
        EXPECT_EQ (greyed ("o2_spread"), c.greyed) << c.unison;
        EXPECT_EQ (greyed ("o2_detune"), c.greyed) << c.unison;
        // The octave does not depend on unison and stays usable in all four cases.
        EXPECT_FALSE (greyed ("o2_oct"));
    }

    o2_on->set_value (0.0f);
    EXPECT_TRUE (greyed ("osc2_lo"));
    o2_on->set_value (1.0f);
    EXPECT_FALSE (greyed ("osc2_lo"));
}

TEST_F (OscPage, APresetLoadRenamesTheLabelAndRedrawsTheVisualizer)
{
    ASSERT_TRUE (write_wav (factory().getChildFile ("BASIC").getChildFile ("SAW.wav"), 4096));
    const auto image = factory().getChildFile ("BASIC").getChildFile ("Other.png");
    ASSERT_TRUE (write_png (image, 20, 32));
    open();
    auto* visualizer = dynamic_cast<TessaronVisualizer*> (widget ("visualizer"));
    ASSERT_NE (visualizer, nullptr);

    drop (factory().getChildFile ("BASIC").getChildFile ("SAW.wav"));
    const auto preset = files / "Saw.tessaron";
    model->save_patch_file (preset);
    ASSERT_TRUE (test::picture_built (*visualizer, 10000));
    // Kept to compare with the picture after the preset load at the end.
    const auto saw_picture = visualizer->current_picture();

    drop (image);
    ASSERT_TRUE (test::picture_built (*visualizer, 10000));
    EXPECT_EQ (label_text ("wt_name"), "BASIC/OTHER");
    // If both tables gave the same picture, the last check would pass without any redraw, so the
    // test stops here in that case.
    ASSERT_NE (visualizer->current_picture()->pixels, saw_picture->pixels);

    bool done = false;
    ASSERT_TRUE (model->load_patch_file (preset, {}, [&] { done = true; }));
    // The load ends through a callback, and the label is looked at only after it or after three
    // seconds.
    test::pump_until ([&] { return done; }, 3000);
    EXPECT_EQ (label_text ("wt_name"), "BASIC/SAW");
    ASSERT_TRUE (test::picture_built (*visualizer, 10000));
    EXPECT_EQ (visualizer->current_picture()->pixels, saw_picture->pixels);
}


// An import runs as the model's job: the name label shows its progress meanwhile, a second drop
// is refused with a message, and closing the editor before it ends is safe: the table still
// lands in the state, and nothing of the gone page is touched.
TEST_F (OscPage, AnImportShowsItsProgressAndSurvivesTheEditorClosing)
{
    // 4096 * 64 = 262144 samples, much more than in the other tests, so that the job is still
    // running when the next lines look at it.
    ASSERT_TRUE (write_wav (files / "Long.wav", 4096 * 64));
    ASSERT_TRUE (write_wav (files / "Other.wav", 4096));
    open();

    // Not through drop(), which would wait for the import to end; the test needs to act in the
    // middle of it.
    drop_zone()->filesDropped (juce::StringArray ((files / "Long.wav").getFullPathName()), 1, 1);
    ASSERT_TRUE (model->jobs.is_running());
    // The page writes the progress into its label on its timer, which is run by hand here.
    page->on_timer();
    EXPECT_TRUE (label_text ("wt_name").startsWith ("LOADING ")) << label_text ("wt_name");

    errors.clear();
    drop_zone()->filesDropped (juce::StringArray ((files / "Other.wav").getFullPathName()), 1, 1);
    // One error and no queue: the second file is turned away, and the first import goes on, as the
    // name at the end shows.
    ASSERT_EQ (errors.size(), 1);
    EXPECT_TRUE (errors[0].startsWith ("Still busy with loading Long.wav")) << errors[0];

    // Both pointers lead into the editor and are cleared before it is deleted, so nothing below
    // can use them by mistake.
    page = nullptr;
    ui = nullptr;
    editor.reset();
    // The job belongs to the model, which the fixture and the processor still hold, so it can end
    // and store its table without an editor.
    ASSERT_TRUE (test::pump_until ([this] { return ! model->jobs.is_running(); }, test::load_wait_ms))
        << "waited for the import to end after the editor closed";
    EXPECT_EQ (model->get_wavetable()->get_name(), "Long.wav");
}

} // namespace tessaron
