// A host that switches states while a chord plays: its audio thread renders the bundle without a
// pause while its interface thread hands over states. Each switch fades the sound out before
// anything changes and brings the new state in from silence: no step in the output is larger than
// the sounds' own, and no offset is left behind.

#include "InstrumentFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <iostream>
#include <thread>
#include <vector>

using namespace tessaron;

namespace
{

constexpr double rate = 48000.0;
constexpr int block = 256;
constexpr int chord[] = { 48, 55, 60, 64, 67 };
constexpr double chord_seconds = 0.6, gap_seconds = 0.06;

/** The bundle rendered by an audio thread of its own, as a host's audio thread renders it beside
    the host's interface thread; paced at four times the real time. */
class LiveHost
{
public:
    LiveHost (host::HostedPlugin& hosted, double seconds)
        : plugin (hosted), left ((size_t) (seconds * rate)), right (left.size())
    {
        audio = std::thread ([this] { run(); });
    }

    ~LiveHost() { stop(); }

    void stop()
    {
        running = false;
        if (audio.joinable())
            audio.join();
    }

    /** The chord starts (or ends) at the next host block. */
    void play_chord (bool on) { pending = on ? 1 : 2; }
    int written() const { return rendered.load(); }
    bool wait_for (int samples)
    {
        const int target = written() + samples;
        while (written() < target)
        {
            if (! running.load())
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return true;
    }

    host::HostedPlugin& plugin;
    std::vector<float> left, right;

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        const auto start = std::chrono::steady_clock::now();

        for (int at = 0; running.load() && at + block <= (int) left.size(); at += block)
        {
            std::this_thread::sleep_until (start + std::chrono::microseconds ((juce::int64) (at / rate / 4.0 * 1.0e6)));

            midi.clear();
            if (const int chord_change = pending.exchange (0); chord_change != 0)
                for (const int note : chord)
                    midi.addEvent (chord_change == 1 ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 100)
                                                     : juce::MidiMessage::noteOff (1, note), 0);
            buffer.clear();
            plugin.instance().processBlock (buffer, midi);
            std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + block, left.begin() + at);
            std::copy (buffer.getReadPointer (1), buffer.getReadPointer (1) + block, right.begin() + at);
            rendered = at + block;
        }
        running = false;
    }

    std::atomic<bool> running { true };
    std::atomic<int> pending { 0 }, rendered { 0 };
    std::thread audio;
};

/** The largest step of the chord in one state, held longer than the switching run holds it and
    then let go, as it sounds from silence without a switch. */
float own_largest_step (host::HostedPlugin& plugin, const juce::MemoryBlock& chunk)
{
    plugin.set_chunk (chunk);
    test::pump_messages (20);
    plugin.render ({}, 0.2, block);

    juce::MidiMessageSequence notes;
    for (const int note : chord)
    {
        notes.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0.0);
        notes.addEvent (juce::MidiMessage::noteOff (1, note), chord_seconds + 0.3);
    }
    const auto out = plugin.render (notes, chord_seconds + 0.6, block);

    float largest = 0.0f;
    for (int i = 1; i < out.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            largest = std::max (largest, std::abs (out.getSample (ch, i) - out.getSample (ch, i - 1)));
    return largest;
}

struct SwitchFigures
{
    float step = 0.0f;             // the largest step from a switch's request until its new state sounds
    float own_step = 0.0f;         // the largest step of the chord in either state, from silence or
                                   // anywhere outside the switches
    float largest_offset = 0.0f;   // the largest mean of the rest after a switch
};

/** Switches between the two states while the chord plays: the chord starts, sounds, the state
    switches under it, the chord's keys are let go, and after a short rest it starts again. */
