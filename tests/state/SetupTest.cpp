/*
 * Checks how a setup keeps its defaults, signals changes, handles bad values and gets through
 * loading and saving. Setup holds the values as properties of one tree and does the file work;
 * TheSetup lays typed values over the same tree, so a test can change one side and read the other.
 * SetupFixture wires both to a log file in a temporary folder, and raw_file writes input that
 * skips the setup's own checks. Results of load and save are compared as message texts, so
 * rewording a message breaks tests here.
 */
#include "foundation/app/TheLog.h"
#include "state/TheSetup.h"
#include "support/TempFolder.h"

#include "support/WriteFaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>
#include <vector>

namespace tessaron
{
namespace
{


// The order of the members matters, as they are built from top to bottom: the folder before the
// log file in it, the logger before the setup that may log, and setup before the_setup, which
// takes it. Destruction runs the other way.
struct SetupFixture : ::testing::Test
{
    test::TempFolder temp;
    juce::File log_file = temp / "log.txt";
    TheLog logger { log_file, "Test Host" };
    std::shared_ptr<tessaron::Setup> setup = std::make_shared<tessaron::Setup> (setup_ids::synth_setup_type);
    std::unique_ptr<TheSetup> the_setup = std::make_unique<TheSetup> (setup);
    Receiver receiver;

    // Handlers capture locals of the test body, which are gone by the time the fixture is
    // destroyed, so they are disconnected before any member goes.
    ~SetupFixture() override { receiver.disconnect(); }

    juce::String log_text() const { return log_file.loadFileAsString(); }

