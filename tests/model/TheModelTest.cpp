/*
 * Runs a whole instrument instance with no host or window and checks what its model does at
 * start-up, on loading and saving, on broken stored data and at teardown. Nearly all tests share a
 * fixture that sets up a temporary user folder and a factory set before it makes the processor,
 * since the instance reads both as it is built. Loads and picture reloads finish through the
 * message loop, so those tests pump it until a condition holds or a time limit passes. Where a
 * failure has no return value to look at, the captured log lines are the evidence.
 */
#include <algorithm>
#include <map>

#include "support/AllocationGuard.h"
#include "engine/filter/FilterSection.h"
#include "engine/TheVoice.h"
#include "engine/wavetable/TessaronWaveTable.h"
#include "foundation/files/Settings.h"
#include "plugin/TheProcessor.h"
#include "state/StateIds.h"
#include "model/PackAutoinstaller.h"
#include "model/TheModel.h"
#include "support/StateTestSupport.h"
#include "support/FactorySet.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace tessaron;

namespace
{

/** An instance over data folders of the test's own, the factory set installed. */
struct ModelFixture : ::testing::Test
{
    // Made in the constructor body, which runs after every member below has been initialised: the
    // environment variable and the factory set are in place by the time the processor looks for
    // its data folders.
    ModelFixture() { processor = std::make_unique<TheProcessor>(); }

    TheModel& model() { return *processor->model; }

    /** Writes a preset of the live state into the user folder, after the edit given. */
    juce::File save_preset (const juce::String& name)
    {
        // The file's base name counts: a patch saved as "Glass Keys" is expected to carry that
        // name after it is loaded again.
        const auto file = user.folder.getChildFile (name + ".tessaron");
        model().save_patch_file (file);
        return file;
    }

    // The order of these members matters. The folder must exist before the environment variable
    // takes its path, and destruction runs backwards: the processor goes first, while its folders
    // are still there, and the log capture goes last, so it still receives lines written during
    // teardown.
    test::LogCapture log;
    test::TempFolder user;
    test::ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    test::InstalledFactorySet factory;
    std::unique_ptr<TheProcessor> processor;
};

/** A PNG whose header claims a picture of the given size and whose pixel data is damaged. */
juce::MemoryBlock damaged_png (juce::uint32 width, juce::uint32 height)
{
    // The checksum PNG asks for, worked out bit by bit: each byte is mixed into the low eight
    // bits, then eight shifts apply the reflected polynomial, with all bits inverted at the start
    // and the end. It must be right, or a reader could refuse the file for a bad checksum instead
    // of for the size its header claims.
    const auto crc32 = [] (const juce::uint8* data, size_t size) {
        juce::uint32 crc = 0xffffffffu;
        for (size_t i = 0; i < size; ++i)
        {
            crc ^= data[i];
            for (int k = 0; k < 8; ++k)
                crc = (crc & 1u) != 0 ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
        }
        return crc ^ 0xffffffffu;
    };

    juce::MemoryOutputStream out;
    const juce::uint8 signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    out.write (signature, sizeof (signature));

    // Writes one PNG chunk. The length counts the body alone, while the checksum covers the four
    // type letters and the body. For the header the body is 4 + 4 + 5 = 13 bytes, so 13 is written
    // as the length and the checksum runs over 17 bytes. An empty body, as in the end chunk, gives
    // length 0 and a checksum of the type alone.
    const auto chunk = [&] (const char* type, const juce::MemoryBlock& body) {
        juce::MemoryBlock typed (type, 4);
        typed.append (body.getData(), body.getSize());
        out.writeIntBigEndian ((int) body.getSize());
        out.write (typed.getData(), typed.getSize());
        out.writeIntBigEndian ((int) crc32 (static_cast<const juce::uint8*> (typed.getData()), typed.getSize()));
    };

    juce::MemoryOutputStream header;
    header.writeIntBigEndian ((int) width);
    header.writeIntBigEndian ((int) height);
    const juce::uint8 rest[] = { 8, 6, 0, 0, 0 }; // 8-bit RGBA
    header.write (rest, sizeof (rest));
    chunk ("IHDR", header.getMemoryBlock());

    // A fixed pattern, so each run sees the same bytes: 11, 48, 85 and so on. A zlib stream must
    // have 8 in the low four bits of its first byte; 11 does not, so decompression fails at the
    // start. The chunk's own checksum is still correct, which leaves the damage inside the pixel
    // data only.
    juce::MemoryBlock garbage (4096);
    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = (char) (i * 37 + 11);
    chunk ("IDAT", garbage);
    chunk ("IEND", {});
    return out.getMemoryBlock();
}

// Collects what the model's signals report, in order of arrival, so a test can compare the whole
// sequence as one string.
struct Events : Receiver
{
    // Disconnects here and not only in the base class: this body runs before the member below is
    // destroyed, whereas the base destructor runs after it, when a late signal would write into a
    // dead array.
    ~Events() override { Receiver::disconnect(); }
    juce::StringArray seen;
};

} // namespace

