/*
 * Loads wavetables and resonator samples into a live processor and checks that the engine, the
 * stored state, the browsers and the undo history agree afterwards. The fixture writes good and
 * broken files into the shared data folder before it makes the processor, whose browsers then list
 * them. The first tests use the loads that are complete when the call returns. The later ones
 * start a background job and must run the message loop until it ends, because its result is stored
 * on the message thread; they also cover a second load during the first and an instance closed
 * mid-load.
 */
#include "engine/TheVoice.h"
#include "engine/filter/FilterSection.h"
#include "engine/wavetable/TessaronWaveTable.h"
#include "model/SampleLoading.h"
#include "model/ThePluginState.h"
#include "model/TheModel.h"
#include "plugin/TheProcessor.h"
#include "engine/filter/ModalBank.h"
#include "support/FactorySet.h"
#include "support/MessageLoop.h"
#include "support/SampleFiles.h"
#include "support/StateTestSupport.h"

#include <gtest/gtest.h>

using namespace tessaron;

namespace
{

/** An instance whose shared data folder holds a small wavetable library and resonator folder,
    there before the instance is made. */
struct SampleFolders : ::testing::Test
{
    SampleFolders()
    {
        const auto data = factory.shared.folder.getChildFile ("Quorvale/Tessaron");
        wavetables = data.getChildFile ("WAVETABLES");
        resonators = data.getChildFile ("RESONATORS");

        EXPECT_TRUE (test::write_pulse_wavetable (wavetables.getChildFile ("Pulses/Narrowing.wav")));
        EXPECT_TRUE (test::write_pulse_wavetable (wavetables.getChildFile ("Pulses/Wide.wav"), 0.9f));
        // The extension gets this file into the listing and its content makes the load fail, which
        // gives the stepping tests something to skip.
        EXPECT_TRUE (wavetables.getChildFile ("Pulses/Broken.wav").replaceWithText ("not a wave file"));
        EXPECT_TRUE (test::write_struck_sample (resonators.getChildFile ("Bar.wav"), { 1.0, 2.76, 5.4 }));
        EXPECT_TRUE (test::write_struck_sample (resonators.getChildFile ("Bowl.wav"), { 1.0, 2.1, 3.6, 5.1 }));
        EXPECT_TRUE (resonators.getChildFile ("Read me.txt").replaceWithText ("words"));

        processor = std::make_unique<TheProcessor>();
    }

    TheModel& model() { return *processor->model; }
    juce::String wavetable_name() { return model().get_wavetable()->get_name(); }
    // Asks the filter of a voice, not the state, so the resonator tests show that a trained bank
    // has reached the engine.
    juce::String voice_bank_name() { return get_modal_bank_name (model().synth->the_voices[0]->filter); }

    test::LogCapture log;
    test::TempFolder user;
    // Takes its path from the folder above it and has to be in place before the constructor body
    // makes the processor. The processor is declared last and so is destroyed first, while the
    // folders still exist.
    test::ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    test::InstalledFactorySet factory;
    juce::File wavetables, resonators;
    std::unique_ptr<TheProcessor> processor;
};

juce::StringArray names_of (const juce::Array<WavetableEntry>& entries)
{
    juce::StringArray names;
    for (const auto& e : entries)
        names.add (e.name);
    return names;
}

} // namespace

TEST_F (SampleFolders, TheModelBrowsesItsDataFolders)
{
    ASSERT_NE (model().wavetable_browser, nullptr);
    ASSERT_NE (model().reso_browser, nullptr);
    // The browser is at the top folder and still lists the files inside Pulses, in name order.
    // Files are listed without being decoded, so the broken one appears, whereas the text file is
    // left out of the resonators.
    EXPECT_EQ (names_of (model().wavetable_browser->entries), juce::StringArray ({ "Broken.wav", "Narrowing.wav", "Wide.wav" }));
    EXPECT_EQ (model().wavetable_browser->current_folder, wavetables.getFullPathName());
    EXPECT_EQ (model().reso_browser->entries.size(), 2);
    EXPECT_EQ (model().reso_browser->root, resonators.getFullPathName());
}

