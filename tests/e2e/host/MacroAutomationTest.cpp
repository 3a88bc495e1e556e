#include "e2e/InstrumentFixture.h"
#include "support/MessageLoop.h"

#include "plugin/TheProcessor.h"
#include "model/TheModel.h"

#include <gtest/gtest.h>

namespace tessaron
{
namespace macro_automation_test
{

namespace
{
float rms (const juce::AudioBuffer<float>& buffer, int start, int length)
{
    return buffer.getRMSLevel (0, start, juce::jmin (length, buffer.getNumSamples() - start));
}
} // namespace

// A macro that turns the voice gain down, automated by the host while notes play: the rendered
// sound follows the macro's host parameter.
TEST (MacroAutomation, HostMovesTheMacroAndTheDestinationFollowsInTheAudio)
{
    test::InstrumentFolders folders;

    juce::MemoryBlock state;
    {
        TheProcessor editor;
        auto& model = *editor.model;
        model.modulation_registry->remove_all_modulations();
        model.get_param ("mac1")->set_value01 (0.0f);
        model.modulation_registry->add_modulation ("MAC_1", "osc_gain", -0.5f);
        ASSERT_TRUE (model.get_param ("osc_gain")->has_modulation());
        editor.getStateInformation (state);
    }

    // Two instances play the same three notes; the host moves the macro of the second only.
    const double rate = 48000.0;
    const int half = (int) (rate * 0.5);
    const float macro_values[] = { 0.0f, 1.0f, 0.5f };
    float ratio[3] {};
    float reference_level[3] {};

    for (int automated = 0; automated < 2; ++automated)
    {
        auto plugin = test::load_bundle (rate, 256);
        ASSERT_NE (plugin, nullptr);
        plugin->set_state (test::as_host_state (plugin->get_state(), state));
        // A host's state load is complete when the call returns; no grace time mutes it (that
        // follows a patch file's load). What the load posted for the message thread runs before
        // the first block.
        EXPECT_TRUE (test::deliver_posted_messages());
        auto* macro = test::find_by_name (plugin->instance(), "Macro 1");
        ASSERT_NE (macro, nullptr);

        for (int segment = 0; segment < 3; ++segment)
        {
            if (automated == 1)
                macro->setValueNotifyingHost (macro_values[segment]);

            // Each render is a second of its own; the note ends inside it.
            const auto note = test::held_note (57, 0.9);
            const auto out = plugin->render (note, 1.0, 256);
            const float level = rms (out, half / 2, half / 2);
            if (automated == 0)
                reference_level[segment] = level;
            else
                ratio[segment] = level / juce::jmax (1.0e-9f, reference_level[segment]);
        }
    }

    for (float level : reference_level)
        ASSERT_GT (level, 0.005f);
    EXPECT_NEAR (ratio[0], 1.0f, 1.0e-3f) << "the macro at 0 changes nothing";
    EXPECT_LT (ratio[1], 0.01f) << "the macro at 1 takes the voice gain to its bottom";
    EXPECT_GT (ratio[2], 0.02f);
    EXPECT_LT (ratio[2], 0.5f) << "half way: -20 dB";
}

} // namespace macro_automation_test
} // namespace tessaron