    // A setup file holding exactly the given properties, of any type, written without checks.
    juce::File raw_file (std::initializer_list<std::pair<const char*, juce::var>> properties,
                         const juce::String& type = "SomethingElse")
    {
        juce::ValueTree tree { juce::Identifier (type) };
        for (const auto& [key, value] : properties)
            tree.setProperty (key, value, nullptr);

        // Picks a name not yet in use, so a test can ask for several raw files.
        auto file = temp.folder.getNonexistentChildFile ("raw", setup_ids::setup_file_extension, false);
        // The stream is a local, so its destructor flushes and closes the file before the caller
        // goes on to load it.
        juce::FileOutputStream out (file);
        tree.writeToStream (out);
        return file;
    }
};

TEST_F (SetupFixture, ANewSetupHoldsEveryDefaultInOrderAndIsNotModified)
{
    const char* keys[] = { setup_ids::SetupName, setup_ids::MasterTune, setup_ids::PBRange,    setup_ids::GlideRange,
                           setup_ids::CpuMode,   setup_ids::E1Mode,     setup_ids::E2Mode,     setup_ids::E3Mode,
                           setup_ids::E1CC,      setup_ids::E2CC,       setup_ids::E3CC,       setup_ids::E1Curve,
                           setup_ids::E2Curve,   setup_ids::E3Curve,    setup_ids::Microtuning };

    ASSERT_EQ (setup->tree.getNumProperties(), 15);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ (setup->tree.getPropertyName (i).toString(), keys[i]);

    EXPECT_EQ (setup->tree.getType().toString(), "VoskSynthSetup");
    EXPECT_EQ (the_setup->SetupName.value, "DEFAULT");
    EXPECT_EQ (the_setup->MasterTune.value, 440.0);
    EXPECT_EQ (the_setup->PBRange.value, 2.0);
    EXPECT_EQ (the_setup->GlideRange.value, 2.0);
    EXPECT_EQ (the_setup->CpuMode.value, 0.0);
    EXPECT_EQ (the_setup->E1Mode.value, 1);
    EXPECT_EQ (the_setup->E2Mode.value, 6);
    EXPECT_EQ (the_setup->E3Mode.value, 0);
    EXPECT_EQ (the_setup->E3CC.value, 1);
    EXPECT_EQ (the_setup->Microtuning.value, 2);
    EXPECT_EQ (the_setup->E2Curve.value, TheSetup::default_linear_curve());
    // A curve is one flat array: a text marker, a whole point count, then x and y of each point as
    // doubles. The kinds are checked here because comparing numbers would not tell 2 from 2.0.
    EXPECT_TRUE (setup->tree[setup_ids::E1Curve][0].isString());
    EXPECT_TRUE (setup->tree[setup_ids::E1Curve][1].isInt());
    EXPECT_TRUE (setup->tree[setup_ids::E1Curve][2].isDouble());
    EXPECT_FALSE (the_setup->is_modified());
}

TEST_F (SetupFixture, ChangeSignalsComeInOrderAndModifiedIsAnnouncedOnce)
{
    std::vector<juce::String> events;
    the_setup->PBRange._on_change.connect (&receiver, [&] (double v) { events.push_back ("PBRange " + juce::String (v)); });
    the_setup->_on_change.connect (&receiver, [&] { events.push_back ("change"); });
    the_setup->_on_modified_changed.connect (&receiver, [&] (bool m) {
        events.push_back ("modified " + juce::String (m ? "true" : "false"));
    });

    the_setup->PBRange.set (2.0);
    setup->set_value (setup_ids::PBRange, 2); // an int equal to the stored double is no change
    EXPECT_TRUE (events.empty());
    EXPECT_FALSE (setup->modified);

    the_setup->PBRange.set (12.0);
    // The value's own signal comes first, then the general change. Turning the modified flag on is
    // announced after that and brings a second general change, which is why the next edit, with
    // the flag already on, gives just two events.
    EXPECT_EQ (events, (std::vector<juce::String> { "PBRange 12", "change", "modified true", "change" }));

    events.clear();
    setup->set_value (setup_ids::PBRange, 13.0);
    EXPECT_EQ (events, (std::vector<juce::String> { "PBRange 13", "change" }));

    events.clear();
    // set_value ignores a key the tree does not have. Adding a key takes set_default, as the
    // round-trip test does.
    setup->set_value ("NoSuchKey", 1);
    EXPECT_TRUE (events.empty());
    EXPECT_FALSE (setup->tree.hasProperty ("NoSuchKey"));
}

TEST_F (SetupFixture, ACurveEditedInTheTreeMarksTheSetupModified)
{
    std::vector<bool> modified;
    the_setup->_on_modified_changed.connect (&receiver, [&] (bool m) { modified.push_back (m); });

    // Three points make 2 + 3 * 2 = 8 entries. The array goes straight into the tree, past
    // set_value, so this shows that the setup listens to the tree itself.
    const juce::var curve = juce::Array<juce::var> { "LINEAR_CURVE_ID", 3, 0.0, 0.0, 0.5, 0.8, 1.0, 1.0 };
    setup->tree.setProperty (setup_ids::E2Curve, curve, nullptr);

    EXPECT_TRUE (the_setup->is_modified());
    EXPECT_EQ (modified, std::vector<bool> { true });
    EXPECT_EQ (the_setup->E2Curve.value, curve);
}

TEST_F (SetupFixture, ALaterValueForAnExistingKeyResetsItToItsDefault)
{
    the_setup->GlideRange.set (24.0);
    // Constructing a SetupVal writes its default even over an existing value, and the older
    // SetupVal for the key follows: 24 becomes 2 in both. Values therefore have to be constructed
    // before a file is loaded, or the loaded value is lost.
    SetupVal<double> again (setup, setup_ids::GlideRange, 2.0);
    EXPECT_EQ ((double) setup->tree[setup_ids::GlideRange], 2.0);
    EXPECT_EQ (the_setup->GlideRange.value, 2.0);
}

TEST_F (SetupFixture, AFullRoundTripThroughAFileKeepsEveryValueAndUnknownKeys)
{
    const juce::var curve = juce::Array<juce::var> { "LINEAR_CURVE_ID", 3, 0.0, 0.1, 0.4, 0.9, 1.0, 1.0 };
    the_setup->SetupName.set ("Stage");
    the_setup->MasterTune.set (432.0);
    the_setup->PBRange.set (48.0);
    the_setup->GlideRange.set (60.0);
    the_setup->CpuMode.set (3.0);
    the_setup->E1Mode.set (7);
    the_setup->E2CC.set (74);
    the_setup->Microtuning.set (1);
    setup->tree.setProperty (setup_ids::E3Curve, curve, nullptr);
    // TheSetup has no typed value for this key, so it can only survive if saving and loading carry
    // the whole tree.
    setup->set_default ("FutureKey", "kept");

    const auto file = temp / "setups/Stage.synsetup";
    EXPECT_EQ (setup->save_to_file (file, true), "Saved setup as " + file.getFullPathName());
    EXPECT_FALSE (setup->modified);
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories
                                                                    | juce::File::ignoreHiddenFiles,
                                                                "*"),
               1)
        << "no temporary file is left behind";
    // Counted again with hidden files included, so a hidden leftover would show as well.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    auto other = std::make_shared<tessaron::Setup> (setup_ids::synth_setup_type);
    TheSetup other_setup (other);
    // Set by hand so that the load has a flag to clear.
    other->set_modified (true);

