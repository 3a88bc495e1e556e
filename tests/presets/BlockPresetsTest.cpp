/*
 * Tests the lists of saved settings for one block type, kept as JSON in a user file and a factory
 * file. The fixture points both data folders at temporary ones through the environment, then tests
 * either save through a BlockPresets object or write the file by hand and load it. Values are
 * checked by applying a preset to a real block and reading its gain parameter back. Much of the
 * rest is about failure: a file that does not read must leave the loaded list alone, and a save
 * must not destroy what is on disk. Log lines and last_error are part of the expected behaviour,
 * so rewording a message breaks tests here.
 */
#include "blocks/BlockFixture.h"

#include "foundation/files/DataFolders.h"
#include "presets/BlockPresets.h"

#include <gtest/gtest.h>

using namespace tessaron;
using namespace tessaron::test;

namespace
{

/** The "fx1" test strip over user and factory data folders of the test's own. */
struct BlockPresetFiles : BlockFixture
{
    juce::File user_file() const { return get_user_block_presets_file ("GainTest"); }
    juce::File factory_file() const { return get_factory_block_presets_file ("GainTest"); }

    VoiceBlock& gain() const { return block ("GainTest_1"); }
    float gain_value() { return param ("fx1_GainTest_1_Gain")->value->get_value(); }
    void set_gain (float v) { param ("fx1_GainTest_1_Gain")->set_value (v); }

    // Builds one name and preset pair. The name appears twice, as the key in the list and inside
    // the preset, and params is a flat run of ids and values, such as "Gain",2,"Mode",0.
    static juce::String entry (const juce::String& name, const juce::String& params)
    {
        return "\"" + name + "\",[11278379,\"" + name + "\",[" + params + "],[]]";
    }

    // The entries form one flat array in which names and presets alternate, so two presets make
    // four elements. Passing another type gives a well-formed file that belongs to a different
    // block.
    static juce::String file_of (const juce::String& entries, const juce::String& type = "GainTest")
    {
        return "[38123123,\"" + type + "\",[" + entries + "]]";
    }

