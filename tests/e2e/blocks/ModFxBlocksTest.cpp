// The "MOD FX" blocks in the effect strip, as a host and a user meet them: a host state carrying a
// block renders the block's sound, the host automates the block's parameters, and the user adds,
// moves and removes blocks while notes play.

#include "e2e/InProcessInstrument.h"
#include "support/MessageLoop.h"

#include "blocks/framework/BlockChain.h"
#include "blocks/framework/BlockStripState.h"
#include "model/TheModel.h"
#include "plugin/TheProcessor.h"

#include <gtest/gtest.h>

#include <map>

namespace mod_fx_blocks_test
{

using namespace tessaron;

namespace
{

/** An instrument state, made as the editor makes it: the blocks added to "fx1" in order, the
    strip switched on, then the given parameters set to plain values. */
juce::MemoryBlock state_with (const juce::StringArray& blocks, const std::map<juce::String, float>& plain_values)
{
    TheProcessor editor;
    auto& model = *editor.model;
    EXPECT_TRUE (test::pump_until ([&] { return ! model.is_loading(); }, 3000));

    auto* strip = model.find_block_strip ("fx1");
    EXPECT_NE (strip, nullptr);
    for (const auto& id : blocks)
    {
        auto block = model.get_fx_chain()->get_block_by_instance_id (id);
        EXPECT_NE (block, nullptr) << id;
        if (strip != nullptr && block != nullptr)
        {
            EXPECT_TRUE (strip->add_module (*block).isValid()) << id;
        }
    }

    model.get_param ("fx1_on")->set_value01 (1.0f);
    for (const auto& [id, plain] : plain_values)
    {
        auto p = model.get_param (id);
        EXPECT_NE (p, nullptr) << id;
        if (p != nullptr)
            p->set_value01 (p->to_value01 (plain));
    }

    juce::MemoryBlock state;
    editor.getStateInformation (state);
    return state;
}

struct Levels
{
    double mid = 0.0, side = 0.0, total = 0.0;
};

Levels levels_of (const juce::AudioBuffer<float>& b, int from, int to)
{
    Levels v;
    for (int i = from; i < to; ++i)
    {
        const double l = b.getSample (0, i), r = b.getSample (1, i);
        v.mid += 0.25 * (l + r) * (l + r);
        v.side += 0.25 * (l - r) * (l - r);
        v.total += l * l + r * r;
    }
    return v;
}

/** Energy of the difference of two renders over a stretch, relative to the first one's. */
double difference_ratio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from, int to)
{
    double diff = 0.0, ref = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = from; i < to; ++i)
        {
            const double x = a.getSample (ch, i), y = b.getSample (ch, i);
            diff += (x - y) * (x - y);
            ref += x * x;
        }
    return ref > 0.0 ? diff / ref : 0.0;
}

struct BlockCase
{
    const char* name;
    juce::StringArray blocks;
    std::map<juce::String, float> settings; // the state: the block's wet at 0
    const char* automated;                  // the host parameter moved in the second segment
    float automated_plain;
};