SwitchFigures switch_while_playing (host::HostedPlugin& plugin, const juce::MemoryBlock& first,
                                    const juce::MemoryBlock& second, int switches)
{
    SwitchFigures figures;
    figures.own_step = std::max (own_largest_step (plugin, first), own_largest_step (plugin, second));
    plugin.set_chunk (first);
    test::pump_messages (20);

    const int chord_samples = (int) (chord_seconds * rate), gap_samples = (int) (gap_seconds * rate);
    LiveHost live (plugin, 0.5 + (switches + 2) * (chord_seconds + gap_seconds + 0.3));
    live.wait_for (4 * block);

    std::vector<int> requested_at, switched_at;
    for (int k = 0; k < switches; ++k)
    {
        live.play_chord (true);
        if (! live.wait_for (chord_samples))
            break;
        requested_at.push_back (live.written());
        plugin.set_chunk (k % 2 == 0 ? second : first);
        switched_at.push_back (live.written());
        live.play_chord (false);
        if (! live.wait_for (gap_samples))
            break;
    }
    live.wait_for (gap_samples);
    live.stop();
    EXPECT_EQ ((int) switched_at.size(), switches) << "the audio thread's buffer ran out";

    const int n = live.written();

    // A switch's stretch runs from the block before its request until the new state has faded in.
    const int fade_in = (int) (0.03 * rate);
    std::vector<bool> in_switch ((size_t) n, false);
    for (size_t k = 0; k < switched_at.size(); ++k)
        for (int i = juce::jmax (0, requested_at[k] - block); i < juce::jmin (n, switched_at[k] + fade_in); ++i)
            in_switch[(size_t) i] = true;

    for (int i = 1; i < n; ++i)
    {
        const float step = std::max (std::abs (live.left[(size_t) i] - live.left[(size_t) i - 1]),
                                     std::abs (live.right[(size_t) i] - live.right[(size_t) i - 1]));
        auto& largest = in_switch[(size_t) i] ? figures.step : figures.own_step;
        largest = std::max (largest, step);
    }

    // Between a switch and the next chord nothing is played: whatever the switch left would show
    // as an offset there.
    const int settle = (int) (0.015 * rate);
    for (const int at : switched_at)
    {
        const int from = at + settle, to = juce::jmin (n, at + gap_samples);
        if (to - from < block)
            continue;
        double sum_left = 0.0, sum_right = 0.0;
        for (int i = from; i < to; ++i)
        {
            sum_left += live.left[(size_t) i];
            sum_right += live.right[(size_t) i];
        }
        figures.largest_offset = std::max (figures.largest_offset, (float) std::max (std::abs (sum_left), std::abs (sum_right)) / (float) (to - from));
    }
    return figures;
}

int switch_count()
{
    const auto asked = juce::SystemStats::getEnvironmentVariable ("TESSARON_SWITCH_COUNT", {}).getIntValue();
    return asked > 0 ? asked : 16;
}

void expect_clean (const SwitchFigures& figures, const std::string& name)
{
    std::cout << name << ": largest step " << figures.step << ", the sounds' own " << figures.own_step
              << ", largest offset after a switch " << figures.largest_offset << std::endl;
    EXPECT_GT (figures.own_step, 0.0f) << name;
    EXPECT_LE (figures.step, figures.own_step) << name;
    EXPECT_LT (figures.largest_offset, 1.0e-4f) << name;
}

class SwitchWhilePlaying : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugin = test::load_bundle (rate, block);
        ASSERT_NE (plugin, nullptr);
        start = plugin->get_chunk();
    }

    /** The start state with the given parameters (VST3 ids or names) at normalised values. */
    juce::MemoryBlock start_with (const std::vector<std::pair<juce::String, float>>& values)
    {
        plugin->set_chunk (start);
        for (const auto& [id, value] : values)
        {
            auto* param = plugin->find_parameter (id);
            EXPECT_NE (param, nullptr) << id;
            if (param != nullptr)
                param->setValueNotifyingHost (value);
        }
        plugin->render ({}, 0.01, block);
        auto chunk = plugin->get_chunk();
        plugin->set_chunk (start);
        return chunk;
    }

    test::InstrumentFolders folders;
    std::unique_ptr<host::HostedPlugin> plugin;
    juce::MemoryBlock start;
};

} // namespace

TEST_F (SwitchWhilePlaying, TheSamePatchAgain)
{
    expect_clean (switch_while_playing (*plugin, start, start, switch_count()), "the same patch");
}

TEST_F (SwitchWhilePlaying, OtherOutGainAndUnison)
{
    const auto other = start_with ({ { "master_gain", 0.75f }, { "unison", 1.0f } });
    ASSERT_NE (other, start);
    expect_clean (switch_while_playing (*plugin, start, other, switch_count()), "other out gain and unison");
}

TEST_F (SwitchWhilePlaying, APatchOfRandomValues)
{
    juce::Random random (108);
    std::vector<std::pair<juce::String, float>> values;
    for (auto* param : plugin->instance().getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (param); hosted != nullptr && param->getName (64) != "Bypass")
            values.emplace_back (hosted->getParameterID(), random.nextFloat());
    ASSERT_GT (values.size(), 100u);

    expect_clean (switch_while_playing (*plugin, start, start_with (values), switch_count()), "random values");
}

TEST_F (SwitchWhilePlaying, EachFactoryPreset)
{
    int presets = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (folders.factory.factory_presets(), true, "*.tessaron", juce::File::findFiles))
    {
        juce::MemoryBlock preset;
        ASSERT_TRUE (entry.getFile().loadFileAsData (preset));
        expect_clean (switch_while_playing (*plugin, start, preset, switch_count()), entry.getFile().getFileNameWithoutExtension().toStdString());
        ++presets;
    }
    EXPECT_GT (presets, 0);
}