// No message loop is pumped in this test, so everything it expects must be in place as soon as the
// processor's constructor returns.
TEST_F (ModelFixture, AFreshInstanceLoadsTheFactoryStartPatchAndForgetsTheLoadInItsUndoHistory)
{
    EXPECT_EQ (model().state->get_patch_name(), "RANDOM ROLLER");
    EXPECT_EQ (model().get_wavetable()->get_name(), "TESSARON BASIC");
    EXPECT_FALSE (model().undo_manager->canUndo());
    EXPECT_FALSE (model().is_loading()) << "the start patch mutes nothing: an offline render may follow at once";

    juce::StringArray part_types;
    for (const auto& part : model().state->parts)
        part_types.add (part.getType().toString());
    EXPECT_EQ (part_types.joinIntoString (","), "fx1,exp1,exp2,exp3,mod_strip,QX4_SPECIFIC_STATE,MODS");

    ASSERT_EQ (model().tag_groups->get_num_groups(), 2);
    EXPECT_EQ (model().tag_groups->group (0).name, "TYPE");
    EXPECT_EQ (model().tag_groups->group (0).tags.joinIntoString (","), "BASS,LEAD,PAD,KEYS,ARP/SEQ,PERC,FX,DRONE");
    EXPECT_EQ (model().tag_groups->group (1).name, "TIMBRE");
    EXPECT_EQ (model().tag_groups->group (1).get_num_tags(), 13);

    // The installed factory set, read when the instance was made.
    juce::StringArray presets;
    for (const auto& info : model().preset_browser->all_presets.get_presets())
        presets.add (info->location_key);
    // Sorted so that the order in which the files were found does not matter. The browser's shown
    // list further down is compared unsorted, because there the order by name is part of what is
    // checked.
    presets.sort (false);
    EXPECT_EQ (presets.joinIntoString (","), "FACTORY:INIT.tessaron,FACTORY:Quorvale Sound Design:RANDOM ROLLER.tessaron");

    // The browser as the preset pages find it: four facets, user and factory presets by name.
    const auto& browser = *model().preset_browser;
    // An empty slot appears as a dash and keeps its place, so a facet in the wrong slot, or a gap
    // between two facets, changes the joined string.
    juce::StringArray slots;
    for (int slot = 0; slot < browser.slots.size(); ++slot)
        slots.add (browser.filter_in_slot (slot) != nullptr ? browser.filter_in_slot (slot)->name : "-");
    EXPECT_EQ (slots.joinIntoString (","), "PACK,TYPE,TIMBRE,AUTHOR");
    EXPECT_EQ (browser.disabled_filter_names().joinIntoString (","), "SUBDIR");
    EXPECT_EQ (browser.find_filter ("PACK")->selected.joinIntoString (","), "USER,FACTORY");
    juce::StringArray shown;
    for (const auto& info : browser.get_shown())
        shown.add (info->name);
    EXPECT_EQ (shown.joinIntoString (","), "INIT,RANDOM ROLLER");
    ASSERT_NE (model().collections->get_favourites(), nullptr);
    EXPECT_EQ (browser.sorter.favourites, model().collections->get_favourites());
    EXPECT_EQ (model().UiState.main_tab.get(), "scan_btn");
    EXPECT_EQ (model().UiState.preset_folder.get(), model().get_user_patch_save_dir());
}