// From the current wavetable (not listed) the step forward lands on the broken file first,
// which fails, and goes on to the next one; backwards from there wraps round past the start.
TEST_F (SampleFolders, SteppingWavetablesLoadsIntoTheEngineAndSkipsFailures)
{
    const auto before = wavetable_name();
    ASSERT_TRUE (SampleLoading::step_wavetable (model(), true, before));
    EXPECT_EQ (wavetable_name(), "Narrowing.wav");
    EXPECT_EQ (model().get_wavetable()->get_frames(), 4);

    ASSERT_TRUE (SampleLoading::step_wavetable (model(), true, wavetable_name()));
    EXPECT_EQ (wavetable_name(), "Wide.wav");
    // From Wide.wav, the last entry, forward wraps to Broken.wav, which fails, and on to
    // Narrowing.wav. Backwards from there meets Broken.wav first and wraps to Wide.wav.
    ASSERT_TRUE (SampleLoading::step_wavetable (model(), true, wavetable_name()));
    EXPECT_EQ (wavetable_name(), "Narrowing.wav"); // wrapped, past the broken file
    ASSERT_TRUE (SampleLoading::step_wavetable (model(), false, wavetable_name()));
    EXPECT_EQ (wavetable_name(), "Wide.wav");

    // The load is an undoable change of the state.
    model().get_undo_manager().undo();
    // Only the last step, from Narrowing.wav to Wide.wav, is taken back, and the model's current
    // table follows the state.
    EXPECT_EQ (wavetable_name(), "Narrowing.wav");
}

TEST_F (SampleFolders, SteppingEndsWhenNoFileLoads)
{
    test::TempFolder outside;
    const auto only_broken = outside.folder.getChildFile ("Bad.wav");
    ASSERT_TRUE (only_broken.replaceWithText ("still not a wave file"));
    ASSERT_TRUE (outside.folder.getChildFile ("Worse.wav").replaceWithText ("nor this"));
    const auto before = wavetable_name();

    // Given the path of a file, this lists the folder around it. Both files there are broken, so a
    // walk that skips failures and wraps round has to notice that it has tried everything, in
    // either direction, and return false.
    model().wavetable_browser->open_folder (only_broken.getFullPathName());
    EXPECT_FALSE (SampleLoading::step_wavetable (model(), true, "Bad.wav"));
    EXPECT_FALSE (SampleLoading::step_wavetable (model(), false, "Bad.wav"));
    EXPECT_EQ (wavetable_name(), before);
}

TEST_F (SampleFolders, OpeningAWavetableListsItsFolder)
{
    test::TempFolder outside;
    const auto mine = outside.folder.getChildFile ("Mine.wav");
    ASSERT_TRUE (test::write_pulse_wavetable (mine, 0.3f));
    ASSERT_TRUE (test::write_pulse_wavetable (outside.folder.getChildFile ("Yours.wav"), 0.6f));

    ASSERT_TRUE (SampleLoading::open_wavetable_file (model(), mine));
    EXPECT_EQ (wavetable_name(), "Mine.wav");
    EXPECT_EQ (names_of (model().wavetable_browser->entries), juce::StringArray ({ "Mine.wav", "Yours.wav" }));

    // Steps within the folder the opened file came from, which shows that the listing has moved
    // there from the data folder.
    ASSERT_TRUE (SampleLoading::step_wavetable (model(), true, wavetable_name()));
    EXPECT_EQ (wavetable_name(), "Yours.wav");

    // A file that fails changes neither the table nor the listing.
    EXPECT_FALSE (SampleLoading::open_wavetable_file (model(), wavetables.getChildFile ("Pulses/Broken.wav")));
    EXPECT_EQ (wavetable_name(), "Yours.wav");
    EXPECT_EQ (model().wavetable_browser->current_folder, outside.folder.getFullPathName());
}