    // The folders come before the variables that take their paths, and are destroyed after them.
    // The base fixture is constructed before either, so it runs without these settings.
    TempFolder user, factory;
    ScopedEnvironment user_env { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    ScopedEnvironment factory_env { "TESSARON_SHARED_DATA_DIR", factory.folder.getFullPathName() };
};

} // namespace

TEST_F (BlockPresetFiles, SavedPresetIsACrlfJsonFileThatRestoresTheBlockInAnotherList)
{
    set_gain (1.37f);
    param ("fx1_GainTest_1_Mode")->set_value (2.0f);

    BlockPresets writer ("GainTest");
    ASSERT_TRUE (writer.add_block_as_user_preset (gain(), "BRIGHT"));

    const auto text = user_file().loadFileAsString();
    EXPECT_TRUE (text.contains ("\r\n"));
    // With each CR LF pair taken out, a line feed that stood alone would still be there to find.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "every line break is CR LF";
    // The raw bytes are needed because loadFileAsString drops a UTF-8 byte-order mark, which would
    // hide it from this check.
    const auto bytes = [this] {
        juce::MemoryBlock m;
        user_file().loadFileAsData (m);
        return m;
    }();
    EXPECT_NE ((unsigned char) bytes[0], 0xef) << "no byte-order mark";
    EXPECT_EQ ((int) juce::JSON::parse (text)[0], 38123123);
    EXPECT_EQ (user_file().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*").size(), 1)
        << "no temporary file left beside it";

    // Moves both parameters away from the saved values, so the checks below can only pass if
    // applying the preset really sets them.
    set_gain (0.2f);
    param ("fx1_GainTest_1_Mode")->set_value (0.0f);

    BlockPresets reader ("GainTest");
    EXPECT_EQ (reader.user_names(), juce::StringArray ("BRIGHT"));
    EXPECT_EQ (reader.count(), 1);
    ASSERT_TRUE (reader.apply_user_preset (gain(), "BRIGHT"));
    EXPECT_NEAR (gain_value(), 1.37f, 1e-6f);
    EXPECT_EQ (param ("fx1_GainTest_1_Mode")->value->get_value(), 2.0f);
    EXPECT_TRUE (reader.contains (gain().make_block_preset ("BRIGHT")));
    // The values are the same as in BRIGHT, so the name has to match as well; the check after the
    // next change shows that the name alone is not enough either.
    EXPECT_FALSE (reader.contains (gain().make_block_preset ("OTHER")));

    set_gain (1.0f);
    EXPECT_FALSE (reader.contains (gain().make_block_preset ("BRIGHT"))) << "the block no longer matches: shown with a *";
}

TEST_F (BlockPresetFiles, HandWrittenCrlfFactoryFileIsReadAndAppliedWithIntegerValues)
{
    factory_file().replaceWithText (file_of (entry ("LOUD", "\"Gain\",2,\"Mode\",0") + "," + entry ("SOFT", "\"Gain\",0.25")),
                                    false, false, "\r\n");
    // The text built above is a single line, so this puts a CR LF after each closing bracket and
    // comma. The null line ending makes replaceWithText write those breaks exactly as they stand.
    factory_file().replaceWithText (factory_file().loadFileAsString().replace ("],", "],\r\n"), false, false, nullptr);

    BlockPresets presets ("GainTest");
    EXPECT_EQ (presets.factory_names(), juce::StringArray ("LOUD", "SOFT"));
    EXPECT_EQ (presets.user_names(), juce::StringArray());
    ASSERT_TRUE (presets.apply_factory_preset (gain(), "LOUD"));
    // The file holds 2 without a decimal point, which JSON parses as an integer; the block must
    // accept it like a fraction.
    EXPECT_EQ (gain_value(), 2.0f);
    EXPECT_FALSE (presets.apply_user_preset (gain(), "LOUD")) << "the lists are separate";
    EXPECT_EQ (presets.factory_index_of_name ("SOFT"), 1);
    EXPECT_EQ (presets.user_index_of_name ("SOFT"), -1);
}

TEST_F (BlockPresetFiles, NoFilesGiveEmptyListsAndAMissingNameLeavesTheBlockAlone)
{
    BlockPresets presets ("GainTest");
    EXPECT_EQ (presets.count(), 0);
    set_gain (0.75f);

    EXPECT_FALSE (presets.apply_user_preset (gain(), "NONE"));
    EXPECT_EQ (gain_value(), 0.75f);
    // A name that is not in the list still goes through decoding, as an empty value, so one failed
    // request logs two lines: the decoding error and the name asked for.
    EXPECT_EQ (log.count_containing ("cant create BlockPreset from var - var is not an array"), 1);
    EXPECT_EQ (log.count_containing ("cant load user preset as it is not valid preset_name=NONE"), 1);
}

TEST_F (BlockPresetFiles, FaultyFilesAreLoggedAndKeepTheListAsItWas)
{
    struct Case
    {
        juce::String name, text, line;
    };
    // 200000 nested arrays could exhaust the stack of a parser that recurses once per level, so
    // the depth has to be refused rather than parsed.
    const juce::String deep = juce::String::repeatedString ("[", 200000) + juce::String::repeatedString ("]", 200000);
    const Case cases[] = {
        { "not JSON", "this is no json {", "Cant read block presets as content is not an array all=" },
        { "an object", "{\"a\":[1]}", "Cant read block presets as content is not an array all=" },
        { "two elements", "[38123123,\"GainTest\"]", "Cant read block presets as array has invalid size all=" },
        { "wrong magic", "[1,\"GainTest\",[]]", "Cant read block presets as magic value is wrong mid=1 all=" },
        { "magic as text", "[\"x\",\"GainTest\",[]]", "Cant read block presets as magic value is wrong mid=0" },
        { "other type", file_of ("", "DelayFx"),
          "Cant read block presets as block_type does not match file_block_type=DelayFx _block_tid=GainTest" },
        { "odd pairs", "[38123123,\"GainTest\",[\"A\"]]",
          "Cant read block preset as content is not a NamedValueSet arr->getUnchecked( 2 )=" },
        { "list not an array", "[38123123,\"GainTest\",7]", "Cant read block preset as content is not a NamedValueSet" },
        { "deep nest", deep, "Cant read block presets as content is nested too deeply" },
        { "too large", file_of (entry ("A", "\"Gain\",1") + "," + juce::String::repeatedString (" ", 9 * 1024 * 1024)),
          "Cant read block presets as file is too large" },
    };

    // A valid list is loaded first, because only then can the cases show that a failed load keeps
    // the old entries instead of emptying them.
    user_file().replaceWithText (file_of (entry ("KEEP", "\"Gain\",1.5")));
    BlockPresets presets ("GainTest");
    ASSERT_EQ (presets.user_names(), juce::StringArray ("KEEP"));

    for (const auto& c : cases)
    {
        // Some cases share a log line, such as "not JSON" and "an object", so each one checks for
        // one more line than before and not for a total.
        const auto before = log.count_containing (c.line);
        user_file().replaceWithText (c.text);
        presets.load();
        EXPECT_EQ (log.count_containing (c.line), before + 1) << c.name;
        EXPECT_EQ (presets.user_names(), juce::StringArray ("KEEP")) << c.name;
    }

    user_file().deleteFile();
    presets.load();
    EXPECT_EQ (presets.count(), 1) << "a deleted file does not empty a loaded list";
}

TEST_F (BlockPresetFiles, PresetsThatDoNotDecodeStayCountedButAreNeitherListedNorApplied)
{
    // 5000 filler values and then a valid Gain of 2. If the preset were applied despite its size,
    // the gain would move from 0.3 to 2 and the loop below would notice.
    const auto huge = [] {
        juce::String s;
        for (int i = 0; i < 5000; ++i)
            s << "\"p" << i << "\",1,";
        return s + "\"Gain\",2";
    }();
    // Five entries: GOOD is valid, SHORT has three elements where the others have four, WORDS has
    // text for a number, HUGE has too many values, and ALIEN is well formed but names parameters
    // this block does not have. Only GOOD and ALIEN are listed, while count() covers all five.
    user_file().replaceWithText (file_of (entry ("GOOD", "\"Gain\",1.5") + ",\"SHORT\",[11278379,\"SHORT\",[]],"
                                          + entry ("WORDS", "\"Gain\",\"loud\"") + "," + entry ("HUGE", huge) + ","
                                          + entry ("ALIEN", "\"Drive\",1,\"Color\",0.5")));
    BlockPresets presets ("GainTest");
    set_gain (0.3f);

    EXPECT_EQ (presets.count(), 5);
    EXPECT_EQ (presets.user_names(), juce::StringArray ("GOOD", "ALIEN"));
    EXPECT_EQ (log.count_containing ("Ignored preset because its invalid name=SHORT"), 1);
    presets.user_names();
    EXPECT_EQ (log.count_containing ("Ignored preset because its invalid name=SHORT"), 2) << "logged on every listing";

    for (const auto* name : { "SHORT", "WORDS", "HUGE" })
    {
        EXPECT_FALSE (presets.apply_user_preset (gain(), name)) << name;
        EXPECT_EQ (gain_value(), 0.3f) << name;
    }

    EXPECT_TRUE (presets.apply_user_preset (gain(), "ALIEN"));
    EXPECT_EQ (gain_value(), 0.3f) << "ids the block lacks change nothing";
    EXPECT_EQ (log.count_containing ("ignore non existing param generic_param_id=Drive specific_param_id=fx1_GainTest_1_Drive"),
               1);

    ASSERT_TRUE (presets.add_block_as_user_preset (gain(), "NEW"));
    // A fresh object reads the file again: the 5 old entries and NEW make 6, so a save does not
    // drop presets it cannot decode.
    EXPECT_EQ (BlockPresets ("GainTest").count(), 6) << "entries that do not decode are written back";
}

TEST_F (BlockPresetFiles, AddingAnExistingNameReplacesItInPlaceAndRewritesTheFile)
{
    BlockPresets presets ("GainTest");
    // A is saved twice with B in between. The second A takes over the first slot, so the order
    // stays A, B, and its gain is 1.8 rather than 0.5.
    for (auto [name, value] : { std::pair<const char*, float> { "A", 0.5f }, { "B", 0.6f }, { "A", 1.8f } })
    {
        set_gain (value);
        ASSERT_TRUE (presets.add_block_as_user_preset (gain(), name));
    }

    BlockPresets reread ("GainTest");
    EXPECT_EQ (reread.user_names(), juce::StringArray ("A", "B"));
    ASSERT_TRUE (reread.apply_user_preset (gain(), "A"));
    EXPECT_NEAR (gain_value(), 1.8f, 1e-6f);

    // A default-constructed preset is invalid and has no name, which is why the logged line ends
    // right after the equals sign.
    EXPECT_FALSE (presets.add_user_preset (BlockPreset()));
    EXPECT_EQ (log.count_containing ("Can't add block_preset as it is invalid block_preset._preset_name="), 1);
}

TEST_F (BlockPresetFiles, AFailedSaveIsReportedAndChangesNeitherListNorFile)
{
    BlockPresets presets ("GainTest");
    ASSERT_TRUE (presets.add_block_as_user_preset (gain(), "A"));

    // A folder in the file's place (not empty) cannot be replaced by the written file.
    ASSERT_TRUE (user_file().deleteFile());
    // create() also makes missing parent folders, so the path of the preset file itself becomes a
    // folder with something in it.
    ASSERT_TRUE (user_file().getChildFile ("inside").create().wasOk());
    const bool saved = presets.add_block_as_user_preset (gain(), "B");

    EXPECT_FALSE (saved);
    // The list in memory must not keep B when the save fails, or it would show a preset that is
    // not on disk.
    EXPECT_EQ (presets.user_names(), juce::StringArray ("A"));
    EXPECT_TRUE (user_file().isDirectory());
    EXPECT_EQ (user_file().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*").size(), 0)
        << "the temporary file is gone";
    // The folder in the file's place does not read as a list either, so it is not written over.
    EXPECT_EQ (log.count_containing ("Cant read block presets as file cannot be read"), 1);
    EXPECT_TRUE (presets.last_error.contains ("Can't save the module preset B")) << presets.last_error;
}

// GAIN and GAIN 2 are taken, but GAIN 3 does not decode and so its name counts as free. Once the
// factory file has a valid GAIN 3 the answer moves on to GAIN 4, so a name must be unused in both
// lists.
TEST_F (BlockPresetFiles, UniqueNamesCountUpPastValidPresetsOnly)
{
    user_file().replaceWithText (
        file_of (entry ("GAIN", "\"Gain\",1") + "," + entry ("GAIN 2", "\"Gain\",1") + ",\"GAIN 3\",[11278379,\"GAIN 3\",[]]"));
    BlockPresets presets ("GainTest");
    EXPECT_EQ (gain().get_name(), "GAIN");
    EXPECT_EQ (presets.make_unique_name (gain()), "GAIN 3");

    factory_file().replaceWithText (file_of (entry ("GAIN 3", "\"Gain\",1")));
    presets.load();
    EXPECT_EQ (presets.make_unique_name (gain()), "GAIN 4");
}

// ONE and TWO hold equal values. Asking as TWO gives index 1 by name, and asking as THIRD falls
// back to the first entry with those values, index 0. With a gain of 0.9 no values match, so even
// the existing name TWO gives -1.
TEST_F (BlockPresetFiles, IndexOfPrefersTheEntryNamedLikeThePreset)
{
    user_file().replaceWithText (
        file_of (entry ("ONE", "\"Gain\",1.5") + "," + entry ("TWO", "\"Gain\",1.5") + "," + entry ("OTHER", "\"Gain\",0.5")));
    BlockPresets presets ("GainTest");
    juce::NamedValueSet values;
    values.set ("Gain", 1.5);

    EXPECT_EQ (presets.user_index_of (BlockPreset ("TWO", values, {})), 1);
    EXPECT_EQ (presets.user_index_of (BlockPreset ("THIRD", values, {})), 0);
    values.set ("Gain", 0.9);
    EXPECT_EQ (presets.user_index_of (BlockPreset ("TWO", values, {})), -1);
}

// Two presets saved, then the file damaged by hand (the cases), then a third saved: the save is
// refused, the file keeps what the user had, and the reason names the file.
struct DamagedUserFileCase
{
    const char* what;
    // Takes the text of the saved file and returns what the test writes back in its place.
    std::function<juce::String (const juce::String&)> damage;
};

void PrintTo (const DamagedUserFileCase& c, std::ostream* os)
{
    *os << c.what;
}

class BlockPresetDamagedFile : public BlockPresetFiles, public ::testing::WithParamInterface<DamagedUserFileCase>
{
};

TEST_P (BlockPresetDamagedFile, ASaveNeverWritesOverAFileThatDidNotReadCleanly)
{
    BlockPresets first ("GainTest");
    ASSERT_TRUE (first.add_block_as_user_preset (gain(), "ONE"));
    ASSERT_TRUE (first.add_block_as_user_preset (gain(), "TWO"));

    const auto damaged = GetParam().damage (user_file().loadFileAsString());
    // The null line ending keeps the CR LF breaks of the saved text untouched, so the file can
    // later be compared with this string exactly.
    ASSERT_TRUE (user_file().replaceWithText (damaged, false, false, nullptr));

    // This list meets the file only after the damage, whereas first still holds ONE and TWO in
    // memory. Both must refuse, so a save has to judge the file as it is now and not rely on an
    // earlier load.
    BlockPresets later ("GainTest");
    EXPECT_FALSE (later.add_block_as_user_preset (gain(), "THREE"));
    EXPECT_FALSE (first.add_block_as_user_preset (gain(), "THREE")) << "a list read before the damage is no licence either";

    EXPECT_EQ (user_file().loadFileAsString(), damaged) << "the user's file is as they left it";
    EXPECT_TRUE (later.last_error.contains (user_file().getFullPathName())) << later.last_error;
    EXPECT_TRUE (later.last_error.contains ("could not be read")) << later.last_error;
}

// The first two cases are no longer valid JSON; the last two still parse and fail on the block
// type or the leading number. Spaces become underscores because GoogleTest does not accept spaces
// in the names of parameterised tests.
INSTANTIATE_TEST_SUITE_P (
    Damage, BlockPresetDamagedFile,
    ::testing::Values (
        DamagedUserFileCase { "stray comma", [] (const juce::String& t) { return t.replaceFirstOccurrenceOf ("[", "[,"); } },
        DamagedUserFileCase { "cut short", [] (const juce::String& t) { return t.dropLastCharacters (5); } },
        DamagedUserFileCase { "other type", [] (const juce::String& t) { return t.replace ("GainTest", "OtherType"); } },
        DamagedUserFileCase { "wrong magic", [] (const juce::String& t) { return t.replace ("38123123", "38123124"); } }),
    [] (const auto& info) { return juce::String (info.param.what).replace (" ", "_").toStdString(); });

TEST_F (BlockPresetFiles, TwoListsSavingInTurnKeepEachOthersPresets)
{
    BlockPresets a ("GainTest");
    // Both lists start empty. If b saved only what it had loaded, FROM A would be lost, so a save
    // has to take in the entries now in the file before adding its own, which also gives the order
    // A, B.
    BlockPresets b ("GainTest"); // read before a saved anything

    ASSERT_TRUE (a.add_block_as_user_preset (gain(), "FROM A"));
    ASSERT_TRUE (b.add_block_as_user_preset (gain(), "FROM B"));

    BlockPresets reader ("GainTest");
    EXPECT_EQ (reader.user_names(), juce::StringArray ({ "FROM A", "FROM B" }));
}
