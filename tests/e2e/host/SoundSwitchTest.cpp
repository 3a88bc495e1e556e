// A host that switches states while a chord plays: its audio thread renders the bundle without a
// pause while its interface thread hands over states; or, as an offline renderer does, one thread
// renders and hands the states over between two blocks. Each switch fades the sound out before
// anything changes and brings the new state in from silence: no step in the output is larger than
// the sounds' own, and no offset is left behind.

#include "e2e/InstrumentFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <iostream>
#include <thread>
#include <vector>

namespace sound_switch_test
{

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
        : plugin (hosted),
          left ((size_t) (seconds * rate)),
          right (left.size())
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
                                                     : juce::MidiMessage::noteOff (1, note),
                                   0);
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
    float step = 0.0f;           // the largest step from a switch's request until its new state sounds
    float own_step = 0.0f;       // the largest step of the chord in either state, from silence or
                                 // anywhere outside the switches
    float largest_offset = 0.0f; // the largest mean of the rest after a switch
};

/** The figures of a switching run: the largest step in each switch's stretch (from the block
    before its request until its new state has faded in) against the largest step elsewhere, and
    the offset the switches leave in the rests after them. */
void measure (SwitchFigures& figures, const std::vector<float>& left, const std::vector<float>& right, int n,
              const std::vector<int>& requested_at, const std::vector<int>& switched_at, double fade_in_seconds)
{
    const int gap_samples = (int) (gap_seconds * rate);

    // A switch's stretch runs from the block before its request until the new state has faded in.
    const int fade_in = (int) (fade_in_seconds * rate);
    std::vector<bool> in_switch ((size_t) n, false);
    for (size_t k = 0; k < switched_at.size(); ++k)
        for (int i = juce::jmax (0, requested_at[k] - block); i < juce::jmin (n, switched_at[k] + fade_in); ++i)
            in_switch[(size_t) i] = true;

    for (int i = 1; i < n; ++i)
    {
        const float step = std::max (std::abs (left[(size_t) i] - left[(size_t) i - 1]),
                                     std::abs (right[(size_t) i] - right[(size_t) i - 1]));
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
            sum_left += left[(size_t) i];
            sum_right += right[(size_t) i];
        }
        figures.largest_offset = std::max (figures.largest_offset,
                                           (float) std::max (std::abs (sum_left), std::abs (sum_right)) / (float) (to - from));
    }
}

/** Switches between the two states while the chord plays: the chord starts, sounds, the state
    switches under it, the chord's keys are let go, and after a short rest it starts again. */
SwitchFigures switch_while_playing (host::HostedPlugin& plugin, const juce::MemoryBlock& first, const juce::MemoryBlock& second,
                                    int switches)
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

    measure (figures, live.left, live.right, live.written(), requested_at, switched_at, 0.03);
    return figures;
}

/** The same run as an offline renderer plays it: one thread renders every block and hands the
    states over between two of them, so nothing renders while a change runs. */
SwitchFigures switch_between_blocks (host::HostedPlugin& plugin, const juce::MemoryBlock& first, const juce::MemoryBlock& second,
                                     int switches)
{
    SwitchFigures figures;
    figures.own_step = std::max (own_largest_step (plugin, first), own_largest_step (plugin, second));
    plugin.set_chunk (first);
    test::pump_messages (20);

    const int chord_blocks = (int) (chord_seconds * rate) / block, gap_blocks = (int) (gap_seconds * rate) / block;
    std::vector<float> left, right;
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    auto render = [&] (int blocks, int chord_change) {
        for (int b = 0; b < blocks; ++b)
        {
            midi.clear();
            if (b == 0 && chord_change != 0)
                for (const int note : chord)
                    midi.addEvent (chord_change == 1 ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 100)
                                                     : juce::MidiMessage::noteOff (1, note),
                                   0);
            buffer.clear();
            plugin.instance().processBlock (buffer, midi);
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
            right.insert (right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + block);
        }
    };

    render (4, 0);
    std::vector<int> switched_at;
    for (int k = 0; k < switches; ++k)
    {
        render (chord_blocks, 1);
        switched_at.push_back ((int) left.size());
        plugin.set_chunk (k % 2 == 0 ? second : first);
        render (gap_blocks, 2);
    }
    render (gap_blocks, 0);

    // The fade out comes after the change's call, then the killed voices end in silence (30 ms at
    // most) and the new state fades in.
    measure (figures, left, right, (int) left.size(), switched_at, switched_at, 0.05);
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
    expect_clean (switch_between_blocks (*plugin, start, start, switch_count()), "the same patch, between blocks");
}