TEST_F (SampleFolders, AResonatorSampleTrainsBothChannelsAsOneUndoableStep)
{
    const auto left_before = model().plugin_state->get_modal_coeffs_left();
    const auto default_name = voice_bank_name();

    // With nothing chosen yet, the step lands on the first entry. Resonator names drop the
    // extension, unlike wavetable names.
    ASSERT_TRUE (SampleLoading::step_resonator (model(), true));
    EXPECT_EQ (model().reso_browser->current_name, "Bar");
    EXPECT_EQ (voice_bank_name(), "Bar");
    EXPECT_NE (model().plugin_state->get_modal_coeffs_left(), left_before);
    // One sample trains both channels, so the two stored forms must be identical.
    EXPECT_EQ (model().plugin_state->get_modal_coeffs_right(), model().plugin_state->get_modal_coeffs_left());

    ASSERT_TRUE (SampleLoading::step_resonator (model(), true));
    EXPECT_EQ (voice_bank_name(), "Bowl");
    ASSERT_TRUE (SampleLoading::step_resonator (model(), true));
    EXPECT_EQ (voice_bank_name(), "Bar"); // wrapped
    ASSERT_TRUE (SampleLoading::step_resonator (model(), false));
    EXPECT_EQ (voice_bank_name(), "Bowl");

    // The steps went Bar, Bowl, Bar, Bowl, so a single undo gives Bar. Were the two channels
    // separate undo steps, one undo would not take back the whole load.
    model().get_undo_manager().undo();
    EXPECT_EQ (voice_bank_name(), "Bar");

    // Only audio trains a resonator.
    EXPECT_FALSE (SampleLoading::load_resonator_file (model(), resonators.getChildFile ("Read me.txt")));
    EXPECT_EQ (voice_bank_name(), "Bar");

    // Nor does audio that trains nothing: the state keeps its resonator.
    test::TempFolder elsewhere;
    const auto broken = elsewhere.folder.getChildFile ("Broken.wav");
    ASSERT_TRUE (broken.replaceWithText ("RIFF but nothing else"));
    // The stored coefficients are compared as well as the name, since a failed training must leave
    // both alone.
    const auto kept = model().plugin_state->get_modal_coeffs_left();
    const auto kept_name = model().reso_browser->current_name;
    EXPECT_FALSE (SampleLoading::load_resonator_file (model(), broken));
    EXPECT_EQ (model().plugin_state->get_modal_coeffs_left(), kept);
    EXPECT_EQ (model().reso_browser->current_name, kept_name);
    // Without this, finding Bar after the first step would not prove that anything had changed.
    EXPECT_NE (default_name, "Bar");
}

TEST_F (SampleFolders, OpeningAResonatorListsItsFolder)
{
    test::TempFolder outside;
    const auto gong = outside.folder.getChildFile ("Gong.wav");
    ASSERT_TRUE (test::write_struck_sample (gong, { 1.0, 1.5, 2.3 }));

    ASSERT_TRUE (SampleLoading::open_resonator_file (model(), gong));
    EXPECT_EQ (model().reso_browser->current_folder, outside.folder.getFullPathName());
    EXPECT_EQ (model().reso_browser->current_name, "Gong");
    ASSERT_EQ (model().reso_browser->entries.size(), 1);

    // The only file of the folder: stepping stays on it.
    ASSERT_TRUE (SampleLoading::step_resonator (model(), true));
    EXPECT_EQ (voice_bank_name(), "Gong");

    // With its folder gone, stepping stops and the resonator stays.
    outside.folder.deleteRecursively();
    // The browser still has its entry for the deleted file; the step must fail on it without
    // touching the trained bank.
    EXPECT_FALSE (SampleLoading::step_resonator (model(), true));
    EXPECT_EQ (voice_bank_name(), "Gong");
}