// A linked picture is read again when it changes on disk: through the same checked reader as an
// import, so a damaged picture claiming a huge size is refused from its header.
TEST_F (ModelFixture, ALinkedPictureIsReadThroughTheCheckedPictureReader)
{
    const auto picture = user.folder.getChildFile ("linked.png");
    const auto bytes = damaged_png (16000, 16000);
    ASSERT_TRUE (picture.replaceWithData (bytes.getData(), bytes.getSize()));
    const auto before = model().get_wavetable()->get_name();

    {
        // The conversion the reload runs as the background job, measured on this thread.
        test::AllocationGuard memory;
        // Decoded at four bytes a pixel, the claimed picture would need 16000 x 16000 x 4 =
        // 1,024,000,000 bytes. The limit of 64 << 20 is 67,108,864 bytes, so a reader that
        // allocates the picture before it checks the size fails here even if it then returns no
        // table. The inner block keeps the guard's measurement to this one call.
        const auto converted = TheModel::convert_linked_picture (picture);
        EXPECT_LT (memory.peak_bytes(), (size_t) 64 << 20) << "bytes held at once";
        EXPECT_TRUE (converted.table.isVoid());
    }

    model().source_link.set_file (picture.getFullPathName());
    // The answer comes back later through the message loop, hence the wait for the log line. Only
    // after that does the unchanged table name mean that the refused picture left the sound alone.
    model().reload_wavetable_from_source_link();
    EXPECT_TRUE (
        test::pump_until ([this] { return log.count_containing ("Linked wavetable picture not read") > 0; }, test::load_wait_ms))
        << "waited for the reload's answer";
    EXPECT_EQ (model().get_wavetable()->get_name(), before);
    // The checked reader refuses it from the size its header claims, before any decoding.
    EXPECT_GT (log.count_containing ("16000 x 16000"), 0);
}

// A table a job has built is what the engine plays once its stored form is in the state: the
// message thread does not build it again. Undo and redo read the stored form as ever.
TEST_F (ModelFixture, ABuiltTableGoesToTheEngineAsItIsAndUndoReadsTheStoredForm)
{
    // Four equal frames, each a ramp that starts at -1, crosses 0 at the middle sample and ends
    // one step short of 1, because the modulo restarts it at each frame boundary.
    juce::Array<float> saw;
    for (int i = 0; i < 4 * TessaronWaveTable::frame_size; ++i)
        saw.add ((float) (i % TessaronWaveTable::frame_size) / TessaronWaveTable::frame_size * 2.0f - 1.0f);
    TessaronWaveTable imported;
    ASSERT_TRUE (
        imported.import_audio (saw, TessaronWaveTable::import_levels, "Saw", 44100.0, TessaronWaveTable::frame_size).wasOk());
    const auto stored = imported.to_var();
    const auto built = TessaronWaveTable::make_shared_from_var (stored);
    const auto before = model().get_wavetable()->get_name();

    // Comparing addresses, not contents, is what shows that the engine took over this very object.
    // A table rebuilt from the stored form would have the same name and samples and pass a
    // comparison by value.
    model().set_built_wave_table (stored, built);
    EXPECT_EQ (model().get_wavetable().get(), built.get()) << "the engine built the table again";
    EXPECT_EQ (model().undo_manager->getUndoDescription(), "Set wave table.");

    ASSERT_TRUE (model().undo_manager->undo());
    EXPECT_EQ (model().get_wavetable()->get_name(), before);
    ASSERT_TRUE (model().undo_manager->redo());
    // Redo has only the stored form to work from, so it makes a new object with equal contents.
    // The test still holds the built table, so its address cannot be reused and the comparison of
    // addresses stays meaningful.
    EXPECT_NE (model().get_wavetable().get(), built.get());
    EXPECT_EQ (model().get_wavetable()->get_name(), "Saw");
    EXPECT_EQ (model().get_wavetable()->get_stored_samples(), built->get_stored_samples());
}

