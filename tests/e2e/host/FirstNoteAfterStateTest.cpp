// A host that sets a state and plays at once (an offline bounce, a freeze, a project that starts
// on a chord) hears its notes: once setStateInformation has returned no note-on is dropped. The
// notes wait for the change's fade and start where it ends, and sound as the same notes do in an
// instance that has held the state for a second.

#include "e2e/InstrumentFixture.h"

#include "model/TheModel.h"
#include "plugin/TheProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

using namespace tessaron;

namespace
{

constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int chord[] = { 48, 55, 60, 64, 67 };

juce::MidiBuffer chord_on()
{
    juce::MidiBuffer midi;
    for (const int note : chord)
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
    return midi;
}

/** Renders host blocks one by one; the first gets the events. */
juce::AudioBuffer<float> play_blocks (host::HostedPlugin& plugin, int blocks, juce::MidiBuffer first_events = {})
{
    juce::AudioBuffer<float> out (2, blocks * block), buffer (2, block);
    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
            midi.swapWith (first_events);
        buffer.clear();
        plugin.instance().processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, b * block, buffer, ch, 0, block);
    }
    return out;
}

/** The first sample above the level, or -1. */
int onset (const juce::AudioBuffer<float>& out, float level)
{
    for (int i = 0; i < out.getNumSamples(); ++i)
        if (std::abs (out.getSample (0, i)) > level || std::abs (out.getSample (1, i)) > level)
            return i;
    return -1;
}

/** The chord as an instance plays it that has held the state for a second: the reference. */
juce::AudioBuffer<float> settled_chord (const juce::MemoryBlock& state, int blocks)
{
    auto plugin = test::load_bundle (rate, block);
    if (plugin == nullptr)
        return {};
    plugin->set_chunk (state);
    test::pump_messages (20);
    play_blocks (*plugin, (int) (1.0 * rate) / block);
    return play_blocks (*plugin, blocks, chord_on());
}

/** A note sounds, the state is set on the thread that renders, and the chord comes at sample 0
    of the very next block. */
juce::AudioBuffer<float> chord_right_after_a_set (const juce::MemoryBlock& before, const juce::MemoryBlock& state, int blocks)
{
    auto plugin = test::load_bundle (rate, block);
    if (plugin == nullptr)
        return {};
    plugin->set_chunk (before);
    test::pump_messages (20);
    play_blocks (*plugin, 8);

    juce::MidiBuffer held;
    held.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
    play_blocks (*plugin, 40, held);

    plugin->set_chunk (state);
    return play_blocks (*plugin, blocks, chord_on());
}

float peak_after (const juce::AudioBuffer<float>& out, int from)
{
    return from < 0 || from >= out.getNumSamples() ? 0.0f : out.getMagnitude (from, out.getNumSamples() - from);
}

/** Where the chord starts in a render after a set: past the old sound's fade-out, at the first
    sample above the level after a stretch of silence; -1 when it never does. */
int chord_onset_after_set (const juce::AudioBuffer<float>& out, float level)
{
    int silent_from = -1;
    for (int i = 0; i + 32 < out.getNumSamples(); ++i)
        if (out.getMagnitude (i, 32) == 0.0f)
        {
            silent_from = i;
            break;
        }
    if (silent_from < 0)
        return -1;
    for (int i = silent_from; i < out.getNumSamples(); ++i)
        if (std::abs (out.getSample (0, i)) > level || std::abs (out.getSample (1, i)) > level)
            return i;
    return -1;
}

class FirstNoteAfterState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto plugin = test::load_bundle (rate, block);
        ASSERT_NE (plugin, nullptr);
        start = plugin->get_chunk();
    }

    test::InstrumentFolders folders;
    juce::MemoryBlock start;
};

} // namespace

