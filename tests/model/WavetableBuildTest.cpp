// A state loaded while the host's audio thread renders: the message thread applies the tree and
// returns, the wavetable is built beside it while the sound switch holds the output silent, and
// the new sound comes in only with its table. A newer load supersedes one whose table is still
// being built, and an instance closed meanwhile leaves no thread behind.

#include "engine/wavetable/TessaronWaveTable.h"
#include "model/TheModel.h"
#include "model/WavetableBuild.h"
#include "plugin/TheProcessor.h"
#include "support/FactorySet.h"
#include "support/MessageLoop.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <thread>

namespace wavetable_build_test
{

using namespace tessaron;

namespace
{

constexpr double rate = 48000.0;
constexpr int block = 256;

int thread_count()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator ("/proc/self/task"))
        ++count;
    return count;
}

/** A table of frames that morph from a sine towards a bright pulse, stored under the name. */
juce::var stored_table (const juce::String& name, int frames, float brightness)
{
    juce::Array<float> level0;
    for (int f = 0; f < frames; ++f)
        for (int i = 0; i < TessaronWaveTable::frame_size; ++i)
        {
            const double phase = (double) i / TessaronWaveTable::frame_size;
            const double morph = brightness * (double) f / std::max (1, frames - 1);
            level0.add ((float) ((1.0 - morph) * std::sin (juce::MathConstants<double>::twoPi * phase)
                                 + morph * (phase < 0.3 ? 1.0 : -0.4)));
        }
    TessaronWaveTable table;
    EXPECT_TRUE (table.build_levels_as_stored (level0, TessaronWaveTable::frame_size, TessaronWaveTable::import_levels).wasOk());
    return table.to_var (name);
}

/** The host's audio thread: blocks at about the real time's pace with a chord held. After each
    block it notes whether the output could be heard (the switch not held silent) while the
    engine's table was not yet the one the test waits for. */
class AudioThread
{
public:
    explicit AudioThread (TheProcessor& p)
        : processor (p)
    {
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    bool wait_for_blocks (int count)
    {
        const int target = blocks.load() + count;
        for (int i = 0; i < 4000 && blocks.load() < target; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        return blocks.load() >= target;
    }

    /** From the next block on, one heard while the table is not this one counts. */
    void expect_table (const juce::String& name)
    {
        const juce::SpinLock::ScopedLockType guard (name_lock);
        expected = name;
    }

    std::atomic<int> heard_with_another_table { 0 };

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, block);
        bool struck = false;
        while (running.load())
        {
            juce::MidiBuffer midi;
            if (! struck)
                for (const int note : { 48, 55, 60 })
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
            struck = true;
            buffer.clear();
            processor.processBlock (buffer, midi);

            auto& model = *processor.model;
            juce::String wanted;
            {
                const juce::SpinLock::ScopedLockType guard (name_lock);
                wanted = expected;
            }
            // The slot's newest table is the one the oscillators take at their next sub-block.
            if (wanted.isNotEmpty() && ! model.sound_switch.is_silent() && model.synth->wavetable.load()->get_name() != wanted)
                ++heard_with_another_table;

            ++blocks;
            std::this_thread::sleep_for (std::chrono::microseconds ((int) (1.0e6 * block / rate)));
        }
    }

    TheProcessor& processor;
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    juce::SpinLock name_lock;
    juce::String expected;
    std::thread thread;
};

struct LoadBesideAudio : ::testing::Test
{
    LoadBesideAudio()
    {
        processor = std::make_unique<TheProcessor>();
        processor->setPlayConfigDetails (0, 2, rate, block);
        processor->prepareToPlay (rate, block);
        test::pump_until ([this] { return ! model().is_loading(); }, test::load_wait_ms);
    }

    TheModel& model() { return *processor->model; }

    /** This instance's state with another table in it. */
    juce::MemoryBlock chunk_with_table (const juce::var& table)
    {
        const auto before = model().plugin_state->get_wave_table();
        model().plugin_state->set_wave_table (table);
        juce::MemoryBlock chunk;
        processor->getStateInformation (chunk);
        model().plugin_state->set_wave_table (before);
        return chunk;
    }

    /** The name of the table a host chunk holds. */
    juce::String table_in (const juce::MemoryBlock& chunk)
    {
        const auto tree = juce::ValueTree::readFromData (chunk.getData(), chunk.getSize());
        const auto part = tree.getChildWithName ("PARTS").getChildWithName ("QX4_SPECIFIC_STATE");
        return TessaronWaveTable (part.getProperty ("QX4_WAVE_TABLE")).get_name();
    }