TEST_F (ModelFixture, LoadingAPatchSignalsAtOnceAndAgainAfterTheGraceTimeAndNamesThePatchFirst)
{
    ASSERT_TRUE (test::pump_until ([this] { return ! model().is_loading(); }, test::load_wait_ms));
    // The start-up load has to be over by now; otherwise its own end signal could be taken for
    // that of the load under test.
    model().plugin_state->set_author_name ("SAVER", false);
    const auto file = save_preset ("Glass Keys");

    Events events;
    model()._on_before_sound_change.connect (&events, [&] { events.seen.add ("before"); });
    model()._on_sound_changed.connect (&events, [&] { events.seen.add ("changed"); });

    // Takes the name at the moment the callback runs. Reading it after the call returns would not
    // show whether the patch was named before or after the callback.
    juce::String name_seen_by_on_done;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (model().load_patch_file (file, {}, [&] { name_seen_by_on_done = model().state->get_patch_name(); }));
    // Checked before any message is pumped: the first signal and the callback come from within the
    // call itself, while the second signal can arrive only through the message loop.
    EXPECT_EQ (events.seen.joinIntoString (","), "before");
    EXPECT_EQ (name_seen_by_on_done, "Glass Keys");
    EXPECT_TRUE (model().is_loading());

    ASSERT_TRUE (test::pump_until ([&] { return events.seen.contains ("changed"); }, 2000));
    // The clock was started before the load, so this is a lower bound that a slow machine cannot
    // break. It fails if the end of the load is signalled without the grace time.
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - started, 190.0);
    EXPECT_FALSE (model().is_loading());
}

TEST_F (ModelFixture, OverlappingLoadsStayMutedUntilTheLastEnds)
{
    ASSERT_TRUE (test::pump_until ([this] { return ! model().is_loading(); }, test::load_wait_ms));
    const auto file = save_preset ("Overlap");

    // Whether the instrument still counts as loading as each load ends: the first load's end
    // leaves it muted for the second, however late a busy machine delivers either end. No message
    // runs between the two loads, so the first cannot end before the second begins.
    Events events;
    model()._on_sound_changed.connect (&events, [&] { events.seen.add (model().is_loading() ? "loading" : "done"); });

    model().load_patch_file (file, {}, [] {});
    model().load_patch_file (file, {}, [] {});

    EXPECT_TRUE (test::pump_until ([this] { return ! model().is_loading(); }, test::load_wait_ms))
        << "waited " << test::load_wait_ms * test::wait_scale / 1000 << " s for both loads to end";
    // The pair shows that loads are counted. If the state were a plain flag, the end of the first
    // load would clear it and the sequence would begin with "done".
    EXPECT_EQ (events.seen.joinIntoString (","), "loading,done");
}

TEST_F (ModelFixture, AMissingOrBrokenPatchKeepsTheSoundAndTheNameButStillEndsItsLoad)
{
    ASSERT_TRUE (test::pump_until ([this] { return ! model().is_loading(); }, test::load_wait_ms));
    const auto broken = user.folder.getChildFile ("broken.tessaron");
    broken.replaceWithText ("not a state");

    bool done = false;
    // Two different failures: a file that exists but holds no state, and a path with no file. Each
    // returns false and skips the callback, yet each has already entered the loading state, so the
    // wait at the end makes sure that the instrument does not stay muted.
    for (const auto& file : { broken, user.folder.getChildFile ("absent.tessaron") })
        EXPECT_FALSE (model().load_patch_file (file, {}, [&] { done = true; }));

    EXPECT_FALSE (done);
    EXPECT_EQ (model().state->get_patch_name(), "RANDOM ROLLER");
    EXPECT_TRUE (test::pump_until ([this] { return ! model().is_loading(); }, test::load_wait_ms));
}

