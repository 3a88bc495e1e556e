// Adding, moving and removing a distortion block in the effect strip while a note plays, in
// this process, as the interface's thread edits the strip between the host's blocks.

#include "e2e/InstrumentFixture.h"
#include "support/MessageLoop.h"

#include "blocks/framework/BlockChain.h"
#include "blocks/framework/BlockStripState.h"
#include "model/TheModel.h"
#include "plugin/TheProcessor.h"

#include <gtest/gtest.h>

namespace tessaron
{
namespace
{

constexpr double edit_rate = 48000.0;
constexpr int block = 64;

struct Instrument : test::InstrumentFolders
{
    Instrument()
    {
        processor.setPlayConfigDetails (0, 2, edit_rate, block);
        processor.prepareToPlay (edit_rate, block);
    }

    ~Instrument() { processor.releaseResources(); }

    TheModel& model() { return *processor.model; }

    void render_until (double seconds, juce::MidiBuffer events = {})
    {
        juce::AudioBuffer<float> buffer (2, block);
        while ((double) out.size() < seconds * edit_rate)
        {
            buffer.clear();
            processor.processBlock (buffer, events);
            events.clear();
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
        }
    }

    /** The largest step between neighbouring samples in [from, to) seconds. */
    float largest_step (double from, double to) const
    {
        float step = 0.0f;
        for (int i = (int) (from * edit_rate) + 1; i < (int) (to * edit_rate) && i < (int) out.size(); ++i)
            step = std::max (step, std::abs (out[(size_t) i] - out[(size_t) i - 1]));
        return step;
    }