void PrintTo (const BlockCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<BlockCase> block_cases()
{
    return {
        { "J60",
          { "J60Chorus_1" },
          { { "fx1_J60Chorus_1_Wet", 0.0f }, { "fx1_J60Chorus_1_Mode", 0.0f } },
          "fx1_J60Chorus_1_Wet",
          1.0f },
        { "Sweet",
          { "Diffuser_1" },
          { { "fx1_Diffuser_1_Wet", 0.0f }, { "fx1_Diffuser_1_Sugar", 0.0f } },
          "fx1_Diffuser_1_Wet",
          1.0f },
        { "Phaser",
          { "PhaserFx_2" },
          { { "fx1_PhaserFx_2_Wet", 0.0f }, { "fx1_PhaserFx_2_Rate", 0.5f } },
          "fx1_PhaserFx_2_Wet",
          1.0f },
        { "Chorus",
          { "ChorusFx_1" },
          { { "fx1_ChorusFx_1_Wet", 0.0f }, { "fx1_ChorusFx_1_Thick", 1.0f } },
          "fx1_ChorusFx_1_Wet",
          1.0f },
    };
}

/** Two bundles load the same host state and play the same held note; the second one's host moves
    the case's parameter after the first second. Returns (reference, automated). */
std::pair<juce::AudioBuffer<float>, juce::AudioBuffer<float>> render_pair (const BlockCase& c)
{
    const auto state = state_with (c.blocks, c.settings);
    std::array<juce::AudioBuffer<float>, 2> out;

    for (int automated = 0; automated < 2; ++automated)
    {
        auto plugin = test::load_bundle (48000.0, 256);
        if (plugin == nullptr)
            return {};
        plugin->set_state (test::as_host_state (plugin->get_state(), state));
        EXPECT_TRUE (test::deliver_posted_messages()); // a host state load has ended when the call returns

        const auto first = plugin->render (test::held_note (45, 10.0), 1.0, 256);
        if (automated == 1)
        {
            auto* p = plugin->find_parameter (c.automated);
            EXPECT_NE (p, nullptr) << c.automated;
            if (p != nullptr)
                p->setValueNotifyingHost (c.automated_plain); // 0 .. 1 ranges: plain is normalised
        }
        const auto second = plugin->render ({}, 1.5, 256);

        auto& o = out[(size_t) automated];
        o.setSize (2, first.getNumSamples() + second.getNumSamples());
        for (int ch = 0; ch < 2; ++ch)
        {
            o.copyFrom (ch, 0, first, ch, 0, first.getNumSamples());
            o.copyFrom (ch, first.getNumSamples(), second, ch, 0, second.getNumSamples());
        }
    }
    return { out[0], out[1] };
}

} // namespace

class ModFxInTheStrip : public ::testing::TestWithParam<BlockCase>
{
};

// A host state with the block in "fx1" at Wet 0 sounds exactly like the reference; once the host
// moves the block's Wet up, the block's sound appears: measured per block.
TEST_P (ModFxInTheStrip, AHostStateCarriesTheBlockAndItsAutomationChangesTheSound)
{
    test::InstrumentFolders folders;
    const auto& c = GetParam();
    const auto [reference, automated] = render_pair (c);
    ASSERT_EQ (reference.getNumSamples(), 120000);

    const int second_start = 48000 + 4800; // after the wet ramps
    const auto before_ref = levels_of (reference, 24000, 48000);
    ASSERT_GT (before_ref.total, 1.0) << "the note sounds";

    // First segment: identical.
    EXPECT_LT (difference_ratio (reference, automated, 0, 48000), 1.0e-10) << c.name;

    const auto ref = levels_of (reference, second_start, 120000);
    const auto fx = levels_of (automated, second_start, 120000);
    const double changed = difference_ratio (reference, automated, second_start, 120000);
    const double level_db = 10.0 * std::log10 (fx.total / ref.total);
    const double side_share = fx.side / fx.total, ref_side_share = ref.side / ref.total;
    std::cout << c.name << ": difference " << changed << ", level " << level_db << " dB, side share " << side_share
              << " (reference " << ref_side_share << ")\n";

    const juce::String name = c.name;
    if (name == "J60" || name == "Chorus")
    {
        // Opposite sweeps (J-60) and crossed lines (CHORUS) split a centred voice into two sides.
        EXPECT_GT (side_share, ref_side_share + 0.05) << c.name;
        EXPECT_GT (changed, 0.1) << c.name;
    }
    else if (name == "Sweet")
    {
        // Sugar 0 at full Wet: 0.7 times an all-pass of the sound, -3.1 dB (the all-pass keeps
        // the energy of a steady sound; this one moves a little within the lines' 0.1 s).
        EXPECT_NEAR (level_db, 20.0 * std::log10 (0.7), 0.6);
        EXPECT_GT (changed, 0.1);
    }
    else
    {
        // The phaser's all-pass output alone keeps the level while moving the phases.
        EXPECT_NEAR (level_db, 0.0, 0.3);
        EXPECT_GT (changed, 0.1);
    }
}

INSTANTIATE_TEST_SUITE_P (Blocks, ModFxInTheStrip, ::testing::ValuesIn (block_cases()),
                          [] (const auto& info) { return std::string (info.param.name); });

namespace
{

/** The instrument in this process, driven block by block as a host drives it, so that the test
    can edit the strip between blocks as the editor does. */
struct ModFxInstrument : test::InProcessInstrument
{
    BlockStripState& strip() { return *model().find_block_strip ("fx1"); }
    void render (double seconds, juce::MidiBuffer events = {}) { render_seconds (seconds, std::move (events)); }
};

} // namespace

