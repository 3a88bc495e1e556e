#include "plugin/TheProcessor.h"
#include "model/TheModel.h"
#include "foundation/text/NameLookups.h"
#include "params/HostParameter.h"
#include "support/StateTestSupport.h"
#include "support/FactorySet.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

using namespace tessaron;

struct RampCase
{
    double rate;
    int length;
};
class LoadingRamp : public ::testing::TestWithParam<RampCase>
{
};

TEST_P (LoadingRamp, LastsTheSinglePrecisionTimeAndLandsOnItsTarget)
{
    // The model's fade around a load, prepared as the model prepares it.
    Smoother gain { TheModel::loading_ramp_seconds };
    gain.prepare (GetParam().rate);
    gain.set_jump();
    EXPECT_EQ (gain.get_ramp_steps(), GetParam().length);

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
        // Over the init patch, whose filter adds no latency of its own.
        model().load_init_patch ({});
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

    model().play_preview_note (62, 90); // the old preview note is released first
    process ({});
    EXPECT_EQ (rec.held, 1);

    // Requests coalesce (a press, a move to another key and the release between two blocks
    // leave only the release), so a release of any key ends the sounding preview note.
    model().stop_preview_note (50);
    process ({});
    EXPECT_EQ (rec.held, 0);
    EXPECT_EQ (model().preview_note.load(), -1);

    model().stop_preview_note (62); // nothing sounds: nothing to end
    process ({});
    EXPECT_EQ (rec.held, 0);
    EXPECT_EQ (model().preview_note.load(), -1);
}

TEST_F (AudioPathFixture, AnEngineResetRequestedWhileNothingSoundsTakesEffectBeforeTheNextBlocksEvents)
{
    for (int i = 0; i < 20; ++i)
        process ({});
    model().request_engine_reset();
    process ({ juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100) });

    EXPECT_FALSE (model().engine_reset_requested.load());
    EXPECT_EQ (model().recording.held, 1) << "the note after the reset plays at once";
}

// A reset while a note sounds fades the output out over 5 ms (240 samples at 48 kHz, a smooth
// step), clears the engine once silent, holds the notes that came meanwhile, and plays them as
// soon as the killed voices have ended and the output has faded in again.
TEST_F (AudioPathFixture, AnEngineResetWhileANoteSoundsFadesOutFirstAndPlaysAgainAfter)
{
    auto peak = [this] (int n = 32) {
        float largest = 0.0f;
        for (int i = 0; i < n; ++i)
            largest = std::max (
                { largest, std::abs (model().output_left[(size_t) i]), std::abs (model().output_right[(size_t) i]) });
        return largest;
    };

    process ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) });
    for (int i = 0; i < 100; ++i)
        process ({});
    const float sounding = peak();
    ASSERT_GT (sounding, 0.001f);

    model().request_engine_reset();
    const int fade_blocks = (240 + 31) / 32;
    for (int b = 0; b < fade_blocks; ++b)
    {
        process ({ juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100) });
        EXPECT_GT (peak(), b == 0 ? 0.5f * sounding : 0.0f) << "block " << b << " of the fade";
        EXPECT_TRUE (model().engine_reset_requested.load()) << "the engine is cleared only once silent";
    }
    EXPECT_EQ (peak (240 - 32 * (fade_blocks - 1)), peak()) << "the fade ends on its 240th sample";

    process ({ juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100) });
    EXPECT_EQ (peak(), 0.0f);
    EXPECT_FALSE (model().engine_reset_requested.load());
    EXPECT_EQ (model().recording.held, 0) << "the notes played during the fade wait";

    int silent_blocks = 0;
    for (; silent_blocks < 100 && ! model().sound_switch.is_open(); ++silent_blocks)
        process ({});
    EXPECT_LE (silent_blocks * 32, 48000 * 3 / 100 + 32 + 240) << "silent at most the settle time and the fade in";
    EXPECT_EQ (model().recording.held, fade_blocks + 1) << "every held note starts once the sound is back";

    process ({ juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100) });
    for (int i = 0; i < 100; ++i)
        process ({});
    EXPECT_EQ (model().recording.held, fade_blocks + 2);
    EXPECT_GT (peak(), 0.001f) << "a note after the reset sounds";
}

