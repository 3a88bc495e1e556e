// Values that are not numbers, through the bundle: a host's automation lane, a damaged project or
// a controller script may hand any parameter NaN or an infinity. The instance keeps the value it
// held, plays on and tells the host so.
#include "e2e/InstrumentFixture.h"

#include "blocks/framework/BlockChainDef.h"
#include "params/HostParameterLayout.h"
#include "params/ParamTables.h"
#include "state/ObjectTree.h"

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
        {
            EXPECT_EQ (param->getValue(), kept);
        }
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

namespace reset_controllers
{
namespace
{

constexpr double rate = 48000.0;
constexpr int block = 256;

/** The init patch with the wheel (expression slot 2, controller 1) and pressure (slot 3) each
    moving the oscillators' tune: every controller the reset names is heard as a pitch. */
juce::MemoryBlock init_with_expression_on_tune (host::HostedPlugin& plugin)
{
    juce::String error;
    EXPECT_TRUE (plugin.load_state_file (test::factory_set_dir().getChildFile ("FACTORY/INIT.tessaron"), error)) << error;
    test::pump_messages (100);
    auto tree = test::tree_of (plugin.get_chunk());
    auto mods = tree.getChildWithName ("PARTS").getChildWithName ("MODS");
    EXPECT_TRUE (mods.isValid());
    for (const auto* source : { "EXP_2", "EXP_3" })
    {
        auto mod = make_object_tree ("MOD");
        mod.setProperty ("mod_src_uuid", source, nullptr);
        mod.setProperty ("mod_dest_uuid", "osc_tune", nullptr);
        mod.setProperty ("type_id", "mod_depth", nullptr);
        mod.setProperty ("value", 1.0, nullptr);
        mods.appendChild (mod, nullptr);
    }
    return test::chunk_of (tree);
}

/** The pitch of the left channel over the last 0.1 s of a render, in semitones from 220 Hz. */
double semitones_of (const juce::AudioBuffer<float>& out)
{
    const int n = (int) (0.1 * rate);
    const double f = test::estimate_pitch (out.getReadPointer (0, out.getNumSamples() - n), n, rate, 80.0, 1500.0);
    return f > 0.0 ? 12.0 * std::log2 (f / 220.0) : -100.0;
}

} // namespace

// Reset All Controllers (controller 121) through the bundle: a bend, the wheel and pressure each
// move a held note's pitch; after the reset the note sounds at its rest pitch again, still held.
// The pedal: a note the pedal alone held is released by the reset; a held key is not.
TEST (HostControllers, ResetAllControllersReturnsBendWheelPressureAndPedalToRest)
{
    test::InstrumentFolders folders;
    auto plugin = test::load_bundle (rate, block);
    ASSERT_NE (plugin, nullptr);
    test::pump_messages (200);
    const auto chunk = init_with_expression_on_tune (*plugin);

    juce::MidiMessageSequence note_on;
    note_on.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0.0);
    juce::MidiMessageSequence reset;
    reset.addEvent (juce::MidiMessage::controllerEvent (1, 121, 0), 0.0);

    // The pitch at rest, with nothing moved.
    plugin->set_chunk (chunk);
    test::pump_messages (100);
    const double at_rest = semitones_of (plugin->render (note_on, 0.4, block));
    ASSERT_NEAR (at_rest, 0.0, 0.1) << "the init patch's note 57 plays 220 Hz";