TEST_F (ModelFixture, MalformedStoredValuesFallBackToDefaultsWithALogLine)
{
    ASSERT_TRUE (test::pump_until ([this] { return ! model().is_loading(); }, test::load_wait_ms));
    auto& part = *model().plugin_state;

    // Each setter gets a value of the wrong shape: text in place of an array, or an array whose
    // later entries do not fit. The calls must return normally, and the wave table falls back to
    // "None" instead of keeping the previous table.
    part.set_mouse_path (juce::var ("no path"), true);
    part.set_wave_table (juce::Array<juce::var> { juce::var (268712888), juce::var ("garbage") });
    part.set_modal_coeffs (juce::var (7), juce::Array<juce::var> { juce::var (2678132), juce::var (-3) }, true);

    EXPECT_EQ (model().get_wavetable()->get_name(), "None");
    EXPECT_GE (log.count_containing ("Recorded mouse path is not readable"), 1);
}

TEST_F (ModelFixture, AStoredMousePathIsHandedToTheSynthesiser)
{
    ASSERT_TRUE (test::pump_until ([this] { return ! model().is_loading(); }, test::load_wait_ms));

    // The default path a fresh patch carries is published at once.
    auto published = model().synth->path_data.load();
    ASSERT_NE (published, nullptr);
    EXPECT_FLOAT_EQ (published->duration, 2.0f);

    // The time of the last point becomes the duration, 0.75. Asking for x at 1.0 gives 0.5, the x
    // of that last point.
    PathData path;
    path.add_point (0.0f, 0.0f, 0.0f);
    path.add_point (0.5f, -0.5f, 0.75f);
    model().plugin_state->set_mouse_path (path.to_var(), true);

    // Loaded again after the change, because the new path may be published as a different object
    // from the one read above.
    published = model().synth->path_data.load();
    ASSERT_NE (published, nullptr);
    EXPECT_FLOAT_EQ (published->duration, 0.75f);
    EXPECT_NEAR (published->x_at (1.0f), 0.5f, 1e-4f);
}

TEST_F (ModelFixture, HeaderPropertiesAreWrittenIntoEverySavedPreset)
{
    model().plugin_state->set_tags ({ "BASS", "DARK" });
    model().plugin_state->set_author_name ("ADA", false);
    const auto file = save_preset ("Header");

    // Reads the file as a bare state tree and not through the model, so the test shows what is
    // really stored at the root, where the properties can be found without loading the patch.
    juce::MemoryBlock data;
    ASSERT_TRUE (file.loadFileAsData (data));
    const auto tree = juce::ValueTree::readFromData (data.getData(), data.getSize());
    EXPECT_EQ (tree.getProperty (ids::Q_AUTHOR).toString(), "ADA");
    ASSERT_NE (tree.getProperty (ids::Q_TAGS).getArray(), nullptr);
    EXPECT_EQ (tree.getProperty (ids::Q_TAGS).getArray()->size(), 2);
}

// The relative path is taken from the user presets folder, except for the word "outside", which
// stands for a file elsewhere in the user folder. A file two levels down gives "<>", the same
// answer as one outside. None of these files is created, so the answer must come from the path
// alone.
struct SubdirCase
{
    const char* relative;
    const char* expected;
};
class UserPresetSubdir : public ModelFixture, public ::testing::WithParamInterface<SubdirCase>
{
};