    EXPECT_EQ (other->load_from_file (file), "Loaded setup from " + file.getFullPathName());
    EXPECT_FALSE (other->modified);
    EXPECT_TRUE (other->tree.isEquivalentTo (setup->tree));
    // The 15 known keys take indexes 0 to 14, so a key new to the tree is appended at 15.
    EXPECT_EQ (other->tree.getPropertyName (15).toString(), "FutureKey");
    EXPECT_EQ (other_setup.SetupName.value, "Stage");
    EXPECT_EQ (other_setup.MasterTune.value, 432.0);
    EXPECT_EQ (other_setup.E2CC.value, 74);
    EXPECT_EQ (other_setup.E3Curve.value, curve);
    EXPECT_EQ (other_setup.Microtuning.value, 1);
}

TEST_F (SetupFixture, AFileWithOneKeyOfAnotherTreeTypeChangesOnlyThatValue)
{
    the_setup->PBRange.set (7.0);
    ASSERT_TRUE (setup->modified);

    // raw_file gives this tree the type SomethingElse and one key. Loading merges: MasterTune
    // changes, PBRange keeps its unsaved 7.0, the tree keeps its own type, and the modified flag
    // is cleared all the same.
    const auto file = raw_file ({ { setup_ids::MasterTune, 432.0 } });
    EXPECT_EQ (setup->load_from_file (file), "Loaded setup from " + file.getFullPathName());

    EXPECT_EQ (the_setup->MasterTune.value, 432.0);
    EXPECT_EQ (the_setup->PBRange.value, 7.0);
    EXPECT_EQ (the_setup->SetupName.value, "DEFAULT");
    EXPECT_EQ (setup->tree.getType().toString(), "VoskSynthSetup");
    EXPECT_FALSE (setup->modified);
}

//==============================================================================
struct BadValueCase
{
    const char* name;
    const char* key;
    juce::var value;
    juce::var stored; // void: the value is dropped and the default stays
};

void PrintTo (const BadValueCase& c, std::ostream* os)
{
    *os << c.name;
}

// SetupFixture already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class SetupBadValues : public SetupFixture, public ::testing::WithParamInterface<BadValueCase>
{
};

