#include "model/SoundSwitch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tessaron;

namespace
{
double elapsed_ms_since (double start)
{
    return juce::Time::getMillisecondCounterHiRes() - start;
}
} // namespace

// A load on an instance that has not rendered yet (a host sets the state before it plays) has no
// audio thread to wait for: the hold returns at once, and the first block that comes finds the
// engine quiet under the hold and is silent at once, its engine cleared.
TEST (SoundSwitch, AHoldBeforeTheFirstBlockIsNotWaitedOnAndTheFirstBlockIsSilent)
{
    SoundSwitch sound_switch;
    sound_switch.prepare (48000.0);

    const auto hold = sound_switch.hold();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_FALSE (sound_switch.wait_until_silent (hold, 20000, 30000));
    EXPECT_LT (elapsed_ms_since (start), 5000.0) << "waited for an audio thread that never rendered";

    const auto step = sound_switch.begin_block (false, true, 32);
    EXPECT_TRUE (step.clear_engine);
    EXPECT_TRUE (sound_switch.is_silent());

    sound_switch.release();
    float left[32] = {}, right[32] = {};
    for (int i = 0; i < 200 && ! sound_switch.is_open(); ++i)
    {
        sound_switch.begin_block (false, true, 32);
        sound_switch.apply (left, right, 32);
    }
    EXPECT_TRUE (sound_switch.is_open());
}

// Once an audio thread has rendered, a hold waits for it: its next blocks acknowledge the hold
// (here from a thread that renders again only after a pause longer than a host block), and an
// audio thread that stopped is given up on only after the idle time.
TEST (SoundSwitch, AHoldAfterRenderingWaitsForTheAudioThreadOrItsIdleTime)
{
    SoundSwitch sound_switch;
    sound_switch.prepare (48000.0);
    std::thread ([&] { sound_switch.begin_block (false, true, 32); }).join();

    {
        const auto hold = sound_switch.hold();
        std::atomic<bool> held_seen { false };
        std::thread audio ([&] {
            std::this_thread::sleep_for (std::chrono::milliseconds (30));
            sound_switch.begin_block (false, true, 32);
            held_seen = true;
        });
        EXPECT_TRUE (sound_switch.wait_until_silent (hold, 20000, 30000));
        EXPECT_TRUE (held_seen.load());
        audio.join();
        sound_switch.release();
    }

    const auto hold = sound_switch.hold();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_FALSE (sound_switch.wait_until_silent (hold, 100, 30000));
    EXPECT_GE (elapsed_ms_since (start), 100.0) << "gave up before the idle time";
    sound_switch.release();
}
