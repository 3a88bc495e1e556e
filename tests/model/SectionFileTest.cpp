/*
 * Takes a section from the live model into a file and back: its parameters, its part of the tree
 * and its named values are collected into a record, written, read and compared. Twin sections such
 * as FX1 and FX2 share types and ids in which $ stands for the number, so a file saved from one
 * can be read for the other. Reading fills gaps with defaults and drops entries that are not the
 * section's own. A refused file yields a record whose valid flag is false, which callers have to
 * check before they use it.
 */
#include "model/SectionHelper.h"

#include "SectionTestSupport.h"
#include "support/StateTestSupport.h"
#include "state/StateFile.h"
#include "state/StateIds.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace tessaron
{
namespace
{

// Builds a tree node that has an object id from the start, so the tests can see where saving or
// tidying removes it.
juce::ValueTree module (const juce::String& type, int object_id, std::initializer_list<std::pair<const char*, juce::var>> props)
{
    juce::ValueTree tree { juce::Identifier (type) };
    tree.setProperty (ids::object_id, object_id, nullptr);
    for (const auto& [name, value] : props)
        tree.setProperty (name, value, nullptr);
    return tree;
}

// The concrete id is the one used by the live model, the placeholder id the one used in files;
// each row is checked in both directions.
struct NamingCase
{
    const char* section;
    const char* tree_type;
    const char* part_type;
    const char* concrete_id;
    const char* placeholder_id;
};

class SectionNamingTest : public ::testing::TestWithParam<NamingCase>
{
};

TEST_P (SectionNamingTest, TwinsShareTreeTypesAndIdsTakeThePlaceholder)
{
    const auto& c = GetParam();
    EXPECT_EQ (section_tree_type (c.section), juce::String (c.tree_type));
    EXPECT_EQ (section_part_type (c.section), juce::String (c.part_type));
    const auto rename = get_section_rename (c.section);
    EXPECT_EQ (rename.to_placeholder (c.concrete_id), juce::String (c.placeholder_id));
    EXPECT_EQ (rename.to_concrete (c.placeholder_id), juce::String (c.concrete_id));
}

// Each occurrence of the section's name is replaced, not just the first: fx1_mix_fx1 becomes
// fx$_mix_fx$. Sections without a twin are left alone, so the 1 in scale_1 stays and a $ already
// present in seq$_x is not turned into anything. The tree type keeps the section's own case, as in
// Scale, while the part type is lower case.
INSTANTIATE_TEST_SUITE_P (Sections, SectionNamingTest,
                          ::testing::Values (NamingCase { "FX1", "FX$", "fx$", "fx1_mix_fx1", "fx$_mix_fx$" },
                                             NamingCase { "FX2", "FX$", "fx$", "fx2_on", "fx$_on" },
                                             NamingCase { "OSC1", "OSC$", "osc$", "osc1_semi", "osc$_semi" },
                                             NamingCase { "SEQ", "SEQ", "seq", "seq$_x", "seq$_x" },
                                             NamingCase { "Scale", "Scale", "scale", "scale_1", "scale_1" }));

class SectionFileTest : public ::testing::Test
{
protected:
    test::LogCapture log;
    test::FakeSectionModel model;
    test::TempFolder temp;
    SectionHelper helper { model, nullptr, model.instrument.registry.get_groups(), {} };
};

// Writes a full FIL section and expects the values to come back bit for bit, not merely close. The
// switch fil_on is not among the saved parameters.
TEST_F (SectionFileTest, SavedSectionReadsBackWithItsParametersAndNamedValuesExactly)
{
    model.set ("fil_first_fil_on", 0.0f);
    const auto fil_ids = model.instrument.registry.get_param_ids_in_group ("FIL");
    ASSERT_GT (fil_ids.size(), 3);
    // Gives the parameters 0, 1/7, 2/7 and so on up to 6/7 before starting again, so neighbours
    // differ and values stored under the wrong id would be noticed.
    for (int i = 0; i < fil_ids.size(); ++i)
        model.instrument.registry.get_param (fil_ids[i])->set_value01 (float (i % 7) / 7.0f);

    // One named value is binary and the other a double, so the file has to preserve the type as
    // well as the content.
    juce::MemoryBlock coeffs;
    coeffs.append ("\x01\x02\x03\x04", 4);
    model.modal.set (ids::MODAL_COEFFS_LEFT, coeffs);
    model.modal.set (ids::MODAL_COEFFS_RIGHT, 2.5);

    const auto saved = collect_section_data ("FIL", model);
    ASSERT_TRUE (saved.valid);
    EXPECT_EQ (saved.params.size(), fil_ids.size());
    EXPECT_FALSE (saved.params.contains ("fil_on"));
    EXPECT_FALSE (saved.params.contains ("seq_on"));

    const auto file = temp / "WARM";
    ASSERT_TRUE (write_section_file (saved, file));

    const auto read = read_section_file ("FIL", file, model);
    ASSERT_TRUE (read.valid);
    for (const auto& entry : saved.params)
        EXPECT_EQ (static_cast<float> (read.params[entry.name]), static_cast<float> (entry.value)) << entry.name.toString();
    EXPECT_EQ (read.named_values, saved.named_values);
    EXPECT_TRUE (section_data_equal (saved, read, model.instrument.registry));
    EXPECT_TRUE (helper.matches_sub_preset_file (saved, temp.folder, "FIL", "WARM"));

    // The second parameter was saved from 1/7, so 0.99 lies far outside any rounding and the live
    // section must no longer match its file.
    model.instrument.registry.get_param (fil_ids[1])->set_value01 (0.99f);
    EXPECT_FALSE (helper.matches_sub_preset_file (collect_section_data ("FIL", model), temp.folder, "FIL", "WARM"));
}

// The file holds one FIL parameter, one parameter of another section and one unknown id. The
// record must still list every parameter of the group, and only those.
TEST_F (SectionFileTest, AParameterMissingFromTheFileReadsAtItsDefaultAndForeignOnesAreDropped)
{
    const auto fil_ids = model.instrument.registry.get_param_ids_in_group ("FIL");
    juce::ValueTree root { "FIL" };
    for (const auto& [id, value] : { std::pair<juce::String, double> { fil_ids[0], 0.0 }, { "seq_on", 1.0 }, { "nope", 3.0 } })
    {
        juce::ValueTree param { ids::PARAM };
        param.setProperty (ids::id, id, nullptr).setProperty (ids::value, value, nullptr);
        root.appendChild (param, nullptr);
    }
    juce::ValueTree named { ids::NAMED_VALUES };
    named.setProperty (ids::MODAL_COEFFS_LEFT, 7, nullptr).setProperty ("SOMETHING_ELSE", 1, nullptr);
    root.appendChild (named, nullptr);
    const auto file = temp / "PART";
    ASSERT_TRUE (write_tree_to_file (root, file));

    const auto read = read_section_file ("FIL", file, model);
    ASSERT_TRUE (read.valid);
    EXPECT_EQ (read.params.size(), fil_ids.size());
    EXPECT_FALSE (read.params.contains ("seq_on"));
    EXPECT_FALSE (read.params.contains ("nope"));
    EXPECT_EQ (static_cast<double> (read.params[juce::Identifier (fil_ids[0])]), 0.0);

    for (int i = 1; i < fil_ids.size(); ++i)
    {
        auto param = model.instrument.registry.get_param (fil_ids[i]);
        const auto& range = param->value->get_range();
        // The expected default takes three steps: the normalised default, converted to the
        // parameter's range, then snapped to a value the range allows. Without the snap, stepped
        // parameters could differ from what is read.
        const float expected = range.snapToLegalValue (range.convertFrom0to1 (param->value->get_default_value01()));
        EXPECT_FLOAT_EQ (static_cast<float> (read.params[juce::Identifier (fil_ids[i])]), expected) << fil_ids[i];
    }

    EXPECT_EQ (static_cast<int> (read.named_values[ids::MODAL_COEFFS_LEFT]), 7);
    // Named values have no default to fall back on: one missing from the file stays void.
    EXPECT_TRUE (read.named_values[ids::MODAL_COEFFS_RIGHT].isVoid());
    EXPECT_FALSE (read.named_values.contains ("SOMETHING_ELSE"));

    // The same named value in a section that has none is ignored.
    juce::ValueTree seq { "SEQ" };
    seq.appendChild (named.createCopy(), nullptr);
    const auto seq_data = section_data_from_tree ("SEQ", seq, model);
    EXPECT_TRUE (seq_data.valid);
    EXPECT_TRUE (seq_data.named_values.isEmpty());
}

// A file of another section is refused by its tree type, and the log gives the reason along with
// the path.
TEST_F (SectionFileTest, FilesOfAnotherSectionOrMissingFilesAreRefusedWithTheirReason)
{
    const auto file = temp / "FILTER_ONE";
    ASSERT_TRUE (write_section_file (collect_section_data ("FIL", model), file));

    EXPECT_FALSE (read_section_file ("SEQ", file, model).valid);
    const auto refused = log.lines_containing ("Cant read section as reading value tree failed.");
    ASSERT_EQ (refused.size(), 1);
    EXPECT_TRUE (refused[0].contains ("Wrong file format: " + file.getFullPathName()));

    EXPECT_FALSE (read_section_file ("FIL", temp / "GONE", model).valid);
    // A folder is not accepted as a file, so it is refused with the same "does not exist" reason
    // as a missing path.
    EXPECT_FALSE (read_section_file ("FIL", temp.folder, model).valid);
    EXPECT_EQ (log.count_containing ("Cant read section as the file " + (temp / "GONE").getFullPathName() + " does not exist"),
               1);
    EXPECT_EQ (log.count_containing ("Cant read section as the file " + temp.folder.getFullPathName() + " does not exist"), 1);

    EXPECT_FALSE (helper.matches_sub_preset_file (collect_section_data ("FIL", model), temp.folder, "FIL", "GONE"));
}

// Makes the write fail in two ways: the target's parent is a plain file, and the target itself is
// a directory.
TEST_F (SectionFileTest, AFailedWriteReportsFailure)
{
    const auto blocked = temp / "BLOCKED";
    ASSERT_TRUE (blocked.createDirectory());
    const auto plain_file = temp / "PLAIN";
    ASSERT_TRUE (plain_file.replaceWithText ("x"));
    EXPECT_FALSE (write_section_file (collect_section_data ("FIL", model), plain_file.getChildFile ("X")));
    EXPECT_FALSE (write_section_file (collect_section_data ("FIL", model), blocked));
}

// Saves a strip with two modules, one of them with a nested child, reads it for the twin, and then
// swaps the modules to show that their order counts when records are compared.
TEST_F (SectionFileTest, PartCopyTakesThePlaceholderServesTheTwinAndKeepsModuleOrder)
{
    auto strip = model.add_part ("fx1");
    strip.setProperty (ids::object_id, 41, nullptr);
    strip.appendChild (module ("block", 42, { { "kind", "delay" } }), nullptr);
    strip.getChild (0).appendChild (module ("inner", 43, {}), nullptr);
    strip.appendChild (module ("block", 44, { { "kind", "reverb" } }), nullptr);

    const auto saved = collect_section_data ("FX1", model);
    const auto part = saved.tree.getChildWithName ("fx$");
    ASSERT_TRUE (part.isValid());
    EXPECT_FALSE (part.hasProperty (ids::object_id));
    ASSERT_EQ (part.getNumChildren(), 2);
    EXPECT_FALSE (part.getChild (0).hasProperty (ids::object_id));
    // Object ids are removed from the part and its direct children only; the nested module keeps
    // its own.
    EXPECT_TRUE (part.getChild (0).getChild (0).hasProperty (ids::object_id));

    const auto file = temp / "SPACE";
    ASSERT_TRUE (write_section_file (saved, file));
    // The file was saved from FX1. Its tree type FX$ is that of FX2 too, so it is accepted there.
    const auto for_twin = read_section_file ("FX2", file, model);
    ASSERT_TRUE (for_twin.valid);
    EXPECT_TRUE (for_twin.tree.getChildWithName ("fx$").getChild (1).getProperty ("kind") == "reverb");
    EXPECT_TRUE (section_data_equal (saved, read_section_file ("FX1", file, model), model.instrument.registry));

    strip.moveChild (0, 1, nullptr);
    EXPECT_FALSE (section_data_equal (collect_section_data ("FX1", model), read_section_file ("FX1", file, model),
                                      model.instrument.registry));
}

// The file is read back as a bare tree, without the section reader, so the layout itself is
// checked: two parameters, the part and the named values make four children.
TEST_F (SectionFileTest, FileHoldsParametersThenThePartThenTheNamedValues)
{
    SectionData data ("FX2");
    data.params.set ("fx$_mix", 0.1);
    data.params.set ("fx$_on", juce::var (1));
    data.tree = juce::ValueTree ("FX$");
    data.tree.appendChild (juce::ValueTree ("fx$"), nullptr);
    data.named_values.set ("K", 3);
    const auto file = temp / "LAYOUT";
    ASSERT_TRUE (write_section_file (data, file));

    bool ok = false;
    juce::String error;
    const auto tree = read_typed_tree_file (file, "FX$", ok, error);
    ASSERT_TRUE (ok) << error;
    ASSERT_EQ (tree.getNumProperties(), 0);
    ASSERT_EQ (tree.getNumChildren(), 4);
    EXPECT_EQ (tree.getChild (0).getProperty (ids::id).toString(), "fx$_mix");
    EXPECT_TRUE (tree.getChild (0).getProperty (ids::value).isDouble());
    // The value passes through a float on its way to the file, so what is stored is 0.1f widened
    // to a double and not the double 0.1. The integer 1 below is stored as a double as well.
    EXPECT_EQ (static_cast<double> (tree.getChild (0).getProperty (ids::value)), static_cast<double> (0.1f));
    EXPECT_TRUE (tree.getChild (1).getProperty (ids::value).isDouble());
    EXPECT_TRUE (tree.getChild (2).hasType ("fx$"));
    EXPECT_TRUE (tree.getChild (3).hasType (ids::NAMED_VALUES));
    EXPECT_EQ (static_cast<int> (tree.getChild (3).getProperty ("K")), 3);
}

// The first call finds no live module to compare with, so it removes the object id and leaves
// stale alone. Once the strip has a module, properties that module lacks are dropped. Only names
// are compared: kind stays although it is 1 here and 3 in the live module.
TEST_F (SectionFileTest, TidyingDropsPropertiesTheLiveFirstModuleLacks)
{
    auto strip = model.add_part ("fx1");
    SectionData data ("FX1");
    data.tree = juce::ValueTree ("FX$");
    data.tree.appendChild (module ("fx$", 1, { { "kind", 1 }, { "stale", 2 } }), nullptr);

    tidy_section_tree (data, model);
    EXPECT_TRUE (data.tree.getChild (0).hasProperty ("stale"));
    EXPECT_FALSE (data.tree.getChild (0).hasProperty (ids::object_id));

    strip.appendChild (module ("block", 5, { { "kind", 3 } }), nullptr);
    tidy_section_tree (data, model);
    EXPECT_FALSE (data.tree.getChild (0).hasProperty ("stale"));
    EXPECT_TRUE (data.tree.getChild (0).hasProperty ("kind"));
}

// Numbers inside names sort by value, so B2 comes before B10. Names are listed in upper case and
// lose their last extension only: Pad.old.bak becomes PAD.OLD. A folder that is not set gives an
// empty list.
TEST_F (SectionFileTest, NamesListInNaturalOrderWithoutHiddenOrNestedFiles)
{
    for (const auto* name : { "b10", "b2", "Pad.old.bak", ".hidden", "a" })
        ASSERT_TRUE ((temp / name).replaceWithText ("x"));
    ASSERT_TRUE ((temp / "sub").createDirectory());
    ASSERT_TRUE ((temp / "sub/c").replaceWithText ("x"));

    EXPECT_EQ (list_sub_preset_names (temp.folder), juce::StringArray ({ "A", "B2", "B10", "PAD.OLD" }));
    EXPECT_TRUE (list_sub_preset_names (juce::File()).isEmpty());
}

// The order of the groups decides: FX1 begins with FX, which stands before FX1 in the list, so its
// files go to the FX folder. Asking for the folder also creates it. PATH begins with none of the
// groups and gets an empty File, which then lists no sub-presets.
TEST_F (SectionFileTest, SectionFolderIsTheFirstGroupTheNameBeginsWith)
{
    const SectionHelper ordered { model, nullptr, { "SEQ", "FX", "FX1" }, {} };
    EXPECT_EQ (ordered.get_section_folder (temp.folder, "FX1"), temp / "FX");
    EXPECT_TRUE ((temp / "FX").isDirectory());
    EXPECT_EQ (ordered.get_section_folder (temp.folder, "SEQ"), temp / "SEQ");
    EXPECT_EQ (ordered.get_section_folder (temp.folder, "PATH"), juce::File());
    EXPECT_TRUE (ordered.list_user_sub_presets ("PATH").isEmpty());
}

// Both values are given on the 0 to 1 scale; the test converts them to the parameter's own range
// before storing them, as records hold plain values.
struct ValueCase
{
    const char* id;
    double stored;
    double other;
    bool equal;
};

class SectionParamsEqualTest : public ::testing::TestWithParam<ValueCase>
{
protected:
    test::FakeSectionModel model;
};

TEST_P (SectionParamsEqualTest, ComparesPlainValuesThenNormalisedOnes)
{
    const auto& c = GetParam();
    auto param = model.instrument.registry.get_param (c.id);
    ASSERT_NE (param, nullptr);
    const auto plain = [&] (double v01) { return static_cast<double> (param->value->get_range().convertFrom0to1 (float (v01))); };

    SectionData a ("FIL"), b ("FIL");
    a.params.set (c.id, plain (c.stored));
    b.params.set (c.id, plain (c.other));
    EXPECT_EQ (section_params_equal (a, b, model.instrument.registry), c.equal);
}

// On the normalised scale, differences of 0.0005 and 0.0004 still count as equal, while 0.01 does
// not, even when one side is 0.
INSTANTIATE_TEST_SUITE_P (Tolerances, SectionParamsEqualTest,
                          ::testing::Values (ValueCase { "fil_cutoff_a", 0.5, 0.5, true },
                                             ValueCase { "fil_cutoff_a", 0.5, 0.5005, true },
                                             ValueCase { "fil_cutoff_a", 0.5, 0.51, false },
                                             ValueCase { "fil_resonance_a", 0.0, 0.01, false },
                                             ValueCase { "fil_resonance_a", 0.3, 0.3004, true }));

// The second record has the same entries added in reverse, and must be equal. The third agrees on
// the one entry it has but lacks the other, and a missing entry makes records differ.
TEST_F (SectionFileTest, RecordsCompareRegardlessOfEntryOrder)
{
    const auto fil_ids = model.instrument.registry.get_param_ids_in_group ("FIL");
    SectionData a ("FIL"), b ("FIL"), c ("FIL");
    a.params.set (fil_ids[0], 0.0);
    a.params.set (fil_ids[1], 1.0);
    b.params.set (fil_ids[1], 1.0);
    b.params.set (fil_ids[0], 0.0);
    a.named_values.set ("x", 1);
    a.named_values.set ("y", 2);
    b.named_values.set ("y", 2);
    b.named_values.set ("x", 1);
    EXPECT_TRUE (section_data_equal (a, b, model.instrument.registry));

    c.params.set (fil_ids[0], 0.0);
    EXPECT_FALSE (section_params_equal (a, c, model.instrument.registry));
}

} // namespace
} // namespace tessaron