//==============================================================================
// Loads as the model's background job: what each kind stores, and how a test reads it back.
namespace
{
// Lets one test body run for wavetables and resonators alike. The paths are relative to the data
// folder, which differs in each test.
struct BackgroundKind
{
    const char* label;
    // A call through a function pointer gets no default arguments, so the tests that use this pass
    // every callback, with nullptr for those they don't need.
    bool (*start) (TheModel&, const juce::Array<juce::File>&, SampleLoading::FailureReport, SampleLoading::LoadReport,
                   std::function<void()>);
    juce::String (*stored_name) (TheModel&);
    const char* good;    // under the shared data folder
    const char* failing; // ditto: fails to load, and the walk goes on past it
    const char* loaded;  // the name stored from `good`
};

juce::String table_name_of (TheModel& m)
{
    return m.get_wavetable()->get_name();
}
// Reads the left channel's coefficients from the state, unlike voice_bank_name, which asks the
// engine.
juce::String bank_name_of (TheModel& m)
{
    return ModalBank::from_var (m.plugin_state->get_modal_coeffs_left())->get_name();
}

// The last entry of each row follows that kind's naming: a wavetable keeps .wav, a resonator loses
// it.
const BackgroundKind background_kinds[] = {
    { "wavetable", &SampleLoading::start_wavetable_load, &table_name_of, "WAVETABLES/Pulses/Wide.wav",
      "WAVETABLES/Pulses/Broken.wav", "Wide.wav" },
    { "resonator", &SampleLoading::start_resonator_load, &bank_name_of, "RESONATORS/Bowl.wav", "RESONATORS/Read me.txt", "Bowl" },
};
} // namespace

// The call returns before anything is stored; the failures and the result land later, on the
// message thread, in the walk's order.
TEST_F (SampleFolders, ABackgroundLoadLandsInTheStateOnTheMessageThread)
{
    const auto data = factory.shared.folder.getChildFile ("Quorvale/Tessaron");
    for (const auto& kind : background_kinds)
    {
        SCOPED_TRACE (kind.label);
        const auto before = kind.stored_name (model());
        juce::StringArray events;
        bool reports_on_message_thread = true;
        // Both the order of the callbacks and the thread they run on are recorded; one call on
        // another thread leaves the flag false for good.
        const auto note = [&] (const juce::String& event) {
            reports_on_message_thread = reports_on_message_thread && juce::MessageManager::existsAndIsCurrentThread();
            events.add (event);
        };

        ASSERT_TRUE (kind.start (
            model(), { data.getChildFile (kind.failing), data.getChildFile (kind.good) },
            [&] (const juce::File& f, const juce::String&) { note ("failed " + f.getFileName()); },
            [&] (const juce::File& f) { note ("loaded " + f.getFileName()); }, [&] { note ("finished"); }));
        // The test itself runs on the message thread and has not pumped it yet, so the result
        // cannot have been stored however fast the job is. That makes this check and the two after
        // it independent of timing.
        EXPECT_TRUE (model().jobs.is_running());
        EXPECT_EQ (kind.stored_name (model()), before) << "stored while the call ran";
        EXPECT_TRUE (events.isEmpty());

        ASSERT_TRUE (test::pump_until ([this] { return ! model().jobs.is_running(); }, test::load_wait_ms))
            << "waited for the job to end";
        EXPECT_EQ (kind.stored_name (model()), kind.loaded);
        // For the wavetable this reads "failed Broken.wav,loaded Wide.wav,finished": the failure
        // is reported, the walk goes on, and the final callback comes once, after everything else.
        EXPECT_EQ (events.joinIntoString (","), "failed " + data.getChildFile (kind.failing).getFileName() + ",loaded "
                                                    + data.getChildFile (kind.good).getFileName() + ",finished");
        EXPECT_TRUE (reports_on_message_thread);
    }
}

