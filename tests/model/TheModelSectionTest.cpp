// Sections and sub-presets through the instrument's own model: what a page's section menu does.

#include "plugin/TheProcessor.h"
#include "model/SectionHelper.h"
#include "model/TheModel.h"
#include "support/StateTestSupport.h"
#include "support/FactorySet.h"

#include <gtest/gtest.h>

using namespace tessaron;

namespace
{

struct ModelSections : ::testing::Test
{
    TheModel& model() { return *processor->model; }

    /** Set as a host sets it: the parameter state writes it into its tree only on its timer. */
    void host_set (const juce::String& id, float value01)
    {
        model().parameter_state->getParameter (id)->setValueNotifyingHost (value01);
    }

    float value01 (const juce::String& id) { return model().parameter_state->getParameter (id)->getValue(); }

    test::LogCapture log;
    test::TempFolder user;
    test::ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    test::InstalledFactorySet factory;
    std::unique_ptr<TheProcessor> processor = std::make_unique<TheProcessor>();
    SectionHelper helper { model(), nullptr, model().param_registry->get_groups(), {} };
    juce::StringArray called;
    SectionCallback callback = [this] (const juce::String& name) { called.add (name); };
};

} // namespace

// No message loop runs between the edits and the menu actions: the parameter state's timer never
// copies the values into its tree, so only the model's own flush brings them there.
TEST_F (ModelSections, SaveAndRestoreSeeTheValuesTheHostJustSet)
{
    host_set ("fil_cutoff_a", 0.3f);
    host_set ("fil_resonance_a", 0.6f);
    ASSERT_TRUE (helper.save_sub_preset ("FIL", "DARK", callback));

    host_set ("fil_cutoff_a", 0.8f);
    host_set ("fil_resonance_a", 0.1f);
    host_set ("osc_tune", 0.2f); // outside the section: the restore must leave it as it is now

    helper.apply_sub_preset (helper.get_user_section_folder ("FIL"), "FIL", "DARK", callback);

    EXPECT_NEAR (value01 ("fil_cutoff_a"), 0.3f, 1e-4f);
    EXPECT_NEAR (value01 ("fil_resonance_a"), 0.6f, 1e-4f);
    EXPECT_NEAR (value01 ("osc_tune"), 0.2f, 1e-4f);
    EXPECT_EQ (called, juce::StringArray ({ "DARK", "DARK" }));

    // One undoable step takes the section back to the values before the restore.
    ASSERT_TRUE (model().undo_manager->canUndo());
    model().undo_manager->undo();
    EXPECT_NEAR (value01 ("fil_cutoff_a"), 0.8f, 1e-4f);
    EXPECT_NEAR (value01 ("osc_tune"), 0.2f, 1e-4f);
}

// The menus list names cut before the last dot and upper-cased; on a case-sensitive file system
// the file must still be found by the name shown.
TEST_F (ModelSections, ListedNamesOpenTheirRealFiles)
{
    const auto folder = helper.get_user_section_folder ("FIL");
    const struct
    {
        const char* file;
        float cutoff;
    } saved[] = { { "bass", 0.25f }, { "pad.v2", 0.75f } };

    for (const auto& s : saved)
    {
        host_set ("fil_cutoff_a", s.cutoff);
        ASSERT_TRUE (helper.save_sub_preset ("FIL", "TMP", {}));
        ASSERT_TRUE (folder.getChildFile ("TMP").moveFileTo (folder.getChildFile (s.file)));
    }

    EXPECT_EQ (helper.list_user_sub_presets ("FIL"), juce::StringArray ({ "BASS", "PAD" }));

    host_set ("fil_cutoff_a", 0.5f);
    helper.apply_sub_preset (folder, "FIL", "BASS", callback);
    EXPECT_NEAR (value01 ("fil_cutoff_a"), 0.25f, 1e-4f);
    helper.apply_sub_preset (folder, "FIL", "PAD", callback);
    EXPECT_NEAR (value01 ("fil_cutoff_a"), 0.75f, 1e-4f);
    EXPECT_EQ (called, juce::StringArray ({ "BASS", "PAD" }));

    // Stepping from the present sub-preset finds it by the same names.
    helper.load_next_sub_preset ("FIL", callback);
    EXPECT_NEAR (value01 ("fil_cutoff_a"), 0.25f, 1e-4f);
    EXPECT_EQ (called.joinIntoString (","), "BASS,PAD,BASS");
}