TEST_P (UserPresetSubdir, NamesTheFolderDirectlyBelowTheUserPresets)
{
    const auto presets = user.folder.getChildFile ("Quorvale/Tessaron/USER PRESETS");
    const auto file = juce::String (GetParam().relative) == "outside" ? user.folder.getChildFile ("x.tessaron")
                                                                      : presets.getChildFile (GetParam().relative);
    EXPECT_EQ (TheModel::get_user_preset_subdir (file), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P (Places, UserPresetSubdir,
                          ::testing::Values (SubdirCase { "Bass/x.tessaron", "Bass" }, SubdirCase { "x.tessaron", "" },
                                             SubdirCase { "Bass/Deep/x.tessaron", "<>" }, SubdirCase { "outside", "<>" }));

TEST_F (ModelFixture, NamedValuesCoverOnlyThePathAndTheResonator)
{
    EXPECT_TRUE (model().get_named_values ("OSC").isEmpty());
    EXPECT_EQ (model().get_named_values ("FIL").size(), 2);
    EXPECT_EQ (model().get_default_named_values ("PATH").size(), 1);

    const auto before = model().plugin_state->get_mouse_path();
    // An empty set carries no path, and applying it must leave the recorded one as it is, not
    // clear it.
    model().set_named_values ("PATH", {});
    EXPECT_EQ (model().plugin_state->get_mouse_path(), before);
}

TEST_F (ModelFixture, ExpressionSourcesAreCountedAndAFourthIsReported)
{
    EXPECT_EQ (model().exp_source_count, 3);
    juce::ValueTree extra (ids::EXP);
    extra.setProperty (ids::MOD_SRC_INDEX, 4, nullptr);
    // Calls the handler directly with a node that was never put into the state, so only the
    // counting is exercised. The count stays at 3 and the surplus source is reported.
    model().on_child_added (extra);
    EXPECT_EQ (model().exp_source_count, 3);
    EXPECT_EQ (log.count_containing ("Mod src EXP gets added ... but there are already 3"), 1);

    // One removal more than there are sources: the count goes 3, 2, 1, 0, and the fourth call must
    // log its line and stay at 0 instead of going negative.
    for (int i = 0; i < 4; ++i)
        model().on_child_removed (extra);
    EXPECT_EQ (model().exp_source_count, 0);
    EXPECT_EQ (log.count_containing ("ModSrc Exp gets removed, but there is no more Exp!?"), 1);
}

// One row per outcome: the setting before the run, whether the hook reports failure, the setting
// afterwards and a log line that must appear. When the scan is disabled beforehand the hook is
// never called, so its result plays no part in that row.
struct AutoinstallCase
{
    bool disabled;
    bool hook_fails;
    bool disabled_after;
    const char* line;
};
class PackAutoinstall : public ModelFixture, public ::testing::WithParamInterface<AutoinstallCase>
{
};

TEST_P (PackAutoinstall, AFailureTurnsTheScanOffForGood)
{
    auto* settings = model().get_settings();
    settings->setValue (setting_keys::disable_autoinstall_packs, GetParam().disabled);
    int runs = 0;
    PackAutoinstaller::run (
        settings,
        [&] {
        ++runs;
        return ! GetParam().hook_fails;
        },
        model());

    EXPECT_EQ (runs, GetParam().disabled ? 0 : 1);
    // Read with a default of false, so a setting that was never stored counts as "not disabled".
    EXPECT_EQ (settings->getBoolValue (setting_keys::disable_autoinstall_packs, false), GetParam().disabled_after);
    EXPECT_GE (log.count_containing (GetParam().line), 1);
}

INSTANTIATE_TEST_SUITE_P (Cases, PackAutoinstall,
                          ::testing::Values (AutoinstallCase { true, false, true, "Autoscan for uninstalled packs is disabled." },
                                             AutoinstallCase { false, true, true,
                                                               "Disabled auto-install for packs due to timeout." },
                                             AutoinstallCase { false, false, false, "Start autoscan for uninstalled packs." }));

// Does without the fixture because the processor must be made and destroyed three times over the
// same folders. The locals are declared in the fixture's order for the same reasons.
TEST (ModelLifetime, ThreeCyclesEndWithoutModulationsOrUndoSteps)
{
    test::LogCapture log;
    test::TempFolder user;
    test::ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    test::InstalledFactorySet factory;

    for (int cycle = 0; cycle < 3; ++cycle)
    {
        TheProcessor processor;
        auto& model = *processor.model;
        auto& mods = *model.modulation_registry;
        // The start patch brings modulations of its own.
        const int start_patch_modulations = mods.tree.getNumChildren();
        mods.add_modulation ("MAIN_ADSR_UUID", "fx_wet", 0.5f);
        ASSERT_EQ (mods.tree.getNumChildren(), start_patch_modulations + 1);

        // A juce::ValueTree is a handle to shared data, so this copy keeps the node alive after
        // the model is gone and shows whether teardown emptied it. The undo manager is also used
        // after the reset, so it must be owned outside the model.
        auto tree = mods.tree;
        auto* undo = model.undo_manager;
        const int undo_steps = undo->getNumActionsInCurrentTransaction();
        // Closing comes before destruction. Together they must remove the modulations without
        // recording undo steps, so the count taken beforehand has to be unchanged. The processor
        // then reaches its own destructor with no model, which it must tolerate.
        processor.model->prepare_for_close();
        processor.model.reset();

        EXPECT_EQ (tree.getNumChildren(), 0);
        EXPECT_EQ (undo->getNumActionsInCurrentTransaction(), undo_steps);
    }

    EXPECT_EQ (log.count_containing ("TheModel::dtor...done"), 3);
}

// A host chunk whose instrument part carries values that fail their format checks: the model
// falls back to the defaults with log lines, and the instance still plays.
TEST_F (ModelFixture, AHostChunkWithBrokenInstrumentValuesFallsBackAndStillPlays)
{
    // A bank of its own first, so that the fallback shows in the voices (its log line is written
    // once per process).
    const auto custom = ModalBank::from_arrays ({ 1.0f, 2.5f }, { 1.0f, 0.5f }, "CUSTOM")->to_var();
    model().plugin_state->set_modal_coeffs (custom, custom, false);
    ASSERT_EQ (get_modal_bank_name (model().synth->the_voices[0]->filter), "CUSTOM");

    juce::MemoryBlock chunk;
    processor->getStateInformation (chunk);
    // A separate copy of the state: the edits below do not touch the running instance until the
    // chunk is handed back.
    auto tree = juce::ValueTree::readFromData (chunk.getData(), chunk.getSize());
    auto part = tree.getChildWithName (ids::PARTS).getChildWithName (ids::QX4_SPECIFIC_STATE);
    ASSERT_TRUE (part.isValid());
    part.setProperty (ids::RECORDED_MOUSE_PATH, juce::Array<juce::var> { juce::var ("PathData"), juce::var (1) }, nullptr);
    part.setProperty (ids::QX4_WAVE_TABLE, juce::Array<juce::var> { juce::var (268712888), juce::var (-5), juce::var ("x") },
                      nullptr);
    part.setProperty (ids::MODAL_COEFFS_LEFT, juce::Array<juce::var> { juce::var (2678132), juce::var (1000000) }, nullptr);
    part.setProperty (ids::MODAL_COEFFS_RIGHT, juce::var ("nothing"), nullptr);

    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    processor->setStateInformation (stream.getData(), (int) stream.getDataSize());

    EXPECT_EQ (model().get_wavetable()->get_name(), "None");
    EXPECT_GE (log.count_containing ("Recorded mouse path is not readable"), 1);
    for (auto* voice : model().synth->the_voices)
        EXPECT_EQ (get_modal_bank_name (voice->filter), "OVERTONES");

    processor->setPlayConfigDetails (0, 2, 48000.0, 64);
    processor->prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    // The note is sent in the first block only, as the buffer of events is cleared after each
    // pass. It is never released, so it is still held when the last block is inspected, after 100
    // x 64 = 6400 samples. A value that is infinite or not a number fails the check.
    for (int i = 0; i < 100; ++i, midi.clear())
        processor->processBlock (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
}

TEST_F (ModelFixture, AFreshInstanceHasTwentyFourVoicesNumberedInOrderAndTheHubSeesThem)
{
    auto& synth = *model().synth;
    ASSERT_EQ (synth.voice_list.size(), 24);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ (synth.voice_list[i]->get_index(), i);
    // Compares addresses: the hub and the shared data must refer to the synthesiser's own list and
    // the model's own tuning client, since a copy would miss later changes.
    EXPECT_EQ (model().mod_sys->voices, &synth.voice_list);
    EXPECT_EQ (synth.shared.tuning, &model().mts_esp);
}

TEST_F (ModelFixture, SetupValuesReachTheSynthesiserAndTheTuningClient)
{
    // The results are read straight after the setters with no messages pumped, so each value has
    // to arrive within the call that sets it.
    model().setup->MasterTune.set (432.0);
    model().setup->PBRange.set (12.0);
    model().setup->Microtuning.set (0);
    EXPECT_EQ (model().synth->shared.a4_frequency, 432.0f);
    EXPECT_EQ (model().synth->get_pitch_bend_range(), 12.0f);
    EXPECT_FALSE (model().mts_esp.enabled.load());

    model().setup->Microtuning.set (2);
    EXPECT_TRUE (model().mts_esp.enabled.load());
    EXPECT_TRUE (model().mts_esp.continual.load());
}

TEST_F (ModelFixture, AHostChunkWithStrayOrRepeatedSourceIndicesKeepsOneSourcePerParameterSet)
{
    juce::MemoryBlock chunk;
    processor->getStateInformation (chunk);
    auto tree = juce::ValueTree::readFromData (chunk.getData(), chunk.getSize());
    auto strip = tree.getChildWithName (ids::PARTS).getChildWithName ("mod_strip");
    ASSERT_TRUE (strip.isValid());

    const auto add = [&strip] (const juce::Identifier& type, const juce::String& id, int index) {
        juce::ValueTree source (type);
        source.setProperty (ids::object_id, id, nullptr);
        source.setProperty (ids::MOD_SRC_INDEX, index, nullptr);
        strip.appendChild (source, nullptr);
    };
    // Two kinds of fault: indices with no parameter set, 9 and 0, and indices already taken, 2 and
    // 1. They are appended after the existing sources, so for a repeated index the earlier source
    // is the one to keep.
    add (ids::UNI, "UNI_9", 9);
    add (ids::UNI, "UNI_2_again", 2);
    add (ids::EXP, "EXP_0", 0);
    add (ids::MAC, "MAC_1_again", 1);

    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    processor->setStateInformation (stream.getData(), (int) stream.getDataSize());

    // Sorted by index, so the order in the tree does not matter while a gap, a repeat or a stray
    // index still shows. A type with no sources at all yields an empty list and a failed
    // comparison.
    std::map<juce::String, std::vector<int>> indices;
    for (const auto& source : model().mod_strip->tree)
        indices[source.getType().toString()].push_back ((int) source.getProperty (ids::MOD_SRC_INDEX));
    for (auto& [type, list] : indices)
        std::sort (list.begin(), list.end());

    EXPECT_EQ (indices["UNI"], (std::vector<int> { 1, 2, 3, 4, 5 }));
    EXPECT_EQ (indices["EXP"], (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ (indices["MAC"], (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ (indices["MAIN_ADSR"].size(), 1u);
    EXPECT_FALSE (model().mod_strip->tree.getChildWithProperty (ids::object_id, "UNI_2_again").isValid());
}
