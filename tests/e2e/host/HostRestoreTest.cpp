// What a host gets back when it restores a project: the plug-in's chunk goes to the instrument
// inside the framework's host wrapper, as a VST3 host hands it over.

#include "e2e/InstrumentFixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

using namespace tessaron;

namespace
{

using test::all_finite;
using test::chunk_of;
using test::tree_of;

float peak (const juce::AudioBuffer<float>& buffer)
{
    return juce::jmax (buffer.getMagnitude (0, 0, buffer.getNumSamples()), buffer.getMagnitude (1, 0, buffer.getNumSamples()));
}

/** Damage of one of four kinds, chosen by the case number, with sizes and places from the seed. */
juce::MemoryBlock damaged (const juce::MemoryBlock& good, int number, juce::Random& random)
{
    juce::MemoryBlock out (good);
    const int size = (int) good.getSize();

    switch (number % 4)
    {
        case 0: // cut short
            out.setSize ((size_t) random.nextInt (size));
            break;
        case 1: // a few bytes flipped
            for (int i = 0, n = 1 + random.nextInt (8); i < n; ++i)
                static_cast<juce::uint8*> (out.getData())[random.nextInt (size)] ^= (juce::uint8) (1 + random.nextInt (255));
            break;
        case 2: // noise of some length
            out.setSize ((size_t) (1 + random.nextInt (2 * size)));
            random.fillBitsRandomly (out.getData(), out.getSize());
            break;
        default: // trailing zeros
            out.setSize ((size_t) (size + 1 + random.nextInt (256)), true);
            break;
    }
    return out;
}

} // namespace

// A few hundred damaged chunks of a good state, each inside the host's wrapper: whatever the
// instrument makes of one, its sound stays finite, and the good state loads whole after them.
TEST (HostRestore, DamagedChunksLeaveFiniteSoundAndTheGoodStateLoadsAfterThem)
{
    test::InstrumentFolders folders;
    auto plugin = test::load_bundle (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->find_parameter ("osc_oct")->setValueNotifyingHost (4.0f / 6.0f);
    plugin->find_parameter ("osc_pan")->setValueNotifyingHost (0.42f);
    const auto good = plugin->get_chunk();
    ASSERT_GT (good.getSize(), 64u);

    const auto note = test::held_note (57, 0.04);
    juce::Random random (24);
    for (int number = 0; number < 300; ++number)
    {
        plugin->set_chunk (damaged (good, number, random));
        const auto out = plugin->render (note, 0.05, 256);
        ASSERT_TRUE (all_finite (out)) << "case " << number;
    }

    // Values that byte damage hardly ever makes: every parameter not a number, or infinite.
    for (const double bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity() })
    {
        auto tree = tree_of (good);
        for (auto child : tree)
            if (child.hasType ("PARAM"))
                child.setProperty ("value", bad, nullptr);
        plugin->set_chunk (chunk_of (tree));
        const auto out = plugin->render (test::held_note (57, 0.2), 0.3, 256);
        ASSERT_TRUE (all_finite (out)) << bad;
    }

    // A state whose module preset names differ from the good one's, one of them under a module id
    // the good state lacks.
    {
        auto tree = tree_of (good);
        auto own = tree.getChildWithName ("PARTS").getChildWithName ("QX4_SPECIFIC_STATE");
        ASSERT_TRUE (own.isValid());
        for (int i = 0; i < own.getNumProperties(); ++i)
            if (own.getPropertyName (i).toString().startsWith ("module_preset_name_for_"))
                own.setProperty (own.getPropertyName (i), "FROM THE DAMAGED STATE", nullptr);
        own.setProperty ("module_preset_name_for_exp3_ModSsAmt_1", "MANGLED", nullptr);
        plugin->set_chunk (chunk_of (tree));
    }

    // The good state after all of them: every parameter as a fresh instance has it from the same
    // chunk, and the same parts.
    auto fresh = test::load_bundle (48000.0, 256);
    ASSERT_NE (fresh, nullptr);
    plugin->set_chunk (good);
    fresh->set_chunk (good);
    auto& params = plugin->instance().getParameters();
    auto& fresh_params = fresh->instance().getParameters();
    for (int i = 0; i < params.size(); ++i)
        ASSERT_EQ (params[i]->getValue(), fresh_params[i]->getValue()) << params[i]->getName (100);

    auto parts = tree_of (plugin->get_chunk()).getChildWithName ("PARTS");
    auto fresh_parts = tree_of (fresh->get_chunk()).getChildWithName ("PARTS");
    parts.removeProperty ("object_id", nullptr);
    fresh_parts.removeProperty ("object_id", nullptr);

    // A module preset name that a loaded state lacks keeps its live value by design, and a
    // damaged chunk can leave one under a mangled module id: those names are no part of the
    // comparison, every name the good state has is.
    auto own = parts.getChildWithName ("QX4_SPECIFIC_STATE");
    const auto fresh_own = fresh_parts.getChildWithName ("QX4_SPECIFIC_STATE");
    for (int i = own.getNumProperties(); --i >= 0;)
    {
        const auto name = own.getPropertyName (i);
        if (name.toString().startsWith ("module_preset_name_for_") && ! fresh_own.hasProperty (name))
            own.removeProperty (name, nullptr);
    }

    EXPECT_TRUE (parts.isEquivalentTo (fresh_parts)) << "after the damaged chunks:\n"
                                                     << parts.toXmlString() << "\nfresh:\n"
                                                     << fresh_parts.toXmlString();
    EXPECT_TRUE (all_finite (plugin->render (test::held_note (57, 0.5), 0.5, 256)));
}