// The user adds the four blocks one by one while a note plays, swaps the first and the last, and
// removes them again, each time fading the blocks concerned with their on switches around the
// edit (the chain moves and removes blocks at once): no edit makes a step larger than the sound's
// own steps around it. Added again while the instrument is silent, the blocks start from
// silence: nothing of what they held before comes back.
TEST (ModFxStripEdits, AddingMovingAndRemovingBlocksWhileANotePlaysMakesNoClick)
{
    ModFxInstrument instrument;
    auto& model = instrument.model();
    ASSERT_TRUE (test::pump_until ([&] { return ! model.is_loading(); }, 3000));
    model.get_param ("fx1_on")->set_value01 (1.0f);

    juce::MidiBuffer note_on;
    note_on.addEvent (juce::MidiMessage::noteOn (1, 45, (juce::uint8) 100), 0);
    instrument.render (1.0, note_on);
    ASSERT_GT (instrument.peak (instrument.size() - 4800, instrument.size()), 0.01f);

    const juce::StringArray ids { "J60Chorus_1", "Diffuser_1", "PhaserFx_1", "ChorusFx_1" };
    auto block_of = [&] (const juce::String& id) { return model.get_fx_chain()->get_block_by_instance_id (id); };
    auto switch_blocks = [&] (const juce::StringArray& which, float on) {
        for (const auto& id : which)
            model.get_param ("fx1_" + id + "_IsOn")->set_value01 (on);
    };

    // Each edit: the blocks it takes out of the sound are switched off first (their fade), the
    // edit is made, and the blocks it puts back are switched on (their fade from the dry sound).
    struct Edit
    {
        juce::String what;
        int from, to;
    };
    std::vector<Edit> edits;
    auto edit = [&] (const juce::String& what, const juce::StringArray& fade_out, const std::function<void()>& action,
                     const juce::StringArray& fade_in) {
        const int from = instrument.size();
        if (! fade_out.isEmpty())
        {
            switch_blocks (fade_out, 0.0f);
            instrument.render (0.05);
        }
        action();
        switch_blocks (fade_in, 1.0f);
        edits.push_back ({ what, from, instrument.size() });
        instrument.render (0.4);
    };

    for (const auto& id : ids)
        edit ("add " + id, {}, [&] { ASSERT_TRUE (instrument.strip().add_module (*block_of (id)).isValid()); }, {});

    ASSERT_EQ (model.get_fx_chain()->get_sequence()->size(), 4);
    // The first block moves to the end: only its place among the others changes.
    edit ("move", { ids[0] }, [&] { instrument.strip().swap_modules (0, 3, true); }, { ids[0] });
    EXPECT_EQ (model.get_fx_chain()->get_sequence()->get (3)->instance_id, "J60Chorus_1");

    for (const auto& id : ids)
        edit (
            "remove " + id, { id },
            [&] {
            for (int i = 0; i < instrument.strip().tree.getNumChildren(); ++i)
                if (instrument.strip().tree.getChild (i).getProperty ("BLOCK_IID").toString() == id)
                    instrument.strip().remove_module (instrument.strip().tree.getChild (i), true);
            },
            { id });
    EXPECT_EQ (model.get_fx_chain()->get_sequence()->size(), 0);

    for (const auto& e : edits)
    {
        const float around = std::max (instrument.largest_step (e.from - 9600, e.from),
                                       instrument.largest_step (e.to + 4800, e.to + 14400));
        const float during = instrument.largest_step (e.from, e.to + 4800);
        std::cout << e.what << ": step " << during << " against " << around << "\n";
        // An unfaded cut between two of these sounds steps four times as far as the sound does.
        EXPECT_LE (during, 1.5f * around + 1.0e-4f) << e.what;
    }

    // Silence, then the blocks again.
    juce::MidiBuffer note_off;
    note_off.addEvent (juce::MidiMessage::noteOff (1, 45), 0);
    instrument.render (3.0, note_off);
    ASSERT_LT (instrument.peak (instrument.size() - 4800, instrument.size()), 1.0e-6f);

    const int readded = instrument.size();
    for (const auto& id : ids)
        ASSERT_TRUE (instrument.strip().add_module (*block_of (id)).isValid());
    instrument.render (1.0);
    EXPECT_LT (instrument.peak (readded, instrument.size()), 1.0e-6f) << "a block added again starts from silence";
}

} // namespace mod_fx_blocks_test
