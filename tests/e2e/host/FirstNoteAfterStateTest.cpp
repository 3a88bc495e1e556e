// A host that sets a state and plays at once (an offline bounce, a freeze, a project that starts
// on a chord) hears its notes: once setStateInformation has returned no note-on is dropped. The
// notes wait for the change's fade and start where it ends, and sound as the same notes do in an
// instance that has held the state for a second.

#include "e2e/InstrumentFixture.h"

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