    void set (const juce::MemoryBlock& chunk) { processor->setStateInformation (chunk.getData(), (int) chunk.getSize()); }

    test::TempFolder user;
    test::ScopedEnvironment user_environment { "TESSARON_USER_DATA_DIR", user.folder.getFullPathName() };
    test::InstalledFactorySet factory;
    std::unique_ptr<TheProcessor> processor;
};

} // namespace

// The load returns with the new state in place while its table is still being built; the output
// stays silent until the engine has the table, and the new sound then comes in.
TEST_F (LoadBesideAudio, TheTableIsBuiltBesideTheMessageThreadAndTheSoundWaitsForIt)
{
    const auto chunk = chunk_with_table (stored_table ("Morph", 128, 1.0f));
    AudioThread audio (*processor);
    ASSERT_TRUE (audio.wait_for_blocks (40));

    set (chunk);
    // The load has waited for the silence: from here on nothing may be heard until the table is in.
    audio.expect_table ("Morph");
    EXPECT_TRUE (model().table_build->is_building()) << "the load waited for its table";

    // The host asks for the state at once: it is the one just set.
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    EXPECT_EQ (table_in (saved), "Morph");

    EXPECT_TRUE (model().table_build->wait_until_built (10000));
    ASSERT_TRUE (audio.wait_for_blocks (60));
    EXPECT_TRUE (model().sound_switch.is_open()) << "the new sound never came in";
    EXPECT_EQ (audio.heard_with_another_table.load(), 0) << "the output was heard before the table was in";
    EXPECT_EQ (model().get_wavetable()->get_name(), "Morph");
    EXPECT_EQ (model().get_wavetable()->get_frames(), 128);
}

// Loads that come while an earlier one's table is still being built: the last one wins, with its
// own table in the engine and its state in the chunk, and the switch opens once.
TEST_F (LoadBesideAudio, TheLastOfLoadsInQuickSuccessionWins)
{
    const auto first = chunk_with_table (stored_table ("First", 128, 1.0f));
    const auto second = chunk_with_table (stored_table ("Second", 64, 0.5f));
    const auto same_as_first = chunk_with_table (stored_table ("First", 128, 1.0f));

    struct Order
    {
        const char* name;
        std::vector<const juce::MemoryBlock*> chunks;
        const char* winner;
    };
    const Order orders[] = {
        { "first then second", { &first, &second }, "Second" },
        { "second then first", { &second, &first }, "First" },
        { "back and forth", { &first, &second, &first, &second, &first }, "First" },
        // The last load keeps the table the one before it is building: that build is the one
        // that completes the switch.
        { "again the table being built", { &second, &first, &same_as_first }, "First" },
    };

    AudioThread audio (*processor);
    ASSERT_TRUE (audio.wait_for_blocks (40));
    for (const auto& order : orders)
    {
        SCOPED_TRACE (order.name);
        for (const auto* chunk : order.chunks)
            set (*chunk);
        audio.expect_table (order.winner);

        juce::MemoryBlock saved;
        processor->getStateInformation (saved);
        EXPECT_EQ (table_in (saved), order.winner);

        EXPECT_TRUE (model().table_build->wait_until_built (10000));
        ASSERT_TRUE (audio.wait_for_blocks (60));
        EXPECT_TRUE (model().sound_switch.is_open()) << "the new sound never came in";
        EXPECT_EQ (model().get_wavetable()->get_name(), order.winner);
        test::pump_messages (20);
    }
    EXPECT_EQ (audio.heard_with_another_table.load(), 0) << "a table was heard that the last load does not hold";
}

// A table set at once (the wavetable menu, an undo) while a load's table is still being built
// supersedes it and lets the held sound in.
TEST_F (LoadBesideAudio, ATableSetWhileALoadBuildsSupersedesItsTable)
{
    const auto chunk = chunk_with_table (stored_table ("Loaded", 256, 1.0f));
    AudioThread audio (*processor);
    ASSERT_TRUE (audio.wait_for_blocks (40));

    set (chunk);
    audio.expect_table ("Chosen");
    ASSERT_TRUE (model().table_build->is_building());
    model().plugin_state->set_wave_table (stored_table ("Chosen", 8, 1.0f));

    EXPECT_TRUE (model().table_build->wait_until_built (10000));
    ASSERT_TRUE (audio.wait_for_blocks (60));
    test::pump_messages (20);
    EXPECT_TRUE (model().sound_switch.is_open());
    EXPECT_EQ (model().get_wavetable()->get_name(), "Chosen");
    EXPECT_EQ (audio.heard_with_another_table.load(), 0);
}