// The engine plays the table the import built; it must be the one the stored form in the state
// reads back as, or a reopened instance (or an undo and redo) would sound different.
TEST_F (SampleFolders, AnImportPlaysTheTableItsStoredFormReadsBackAs)
{
    ASSERT_TRUE (
        SampleLoading::start_wavetable_load (model(), { wavetables.getChildFile ("Pulses/Narrowing.wav") }, nullptr, nullptr));
    ASSERT_TRUE (test::pump_until ([this] { return ! model().jobs.is_running(); }, test::load_wait_ms))
        << "waited for the import to end";

    const auto playing = model().get_wavetable();
    ASSERT_NE (playing, nullptr);
    // Built from the state alone, as a reopened instance would do it, and then compared with the
    // table the engine holds.
    const TessaronWaveTable read_back (model().plugin_state->get_wave_table());
    EXPECT_EQ (playing->get_name(), "Narrowing.wav");
    EXPECT_EQ (read_back.get_name(), playing->get_name());
    EXPECT_EQ (read_back.get_frames(), playing->get_frames());
    EXPECT_EQ (read_back.get_levels(), playing->get_levels());
    // Compared inside EXPECT_TRUE, so a mismatch prints the message and not both sets of samples.
    EXPECT_TRUE (read_back.get_stored_samples() == playing->get_stored_samples()) << "every level, sample for sample";
}

// The engine plays the table an import built: its levels are filled once, not again from the
// stored form, whichever way the file comes in.
TEST_F (SampleFolders, AnImportFillsTheTablesLevelsOnce)
{
    // The level count used below belongs to the class, not to one table, so a start patch landing
    // during a case could be counted with it.
    ASSERT_TRUE (test::pump_until ([this] { return ! model().is_loading(); }, test::load_wait_ms))
        << "waited for the start patch";

    const auto picture = wavetables.getChildFile ("Pictures/Ramp.png");
    {
        // Grey levels climb by one step per pixel along both axes and wrap after 64, so each
        // column holds the full ramp, one row further on than its neighbour. At x = 39, y = 63 the
        // level is 102 % 64 = 38, or 38 / 63.
        juce::Image ramp (juce::Image::RGB, 40, 64, true);
        for (int y = 0; y < ramp.getHeight(); ++y)
            for (int x = 0; x < ramp.getWidth(); ++x)
                ramp.setPixelAt (x, y, juce::Colour::greyLevel ((float) ((x + y) % 64) / 63.0f));
        ASSERT_TRUE (picture.getParentDirectory().createDirectory());
        // The stream is closed at the end of this block, before an import opens the picture.
        juce::FileOutputStream out (picture);
        ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (ramp, out));
    }

    // True only if the job both started and ended in time. By then its result is in the model, so
    // the checks can be the same as for a load made at once.
    const auto in_background = [this] (const juce::File& file) {
        const bool started = SampleLoading::start_wavetable_load (model(), { file }, nullptr, nullptr);
        return started && test::pump_until ([this] { return ! model().jobs.is_running(); }, test::load_wait_ms);
    };
    // Complete when it returns, so no messages need to be pumped before the checks.
    const auto at_once = [this] (const juce::File& file) { return SampleLoading::load_wavetable_file (model(), file); };

    struct Case
    {
        const char* label;
        std::function<bool (const juce::File&)> import;
        juce::File file;
        const char* name;
    };
    const Case cases[] = {
        { "audio in the background", in_background, wavetables.getChildFile ("Pulses/Narrowing.wav"), "Narrowing.wav" },
        { "audio at once", at_once, wavetables.getChildFile ("Pulses/Wide.wav"), "Wide.wav" },
        { "picture in the background", in_background, picture, "Ramp.png" },
        { "picture at once", at_once, picture, "Ramp.png" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const int before = TessaronWaveTable::level_builds();
        ASSERT_TRUE (c.import (c.file)) << "the import ran";
        // Compared before the read-back table is made below, so that work on the second table
        // cannot enter the count. The next case takes a fresh starting count for the same reason.
        EXPECT_EQ (TessaronWaveTable::level_builds() - before, 1);

        const auto playing = model().get_wavetable();
        ASSERT_NE (playing, nullptr);
        EXPECT_EQ (playing->get_name(), c.name);
        const TessaronWaveTable read_back (model().plugin_state->get_wave_table());
        EXPECT_TRUE (read_back.get_stored_samples() == playing->get_stored_samples())
            << "plays what its stored form reads back as";
    }
}