TEST_P (SetupBadValues, AreClampedOrDroppedWithALogLineAndNeverReachTheValues)
{
    const auto& c = GetParam();
    const auto before = setup->tree[c.key];
    const auto expected = c.stored.isVoid() ? before : c.stored;

    int value_changes = 0;
    auto count = [&] { ++value_changes; };
    for (auto* v : { &the_setup->MasterTune, &the_setup->PBRange, &the_setup->CpuMode })
        v->_on_change.connect (&receiver, [count] (double) mutable { count(); });
    the_setup->E1Mode._on_change.connect (&receiver, [&] (int) { ++value_changes; });
    the_setup->E2CC._on_change.connect (&receiver, [&] (int) { ++value_changes; });
    the_setup->Microtuning._on_change.connect (&receiver, [&] (int) { ++value_changes; });
    the_setup->SetupName._on_change.connect (&receiver, [&] (juce::String) { ++value_changes; });
    the_setup->E1Curve._on_change.connect (&receiver, [&] (juce::var) { ++value_changes; });

    // From a file, and from a page.
    const auto file = raw_file ({ { c.key, c.value } });
    setup->load_from_file (file);
    EXPECT_EQ (setup->tree[c.key], expected);
    EXPECT_EQ (setup->tree[c.key].isDouble(), before.isDouble()) << "the stored kind stays the key's own";
    EXPECT_TRUE (log_text().contains ("Setup VoskSynthSetup: " + juce::String (c.key))) << log_text();
    // A clamped value may land on the default, and then no signal is due. PBRange goes from 2 to
    // 96 and signals once; Microtuning is clamped to 2, its default, in the MicrotuningHuge case
    // and signals nothing. This is checked before the second route, which would add to the
    // counter.
    EXPECT_EQ (value_changes, expected != before ? 1 : 0);

    // Puts the default back so that set_value starts from the same state as the load did.
    setup->tree.setProperty (c.key, before, nullptr);
    setup->set_value (c.key, c.value);
    EXPECT_EQ (setup->tree[c.key], expected);
}

// NaN compares false with any bound, so clamping by comparison alone would let it through. The
// cases below expect NaN and infinity to be dropped, not clamped.
const juce::var nan = std::nan ("");
const juce::var inf = HUGE_VAL;

// Numbers out of range are clamped, fractions for whole-number keys are rounded (2.6 gives 3), and
// values of the wrong kind are dropped, including text that looks like a number. MicrotuningHuge
// needs a 64-bit clamp: cut to 32 bits, 1 << 40 would be 0, which is a legal value, instead of 2.
// Curves are dropped whole and never repaired: CurveWrongCount promises 3 points but holds 2, and
// CurveBackwards goes from x 0.8 back to 0.2.
INSTANTIATE_TEST_SUITE_P (
    Keys, SetupBadValues,
    ::testing::Values (
        BadValueCase { "BendRangeTooLarge", setup_ids::PBRange, 1000.0, 96.0 },
        BadValueCase { "BendRangeNaN", setup_ids::PBRange, nan, {} },
        BadValueCase { "BendRangeText", setup_ids::PBRange, "12", {} },
        BadValueCase { "BendRangeBool", setup_ids::PBRange, true, {} },
        BadValueCase { "TuningNegative", setup_ids::MasterTune, -5.0, 220.0 },
        BadValueCase { "TuningInfinite", setup_ids::MasterTune, inf, {} },
        BadValueCase { "TuningZeroInt", setup_ids::MasterTune, 0, 220.0 },
        BadValueCase { "CpuModeTooLarge", setup_ids::CpuMode, 9.0, 3.0 },
        BadValueCase { "KindTooLarge", setup_ids::E1Mode, 99, 7 }, BadValueCase { "KindNotWhole", setup_ids::E1Mode, 2.6, 3 },
        BadValueCase { "ControllerZero", setup_ids::E2CC, 0, 1 },
        BadValueCase { "MicrotuningNegative", setup_ids::Microtuning, -1, 0 },
        BadValueCase { "MicrotuningHuge", setup_ids::Microtuning, (juce::int64) 1 << 40, 2 },
        BadValueCase { "NameNotText", setup_ids::SetupName, 5, {} },
        BadValueCase { "CurveNotArray", setup_ids::E1Curve, "curve", {} },
        BadValueCase { "CurveTooShort", setup_ids::E1Curve, juce::Array<juce::var> { "LINEAR_CURVE_ID", 1, 0.0, 0.0 }, {} },
        BadValueCase {
            "CurveWrongCount", setup_ids::E1Curve, juce::Array<juce::var> { "LINEAR_CURVE_ID", 3, 0.0, 0.0, 1.0, 1.0 }, {} },
        BadValueCase {
            "CurveNaNPoint", setup_ids::E1Curve, juce::Array<juce::var> { "LINEAR_CURVE_ID", 2, 0.0, nan, 1.0, 1.0 }, {} },
        BadValueCase {
            "CurveOutOfRange", setup_ids::E1Curve, juce::Array<juce::var> { "LINEAR_CURVE_ID", 2, 0.0, 0.0, 1.0, 7.0 }, {} },
        BadValueCase { "CurveBackwards",
                       setup_ids::E1Curve,
                       juce::Array<juce::var> { "LINEAR_CURVE_ID", 3, 0.0, 0.0, 0.8, 0.5, 0.2, 1.0 },
                       {} },
        BadValueCase {
            "CurveWrongMarker", setup_ids::E1Curve, juce::Array<juce::var> { "PathData", 2, 0.0, 0.0, 1.0, 1.0 }, {} }));

