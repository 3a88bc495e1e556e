// Every block of the effect catalogue added to, moved in and removed from the effect strip
// while a note plays, the edits made between the host's blocks as the interface's thread makes
// them: the block fades in, nothing on the audio path allocates, the output stays finite.

#include "support/AllocationGuard.h"
#include "support/FactorySet.h"
#include "support/MessageLoop.h"
#include "support/StateTestSupport.h"

#include "blocks/framework/BlockChain.h"
#include "blocks/framework/BlockStripState.h"
#include "blocks/framework/FxCatalogue.h"
#include "model/TheModel.h"
#include "state/StateIds.h"
#include "plugin/TheProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tessaron;

namespace
{

constexpr double rate = 48000.0;
constexpr int block = 64;

struct Strip
{
    Strip()
    {
        processor.setPlayConfigDetails (0, 2, rate, block);
        processor.prepareToPlay (rate, block);
    }

    ~Strip() { processor.releaseResources(); }

    /** Renders whole blocks for the given time, counting the audio path's allocations. */
    void render (double seconds, juce::MidiBuffer events = {})
    {
        juce::AudioBuffer<float> buffer (2, block);
        for (int b = 0; b < (int) (seconds * rate / block); ++b)
        {
            buffer.clear();
            {
                test::AllocationGuard guard;
                processor.processBlock (buffer, events);
                allocations += guard.allocations();
            }
            events.clear();
            for (int ch = 0; ch < 2; ++ch)
                out[(size_t) ch].insert (out[(size_t) ch].end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + block);
        }
    }

    int size() const { return (int) out[0].size(); }

    /** The largest step between neighbouring samples of either channel in [from, to). */
    float largest_step (int from, int to) const
    {
        float step = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = std::max (1, from); i < to && i < size(); ++i)
                step = std::max (step, std::abs (out[(size_t) ch][(size_t) i] - out[(size_t) ch][(size_t) i - 1]));
        return step;
    }

    bool all_finite() const
    {
        for (const auto& ch : out)
            for (float v : ch)
                if (! std::isfinite (v))
                    return false;
        return true;
    }

    test::TempFolder user;
    test::ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    test::InstalledFactorySet factory;
    TheProcessor processor;
    std::array<std::vector<float>, 2> out;
    std::size_t allocations = 0;
};

TEST (FxStripEdits, EveryCatalogueBlockFadesInAndNoEditAllocatesOnTheAudioPath)
{
    test::LogCapture log;
    Strip strip;
    auto& model = *strip.processor.model;
    ASSERT_TRUE (test::pump_until ([&] { return ! model.is_loading(); }, 2000));
    // Over the init patch, whose chain is empty: the start patch's own blocks would stand beside
    // the ones under test.
    model.load_init_patch ({});
    ASSERT_TRUE (test::pump_until ([&] { return ! model.is_loading(); }, 2000));
    model.get_param ("fx1_on")->set_value01 (1.0f);
    model.get_param ("fx_wet")->set_value (1.0f);
    auto& fx = *model.fx_strip;

    // A neutral block to move the others past: the second GAIN at its defaults passes its input.
    ASSERT_TRUE (fx.add_module (*fx.chain->get_block_by_instance_id ("GainBlock_2")).isValid());

    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 45, (juce::uint8) 110), 0);
    strip.render (0.5, note);
    strip.allocations = 0;

    std::printf ("%-14s %8s %8s %8s %8s %8s\n", "block", "plain", "settled", "added", "moved", "removed");
    int types = 0;
    for (auto* category : fx_categories)
    {
        for (const auto& entry : fx_catalogue_entries (category))
        {
            ++types;
            const auto id = entry.type_id + "_1";
            auto b = fx.chain->get_block_by_instance_id (id);
            ASSERT_NE (b, nullptr) << id;

            const int plain_from = strip.size();
            strip.render (0.1);
            const float plain = strip.largest_step (plain_from, strip.size());
            ASSERT_GT (plain, 1.0e-4f) << "the note plays";

            // Added after the neutral block: it fades in from the dry signal.
            ASSERT_TRUE (fx.add_module (*b).isValid()) << id;
            const int added_at = strip.size();
            strip.render (0.3);
            const float added = strip.largest_step (added_at, added_at + (int) (0.05 * rate));
            const float settled = strip.largest_step (added_at + (int) (0.15 * rate), strip.size());

            const int moved_at = strip.size();
            fx.swap_modules (0, 1, true);
            strip.render (0.15);
            const float moved = strip.largest_step (moved_at - 1, moved_at + (int) (0.02 * rate));

            const int removed_at = strip.size();
            fx.remove_module (fx.tree.getChildWithProperty (ids::BLOCK_IID, id), true);
            strip.render (0.15);
            const float removed = strip.largest_step (removed_at - 1, removed_at + (int) (0.02 * rate));
            ASSERT_EQ (fx.tree.getNumChildren(), 1) << id;

            std::printf ("%-14s %8.4f %8.4f %8.4f %8.4f %8.4f\n", entry.display_name.toRawUTF8(), plain, settled, added, moved,
                         removed);
            EXPECT_LE (added, 1.25f * std::max (plain, settled)) << id << " cuts in instead of fading in";
        }
    }

    EXPECT_EQ (types, 22);
    EXPECT_EQ (strip.allocations, 0u);
    EXPECT_TRUE (strip.all_finite());
}

// A block taken out of the strip gives back its buffers once the audio has moved past it, on the
// model's own timer: no later edit, prepare or editor is needed for it.
TEST (FxStripEdits, ARemovedBlockGivesItsBuffersBackWithNoFurtherEdit)
{
    test::LogCapture log;
    Strip strip;
    auto& model = *strip.processor.model;
    ASSERT_TRUE (test::pump_until ([&] { return ! model.is_loading(); }, 2000));
    // Over the init patch, whose chain is empty: the start patch's own blocks would stand beside
    // the ones under test.
    model.load_init_patch ({});
    ASSERT_TRUE (test::pump_until ([&] { return ! model.is_loading(); }, 2000));
    model.get_param ("fx1_on")->set_value01 (1.0f);
    auto& fx = *model.fx_strip;
    auto looper = fx.chain->get_block_by_instance_id ("Loophole_1");
    ASSERT_NE (looper, nullptr);

    ASSERT_TRUE (fx.add_module (*looper).isValid());
    strip.render (0.2);
    ASSERT_EQ (looper->prepared_rate, rate) << "placed, LOOPHOLE sizes its loops";

    fx.remove_module (fx.tree.getChildWithProperty (ids::BLOCK_IID, juce::String ("Loophole_1")), true);
    // Past the removal's crossfade: the audio thread runs a sequence without the block.
    strip.render (0.1);

    const auto started = juce::Time::getMillisecondCounter();
    test::AllocationGuard guard;
    const bool released = test::pump_until ([&] { return looper->prepared_rate == -1.0; }, 5000);
    EXPECT_TRUE (released) << "LOOPHOLE still holds its loops " << juce::Time::getMillisecondCounter() - started
                           << " ms after the audio left it";
    EXPECT_LT (guard.held_bytes(), -(1ll << 22)) << "the loops' memory is given back";
    EXPECT_EQ (strip.allocations, 0u);
}

} // namespace
