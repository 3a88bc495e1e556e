/*
 * Checks reverb blocks in the effect strip by measuring rendered sound, in two ways. The
 * parameterised test builds chunks in a temporary processor, loads each into a freshly loaded
 * bundle and compares the loudness of dry, wet and automated renders over the same time windows.
 * The other test runs the instrument in process, edits the strip between renders while one note is
 * held, and compares the steepest sample step after each edit with the note's own.
 */
#include "e2e/InProcessInstrument.h"
#include "support/MessageLoop.h"

#include "model/TheModel.h"
#include "plugin/TheProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace tessaron
{
namespace
{

// Used both to load the bundle and to turn seconds into sample positions; if the two differed, the
// measured windows would fall at the wrong times.
constexpr double reverb_rate = 48000.0;

/** The plug-in's chunk with the given reverb instances in "fx1" and the given parameter values
    (plain ids, normalised values). */
juce::MemoryBlock reverb_state_with (const juce::StringArray& instances, const std::map<juce::String, float>& values)
{
    TheProcessor editor;
    auto& model = *editor.model;
    for (const auto& id : instances)
    {
        auto block = model.fx_strip->chain->get_block_by_instance_id (id);
        EXPECT_NE (block, nullptr) << id;
        if (block != nullptr)
        {
            EXPECT_TRUE (model.fx_strip->add_module (*block).isValid()) << id;
        }
    }
    // With no instances the strip itself is off, which makes the dry reference.
    model.get_param ("fx1_on")->set_value01 (instances.isEmpty() ? 0.0f : 1.0f);
    for (const auto& [id, v] : values)
        model.get_param (id)->set_value01 (v);

    juce::MemoryBlock chunk;
    editor.getStateInformation (chunk);
    return chunk;
}

// Joint level of both channels: the root of the mean of their squared RMS values. The window must
// lie inside the buffer; 0.9 to 1.4 s starts at sample 43200 of the 120000 in a 2.5 s render.
float reverb_rms (const juce::AudioBuffer<float>& b, double from_s, double to_s)
{
    const int from = (int) (from_s * reverb_rate), length = (int) ((to_s - from_s) * reverb_rate);
    return std::sqrt (0.5f
                      * (b.getRMSLevel (0, from, length) * b.getRMSLevel (0, from, length)
                         + b.getRMSLevel (1, from, length) * b.getRMSLevel (1, from, length)));
}

/** A short note through the bundle with the given state; the output. */
juce::AudioBuffer<float> play (const juce::MemoryBlock& chunk, const juce::String& automated_id = {},
                               float automated_value = 0.0f)
{
    auto plugin = test::load_bundle (reverb_rate, 256);
    if (plugin == nullptr)
        return {};
    plugin->set_chunk (chunk);
    EXPECT_TRUE (test::deliver_posted_messages()); // a host state load has ended when the call returns
    // The move comes after the state load, so it overrides the chunk's value, and before
    // rendering, so it holds from the note's start.
    if (automated_id.isNotEmpty())
    {
        auto* p = plugin->find_parameter (automated_id);
        EXPECT_NE (p, nullptr) << automated_id;
        if (p != nullptr)
            p->setValueNotifyingHost (automated_value);
    }
    return plugin->render (test::held_note (57, 0.25), 2.5, 256);
}

// The ids are full parameter ids and must name the same block as the instance. The wet id serves
// twice, as a key in the chunk's values and as the host parameter to automate.
struct BundleCase
{
    const char* instance;
    const char* wet_id;
    const char* size_id;
    float size01;
};
class ReverbThroughTheBundle : public ::testing::TestWithParam<BundleCase>
{
};

TEST_P (ReverbThroughTheBundle, TheBlockInTheStripLeavesATailThatItsWetAutomationTakesAway)
{
    test::InstrumentFolders folders;
    const auto& c = GetParam();

    const auto dry = play (reverb_state_with ({}, {}));
    const auto chunk = reverb_state_with ({ c.instance }, { { c.wet_id, 1.0f }, { c.size_id, c.size01 } });
    const auto wet = play (chunk);
    // Same chunk as the wet render, so the two differ just by the host's move.
    const auto automated = play (chunk, c.wet_id, 0.0f);
    ASSERT_EQ (wet.getNumSamples(), (int) (2.5 * reverb_rate));

    // While the note sounds all three play; after it the reverb rings on where the dry note has
    // ended, and the host's move of the block's wet to 0 takes the ring away again.
    ASSERT_GT (reverb_rms (dry, 0.05, 0.2), 0.005f);
    const float dry_tail = reverb_rms (dry, 0.9, 1.4), wet_tail = reverb_rms (wet, 0.9, 1.4),
                automated_tail = reverb_rms (automated, 0.9, 1.4);
    EXPECT_GT (wet_tail, 0.002f);
    // The ratio takes over from the fixed floor above once the dry tail passes 0.00019, since 10 *
    // 0.00019 + 0.0001 = 0.002.
    EXPECT_GT (wet_tail, 10.0f * dry_tail + 1.0e-4f);
    EXPECT_LT (automated_tail, 0.2f * wet_tail);
    // At wet 0 the block must also let the note through, within 5 % of the dry level.
    EXPECT_NEAR (reverb_rms (automated, 0.05, 0.2), reverb_rms (dry, 0.05, 0.2), 0.05f * reverb_rms (dry, 0.05, 0.2));
}

INSTANTIATE_TEST_SUITE_P (Blocks, ReverbThroughTheBundle,
                          ::testing::Values (BundleCase { "ShimmerFx_1", "fx1_ShimmerFx_1_Wet", "fx1_ShimmerFx_1_Size", 0.5f },
                                             BundleCase { "CloudsFx_1", "fx1_CloudsFx_1_Wet", "fx1_CloudsFx_1_Size", 0.7f },
                                             BundleCase { "ReverbFx_2", "fx1_ReverbFx_2_Wet", "fx1_ReverbFx_2_Size", 0.95f }));

//==============================================================================
/** The instrument in this process, so that the test can edit the strip between blocks. */
using ReverbInstrument = test::InProcessInstrument;

TEST (ReverbStripEdits, AddingMovingAndRemovingWhileANotePlaysMakesNoClick)
{
    ReverbInstrument instrument;
    auto& model = instrument.model();
    ASSERT_TRUE (test::pump_until ([&] { return ! model.is_loading(); }, test::load_wait_ms));
    model.get_param ("fx1_on")->set_value01 (1.0f);
    // Set before the blocks join and before the note, so no wet change coincides with an edit.
    for (auto id : { "fx1_ReverbFx_1_Wet", "fx1_CloudsFx_1_Wet", "fx1_ShimmerFx_1_Wet" })
        model.get_param (id)->set_value01 (1.0f);

    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 45, (juce::uint8) 110), 0);
    instrument.render (300, note);
    // Taken from the later half of the render, which leaves out the note's onset, and before the
    // strip holds a block.
    const float steady_step = instrument.largest_step (instrument.size() - 150 * ReverbInstrument::block, instrument.size());
    ASSERT_GT (steady_step, 1.0e-4f);

    auto& strip = *model.fx_strip;
    auto block_of = [&] (const char* id) { return strip.chain->get_block_by_instance_id (id); };
    // The order matters because the indices rely on it: three adds make 0 and 2 valid for the
    // swaps, and the removals then find three, two and one blocks.
    const std::function<void()> edits[] = {
        [&] { strip.add_module (*block_of ("ReverbFx_1")); },
        [&] { strip.add_module (*block_of ("CloudsFx_1")); },
        [&] { strip.add_module (*block_of ("ShimmerFx_1")); },
        [&] { strip.swap_modules (0, 2, true); },
        [&] { strip.swap_modules (0, 1, true); },
        [&] { strip.remove_module_at (1); },
        [&] { strip.remove_module_at (0); },
        [&] { strip.remove_module_at (0); },
    };

    for (const auto& edit : edits)
    {
        edit();
        const int from = instrument.size();
        // The note is never released, so it still sounds after each edit. The limit stays tied to
        // the first measurement: a steady step of 0.02 allows steps below 0.04.
        instrument.render (150);
        // A click is a jump far beyond the note's own steepest step.
        EXPECT_LT (instrument.largest_step (from, instrument.size()), 2.0f * steady_step);
    }
    EXPECT_EQ (strip.tree.getNumChildren(), 0);
}

} // namespace
} // namespace tessaron