// While one load runs a second is refused with a line the user sees, and stores nothing; once the
// first has landed the next one starts.
TEST_F (SampleFolders, ASecondLoadWhileOneRunsIsRefusedWithAMessage)
{
    const auto data = factory.shared.folder.getChildFile ("Quorvale/Tessaron");
    const auto messages = model().state->user_message;
    ASSERT_NE (messages, nullptr);

    // This job stays busy through the loop below, because its result can land only when the test
    // pumps messages.
    ASSERT_TRUE (
        SampleLoading::start_wavetable_load (model(), { data.getChildFile ("WAVETABLES/Pulses/Wide.wav") }, nullptr, nullptr));
    for (const auto& kind : background_kinds)
    {
        SCOPED_TRACE (kind.label);
        // Cleared for each kind, so the second pass cannot succeed on the line left by the first.
        messages->error.clear();
        bool reported = false;
        EXPECT_FALSE (kind.start (
            model(), { data.getChildFile (kind.good) }, nullptr, [&] (const juce::File&) { reported = true; }, nullptr));
        // The message names the load that is running, not the refused one: the resonator pass asks
        // for Bowl.wav and is still told of Wide.wav.
        EXPECT_TRUE (messages->error.contains ("Still busy with loading Wide.wav")) << messages->error;
        EXPECT_FALSE (reported);
    }

    ASSERT_TRUE (test::pump_until ([this] { return ! model().jobs.is_running(); }, test::load_wait_ms))
        << "waited for the first job to end";
    EXPECT_EQ (wavetable_name(), "Wide.wav");
    // Checked after the first job has ended, so that a refused load which had merely been queued
    // would show up here.
    EXPECT_NE (bank_name_of (model()), "Bowl") << "the refused training ran after all";

    ASSERT_TRUE (SampleLoading::start_resonator_load (model(), { data.getChildFile ("RESONATORS/Bowl.wav") }, nullptr, nullptr));
    ASSERT_TRUE (test::pump_until ([this] { return ! model().jobs.is_running(); }, test::load_wait_ms))
        << "waited for the second job to end";
    EXPECT_EQ (bank_name_of (model()), "Bowl");
}

// The instance closes while a load runs: the job is stopped with the model, and nothing of its
// answer runs afterwards against what is gone.
TEST_F (SampleFolders, AnInstanceClosingWhileALoadRunsDropsTheLoad)
{
    const auto data = factory.shared.folder.getChildFile ("Quorvale/Tessaron");
    for (const auto& kind : background_kinds)
    {
        SCOPED_TRACE (kind.label);
        // The callbacks hold the flag by shared ownership, so one that ran after the instance had
        // gone would still write to valid memory and be caught by the check.
        auto answered = std::make_shared<bool> (false);
        processor = std::make_unique<TheProcessor>();
        ASSERT_TRUE (kind.start (
            model(), { data.getChildFile (kind.good) }, nullptr, [answered] (const juce::File&) { *answered = true; },
            [answered] { *answered = true; }));
        // Destroyed without pumping any messages, so the load cannot have delivered its result
        // yet.
        processor.reset();

        // Runs whatever was posted before or during the shutdown; without it the flag would be
        // false simply because nothing had been delivered.
        ASSERT_TRUE (test::deliver_posted_messages()) << "waited for the messages posted meanwhile";
        EXPECT_FALSE (*answered);
    }
    // Leaves the fixture with a live instance again, as its constructor does, since model()
    // dereferences this pointer.
    processor = std::make_unique<TheProcessor>();
}