// The chord comes through whole: it starts within the change's fade and a few sub-blocks (the
// old sound's fade-out, the settling of the killed voices, the new sound's fade-in) and then
// renders sample for sample as the settled instance renders it.
TEST_F (FirstNoteAfterState, AChordAtTheFirstSampleAfterASetSoundsAsItDoesLater)
{
    constexpr int blocks = 24;
    const auto reference = settled_chord (start, blocks);
    const auto switched = chord_right_after_a_set (start, start, blocks);
    ASSERT_EQ (reference.getNumSamples(), blocks * block);
    ASSERT_EQ (switched.getNumSamples(), blocks * block);

    const float peak = reference.getMagnitude (0, reference.getNumSamples());
    ASSERT_GT (peak, 0.05f);

    // Where the chord starts in each: the switched one waits for the fade.
    const int ref_onset = onset (reference, 1.0e-4f);
    ASSERT_GE (ref_onset, 0);
    // The old note's fade-out comes first; the chord's own start is found past it, where the
    // output has been silent.
    const int chord_onset = chord_onset_after_set (switched, 1.0e-4f);
    ASSERT_GE (chord_onset, 0) << "the chord after the set never sounded";
    EXPECT_GT (peak_after (switched, chord_onset), 0.5f * peak) << "the chord after the set never sounded whole";
    const int delay = chord_onset - ref_onset;
    std::cout << "the chord starts " << delay << " samples (" << delay / rate * 1000.0 << " ms) after the set" << std::endl;
    EXPECT_GE (delay, 0);
    EXPECT_LT (delay, (int) (0.05 * rate));

    float largest = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i + delay < switched.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (switched.getSample (ch, i + delay) - reference.getSample (ch, i)));
    std::cout << "largest difference from the settled chord " << largest << " of peak " << peak << std::endl;
    EXPECT_LT (largest, 1.0e-4f * peak);
}

// A drive's operating point starts where it stands: the chord right after a set through an ASYM
// drive pushed far off its centre renders sample by sample as the settled instance renders it,
// with no glide of the point in from the centre.
TEST_F (FirstNoteAfterState, ADrivesOperatingPointStartsWhereItStands)
{
    juce::MemoryBlock state;
    {
        TheProcessor processor;
        auto& model = *processor.model;
        model.get_param ("fx1_on")->set_value01 (1.0f);
        model.get_param ("fx_wet")->set_value01 (1.0f);
        model.fx_strip->add_module (*model.fx_chain->get_block_by_instance_id ("AsymDrive_1"));
        model.get_param ("fx1_AsymDrive_1_Drive")->set_value01 (0.6f);
        model.get_param ("fx1_AsymDrive_1_Asym")->set_value01 (0.95f);
        processor.getStateInformation (state);
    }

    constexpr int blocks = 24;
    const auto reference = settled_chord (state, blocks);
    const auto switched = chord_right_after_a_set (state, state, blocks);
    const float peak = reference.getMagnitude (0, reference.getNumSamples());
    ASSERT_GT (peak, 0.05f);

    const int delay = chord_onset_after_set (switched, 1.0e-4f) - onset (reference, 1.0e-4f);
    ASSERT_GE (delay, 0);
    float largest = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i + delay < switched.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (switched.getSample (ch, i + delay) - reference.getSample (ch, i)));
    // A point gliding in from the centre misses by about the peak itself.
    EXPECT_LT (largest, 1.0e-3f * peak) << "largest difference from the settled chord";
}

namespace
{

/** The state a fresh instance holds once it has loaded a factory preset's file as a host's
    preset menu does. */
juce::MemoryBlock factory_state (const juce::String& name)
{
    auto plugin = test::load_bundle (rate, block);
    if (plugin == nullptr)
        return {};
    juce::String error;
    const auto file = test::factory_library_dir().getChildFile ("FACTORY/Quorvale Sound Design").getChildFile (name + ".tessaron");
    EXPECT_TRUE (plugin->load_state_file (file, error)) << name << ": " << error;
    test::pump_messages (50);
    play_blocks (*plugin, 8);
    return plugin->get_chunk();
}

float rms_db (const juce::AudioBuffer<float>& out, int from, int length)
{
    double sum = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = from; i < from + length && i < out.getNumSamples(); ++i)
            sum += (double) out.getSample (ch, i) * out.getSample (ch, i);
    return (float) (10.0 * std::log10 (sum / (2.0 * length) + 1.0e-30));
}