TEST_F (SwitchWhilePlaying, OtherOutGainAndUnison)
{
    const auto other = start_with ({ { "master_gain", 0.75f }, { "unison", 1.0f } });
    ASSERT_NE (other, start);
    expect_clean (switch_while_playing (*plugin, start, other, switch_count()), "other out gain and unison");
    expect_clean (switch_between_blocks (*plugin, start, other, switch_count()), "other out gain and unison, between blocks");
}

TEST_F (SwitchWhilePlaying, APatchOfRandomValues)
{
    juce::Random random (108);
    std::vector<std::pair<juce::String, float>> values;
    for (auto* param : plugin->instance().getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (param);
            hosted != nullptr && param->getName (64) != "Bypass")
            values.emplace_back (hosted->getParameterID(), random.nextFloat());
    ASSERT_GT (values.size(), 100u);

    const auto random_patch = start_with (values);
    expect_clean (switch_while_playing (*plugin, start, random_patch, switch_count()), "random values");
    expect_clean (switch_between_blocks (*plugin, start, random_patch, switch_count()), "random values, between blocks");
}

TEST_F (SwitchWhilePlaying, EachFactoryPreset)
{
    int presets = 0;
    for (const auto& entry :
         juce::RangedDirectoryIterator (folders.factory.factory_presets(), true, "*.tessaron", juce::File::findFiles))
    {
        juce::MemoryBlock preset;
        ASSERT_TRUE (entry.getFile().loadFileAsData (preset));
        const auto name = entry.getFile().getFileNameWithoutExtension().toStdString();
        expect_clean (switch_while_playing (*plugin, start, preset, switch_count()), name);
        expect_clean (switch_between_blocks (*plugin, start, preset, switch_count()), name + ", between blocks");
        ++presets;
    }
    EXPECT_GT (presets, 0);
}

namespace
{

/** Two instances in one state play the same chord block by block; between two blocks the first
    is handed `other` on the thread that renders it, the second plays on. Returns the largest
    difference over the fade between the first and the second's sound under the fade's gain, and
    the second's peak there. */
std::pair<float, float> fade_against_the_old_sound (const juce::MemoryBlock& state, const juce::MemoryBlock& other)
{
    auto a = test::load_bundle (rate, block), b = test::load_bundle (rate, block);
    if (a == nullptr || b == nullptr)
        return { -1.0f, 0.0f };
    for (auto* p : { a.get(), b.get() })
    {
        p->set_chunk (state);
        test::pump_messages (20);
    }

    juce::AudioBuffer<float> out_a (2, block), out_b (2, block);
    juce::MidiBuffer midi;
    auto play = [&] (bool strike) {
        for (auto [p, out] : { std::pair { a.get(), &out_a }, std::pair { b.get(), &out_b } })
        {
            midi.clear();
            if (strike)
                for (const int note : chord)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            out->clear();
            p->instance().processBlock (*out, midi);
        }
    };
    for (int k = 0; k < (int) (chord_seconds * rate) / block; ++k)
        play (k == 4);

    a->set_chunk (other);
    play (false);

    // The gain of sample i of the fade, as the switch shapes it.
    const int fade = (int) std::round (0.005 * rate);
    float largest = 0.0f, peak = 0.0f;
    for (int i = 0; i < fade && i < block; ++i)
    {
        const float x = 1.0f - (float) (i + 1) / (float) fade, g = x * x * (3.0f - 2.0f * x);
        for (int ch = 0; ch < 2; ++ch)
        {
            largest = std::max (largest, std::abs (out_a.getSample (ch, i) - g * out_b.getSample (ch, i)));
            peak = std::max (peak, std::abs (out_b.getSample (ch, i)));
        }
    }
    return { largest, peak };
}

} // namespace

// An offline renderer hands the state over between two blocks on the thread that renders them:
// what follows the change is still the old sound, fading out, and only then the new one.
TEST_F (SwitchWhilePlaying, BetweenBlocksTheOldSoundFadesOutFirst)
{
    juce::Random random (108);
    std::vector<std::pair<juce::String, float>> values;
    for (auto* param : plugin->instance().getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (param);
            hosted != nullptr && param->getName (64) != "Bypass")
            values.emplace_back (hosted->getParameterID(), random.nextFloat());

    const std::pair<const char*, juce::MemoryBlock> others[] {
        { "other out gain and unison", start_with ({ { "master_gain", 0.75f }, { "unison", 1.0f } }) },
        { "random values", start_with (values) },
    };
    for (const auto& [name, other] : others)
    {
        const auto [difference, peak] = fade_against_the_old_sound (start, other);
        EXPECT_GT (peak, 0.01f) << name << ": the chord sounds when the state changes";
        EXPECT_LT (difference, 1.0e-5f) << name << ": the fade is not the old sound's";
    }
}

} // namespace sound_switch_test