TEST_F (SetupFixture, GoodValuesOfAnotherNumberKindAreTakenSilently)
{
    // Each value has the other number kind but is in range and whole where it must be, so it is
    // converted to the key's kind without a log line.
    const auto file = raw_file ({ { setup_ids::PBRange, 24 }, { setup_ids::E1Mode, 3.0 } });
    setup->load_from_file (file);

    EXPECT_TRUE (setup->tree[setup_ids::PBRange].isDouble());
    EXPECT_EQ (the_setup->PBRange.value, 24.0);
    EXPECT_TRUE (setup->tree[setup_ids::E1Mode].isInt());
    EXPECT_EQ (the_setup->E1Mode.value, 3);
    EXPECT_FALSE (log_text().contains ("Setup VoskSynthSetup:"));
}

//==============================================================================
TEST_F (SetupFixture, LoadFailuresReportTheirTextsAndChangeNothing)
{
    the_setup->PBRange.set (5.0);

    const auto missing = temp / "missing.synsetup";
    EXPECT_EQ (setup->load_from_file (missing), "Cant load setup - the file " + missing.getFullPathName() + " does not exist.");
    EXPECT_EQ (setup->load_from_file (temp.folder),
               "Cant load setup - the file " + temp.folder.getFullPathName() + " does not exist.");
    // A default File has an empty path, which leaves two spaces in the message.
    EXPECT_EQ (setup->load_from_file (juce::File()), "Cant load setup - the file  does not exist.");

    const auto garbage = temp / "garbage.synsetup";
    garbage.replaceWithText ("this is no setup");
    EXPECT_EQ (setup->load_from_file (garbage),
               "Cant load setup - the file " + garbage.getFullPathName() + " is not a setup file.");

    const auto empty = temp / "empty.synsetup";
    empty.create();
    EXPECT_TRUE (setup->load_from_file (empty).endsWith (" is not a setup file."));

    // Root passes file permission checks whatever the mode bits say, so the load would succeed and
    // the check fail.
    if (::geteuid() != 0)
    {
        const auto locked = raw_file ({ { setup_ids::MasterTune, 432.0 } });
        locked.setReadOnly (true);
        ::chmod (locked.getFullPathName().toRawUTF8(), 0);
        EXPECT_EQ (setup->load_from_file (locked),
                   "Cant load setup - no permission to access the file " + locked.getFullPathName());
        ::chmod (locked.getFullPathName().toRawUTF8(), 0644);
    }

    EXPECT_EQ (the_setup->PBRange.value, 5.0);
    EXPECT_EQ (the_setup->MasterTune.value, 440.0);
    EXPECT_TRUE (setup->modified);
}

TEST_F (SetupFixture, ATruncatedSetupFileIsRefusedAtEveryLength)
{
    const auto file = temp / "full.synsetup";
    the_setup->SetupName.set ("Truncated");
    ASSERT_TRUE (setup->save_to_file (file, false).startsWith ("Saved"));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));

    // This setup never held the saved name, so a partly applied file would show up as a SetupName
    // other than DEFAULT.
    auto fresh = std::make_shared<tessaron::Setup> (setup_ids::synth_setup_type);
    TheSetup fresh_setup (fresh);
    const auto cut = temp / "cut.synsetup";

    // Starts at 1 because replaceWithData deletes the file when given no bytes, which would bring
    // the message about a missing file. The empty file is covered by the test above.
    for (size_t size = 1; size < bytes.getSize(); ++size)
    {
        cut.replaceWithData (bytes.getData(), size);
        EXPECT_TRUE (fresh->load_from_file (cut).endsWith (" is not a setup file.")) << "at " << size;
    }

    EXPECT_EQ (fresh_setup.SetupName.value, "DEFAULT");
}