struct FactoryCase
{
    const char* preset;
    /** A free-running LFO or modulator, or an effect's random draws, move on between the two
        renders: only the level of the first 0.125 s is held then, not each sample. */
    bool free_running_lfo;
};

std::ostream& operator<< (std::ostream& os, const FactoryCase& c)
{
    return os << c.preset;
}

class FactoryNoteAfterState : public ::testing::TestWithParam<FactoryCase>
{
protected:
    test::InstrumentFolders folders;
};

} // namespace

// The effects of the new sound (a reverb's or delay's on ramp, a drive's fade and operating
// point, a diffuser's warm-up) start where they stand a second later: the same preset set over
// itself and a chord at once renders as the chord does in an instance that has held the preset.
TEST_P (FactoryNoteAfterState, TheChordRightAfterASetSoundsAsItDoesASecondLater)
{
    constexpr int blocks = 24;
    const auto state = factory_state (GetParam().preset);
    ASSERT_GT (state.getSize(), 0u);
    const auto reference = settled_chord (state, blocks);
    const auto switched = chord_right_after_a_set (state, state, blocks);
    ASSERT_EQ (reference.getNumSamples(), blocks * block);
    ASSERT_EQ (switched.getNumSamples(), blocks * block);
    const float peak = reference.getMagnitude (0, reference.getNumSamples());
    ASSERT_GT (peak, 0.01f);

    const int ref_onset = onset (reference, 1.0e-5f);
    const int chord_onset = chord_onset_after_set (switched, 1.0e-5f);
    ASSERT_GE (ref_onset, 0);
    ASSERT_GE (chord_onset, 0) << "the chord after the set never sounded";
    const int delay = chord_onset - ref_onset;
    ASSERT_GE (delay, 0);

    const int span = (int) (0.125 * rate);
    const float db = rms_db (switched, chord_onset, span) - rms_db (reference, ref_onset, span);
    float largest = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i + delay < switched.getNumSamples() - block; ++i)
            largest = std::max (largest, std::abs (switched.getSample (ch, i + delay) - reference.getSample (ch, i)));
    std::cout << GetParam().preset << ": first 0.125 s " << db << " dB from the settled chord, largest difference " << largest
              << " of peak " << peak << std::endl;

    EXPECT_LT (std::abs (db), 0.5f);
    if (! GetParam().free_running_lfo)
    {
        EXPECT_LT (largest, 0.02f * peak);
    }
}

// Not in the table: where a chorus sweeps a few narrow partials (WINE GLASS RUB, VOX DRIFT,
// GRANULAR MIST, TAPE MEMORY, SLOW BLOOM, MPE STRING SWELL) its lines' LFOs, which run on through
// a change of sound, stand a second further on in the settled instance and the first 0.125 s
// lies 1 to 4 dB apart; REESE ENGINE and SIXTEEN STEPS draw at random note by note, so no two
// renders agree.
INSTANTIATE_TEST_SUITE_P (Factory, FactoryNoteAfterState,
                          ::testing::Values (FactoryCase { "SAW CATHEDRAL", true },  // reverb, chorus and a scan LFO
                                             FactoryCase { "BELL TOWER", false },    // reverb
                                             FactoryCase { "HOLLOW PLUCK", false },  // equaliser
                                             FactoryCase { "WIRE LEAD", true },      // drive
                                             FactoryCase { "CHOIR OF GLASS", true }, // diffuser, shimmer
                                             FactoryCase { "GLASS LEAD", true },     // delay
                                             FactoryCase { "RISING TIDE", false },   // mono, a slow attack
                                             FactoryCase { "DARK MATTER", true },    // mono, a rotation that runs on; clouds
                                             FactoryCase { "ORBITAL DRONE", true }), // the orbit modulator runs on
                          [] (const auto& info) {
    return juce::String (info.param.preset).removeCharacters (" ").toStdString();
});

