#include "support/AllocationGuard.h"
#include "plugin/TheProcessor.h"
#include "model/TheModel.h"
#include "support/StateTestSupport.h"
#include "support/FactorySet.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tessaron;

namespace
{

/** Every voice busy, then the note list's churn: note-offs, notes struck again while they sound,
    the same keys on other channels (MPE), a sustain pedal that ends the notes it held, per-channel
    bends, pressure and timbre. */
juce::MidiMessageSequence chord_phrase (double seconds)
{
    juce::MidiMessageSequence seq;
    for (int i = 0; i < 24; ++i)
    {
        const double t = 0.05 * i;
        const int channel = 2 + i % 15, note = 36 + 2 * i;
        seq.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) 90), t);
        seq.addEvent (juce::MidiMessage::noteOff (channel, note), t + seconds * 0.6);
        seq.addEvent (juce::MidiMessage::pitchWheel (channel, 9000), t + 0.01);
        seq.addEvent (juce::MidiMessage::controllerEvent (channel, 74, i * 5), t + 0.02);
        seq.addEvent (juce::MidiMessage::channelPressureChange (channel, 40 + i), t + 0.03);
    }

    for (int i = 0; i < 8; ++i)
    {
        // Struck again while sounding: the old note ends, a new one starts.
        seq.addEvent (juce::MidiMessage::noteOn (2 + i % 15, 36 + 2 * i, (juce::uint8) 70), 0.45 + 0.02 * i);
        // The same key on another channel, briefly.
        const int channel = 2 + (i + 5) % 15;
        seq.addEvent (juce::MidiMessage::noteOn (channel, 36 + 2 * i, (juce::uint8) 80), 0.9 + 0.03 * i);
        seq.addEvent (juce::MidiMessage::noteOff (channel, 36 + 2 * i), 1.0 + 0.03 * i);
    }

    // The zone's sustain pedal holds the notes released under it and ends them when it lifts.
    seq.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0.2);
    seq.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), seconds * 0.8);
    seq.updateMatchedPairs();
    return seq;
}

} // namespace

class AudioPathAtRate : public ::testing::TestWithParam<double>
{
};

// The audio path renders a phrase with every voice, expression and controllers while the
// message thread adds and removes modulations and moves parameters: no heap allocation. At 8 kHz
// the engine runs at four times the rate and the processor brings it down.
TEST_P (AudioPathAtRate, RendersAPhraseUnderModulationEditsWithoutAllocating)
{
    test::LogCapture log;
    test::TempFolder user;
    test::ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    test::InstalledFactorySet factory;

    const double rate = GetParam();
    constexpr int block = 256;
    TheProcessor processor;
    processor.setPlayConfigDetails (0, 2, rate, block);
    processor.prepareToPlay (rate, block);
    ASSERT_TRUE (test::pump_until ([&] { return ! processor.model->is_loading(); }, test::load_wait_ms));

    const auto phrase = chord_phrase (2.0);
    const auto total = (juce::int64) (2.5 * rate);

    // One pass to let every lazily built piece come into being, then the counted pass.
    auto render_pass = [&] (bool count, std::atomic<std::size_t>& allocations) {
        juce::AudioBuffer<float> buffer (2, block);
        std::unique_ptr<test::AllocationGuard> guard;
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        for (juce::int64 start = 0; start < total; start += block)
        {
            midi.clear();
            for (const auto* holder : phrase)
            {
                const auto at = (juce::int64) std::llround (holder->message.getTimeStamp() * rate);
                if (at >= start && at < start + block)
                    midi.addEvent (holder->message, (int) (at - start));
            }
            if (count && guard == nullptr)
                guard = std::make_unique<test::AllocationGuard>();
            processor.processBlock (buffer, midi);
        }
        if (guard != nullptr)
            allocations = guard->allocations();
    };

    std::atomic<std::size_t> warm_up_allocations { 0 }, allocations { 0 };
    render_pass (false, warm_up_allocations);

    std::atomic<bool> done { false };
    std::thread audio ([&] {
        render_pass (true, allocations);
        done = true;
    });

    auto& model = *processor.model;
    auto& mods = *model.modulation_registry;
    int edits = 0;
    while (! done)
    {
        const juce::String target = (edits % 2 == 0) ? "fil_cutoff_a" : "osc_tune";
        mods.add_modulation ("MAIN_ADSR_UUID", target, 0.3f);
        test::pump_messages (2);
        mods.remove_modulation ("MAIN_ADSR_UUID", target);
        if (auto p = model.get_param ("fx_wet"))
            p->set_value01 ((float) (edits % 10) / 10.0f);
        test::pump_messages (2);
        ++edits;
    }
    audio.join();

    EXPECT_GT (edits, 0);
    EXPECT_EQ (allocations.load(), 0u);
}

INSTANTIATE_TEST_SUITE_P (Rates, AudioPathAtRate, ::testing::Values (48000.0, 8000.0),
                          [] (const auto& info) { return "At" + std::to_string ((int) info.param); });