// Instances closed while the table of a load is still being built (the host stops its audio
// thread and deletes them at once) leave no thread of theirs behind, and the process stays whole.
TEST_F (LoadBesideAudio, InstancesClosedWhileTheirTableIsBuiltLeaveNoThread)
{
    const auto chunk = chunk_with_table (stored_table ("Large", 512, 1.0f));
    processor.reset();
    test::pump_messages (50);
    const int before = thread_count();

    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE (round);
        auto instance = std::make_unique<TheProcessor>();
        instance->setPlayConfigDetails (0, 2, rate, block);
        instance->prepareToPlay (rate, block);
        {
            AudioThread audio (*instance);
            ASSERT_TRUE (audio.wait_for_blocks (20));
            instance->setStateInformation (chunk.getData(), (int) chunk.getSize());
            EXPECT_TRUE (instance->model->table_build->is_building());
        }
        instance.reset();
        test::pump_messages (20);
        EXPECT_EQ (thread_count(), before);
    }
}

namespace
{

/** A build on a slot of its own, counting the switch releases it makes. */
struct BuildRig
{
    BuildRig()
    {
        WavetableBuild::Hooks hooks;
        hooks.close_switch = [this] { ++closed; };
        build = std::make_unique<WavetableBuild> (slot, std::move (hooks));
    }

    juce::String slot_name() { return slot.load() != nullptr ? slot.load()->get_name() : juce::String(); }

    WavetableSlot slot;
    std::atomic<int> closed { 0 };
    std::unique_ptr<WavetableBuild> build;
};

} // namespace

// The end of a change left to the build releases the switch with the table, once; a new change
// that takes the held switch over keeps it held, and its own end decides.
TEST (WavetableBuildSwitch, TheSwitchIsReleasedWithTheTableUnlessANewChangeHoldsIt)
{
    const auto table = stored_table ("Slow", 256, 1.0f);
    {
        BuildRig rig;
        rig.build->build (table);
        EXPECT_TRUE (rig.build->close_when_built());
        ASSERT_TRUE (rig.build->wait_until_built (10000));
        EXPECT_EQ (rig.closed.load(), 1);
        EXPECT_EQ (rig.slot_name(), "Slow");
        EXPECT_FALSE (rig.build->close_when_built()) << "nothing is built: the caller releases";
    }
    {
        BuildRig rig;
        rig.build->build (table);
        ASSERT_TRUE (rig.build->close_when_built());
        rig.build->hold_for_new_change();
        ASSERT_TRUE (rig.build->wait_until_built (10000));
        EXPECT_EQ (rig.closed.load(), 0) << "the switch was released in the middle of the new change";
        EXPECT_EQ (rig.slot_name(), "Slow");
    }
    {
        // A table ready at once supersedes the one being built and releases what waited for it.
        BuildRig rig;
        rig.build->build (table);
        ASSERT_TRUE (rig.build->close_when_built());
        rig.build->publish (std::make_shared<TessaronWaveTable> (stored_table ("Quick", 2, 1.0f)));
        EXPECT_EQ (rig.closed.load(), 1);
        EXPECT_FALSE (rig.build->is_building());
        juce::Thread::sleep (50);
        rig.build.reset(); // waits for the superseded build's thread
        EXPECT_EQ (rig.slot_name(), "Quick");
        EXPECT_EQ (rig.closed.load(), 1);
    }
}

// A build that a table ready at once superseded runs on to its end (nothing stops it: no newer
// build came to its thread) and is then dropped: the newer table stays in the slot, and the
// switch is released once, by the newer table.
TEST (WavetableBuildSwitch, ASupersededBuildRunToItsEndLeavesTheNewerTable)
{
    const auto table = stored_table ("Slow", 256, 1.0f);
    const int before = thread_count();
    BuildRig rig;
    rig.build->build (table);
    ASSERT_TRUE (rig.build->close_when_built());
    rig.build->publish (std::make_shared<TessaronWaveTable> (stored_table ("Quick", 2, 1.0f)));
    ASSERT_GT (thread_count(), before) << "the old build ended before the newer table came: nothing was superseded";

    // The build's thread ends once its job returned.
    for (int waited = 0; thread_count() > before && waited < 20000; waited += 5)
        juce::Thread::sleep (5);
    ASSERT_EQ (thread_count(), before) << "the superseded build is still running";

    EXPECT_EQ (rig.slot_name(), "Quick");
    EXPECT_EQ (rig.closed.load(), 1);
    EXPECT_FALSE (rig.build->is_building());
}

} // namespace wavetable_build_test