// A change of the whole sound made on the message thread while an audio thread renders waits for
// the audio thread's silence before it changes anything, holds it while the change lasts, and the
// sound comes back after it.
TEST_F (AudioPathFixture, ASoundSwitchBesideARenderingAudioThreadBeginsOnlyOnceSilent)
{
    std::atomic<bool> running { true };
    std::atomic<bool> strike { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        juce::MidiBuffer midi;
        while (running.load())
        {
            if (strike.exchange (false))
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + blocks.load() % 12, (juce::uint8) 100), 0);
            model().process (midi, 32);
            ++blocks;
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE (k);
        strike = true;
        const int from = blocks.load();
        while (blocks.load() < from + 200)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        model().begin_sound_switch();
        EXPECT_TRUE (model().sound_switch.is_silent()) << "the change may begin";
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        EXPECT_TRUE (model().sound_switch.is_silent()) << "held while the change lasts";
        model().end_sound_switch();

        const int released = blocks.load();
        while (! model().sound_switch.is_open() && blocks.load() < released + 500)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        EXPECT_TRUE (model().sound_switch.is_open());
    }

    running = false;
    audio.join();
}

// A silent instance rests once its output has stayed below the floor for half a second, and wakes
// in the block of the next note, which sounds in it.
TEST_F (AudioPathFixture, ASilentInstanceRestsAndTheNextNoteWakesItInItsOwnBlock)
{
    auto peak = [this] {
        float largest = 0.0f;
        for (int i = 0; i < 32; ++i)
            largest = std::max (
                { largest, std::abs (model().output_left[(size_t) i]), std::abs (model().output_right[(size_t) i]) });
        return largest;
    };

    process ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) });
    for (int i = 0; i < 200; ++i)
        process ({});
    process ({ juce::MidiMessage::noteOff (1, 60) });

    int blocks = 0;
    while (! model().rest.is_resting() && blocks < 48000 * 3 / 32)
    {
        process ({});
        ++blocks;
    }
    ASSERT_TRUE (model().rest.is_resting());
    const int quiet_from = blocks - (int) (0.5 * 48000 / 32);
    EXPECT_GT (quiet_from, 0) << "the release and the tails first fall below the floor";
    EXPECT_LT (quiet_from, 48000 / 32) << "within a second of the note's end";

    process ({});
    EXPECT_TRUE (model().rest.is_resting());
    EXPECT_EQ (peak(), 0.0f);

    process ({ juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100) });
    EXPECT_FALSE (model().rest.is_resting());
    EXPECT_EQ (model().recording.held, 1);
    for (int i = 0; i < 50; ++i)
        process ({});
    EXPECT_GT (peak(), 0.001f);
}

// While the instance rests, the global sources move on unheard, yet a display still sees them
// move: a free-running global LFO shows, block by block, the values it shows in a twin kept awake
// by a controller message in every block.
TEST_F (AudioPathFixture, WhileItRestsAGlobalLfoShowsTheValuesItShowsAwake)
{
    TheProcessor awake;
    awake.prepareToPlay (48000.0, 32);
    test::pump_until ([&awake] { return ! awake.model->is_loading(); }, test::load_wait_ms);
    awake.model->load_init_patch ({});
    test::pump_until ([&awake] { return ! awake.model->is_loading(); }, test::load_wait_ms);
    for (auto* m : { &model(), awake.model.get() })
        for (const auto& [id, value] :
             { std::pair { "uni1_type", 0.0f }, std::pair { "cfo1_POLY", 0.0f }, std::pair { "cfo1_RATE", 0.6f } })
            m->get_param (id)->set_value01 (value);

    const auto lfo = model().mod_src_provider->get_mod_src ("UNI_1");
    const auto twin = awake.model->mod_src_provider->get_mod_src ("UNI_1");
    ASSERT_TRUE (lfo != nullptr && twin != nullptr);

    const auto both = [&] (std::initializer_list<juce::MidiMessage> events, bool keep_awake) {
        process (events);
        juce::MidiBuffer midi;
        for (const auto& e : events)
            midi.addEvent (e, 0);
        if (keep_awake)
            midi.addEvent (juce::MidiMessage::controllerEvent (2, 3, 0), 0);
        awake.model->process (midi, 32);
    };
    both ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) }, false);
    for (int i = 0; i < 50; ++i)
        both ({}, false);
    both ({ juce::MidiMessage::noteOff (1, 60) }, false);
    for (int i = 0; i < 48000 * 3 / 32 && ! model().rest.is_resting(); ++i)
        both ({}, true);
    ASSERT_TRUE (model().rest.is_resting());
    ASSERT_FALSE (awake.model->rest.is_resting());

    float lowest = 1.0f, highest = -1.0f;
    for (int i = 0; i < 48000 * 2 / 32; ++i)
    {
        both ({}, true);
        ASSERT_TRUE (model().rest.is_resting());
        ASSERT_NEAR (lfo->get_shown_value(), twin->get_shown_value(), 1.0e-6f) << "block " << i;
        lowest = std::min (lowest, lfo->get_shown_value());
        highest = std::max (highest, lfo->get_shown_value());
    }
    EXPECT_GT (highest - lowest, 0.1f) << "the LFO moves";
}

