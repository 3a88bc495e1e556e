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

juce::MidiMessageSequence chord_phrase (double seconds)
{
    juce::MidiMessageSequence seq;
    for (int i = 0; i < 24; ++i)
    {
        const double t = 0.05 * i;
        seq.addEvent (juce::MidiMessage::noteOn (1 + i % 16, 36 + 2 * i, (juce::uint8) 90), t);
        seq.addEvent (juce::MidiMessage::noteOff (1 + i % 16, 36 + 2 * i), t + seconds * 0.6);
        seq.addEvent (juce::MidiMessage::pitchWheel (1 + i % 16, 9000), t + 0.01);
        seq.addEvent (juce::MidiMessage::controllerEvent (1, 74, i * 5), t + 0.02);
    }
    seq.updateMatchedPairs();
    return seq;
}

} // namespace

// The audio path renders a phrase with every voice, expression and controllers while the
// message thread adds and removes modulations and moves parameters: no heap allocation.
TEST (AudioPath, RendersAPhraseUnderModulationEditsWithoutAllocating)
{
    test::LogCapture log;
    test::TempFolder user;
    test::ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    test::InstalledFactorySet factory;

    constexpr double rate = 48000.0;
    constexpr int block = 256;
    TheProcessor processor;
    processor.setPlayConfigDetails (0, 2, rate, block);
    processor.prepareToPlay (rate, block);
    ASSERT_TRUE (test::pump_until ([&] { return ! processor.model->is_loading(); }, 2000));

    const auto phrase = chord_phrase (2.0);
    const auto total = (juce::int64) (2.5 * rate);

    // One pass to let every lazily built piece come into being, then the counted pass.
    auto render_pass = [&] (bool count, std::atomic<std::size_t>& allocations)
    {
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
    std::thread audio ([&] { render_pass (true, allocations); done = true; });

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