namespace
{

struct BadSetupValue
{
    const char* tree; // "setup" or "instance"
    const char* key;
    juce::var value;
    juce::var expected; // what the instance keeps and writes back; void: what it had
};

class SetupValueFromTheHost : public ::testing::TestWithParam<BadSetupValue>
{
};

} // namespace

// A host chunk carries the synth setup and the instance values: each value passes the checker
// that a setup file's values pass, and only the checked value plays and is written back.
TEST_P (SetupValueFromTheHost, PassesTheSetupCheckerBeforeItPlays)
{
    const auto& c = GetParam();
    test::InstrumentFolders folders;
    auto plugin = test::load_bundle (48000.0, 256);
    ASSERT_NE (plugin, nullptr);

    auto tree = tree_of (plugin->get_chunk());
    auto values = tree.getChildWithName (juce::String (c.tree) == "setup" ? "VoskSynthSetup" : "OrluInstanceVals");
    ASSERT_TRUE (values.isValid());
    const auto before = values.getProperty (c.key);
    values.setProperty (c.key, c.value, nullptr);

    auto restored = test::load_bundle (48000.0, 256);
    ASSERT_NE (restored, nullptr);
    restored->set_chunk (chunk_of (tree));

    const auto written = tree_of (restored->get_chunk()).getChildWithName (values.getType()).getProperty (c.key);
    const auto expected = c.expected.isVoid() ? before : c.expected;
    EXPECT_TRUE (written == expected) << c.key << " written back as " << written.toString() << ", expected "
                                      << expected.toString();

    // The instrument still plays A4 at the tuning it kept.
    const auto out = restored->render (test::held_note (69, 1.0), 1.0, 256);
    ASSERT_TRUE (all_finite (out));
    ASSERT_GT (test::peak_of (out, 24000, 8192), 0.01f) << c.key;
    const double a4 = juce::String (c.key) == "MasterTune" ? (double) expected : 440.0;
    EXPECT_NEAR (test::estimate_pitch (out.getReadPointer (0, 24000), 8192, 48000.0, 50.0, 2000.0), a4, a4 * 0.01);
}

INSTANTIATE_TEST_SUITE_P (
    BadValues, SetupValueFromTheHost,
    ::testing::Values (BadSetupValue { "setup", "MasterTune", std::numeric_limits<double>::quiet_NaN(), {} },
                       BadSetupValue { "setup", "MasterTune", 1.0e7, 880.0 }, BadSetupValue { "setup", "PBRange", 1.0e6, 96.0 },
                       BadSetupValue { "setup", "E1Mode", 99, 7 }, BadSetupValue { "setup", "Microtuning", "lots", {} },
                       BadSetupValue { "instance", "PolyCap", -3, 1 }),
    [] (const auto& info) { return juce::String (info.param.key).toStdString() + "_" + std::to_string (info.index); });

// A project saved while the instrument was bypassed comes back bypassed, and one saved while it
// played comes back playing, whatever the instance was before: the processor's bypass and the
// host's bypass parameter agree.
TEST (HostRestore, BypassComesBackWithTheState)
{
    test::InstrumentFolders folders;
    const auto note = test::held_note (57, 0.5);

    auto saved_bypassed = test::load_bundle();
    ASSERT_NE (saved_bypassed, nullptr);
    auto* bypass = saved_bypassed->instance().getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    bypass->setValueNotifyingHost (1.0f);
    ASSERT_EQ (peak (saved_bypassed->render (note, 0.5, 512)), 0.0f);
    const auto bypassed_state = saved_bypassed->get_state();

    auto saved_playing = test::load_bundle();
    ASSERT_NE (saved_playing, nullptr);
    const auto playing_state = saved_playing->get_state();

    const struct
    {
        const char* what;
        bool bypassed_before;
        const juce::MemoryBlock& state;
        bool bypassed_after;
    } cases[] = {
        { "bypassed project into a playing instance", false, bypassed_state, true },
        { "playing project into a bypassed instance", true, playing_state, false },
        { "bypassed project into a bypassed instance", true, bypassed_state, true },
    };

    for (const auto& c : cases)
    {
        auto plugin = test::load_bundle();
        ASSERT_NE (plugin, nullptr);
        plugin->instance().getBypassParameter()->setValueNotifyingHost (c.bypassed_before ? 1.0f : 0.0f);
        plugin->render (note, 0.1, 512);

        plugin->set_state (c.state);
        EXPECT_EQ (plugin->instance().getBypassParameter()->getValue() >= 0.5f, c.bypassed_after) << c.what;
        const auto out = plugin->render (note, 0.5, 512);
        if (c.bypassed_after)
            EXPECT_EQ (peak (out), 0.0f) << c.what;
        else
            EXPECT_GT (peak (out), 0.01f) << c.what;
    }
}