namespace
{

/** A factory preset's state, every chorus of its strip switched off: the lines' LFOs of a chorus
    run on through a change of sound (a reset clears the lines, not their phases), so a settled
    instance's chorus stands a second further on. */
juce::MemoryBlock factory_state_without_chorus (const juce::String& path)
{
    auto plugin = test::load_bundle (rate, block);
    if (plugin == nullptr)
        return {};
    juce::String error;
    const auto file = test::factory_library_dir().getChildFile ("FACTORY").getChildFile (path + ".tessaron");
    EXPECT_TRUE (plugin->load_state_file (file, error)) << path << ": " << error;
    test::pump_messages (50);
    play_blocks (*plugin, 8);
    auto tree = test::tree_of (plugin->get_chunk());
    for (auto child : tree)
    {
        const auto id = child.getProperty ("id").toString();
        if (child.hasType ("PARAM") && (id.startsWith ("fx1_ChorusFx_") || id.startsWith ("fx1_J60Chorus_"))
            && id.endsWith ("_IsOn"))
        {
            child.setProperty ("value", 0.0, nullptr);
            child.removeProperty ("value01", nullptr);
        }
    }
    return test::chunk_of (tree);
}

class FactoryChordAfterAnotherSound : public ::testing::TestWithParam<const char*>
{
protected:
    test::InstrumentFolders folders;
};

} // namespace

// A preset set on the rendering thread over another sound (the start patch), a chord in the next
// block: over its attack (the first 25 ms) and its first 0.125 s it sounds as the chord of an
// instance that has held the preset for a second. The pads sweep their scan with slow LFOs, and
// every preset of the table ends its strip in a limiter, which the unprocessed send would pass by
// while the strip's wet amount glided in from the last sound's. With their choruses on the pads
// lie 1.0 to 3.7 dB apart, all of it the choruses' lines.
TEST_P (FactoryChordAfterAnotherSound, SoundsAsItDoesASecondLater)
{
    constexpr int blocks = 24;
    juce::MemoryBlock start;
    {
        auto plugin = test::load_bundle (rate, block);
        ASSERT_NE (plugin, nullptr);
        start = plugin->get_chunk();
    }
    const auto state = factory_state_without_chorus (GetParam());
    ASSERT_GT (state.getSize(), 0u);
    const auto reference = settled_chord (state, blocks);
    const auto switched = chord_right_after_a_set (start, state, blocks);
    // The chord is found where it rises above -80 dBFS.
    const int ref_onset = onset (reference, 1.0e-4f);
    const int chord_onset = chord_onset_after_set (switched, 1.0e-4f);
    ASSERT_GE (ref_onset, 0);
    ASSERT_GE (chord_onset, 0) << "the chord after the set never sounded";

    for (const double seconds : { 0.025, 0.125 })
    {
        const int span = (int) (seconds * rate);
        const float db = rms_db (switched, chord_onset, span) - rms_db (reference, ref_onset, span);
        EXPECT_LT (std::abs (db), 0.5f) << db << " dB from the settled chord over the first " << seconds << " s";
    }
}

INSTANTIATE_TEST_SUITE_P (Factory, FactoryChordAfterAnotherSound,
                          ::testing::Values ("Noor Halden/PHASE BEND PAD", "Noor Halden/GRANULAR MIST",
                                             "Ines Calder/WINE GLASS RUB", "Noor Halden/AURORA FIELD",
                                             "Ines Calder/KEYBOARD TRACKED PAD", "Quorvale Sound Design/VELVET ELECTRIC PIANO"),
                          [] (const auto& info) {
    return juce::String (info.param).fromFirstOccurrenceOf ("/", false, false).removeCharacters (" ").toStdString();
});