namespace
{

struct TailRestCase
{
    const char* name;
    const char* block;
    std::vector<std::pair<const char*, float>> settings;
    double rests_within; // seconds after the last sample at or above the floor
};

std::ostream& operator<< (std::ostream& os, const TailRestCase& c)
{
    return os << c.name;
}

class TailedInstance : public AudioPathFixture, public ::testing::WithParamInterface<TailRestCase>
{
};

} // namespace

// An effect in the strip keeps a silent instance awake while it holds sound it may yet play, and
// no longer: once its tail has died below the floor the instance rests within the effect's
// memory (its longest line, its silence window) and the half second, not the minutes the
// effect declares as its longest tail.
TEST_P (TailedInstance, RestsSoonAfterItsEffectsTailHasDied)
{
    const auto& c = GetParam();
    model().get_param ("fx1_on")->set_value01 (1.0f);
    model().get_param ("fx_wet")->set_value01 (1.0f);
    auto block = model().fx_chain->get_block_by_instance_id (c.block);
    ASSERT_NE (block, nullptr);
    model().fx_strip->add_module (*block);
    for (const auto& [id, value] : c.settings)
    {
        auto param = model().get_param (id);
        ASSERT_NE (param, nullptr) << id;
        param->set_value01 (value);
    }
    test::pump_messages (50);

    constexpr int per_second = 48000 / 32;
    process ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) });
    for (int i = 0; i < per_second / 10; ++i)
        process ({});
    process ({ juce::MidiMessage::noteOff (1, 60) });

    int last_sound = -1, rested_at = -1;
    bool held_before_rest = false;
    for (int b = 0; b < 40 * per_second && rested_at < 0; ++b)
    {
        process ({});
        if (model().rest.is_resting())
        {
            rested_at = b;
            break;
        }
        float largest = 0.0f;
        for (int i = 0; i < 32; ++i)
            largest = std::max (
                { largest, std::abs (model().output_left[(size_t) i]), std::abs (model().output_right[(size_t) i]) });
        if (largest >= 1.0e-6f)
            last_sound = b;
        held_before_rest |= block->holds_sound();
    }

    ASSERT_GE (rested_at, 0) << "still awake 40 s after the note";
    EXPECT_TRUE (held_before_rest) << "the effect took the note in";
    EXPECT_GT (last_sound, per_second) << "the tail sounds on for more than a second after the note";
    EXPECT_GE (rested_at - last_sound, per_second / 2) << "half a second of quiet first";
    EXPECT_LT (rested_at - last_sound, (int) (c.rests_within * per_second))
        << "rested " << (rested_at - last_sound) / (double) per_second << " s after the last sound";
    EXPECT_FALSE (block->holds_sound());
}

INSTANTIATE_TEST_SUITE_P (
    Blocks, TailedInstance,
    ::testing::Values (
        // The delay's silence window is 6 s; its line 5 s.
        TailRestCase { "Delay", "DelayFx_1", { { "fx1_DelayFx_1_Feedback", 0.6f }, { "fx1_DelayFx_1_Wet", 1.0f } }, 7.0 },
        // The dual delay's lines hold 5 s and a little more, rounded to a power of two.
        TailRestCase { "DualDelay",
                       "DualDelayFx_1",
                       { { "fx1_DualDelayFx_1_Feedback_L", 0.6f },
                         { "fx1_DualDelayFx_1_Feedback_R", 0.6f },
                         { "fx1_DualDelayFx_1_Wet", 1.0f } },
                       6.5 },
        // Its loops go round behind gates that stay shut for a while.
        TailRestCase { "Looper", "Loophole_1", { { "fx1_Loophole_1_Decay", 0.3f }, { "fx1_Loophole_1_Wet", 1.0f } }, 4.0 },
        // Silence windows of 2 s.
        TailRestCase { "Grains", "GrainFx_1", { { "fx1_GrainFx_1_Wet", 1.0f } }, 3.0 },
        TailRestCase { "Reverb", "ReverbFx_1", { { "fx1_ReverbFx_1_Wet", 1.0f } }, 3.0 },
        TailRestCase { "Clouds", "CloudsFx_1", { { "fx1_CloudsFx_1_Wet", 1.0f } }, 3.0 },
        TailRestCase { "Shimmer", "ShimmerFx_1", { { "fx1_ShimmerFx_1_Wet", 1.0f } }, 3.0 }),
    [] (const auto& info) { return std::string (info.param.name); });