namespace
{

struct BetweenSteps
{
    const char* id;
    float value01;
};

class SteppedValue : public ::testing::TestWithParam<BetweenSteps>
{
};

} // namespace

// A host may set a stepped or choice parameter between its steps (automation does). What the
// live instance reads back is what a restored project reads back, and both sound the same.
TEST_P (SteppedValue, ReadsBackTheSameLiveAndAfterARestore)
{
    const auto& c = GetParam();
    test::InstrumentFolders folders;
    const auto phrase = host::built_in_phrase();

    auto live = test::load_bundle (48000.0, 256);
    ASSERT_NE (live, nullptr);
    auto* param = live->find_parameter (c.id);
    ASSERT_NE (param, nullptr) << c.id;
    param->setValueNotifyingHost (c.value01);
    const auto state = live->get_state();
    const float live_value = param->getValue();
    const auto live_out = live->render (phrase, 3.0, 256);

    auto restored = test::load_bundle (48000.0, 256);
    ASSERT_NE (restored, nullptr);
    restored->set_state (state);
    // Equal but for the rounding of a float through the plain value (skewed ranges).
    EXPECT_NEAR (restored->find_parameter (c.id)->getValue(), live_value, 1.0e-6f) << c.id;
    EXPECT_EQ (param->getValue(), live_value) << c.id << " changed on the live instance after a save";

    const auto restored_out = restored->render (phrase, 3.0, 256);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < live_out.getNumSamples(); ++i)
            ASSERT_EQ (restored_out.getSample (ch, i), live_out.getSample (ch, i))
                << c.id << " channel " << ch << " sample " << i;
}

INSTANTIATE_TEST_SUITE_P (Parameters, SteppedValue,
                          ::testing::Values (BetweenSteps { "osc_oct", 0.61f }, BetweenSteps { "osc_trans", 0.537f },
                                             BetweenSteps { "seq_trans1", 0.37f }, BetweenSteps { "cfo1_RATE", 0.37f },
                                             BetweenSteps { "unison", 0.61f }, BetweenSteps { "vibe_mode", 0.45f }),
                          [] (const auto& info) { return std::string (info.param.id); });

// A host that restores the same project many times, a note played after each restore: the
// instrument sounds after every one, the last as loud as the first.
TEST (HostRestore, ManyRestoresInARowLeaveTheInstrumentPlaying)
{
    test::InstrumentFolders folders;
    auto plugin = test::load_bundle (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    const auto chunk = plugin->get_chunk();

    float first = 0.0f;
    for (int round = 0; round < 40; ++round)
    {
        plugin->set_chunk (chunk);
        const auto out = plugin->render (test::held_note (57, 0.1), 0.4, 256);
        const auto level = peak (out);
        if (round == 0)
            first = level;
        ASSERT_GT (first, 0.01f);
        ASSERT_GT (level, 0.5f * first) << "round " << round;
    }
}

// Every parameter of the instrument, set by the host to one value of the table, reads back the
// same in a second instance loaded from the first one's state: the state keeps the host's value.
// (The framework's wrapper adds parameters of its own, a bypass and MIDI controllers, which are no
// part of the instrument's state: the instrument's are those its chunk holds.)
TEST (HostRestore, EveryParametersHostValueComesBackThroughTheState)
{
    test::InstrumentFolders folders;
    auto live = test::load_bundle (48000.0, 256);
    ASSERT_NE (live, nullptr);
    auto restored = test::load_bundle (48000.0, 256);
    ASSERT_NE (restored, nullptr);

    std::vector<std::pair<juce::AudioProcessorParameter*, juce::AudioProcessorParameter*>> pairs;
    for (const auto& child : tree_of (live->get_chunk()))
        if (child.hasType ("PARAM"))
        {
            const auto id = child.getProperty ("id").toString();
            auto* p = live->find_parameter (id);
            auto* back = restored->find_parameter (id);
            ASSERT_TRUE (p != nullptr && back != nullptr) << id;
            pairs.emplace_back (p, back);
        }
    ASSERT_GT (pairs.size(), 100u);

    // Near the ends of a range (where a skewed range is steepest), inside it, and a step smaller
    // than a thousandth from the value the restored instance holds before.
    for (const float value01 : { 0.00104f, 0.0173f, 0.5f, 0.5004f, 0.98765f })
    {
        for (auto& [p, back] : pairs)
            p->setValueNotifyingHost (value01);

        restored->set_state (live->get_state());

        int differing = 0;
        for (auto& [p, back] : pairs)
        {
            const float expected = p->getValue();
            if (std::abs (back->getValue() - expected) > 1.0e-6f && ++differing <= 10)
                ADD_FAILURE() << p->getName (1024) << " set to " << value01 << " reads " << expected << " live, "
                              << back->getValue() << " restored";
        }
        EXPECT_EQ (differing, 0) << "parameters that differ after the restore at " << value01;
    }
}
