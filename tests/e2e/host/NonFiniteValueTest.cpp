// Values that are not numbers, through the bundle: a host's automation lane, a damaged project or
// a controller script may hand any parameter NaN or an infinity. The instance keeps the value it
// held, plays on and tells the host so.
#include "e2e/InstrumentFixture.h"

#include "blocks/framework/BlockChainDef.h"
#include "params/HostParameterLayout.h"
#include "params/ParamTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace tessaron;

namespace non_finite
{

using test::all_finite;

namespace
{

constexpr double rate = 48000.0;
constexpr int block = 256;

juce::MidiMessageSequence chord_on (std::initializer_list<int> notes)
{
    juce::MidiMessageSequence seq;
    for (int note : notes)
        seq.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0.0);
    return seq;
}

juce::MidiMessageSequence chord_off (std::initializer_list<int> notes)
{
    juce::MidiMessageSequence seq;
    for (int note : notes)
        seq.addEvent (juce::MidiMessage::noteOff (1, note), 0.0);
    return seq;
}

/** The instance's own parameters (the tables' and the bypass), before the framework's MIDI
    controller parameters. */
int own_parameter_count()
{
    const BlockChainDefs chain_defs;
    define_all_params();
    return (int) order_host_params (ParamDefTable::instance().get_all()).size() + 1;
}

/** The heavy patch: the init patch with unison on the oscillators, the second oscillator, both
    filters, the resonator and the inharmonic shift. */
void make_heavy (host::HostedPlugin& plugin, const juce::File& factory)
{
    juce::String error;
    ASSERT_TRUE (plugin.load_state_file (factory.getChildFile ("FACTORY/INIT.tessaron"), error)) << error;
    for (const auto* id : { "unison", "o2_on", "fil_on", "fil_first_fil_on", "fil_second_fil_on", "fil_res_on", "fil_inharm_on" })
    {
        auto* param = plugin.find_parameter (id);
        ASSERT_NE (param, nullptr) << id;
        param->setValueNotifyingHost (1.0f);
    }
    test::pump_messages (100);
}

} // namespace

// Every parameter of the instance in turn takes NaN, +inf and -inf through the VST3 parameter
// changes while a chord plays; the output stays finite, a note played afterwards sounds, and
// the host reads back every parameter as it stood before, not the value it offered.
TEST (NonFiniteValues, EveryParameterRefusesNaNAndInfinitiesWhileAChordPlays)
{
    test::InstrumentFolders folders;
    const int own = own_parameter_count();
    const float values[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() };

    for (const bool heavy : { false, true })
    {
        SCOPED_TRACE (heavy ? "heavy patch" : "start patch");
        auto plugin = test::load_bundle (rate, block);
        ASSERT_NE (plugin, nullptr);
        test::pump_messages (200);
        if (heavy)
            make_heavy (*plugin, test::factory_set_dir());
        if (HasFatalFailure())
            return;

        auto params = plugin->instance().getParameters();
        ASSERT_GE (params.size(), own);
        std::vector<float> before;
        for (int i = 0; i < own; ++i)
            before.push_back (params[i]->getValue());

        const auto chord = { 48, 55, 60, 64, 67 };
        plugin->render (chord_on (chord), 0.25, block);

        int first_bad = -1;
        for (int i = 0; i < own && first_bad < 0; ++i)
            for (const float v : values)
            {
                params[i]->setValueNotifyingHost (v);
                if (! all_finite (plugin->render ({}, 2.0 * block / rate, block)))
                {
                    first_bad = i;
                    break;
                }
            }
        EXPECT_LT (first_bad, 0) << "the output is not finite after " << params[first_bad]->getName (100);

        // The next note sounds.
        plugin->render (chord_off (chord), 0.5, block);
        const auto next = plugin->render (test::held_note (60, 0.5), 0.6, block);
        EXPECT_TRUE (all_finite (next));
        EXPECT_GT (test::peak_of (next, 0, next.getNumSamples()), 0.01f) << "the next note is silent";

        // The instance tells the host what it kept (on its message thread, within a second). The
        // bypass, the last of its own, is the framework's switch to the host and is judged by
        // the sound instead (the next note above).
        test::pump_messages (1300);
        int wrong = 0;
        for (int i = 0; i < own - 1; ++i)
            if (params[i]->getValue() != before[(size_t) i] && ++wrong <= 5)
                ADD_FAILURE() << params[i]->getName (100) << " reads " << params[i]->getValue() << ", was " << before[(size_t) i];
        EXPECT_EQ (wrong, 0);
    }
}

// A value that is not finite after a good one leaves the good one, on the parameter of the first
// crash (the inharmonic shift) and on the bypass switch, which would otherwise read as neither on
// nor off and silence the instance.
TEST (NonFiniteValues, AParameterKeepsItsLastGoodValue)
{
    test::InstrumentFolders folders;
    auto plugin = test::load_bundle (rate, block);
    ASSERT_NE (plugin, nullptr);
    test::pump_messages (200);

    for (const auto* id : { "fil_inharm", "Bypass" })
    {
        SCOPED_TRACE (id);
        auto* param = plugin->find_parameter (id);
        ASSERT_NE (param, nullptr);
        param->setValueNotifyingHost (juce::String (id) == "Bypass" ? 0.0f : 0.3f);
        plugin->render ({}, 0.05, block);
        const float kept = param->getValue();
        EXPECT_EQ (kept, juce::String (id) == "Bypass" ? 0.0f : 0.3f);
        param->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
        plugin->render ({}, 0.05, block);
        test::pump_messages (1300);
        if (juce::String (id) != "Bypass")
            EXPECT_EQ (param->getValue(), kept);
    }

    // The bypass kept off: the instance plays.
    const auto out = plugin->render (test::held_note (60, 0.4), 0.5, block);
    EXPECT_GT (test::peak_of (out, 0, out.getNumSamples()), 0.01f);
}

} // namespace non_finite

// All Sound Off (controller 120) through the bundle: a held chord on the start patch, with and
// without the pedal, is silent a few milliseconds after it, tails and all.
TEST (HostControllers, AllSoundOffSilencesTheChordAndItsTailsAtOnce)
{
    test::InstrumentFolders folders;
    for (const bool pedal : { false, true })
    {
        SCOPED_TRACE (pedal ? "pedal down" : "no pedal");
        auto plugin = test::load_bundle (48000.0, 256);
        ASSERT_NE (plugin, nullptr);
        test::pump_messages (200);
        auto seq = non_finite::chord_on ({ 48, 55, 60, 64 });
        if (pedal)
            seq.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0.0);
        const auto held = plugin->render (seq, 0.5, 256);
        ASSERT_GT (test::peak_of (held, 12000, 12000), 0.01f);

        juce::MidiMessageSequence off;
        off.addEvent (juce::MidiMessage::allSoundOff (1), 0.0);
        const auto after = plugin->render (off, 0.5, 256);
        // A fade, not a cut: the first samples still carry sound; 20 ms on nothing does.
        EXPECT_GT (test::peak_of (after, 0, 32), 0.0f);
        EXPECT_LT (test::peak_of (after, 960, after.getNumSamples() - 960), 1.0e-5f);
    }
}