// The model's timers run for the life of the instance: they read what they watch through
// handles kept from the start, and follow a switch the host flips off the message thread within
// a few of the watch's 20 ms ticks.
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
        test::pump_messages (60);
        EXPECT_EQ (name_lookups::count() - before, 0u) << "look-ups by name in the model's timers";
        // At 48 kHz the master section's multiband delays by 1 ms (48 samples) and the limiter
        // by 48 more while it is on.
        EXPECT_EQ (processor._latency_samples.load(), on > 0.5f ? 96 : 48) << "60 ms after the host set the limiter to " << on;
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

namespace
{

struct TailSwitchCase
{
    const char* name;
    bool whole_switch; // a change of sound held open, else an engine reset alone
};

std::ostream& operator<< (std::ostream& os, const TailSwitchCase& c)
{
    return os << c.name;
}

class TailAtASwitch : public AudioPathFixture, public ::testing::WithParamInterface<TailSwitchCase>
{
};

} // namespace

// No voice sounds, but the reverb's tail still rings: the switch fades the tail out as it fades a
// chord (a clear of the silent engine at once would cut the tail off in one step), then clears it,
// so nothing of it is left when the sound comes back.
TEST_P (TailAtASwitch, FadesTheRingingTailOutBeforeItClearsIt)
{
    model().get_param ("fx1_on")->set_value01 (1.0f);
    model().get_param ("fx_wet")->set_value01 (1.0f);
    auto block = model().fx_chain->get_block_by_instance_id ("ReverbFx_1");
    ASSERT_NE (block, nullptr);
    model().fx_strip->add_module (*block);
    model().get_param ("fx1_ReverbFx_1_Wet")->set_value01 (1.0f);
    test::pump_messages (50);

    auto peak = [this] {
        float largest = 0.0f;
        for (int i = 0; i < 32; ++i)
            largest = std::max (
                { largest, std::abs (model().output_left[(size_t) i]), std::abs (model().output_right[(size_t) i]) });
        return largest;
    };

    process ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) });
    for (int i = 0; i < 150; ++i)
        process ({});
    process ({ juce::MidiMessage::noteOff (1, 60) });
    int b = 0;
    for (; b < 48000 && model().synth->get_active_voice_count() > 0; ++b)
        process ({});
    process ({});
    ASSERT_EQ (model().synth->get_active_voice_count(), 0);
    const float ringing = peak();
    ASSERT_GT (ringing, 1.0e-3f) << "the tail has died before the voices ended";

    if (GetParam().whole_switch)
        model().begin_sound_switch();
    else
        model().request_engine_reset();

    process ({});
    EXPECT_GT (peak(), 0.5f * ringing) << "the tail was cut, not faded";
    for (int k = 0; k < 8; ++k)
        process ({});
    EXPECT_EQ (peak(), 0.0f) << "silent once the fade is over";

    if (GetParam().whole_switch)
        model().end_sound_switch();
    for (int k = 0; k < 200 && ! model().sound_switch.is_open(); ++k)
        process ({});
    ASSERT_TRUE (model().sound_switch.is_open());
    float after = 0.0f;
    for (int k = 0; k < 100; ++k)
    {
        process ({});
        after = std::max (after, peak());
    }
    EXPECT_LT (after, 1.0e-6f) << "the tail came back after the switch";
}

INSTANTIATE_TEST_SUITE_P (Switches, TailAtASwitch,
                          ::testing::Values (TailSwitchCase { "EngineReset", false }, TailSwitchCase { "SoundSwitch", true }),
                          [] (const auto& info) { return std::string (info.param.name); });