    TheProcessor processor;
    std::vector<float> out;
    int added_at = 0;
};

struct EditCase
{
    const char* type;
    std::vector<std::pair<const char*, float>> settings;
};

void PrintTo (const EditCase& c, std::ostream* os)
{
    *os << c.type;
}

class DistortStripEdits : public ::testing::TestWithParam<EditCase>
{
};

// The block fades in from the dry signal; moving it past another block that shapes the sound
// (the order of the two is heard) and removing it crossfade instead of switching at once; once
// removed, the strip gives what it gives without the block.
TEST_P (DistortStripEdits, AddMoveAndRemoveWhileANotePlays)
{
    const auto c = GetParam();
    const auto instance_id = juce::String (c.type) + "_1";

    auto play = [&] (bool edit) {
        auto instrument = std::make_unique<Instrument>();
        auto& model = instrument->model();
        EXPECT_TRUE (test::pump_until ([&] { return ! model.is_loading(); }, test::load_wait_ms));
        model.get_param ("fx1_on")->set_value01 (1.0f);
        model.get_param ("fx_wet")->set_value (1.0f);

        // A block that shapes the sound: ASYM of the second instance, fully wet and driven.
        auto other = model.fx_chain->get_block_by_instance_id ("AsymDrive_2");
        model.fx_strip->add_module (*other);
        other->find_param (other->to_specific_id ("Wet"))->set_value (1.0f);
        other->find_param (other->to_specific_id ("Drive"))->set_value (3.0f);
        other->find_param (other->to_specific_id ("Asym"))->set_value (0.6f);

        juce::MidiBuffer note;
        note.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
        instrument->render_until (0.6, note);

        if (edit)
        {
            instrument->added_at = (int) instrument->out.size();
            auto b = model.fx_chain->get_block_by_instance_id (instance_id);
            // Before the other block, so that moving it has somewhere to go.
            model.fx_strip->add_module (*b);
            model.fx_strip->swap_modules (0, 1, true);
            for (auto& [generic, value] : c.settings)
                b->find_param (b->to_specific_id (generic))->set_value (value);
        }

        instrument->render_until (1.4);

        if (edit)
            model.fx_strip->swap_modules (0, 1, true);

        instrument->render_until (2.2);

        if (edit)
            model.fx_strip->remove_module (model.fx_strip->get_module_tree (1), true);

        instrument->render_until (2.6);
        return instrument;
    };

    const auto reference = play (false);
    const auto edited = play (true);

    const float plain_step = reference->largest_step (0.3, 2.6);
    const float effect_step = edited->largest_step (0.9, 1.4);
    const float added_step = edited->largest_step (0.6, 0.9);
    const float moved_step = edited->largest_step (1.4, 1.7);
    std::printf ("%s: steps plain %.4f, with the block %.4f, while it fades in %.4f, around the move %.4f\n", c.type, plain_step,
                 effect_step, added_step, moved_step);

    ASSERT_GT (plain_step, 1.0e-3f) << "the note plays";
    const float settled = std::max (plain_step, effect_step);
    EXPECT_LE (added_step, 1.25f * settled) << "adding the block clicks";

    // Until the block is added both runs are the same sound; then the difference the block
    // makes grows over its fade, never at once.
    auto largest_difference = [&] (int from, int to) {
        float d = 0.0f;
        for (int i = from; i < to; ++i)
            d = std::max (d, std::abs (edited->out[(size_t) i] - reference->out[(size_t) i]));
        return d;
    };
    const int at = edited->added_at;
    ASSERT_EQ (largest_difference (0, at), 0.0f);
    int first_change = at;
    while (first_change < (int) edited->out.size() && edited->out[(size_t) first_change] == reference->out[(size_t) first_change])
        ++first_change;
    ASSERT_LT (first_change, at + 1024) << "the block joins within a few host blocks";
    const float first_millisecond = largest_difference (first_change, first_change + (int) (0.001 * edit_rate));
    const float faded_in = largest_difference (at + (int) (0.5 * edit_rate), at + (int) (0.8 * edit_rate));
    std::printf ("%s: difference in the first millisecond %.4f, once faded in %.4f\n", c.type, first_millisecond, faded_in);
    EXPECT_GT (faded_in, 1.0e-3f) << "the block changes the sound";
    EXPECT_LT (first_millisecond, 0.2f * faded_in) << "the block cuts in instead of fading in";
    EXPECT_LE (moved_step, 1.25f * std::max (effect_step, edited->largest_step (1.7, 2.2))) << "moving the block clicks";

    // Once removed, the strip plays the instrument's own sound again: the same waveform as
    // without the block (the master section's gain may still be settling from the louder part).
    const int from = (int) (2.25 * edit_rate), to = (int) edited->out.size();
    double cross = 0.0, energy_a = 0.0, energy_b = 0.0;
    for (int i = from; i < to; ++i)
    {
        cross += (double) edited->out[(size_t) i] * reference->out[(size_t) i];
        energy_a += (double) edited->out[(size_t) i] * edited->out[(size_t) i];
        energy_b += (double) reference->out[(size_t) i] * reference->out[(size_t) i];
    }
    EXPECT_GT (cross / std::sqrt (energy_a * energy_b), 0.99) << "the removed block leaves nothing behind";
    const float removed_step = edited->largest_step (2.19, 2.25);
    std::printf ("%s: around the removal %.4f\n", c.type, removed_step);
    EXPECT_LE (removed_step,
               1.25f * std::max ({ effect_step, edited->largest_step (1.7, 2.2), reference->largest_step (2.25, 2.6) }))
        << "removing the block clicks";
}

INSTANTIATE_TEST_SUITE_P (Blocks, DistortStripEdits,
                          ::testing::Values (EditCase { "AsymDrive", { { "Drive", 3.0f }, { "Asym", 0.3f } } },
                                             EditCase { "Saturate", { { "Drive", 30.0f }, { "Type", 2.0f } } },
                                             EditCase { "Malsync", { { "MalSync", 2.0f } } },
                                             EditCase { "NoisifyBlk", { { "Wet", 0.5f }, { "Perlin", 1.0f } } },
                                             EditCase { "OrbMod", { { "Amt", 0.3f } } }));

} // namespace
} // namespace tessaron
