#include "plugin/TheProcessor.h"
#include "model/TheModel.h"
#include "foundation/NameLookups.h"
#include "params/HostParameter.h"
#include "support/StateTestSupport.h"
#include "support/FactorySet.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <utility>

using namespace tessaron;

struct RampCase { double rate; int length; };
class LoadingRamp : public ::testing::TestWithParam<RampCase> {};

TEST_P (LoadingRamp, LastsTheSinglePrecisionTimeAndLandsOnItsTarget)
{
    TheModel::LinearGain gain;
    gain.reset (GetParam().rate);
    EXPECT_EQ (gain.ramp_length, GetParam().length);

    gain.set_target (1.0f);
    EXPECT_EQ (gain.next(), 1.0f) << "the first target is taken at once";

    gain.set_target (0.0f);
    float last = 1.0f;
    for (int i = 0; i < GetParam().length; ++i)
    {
        const float g = gain.next();
        ASSERT_LT (g, last);
        last = g;
    }
    EXPECT_EQ (last, 0.0f);
    EXPECT_FALSE (gain.is_smoothing());
}

INSTANTIATE_TEST_SUITE_P (Rates, LoadingRamp, ::testing::Values (RampCase { 48000.0, 959 }, RampCase { 44100.0, 881 }));

namespace
{

struct AudioPathFixture : ::testing::Test
{
    AudioPathFixture()
    {
        processor.setPlayConfigDetails (0, 2, 48000.0, 32);
        processor.prepareToPlay (48000.0, 32);
        test::pump_until ([this] { return ! model().is_loading(); }, test::load_wait_ms);
    }

    TheModel& model() { return *processor.model; }

    void process (std::initializer_list<juce::MidiMessage> events, int position = 0, int n = 32)
    {
        juce::MidiBuffer midi;
        for (const auto& e : events)
            midi.addEvent (e, position);
        model().process (midi, n);
        EXPECT_TRUE (midi.isEmpty()) << "the model sends no MIDI on";
    }

    test::LogCapture log;
    test::TempFolder user;
    test::ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    test::InstalledFactorySet factory;
    TheProcessor processor;
};

} // namespace

TEST_F (AudioPathFixture, TheRecorderArmsOnThePhrasesFirstNoteAndRecordsFromIt)
{
    auto& rec = model().recording;
    EXPECT_EQ (rec.recording.length(), 30 * 48000);

    process ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) }, 10);
    EXPECT_EQ (rec.state, (int) LastSoundRecorder::recording_state);
    EXPECT_EQ (rec.start, 10);
    EXPECT_EQ (rec.recording.write_index.load(), 22);

    process ({ juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100) }, 5);
    EXPECT_EQ (rec.recording.write_index.load(), 54) << "a second note does not restart the phrase";

    process ({ juce::MidiMessage::noteOff (1, 60), juce::MidiMessage::noteOn (1, 64, (juce::uint8) 0) });
    EXPECT_EQ (rec.held, 0);

    process ({ juce::MidiMessage::noteOn (1, 67, (juce::uint8) 90) }, 0);
    EXPECT_EQ (rec.recording.write_index.load(), 32) << "a new phrase starts the recording again";
}

TEST_F (AudioPathFixture, NotesAreDroppedWhileLoadingAndPreviewNotesPlayAtTheStartOfASubBlock)
{
    auto& rec = model().recording;
    model().loading = 1;
    process ({ juce::MidiMessage::noteOn (3, 60, (juce::uint8) 100) });
    EXPECT_EQ (rec.held, 0);
    model().loading = 0;

    model().play_preview_note (60, 200);
    process ({});
    EXPECT_EQ (rec.held, 1);
    EXPECT_EQ (rec.start, 0);
    EXPECT_EQ (model().preview_note.load(), 60);

    model().play_preview_note (62, 90);   // the old preview note is released first
    process ({});
    EXPECT_EQ (rec.held, 1);

    // Requests coalesce (a press, a move to another key and the release between two blocks
    // leave only the release), so a release of any key ends the sounding preview note.
    model().stop_preview_note (50);
    process ({});
    EXPECT_EQ (rec.held, 0);
    EXPECT_EQ (model().preview_note.load(), -1);

    model().stop_preview_note (62);       // nothing sounds: nothing to end
    process ({});
    EXPECT_EQ (rec.held, 0);
    EXPECT_EQ (model().preview_note.load(), -1);
}

TEST_F (AudioPathFixture, AnEngineResetRequestedBetweenBlocksTakesEffectBeforeTheNextBlocksEvents)
{
    process ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) });
    model().request_engine_reset();
    process ({ juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100) });

    EXPECT_FALSE (model().engine_reset_requested.load());
    EXPECT_EQ (model().recording.held, 1) << "the count restarted at the reset, then the new note";
}

// The model's own timer runs every second for the life of the instance: it reads what it
// watches through handles kept from the start, and still follows a switch the host flips.
TEST_F (AudioPathFixture, TheModelsTimerFollowsTheLimiterWithoutLookingItUp)
{
    auto limiter = model().get_param ("limiter_on");
    ASSERT_NE (limiter, nullptr);
    auto* host = dynamic_cast<HostParameter*> (limiter->value.get());
    ASSERT_NE (host, nullptr);
    auto& timer = static_cast<juce::Timer&> (model());

    const name_lookups::Counting counting;
    for (const float on : { 1.0f, 0.0f, 1.0f })
    {
        std::thread ([&] { host->parameter->setValueNotifyingHost (on); }).join();
        const auto before = name_lookups::count();
        timer.timerCallback();
        EXPECT_EQ (name_lookups::count() - before, 0u) << "look-ups by name in one tick of the model's timer";
        // At 48 kHz the master section's multiband delays by 1 ms (48 samples) and the limiter
        // by 48 more while it is on.
        EXPECT_EQ (processor._latency_samples.load(), on > 0.5f ? 96 : 48) << "the tick after the host set the limiter to " << on;
    }
}

TEST_F (AudioPathFixture, TheLimiterSwitchReportsItsLatencyToTheProcessor)
{
    auto limiter = model().get_param ("limiter_on");
    ASSERT_NE (limiter, nullptr);
    auto* host = dynamic_cast<HostParameter*> (limiter->value.get());
    ASSERT_NE (host, nullptr);

    // From a page on the message thread, and from the host's automation on its audio thread,
    // where nothing is told and the model's timer finds the change.
    const std::pair<const char*, std::function<void (float)>> setters[] {
        { "message thread", [&] (float v) { limiter->set_value01 (v); } },
        { "host thread", [&] (float v) { std::thread ([&] { host->parameter->setValueNotifyingHost (v); }).join(); } },
    };

    for (const auto& [where, set] : setters)
    {
        SCOPED_TRACE (where);
        // The whole latency, as the next block finds it too: the multiband's 1 ms at 48 kHz, and
        // the limiter's 48 samples more while it is on.
        set (0.0f);
        EXPECT_TRUE (test::pump_until ([&] { return processor._latency_samples.load() == 48; }, 3000))
            << "waited 3 s for the latency of the limiter switched off, have " << processor._latency_samples.load();
        process ({});
        EXPECT_EQ (model().get_latency_samples(), 48);

        set (1.0f);
        EXPECT_TRUE (test::pump_until ([&] { return processor._latency_samples.load() == 96; }, 3000))
            << "waited 3 s for the latency of the limiter switched on, have " << processor._latency_samples.load();
        process ({});
        EXPECT_EQ (model().get_latency_samples(), 96);
    }
}