TEST_F (SetupFixture, SavingMakesTheFolderAndReplacesTheFileWhole)
{
    const auto file = temp / "new/deeper/A.synsetup";
    the_setup->PBRange.set (9.0);
    EXPECT_EQ (setup->save_to_file (file, false), "Saved setup as " + file.getFullPathName());
    EXPECT_TRUE (setup->modified) << "saving without clearing keeps the flag";
    EXPECT_TRUE (file.existsAsFile());

    // A hard link still sees the old bytes: the file was replaced, not rewritten in place.
    const auto link = temp / "link.synsetup";
    // The link gives the same file a second name. Writing in place would change the content under
    // both names; putting a new file under the old name leaves link.synsetup with the old bytes.
    ASSERT_EQ (::link (file.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    juce::MemoryBlock old_bytes;
    file.loadFileAsData (old_bytes);

    the_setup->PBRange.set (10.0);
    EXPECT_TRUE (setup->save_to_file (file, true).startsWith ("Saved setup as "));
    EXPECT_FALSE (setup->modified);

    juce::MemoryBlock link_bytes, new_bytes;
    link.loadFileAsData (link_bytes);
    file.loadFileAsData (new_bytes);
    EXPECT_EQ (link_bytes, old_bytes);
    EXPECT_NE (new_bytes, old_bytes);
}

TEST_F (SetupFixture, SaveFailuresReportTheirTextsAndKeepTheModifiedFlag)
{
    the_setup->PBRange.set (9.0);

    const auto blocker = temp / "blocker";
    blocker.replaceWithText ("a file where a folder should be");
    const auto under_file = blocker.getChildFile ("A.synsetup");
    EXPECT_EQ (setup->save_to_file (under_file, true),
               "Cant save the setup as the folder " + blocker.getFullPathName() + " cant be created.");

    // A folder already has the target's name, so the parent folder is fine and the refusal has to
    // come from the target itself.
    const auto folder_in_the_way = temp / "taken.synsetup";
    folder_in_the_way.createDirectory();
    EXPECT_EQ (setup->save_to_file (folder_in_the_way, true),
               "Save failed - no permission to access the file " + folder_in_the_way.getFullPathName());

    if (::geteuid() != 0)
    {
        // On POSIX systems replacing a file needs rights on the folder, not on the file, so a save
        // that works by replacement must look at the file's own write permission to refuse here.
        const auto read_only = temp / "ro.synsetup";
        read_only.replaceWithText ("old");
        read_only.setReadOnly (true);
        EXPECT_EQ (setup->save_to_file (read_only, true),
                   "Save failed - no permission to access the file " + read_only.getFullPathName());
        EXPECT_EQ (read_only.loadFileAsString(), "old");
    }

    // A full disk is said as such, and the setup saved before stays whole.
    const auto kept = temp / "kept.synsetup";
    kept.replaceWithText ("old");
    {
        // The fault lasts as long as this object, hence the inner block: the old content is read
        // back after it ends. The refused count shows that the save really ran into the full disk.
        test::FullDisk full (temp.folder);
        EXPECT_EQ (setup->save_to_file (kept, true),
                   "Save failed - the disk is full, the file " + kept.getFullPathName() + " was not written");
        EXPECT_GT (full.refused(), 0);
    }
    EXPECT_EQ (kept.loadFileAsString(), "old");

    // Each save above asked for the flag to be cleared, which may happen only after a successful
    // write.
    EXPECT_TRUE (setup->modified);
}

} // namespace
} // namespace tessaron