    struct Case
    {
        const char* name;
        juce::MidiMessage move;
        double shift; // semitones: the patch bends by 2, the modulations reach 1 at full scale
    };
    const Case cases[] = {
        { "bend down", juce::MidiMessage::pitchWheel (1, 0), -2.0 },
        { "wheel up", juce::MidiMessage::controllerEvent (1, 1, 127), 1.0 },
        { "pressure", juce::MidiMessage::channelPressureChange (1, 127), 1.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        plugin->set_chunk (chunk);
        test::pump_messages (100);
        auto moved = note_on;
        moved.addEvent (c.move, 0.01);
        const double shifted = semitones_of (plugin->render (moved, 0.4, block));
        EXPECT_NEAR (shifted - at_rest, c.shift, 0.05) << "the controller moves the pitch";

        const auto after = plugin->render (reset, 0.4, block);
        EXPECT_NEAR (semitones_of (after), at_rest, 0.05) << "back at rest after the reset";
        EXPECT_GT (test::peak_of (after, after.getNumSamples() - 4800, 4800), 0.05f) << "the key still holds its note";

        // Each case on its own: every controller at rest by its own message, the note ended.
        juce::MidiMessageSequence rest;
        for (const auto& m : { juce::MidiMessage::pitchWheel (1, 8192), juce::MidiMessage::controllerEvent (1, 1, 0),
                               juce::MidiMessage::channelPressureChange (1, 0), juce::MidiMessage::noteOff (1, 57) })
            rest.addEvent (m, 0.0);
        plugin->render (rest, 0.1, block);
    }

    // The pedal: held by the pedal alone, the note dies away after the reset; without the reset
    // it holds on.
    for (const bool with_reset : { false, true })
    {
        SCOPED_TRACE (with_reset ? "pedal, then the reset" : "pedal alone");
        plugin->set_chunk (chunk);
        test::pump_messages (100);
        juce::MidiMessageSequence pedalled;
        pedalled.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0.0);
        pedalled.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0.0);
        pedalled.addEvent (juce::MidiMessage::noteOff (1, 57), 0.2);
        plugin->render (pedalled, 0.4, block);
        const auto after = plugin->render (with_reset ? reset : juce::MidiMessageSequence(), 3.0, block);
        const float end = test::peak_of (after, after.getNumSamples() - 4800, 4800);
        if (with_reset)
            EXPECT_LT (end, 1.0e-4f);
        else
            EXPECT_GT (end, 0.005f);
    }
}

} // namespace reset_controllers

// All Sound Off through the bundle on factory presets whose strips together hold every effect kind
// of the factory set: a chord held, then controller 120; from 20 ms on the output stays below
// -120 dBFS (a reverb fed what its input filters still held as the fade ended rang on for seconds).
TEST (HostControllers, AllSoundOffSilencesEveryEffectKindsTail)
{
    test::InstalledFactoryLibrary folders;
    auto plugin = test::load_bundle (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    test::pump_messages (200);
    juce::MidiMessageSequence off;
    off.addEvent (juce::MidiMessage::allSoundOff (1), 0.0);
    const int from = 960; // 20 ms

    for (const char* path :
         { "Noor Halden/DEEP TIME", "Quorvale Sound Design/ORBITAL DRONE", "Ines Calder/BARKING REED PIANO",
           "Ines Calder/GLITCH MALLETS", "Ines Calder/SNOWFIELD", "Noor Halden/TOUCH HORN", "Ines Calder/BOWED METAL",
           "Ines Calder/ORGAN DRAWBARS", "Ines Calder/PLUCKED HARP", "Noor Halden/AURORA FIELD", "Noor Halden/ENGINE ROOM",
           "Noor Halden/GLITCH CASCADE", "Noor Halden/SOFT FOCUS KEYS", "Quorvale Sound Design/RISING TIDE",
           "Quorvale Sound Design/WIRE LEAD" })
    {
        juce::String error;
        ASSERT_TRUE (plugin->load_state_file (folders.preset (juce::String ("FACTORY/") + path), error)) << path << ": " << error;
        test::pump_messages (50);
        plugin->render (non_finite::chord_on ({ 48, 55, 60, 64 }), 0.3, 256);
        const auto after = plugin->render (off, 0.2, 256);
        const float peak = test::peak_of (after, from, after.getNumSamples() - from);
        EXPECT_LT (peak, 1.0e-6f) << path << ": " << juce::Decibels::gainToDecibels (peak, -200.0f) << " dBFS after the fade";
    }
}
