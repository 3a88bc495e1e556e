/*
 * Checks the step sequencer by feeding it MIDI in blocks of 32 samples and comparing the notes,
 * step numbers and signals that come out with sample-exact expectations. Most tests set parameters
 * first, switch the sequencer on, then call a helper that cuts a span of time into blocks, carries
 * an absolute clock from call to call and returns the output with absolute times. Step and
 * retrigger signals reach the recorded lists only when they are dispatched, which that helper does
 * after each block. Tests that drive the sequencer directly must keep time and dispatch for
 * themselves. The last two tests try the lane modifiers and their text on their own.
 */
#include "support/AllocationGuard.h"
#include "engine/seq/Sequencer.h"
#include "params/HostParameterLayout.h"
#include "params/ParamRegistry.h"
#include "params/ParamTables.h"
#include "support/SilentProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <thread>
#include <set>
#include <vector>

namespace tessaron
{
namespace
{

struct Played
{
    juce::int64 time; // absolute sample
    juce::MidiMessage message;
};

/** A sequencer on the instrument's real parameters, run in sub-blocks of 32 samples at 48 kHz
    and 120 bpm from the host. */
class SequencerFixture : public ::testing::Test
{
protected:
    // Runs once for each suite built on this fixture, before the suite's first fixture object
    // exists, so the definitions are in place when the members below build the parameter layout.
    static void SetUpTestSuite() { define_all_params(); }

    SequencerFixture()
    {
        seq.sample_rate = 48000.0;
        seq.on_step.connect (&listener, [this] (int counter) { steps.push_back (counter); });
        seq.retrigger.connect (&listener, [this] { ++retriggers; });
    }

    // The callbacks write to `steps` and `retriggers`, and `steps` is destroyed before `listener`
    // and `seq`. Disconnecting first means that no signal can reach a vector that is already gone.
    ~SequencerFixture() override { listener.disconnect(); }

    // The value is in the parameter's own units, such as 300 for a tempo. The looked-up pointer is
    // used unchecked, so the id has to exist.
    void set (const juce::String& id, float plain) { registry.get_param (id)->set_value (plain); }
    // Picks a choice by its visible text, which must match an entry exactly: the index comes from
    // a search, and a text that isn't found gives no valid index.
    void set_choice (const juce::String& id, const juce::String& text)
    {
        auto p = registry.get_param (id);
        p->set_choice_index (p->def.choices.indexOf (text));
    }

    /** Switches the sequencer on; the switching block only flushes, the clock starts after it. */
    void switch_on()
    {
        // These 32 samples are not added to `clock`. The sequencer starts counting after the
        // switching block, so the fixture's time 0 is the first sample that it sequences.
        set ("seq_on", 1);
        juce::MidiBuffer empty;
        seq.process (empty, 32);
    }

    /** Runs from the current time for n samples; input events at absolute times. */
    std::vector<Played> run (juce::int64 n, const std::multimap<juce::int64, juce::MidiMessage>& input = {})
    {
        std::vector<Played> out;

        // Only whole blocks are run, so n is in effect rounded up to a multiple of 32: run (100)
        // moves the clock by 128. The clock is a member, so the next call goes on where this one
        // ended.
        for (juce::int64 end = clock + n; clock < end; clock += 32)
        {
            juce::MidiBuffer midi;
            // Each block takes the events from its first sample up to, but not including, the next
            // block's first sample. An event at 100 goes into the block at 96 with offset 4; one
            // before the current clock is never delivered.
            for (auto it = input.lower_bound (clock); it != input.end() && it->first < clock + 32; ++it)
                midi.addEvent (it->second, (int) (it->first - clock));

            seq.process (midi, 32);
            // Without this the step and retrigger callbacks would not have run by the time a test
            // reads `steps` or `retriggers`.
            seq.dispatch_signals();

            // The sequencer writes its output into the buffer that brought the input, so what is
            // read here is what it left or added, moved back to absolute time.
            for (const auto m : midi)
                out.push_back ({ clock + m.samplePosition, m.getMessage() });
        }

        return out;
    }

    static std::vector<Played> note_ons (const std::vector<Played>& events)
    {
        std::vector<Played> out;
        for (const auto& e : events)
            if (e.message.isNoteOn())
                out.push_back (e);
        return out;
    }

    // Declaration order matters from here to `seq`: members are built from top to bottom, and the
    // state, the registry, the playhead and the sequencer are each constructed from members above
    // them.
    test::SilentProcessor holder;
    juce::AudioProcessorValueTreeState state { holder, nullptr, "qx4_Plugin", build_parameter_layout (nullptr) };
    ParamRegistry registry { state, nullptr, 24, nullptr };
    std::shared_ptr<Playhead> playhead = std::make_shared<Playhead> (holder);
    Sequencer seq { playhead, registry };
    Receiver listener;
    std::vector<int> steps;
    int retriggers = 0;
    juce::int64 clock = 0;
};

TEST_F (SequencerFixture, BindsEveryParameterAndMakesFiveLanes)
{
    EXPECT_TRUE (seq.params_found);
    ASSERT_EQ (seq.lanes.size(), 5u);
    for (const auto& name : sequencer_lane_names())
    {
        ASSERT_NE (seq.find_modifier (name), nullptr) << name;
        EXPECT_EQ (seq.find_modifier (name)->steps, 16);
        EXPECT_EQ (seq.get_lane_values (name).size(), 16u);
    }
    EXPECT_TRUE (seq.get_lane_values ("other").empty());
    // The state lane has no size parameter of its own and keeps the full 16 steps, while the
    // velocity lane and the step count follow their choices.
    EXPECT_EQ (seq.get_lane_size_param ("state"), nullptr);
    EXPECT_EQ (seq.get_lane_length ("state"), 16);
    set_choice ("seq_mod_size_velocity", "5");
    EXPECT_EQ (seq.get_lane_length ("velocity"), 5);
    set_choice ("seq_seq_size_step", "3");
    EXPECT_EQ (seq.get_step_count(), 3);
}

struct StepLengthCase
{
    // Tempo settings and the step length expected from them at 48 kHz; `own_bpm` should count only
    // when `synced` is false.
    const char* step;
    const char* tuplet;
    bool synced;
    float own_bpm;
    double samples;
};

class StepLength : public SequencerFixture, public ::testing::WithParamInterface<StepLengthCase>
{
};

TEST_P (StepLength, SamplesPerStepFollowTheHostTempoOrTheOwnOne)
{
    const auto& c = GetParam();
    set_choice ("seq_step_dur", c.step);
    set_choice ("seq_tuplet_type", c.tuplet);
    set ("seq_sync_bpm", c.synced ? 1.0f : 0.0f);
    // The synced cases also get an own tempo of 300 bpm, at which a straight sixteenth would last
    // 2400 samples. A result of 6000 therefore shows that the host's 120 bpm was used.
    set ("seq_bpm", c.own_bpm);
    EXPECT_NEAR (seq.samples_per_step(), c.samples, 1e-6);
}

// At 120 bpm a quarter lasts 24000 samples and a sixteenth 6000; dotted multiplies that by 1.5 and
// triplet by 2/3. The last case runs at its own 60 bpm, where a quarter is 48000 samples and a
// sixteenth 12000.
INSTANTIATE_TEST_SUITE_P (Tempo, StepLength,
                          ::testing::Values (StepLengthCase { "1/16", "STRAIGHT", true, 300, 6000 },
                                             StepLengthCase { "1/16", "DOTTED", true, 300, 9000 },
                                             StepLengthCase { "1/16", "TRIPLET", true, 300, 4000 },
                                             StepLengthCase { "1/4", "STRAIGHT", true, 300, 24000 },
                                             StepLengthCase { "1", "STRAIGHT", true, 300, 96000 },
                                             StepLengthCase { "1/16", "STRAIGHT", false, 60, 12000 }));

// What a grid cell's start may act on: the steps up to the first sample of the block, not one
// later in it, however far the block reaches. A key on a cell's first sample plays its steps 6000
// samples apart, the second and third in the middle of their cells.
TEST_F (SequencerFixture, TheStepsByABlocksStartLeaveOutTheStepsLaterInTheBlock)
{
    switch_on();
    std::vector<juce::int64> ons;
    // This local clock hides the fixture's member. The test calls process() itself because it has
    // to read the step count before and after each single block.
    for (juce::int64 clock = 0; clock < 13000; clock += 32)
    {
        juce::MidiBuffer midi;
        if (clock == 96)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        // Has to be read before process(), which moves the count on.
        const auto before = seq.get_steps_taken();
        seq.process (midi, 32);
        bool on_first_sample = false;
        for (const auto m : midi)
            if (m.getMessage().isNoteOn())
            {
                ons.push_back (clock + m.samplePosition);
                on_first_sample = on_first_sample || m.samplePosition == 0;
            }
        if (clock >= 96)
        {
            // The steps at 96 and 12096 fall on the first sample of a block and must be counted.
            // The one at 6096 falls 16 samples into the block at 6080, so there the count by the
            // block's start stays at `before`.
            ASSERT_EQ (seq.get_steps_by_block_start(), before + (on_first_sample ? 1 : 0)) << "the block at " << clock;
        }
    }
    EXPECT_EQ (ons, (std::vector<juce::int64> { 96, 6096, 12096 }));
}

TEST_F (SequencerFixture, AHeldKeyPlaysAStepEvery6000SamplesAtItsOwnPitchHalfAStepLong)
{
    switch_on();
    // The key arrives at offset 4 of its block, and the steps count from that sample rather than
    // from the block's edge. They fall at 100, 6100, 12100 and 18100; the next, at 24100, is past
    // the end.
    const auto out = run (20000, { { 100, juce::MidiMessage::noteOn (3, 64, (juce::uint8) 30) } });

    const auto ons = note_ons (out);
    ASSERT_EQ (ons.size(), 4u);
    for (size_t i = 0; i < ons.size(); ++i)
    {
        EXPECT_EQ (ons[i].time, 100 + 6000 * (juce::int64) i);
        EXPECT_EQ (ons[i].message.getNoteNumber(), 64);
        EXPECT_EQ (ons[i].message.getChannel(), 3);
        EXPECT_EQ (ons[i].message.getVelocity(), 95); // the velocity lane's 0.75, not the key's
    }

    std::vector<juce::int64> offs;
    for (const auto& e : out)
        if (e.message.isNoteOff())
            offs.push_back (e.time);
    // Half of a 6000-sample step is 3000, so the notes end at 3100, 9100 and 15100. The fourth
    // would end at 21100, after the run, which is why only three ends are required.
    ASSERT_GE (offs.size(), 3u);
    EXPECT_EQ (offs[0], 3100);
    EXPECT_EQ (offs[1], 9100);
    EXPECT_EQ (steps, (std::vector<int> { 0, 1, 2, 3 }));
}

struct VelocityCase
{
    float lane;
    int byte;
};

class VelocityLane : public SequencerFixture, public ::testing::WithParamInterface<VelocityCase>
{
};

TEST_P (VelocityLane, MapsTheLaneValueToTheNoteOnVelocity)
{
    for (int n = 1; n <= 16; ++n)
        set ("seq_velo" + juce::String (n), GetParam().lane);
    switch_on();
    // 64 samples are far less than one step, so only the step started by the key can sound.
    const auto ons = note_ons (run (64, { { 0, juce::MidiMessage::noteOn (1, 60, 1.0f) } }));
    ASSERT_EQ (ons.size(), 1u);
    EXPECT_EQ (ons[0].message.getVelocity(), GetParam().byte);
}

INSTANTIATE_TEST_SUITE_P (Values, VelocityLane,
                          ::testing::Values (VelocityCase { 0.0f, 1 }, VelocityCase { 0.75f, 95 }, VelocityCase { 0.5f, 64 },
                                             VelocityCase { 1.0f, 127 }));

struct DirectionCase
{
    const char* direction;
    std::vector<int> indices;
};

class Direction : public SequencerFixture, public ::testing::WithParamInterface<DirectionCase>
{
};

TEST_P (Direction, FourStepsPlayInTheDirectionsOrder)
{
    // Each of the four steps transposes by its own index, so the notes spell the step order.
    set_choice ("seq_direction", GetParam().direction);
    set_choice ("seq_seq_size_step", "4");
    for (int n = 1; n <= 4; ++n)
        set ("seq_trans" + juce::String (n), (float) (n - 1));
    switch_on();

    const auto expected = GetParam().indices;
    // Ending 3000 samples early stops the run in the middle of the last expected step. For six
    // steps it covers 33000 samples: the sixth plays at 30000 and a seventh, due at 36000, does
    // not.
    const auto ons = note_ons (
        run (6000 * (juce::int64) expected.size() - 3000, { { 0, juce::MidiMessage::noteOn (1, 60, 1.0f) } }));
    std::vector<int> played;
    for (const auto& e : ons)
        played.push_back (e.message.getNoteNumber() - 60);

    EXPECT_EQ (played, expected);
    // The position published for the first lane must still be the index of the last step played.
    EXPECT_EQ (seq.lane_positions[0].load(), expected.back());
}

// Backward starts on the last step, not the first. Forward-backward plays both end steps twice in
// a row, so four steps repeat after eight, and the ninth and tenth entries show the new round.
INSTANTIATE_TEST_SUITE_P (Orders, Direction,
                          ::testing::Values (DirectionCase { "FWD", { 0, 1, 2, 3, 0, 1 } },
                                             DirectionCase { "BWD", { 3, 2, 1, 0, 3, 2 } },
                                             DirectionCase { "FWD-BWD", { 0, 1, 2, 3, 3, 2, 1, 0, 0, 1 } }));

TEST_F (SequencerFixture, RandomDirectionStaysInsideTheLane)
{
    set_choice ("seq_direction", "RND");
    std::set<int> seen;
    for (int a = 0; a < 400; ++a)
    {
        // With 400 draws over five indices, missing one of them by chance is practically
        // impossible, so the check for all five below is stable.
        const int i = seq.step_index (a, 5);
        ASSERT_GE (i, 0);
        ASSERT_LT (i, 5);
        seen.insert (i);
    }
    EXPECT_EQ (seen.size(), 5u);
    // A lane of length zero gives index 0, so callers need no special case for it.
    EXPECT_EQ (seq.step_index (7, 0), 0);
    set_choice ("seq_direction", "FWD");
    EXPECT_EQ (seq.step_index (-1, 4), 3); // a clock before the host's start
}

TEST_F (SequencerFixture, ProbabilityZeroNeverPlaysOneAlwaysPlaysAndASeededRunRepeats)
{
    // Seeding, resetting and clearing before each run gives every call the same starting point,
    // without which two runs with one seed could differ. The key is placed at the current clock,
    // the first sample of the run.
    const auto play_with = [this] (float probability, juce::int64 seed) {
        for (int n = 1; n <= 16; ++n)
            set ("seq_prob" + juce::String (n), probability);
        seq.random.setSeed (seed);
        seq.reset();
        steps.clear();
        std::vector<int> pattern;
        // The loop body sees the clock after the run. 6000 * 64 is a multiple of 32, so
        // subtracting it gives the exact start, and dividing by 6000 turns each note's time into a
        // step number from 0 to 63.
        for (const auto& e : note_ons (run (6000 * 64, { { clock, juce::MidiMessage::noteOn (1, 60, 1.0f) } })))
            pattern.push_back ((int) ((e.time - (clock - 6000 * 64)) / 6000));
        EXPECT_EQ (steps.size(), 64u); // every step is signalled, played or not
        return pattern;
    };

    switch_on();
    EXPECT_TRUE (play_with (0.0f, 1).empty());
    EXPECT_EQ (play_with (1.0f, 2).size(), 64u);

    const auto first = play_with (0.5f, 1234);
    const auto again = play_with (0.5f, 1234);
    EXPECT_EQ (first, again);
    // At probability 0.5 about 32 of 64 steps play, with a standard deviation of 4, so these
    // limits lie four deviations away on either side.
    EXPECT_GT (first.size(), 16u);
    EXPECT_LT (first.size(), 48u);
}

TEST_F (SequencerFixture, StateLaneSilencesAStepThatStillAdvancesAndIsSignalled)
{
    // Parameter names count steps from 1 and the signals from 0, so this silences the step
    // signalled as 1, due at 6000.
    set ("seq_on2", 0);
    switch_on();
    const auto ons = note_ons (run (6000 * 3 - 100, { { 0, juce::MidiMessage::noteOn (1, 60, 1.0f) } }));
    ASSERT_EQ (ons.size(), 2u);
    EXPECT_EQ (ons[0].time, 0);
    EXPECT_EQ (ons[1].time, 12000);
    EXPECT_EQ (steps, (std::vector<int> { 0, 1, 2 }));
}

TEST_F (SequencerFixture, ATranspositionAbove127WrapsBySevenBits)
{
    // 125 + 4 is 129, and keeping the low seven bits leaves 1. The note is neither dropped nor
    // held at 127.
    for (int n = 1; n <= 16; ++n)
        set ("seq_trans" + juce::String (n), 4);
    switch_on();
    const auto ons = note_ons (run (64, { { 0, juce::MidiMessage::noteOn (1, 125, 1.0f) } }));
    ASSERT_EQ (ons.size(), 1u);
    EXPECT_EQ (ons[0].message.getNoteNumber(), 1);
}

TEST_F (SequencerFixture, KeyModeRestartsAtEveryKeyAndPlaysTheNewestKey)
{
    // The second key drops the step that was due at 6000 and starts again at 0 on its own sample;
    // the following step comes 6000 later, at 8500.
    switch_on();
    const auto ons = note_ons (
        run (12000, { { 0, juce::MidiMessage::noteOn (1, 60, 1.0f) }, { 2500, juce::MidiMessage::noteOn (1, 67, 1.0f) } }));
    ASSERT_EQ (ons.size(), 3u);
    EXPECT_EQ (ons[1].time, 2500);
    EXPECT_EQ (ons[1].message.getNoteNumber(), 67);
    EXPECT_EQ (ons[2].time, 8500);
    EXPECT_EQ (steps, (std::vector<int> { 0, 0, 1 }));
    EXPECT_EQ (retriggers, 2);
}

TEST_F (SequencerFixture, LegatoModeASecondKeyNeitherRestartsNorPlaysAnExtraStep)
{
    // In this mode the second key only changes the pitch. The step due at 6000 stays where it was
    // and plays 67, and the single retrigger belongs to the first key.
    set_choice ("seq_retrig_mode", "LEG");
    switch_on();
    const auto ons = note_ons (
        run (12000, { { 0, juce::MidiMessage::noteOn (1, 60, 1.0f) }, { 2500, juce::MidiMessage::noteOn (1, 67, 1.0f) } }));
    ASSERT_EQ (ons.size(), 2u);
    EXPECT_EQ (ons[1].time, 6000);
    EXPECT_EQ (ons[1].message.getNoteNumber(), 67);
    EXPECT_EQ (retriggers, 1);
}

TEST_F (SequencerFixture, HoldModeStepsOnlyOnKeysAndRetriggersEachTime)
{
    // No steps follow the first key, though 20000 samples would hold three more. The count goes on
    // from key to key, 0 then 1, instead of restarting as it does in KEY mode.
    set_choice ("seq_retrig_mode", "HOLD");
    switch_on();
    const auto ons = note_ons (
        run (30000, { { 0, juce::MidiMessage::noteOn (1, 60, 1.0f) }, { 20000, juce::MidiMessage::noteOn (1, 62, 1.0f) } }));
    ASSERT_EQ (ons.size(), 2u);
    EXPECT_EQ (ons[1].time, 20000);
    EXPECT_EQ (steps, (std::vector<int> { 0, 1 }));
    EXPECT_EQ (retriggers, 2);
}

TEST_F (SequencerFixture, ReleasingEveryKeyStopsTheNotesButTheClockRuns)
{
    switch_on();
    // The run ends at 7008, after the steps at 0 and 6000 and the key's release. The next 12000
    // samples hold the steps at 12000 and 18000, which are counted but play no note.
    run (7000, { { 0, juce::MidiMessage::noteOn (1, 60, 1.0f) }, { 6500, juce::MidiMessage::noteOff (1, 60) } });
    const auto silent = note_ons (run (12000));
    EXPECT_TRUE (silent.empty());
    EXPECT_EQ (seq.step_counter, 4); // steps at 0, 6000, 12000, 18000

    // The clock is at 19008 and the running count would not step again before 24000, so a note
    // within these 100 samples can only come from the restart.
    const auto ons = note_ons (run (100, { { clock, juce::MidiMessage::noteOn (1, 62, 1.0f) } }));
    ASSERT_EQ (ons.size(), 1u); // a new key restarts at once in KEY mode
}

TEST_F (SequencerFixture, SwitchingOffReleasesEverythingAndPassesTheBlock)
{
    switch_on();
    // The note lasts 3000 samples, so it is still sounding when the sequencer is switched off.
    run (100, { { 0, juce::MidiMessage::noteOn (1, 60, 1.0f) } });

    set ("seq_on", 0);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 72, 1.0f), 5);
    seq.process (midi, 32);

    bool note_off_60 = false, note_on_72 = false;
    for (const auto m : midi)
    {
        const auto message = m.getMessage();
        // The release has to come at sample 0 of the block that switches off, ahead of the
        // player's own key at sample 5, which passes through unchanged in pitch.
        note_off_60 = note_off_60 || (message.isNoteOff() && message.getNoteNumber() == 60 && m.samplePosition == 0);
        note_on_72 = note_on_72 || (message.isNoteOn() && message.getNoteNumber() == 72);
    }
    EXPECT_TRUE (note_off_60);
    EXPECT_TRUE (note_on_72);
    EXPECT_EQ (seq.held.count(), 0);
    EXPECT_EQ (seq.queue.size(), 0);
}

TEST_F (SequencerFixture, AKeyPlayedInTheSwitchingBlockSoundsDirectlyAndIsReleasedByItsKeyUp)
{
    // A block with the sequencer off, then the one that switches it on.
    juce::MidiBuffer midi;
    seq.process (midi, 32);
    midi.addEvent (juce::MidiMessage::noteOn (1, 50, 1.0f), 3);
    set ("seq_on", 1);
    seq.process (midi, 32);
    int ons = 0;
    for (const auto m : midi)
        ons += m.getMessage().isNoteOn() && m.getMessage().getNoteNumber() == 50 ? 1 : 0;
    ASSERT_EQ (ons, 1);
    // Two blocks went straight to process(), so the fixture's clock is moved up by hand to match.
    clock = 64;

    const auto out = run (64, { { 72, juce::MidiMessage::noteOff (1, 50) } });
    int offs = 0;
    for (const auto& e : out)
        offs += e.message.isNoteOff() && e.message.getNoteNumber() == 50 ? 1 : 0;
    // Exactly one release: none would leave the note hanging, and a second would mean that both
    // the key-up and the sequencer ended it.
    EXPECT_EQ (offs, 1);
}

// Nothing switched the sequencer on before the first sub-block it runs (an instance that starts
// with it on, or a new sound with it on that reset the engine): a key at that sub-block's first
// sample is sequenced like any later key, not passed by as a switching block passes it.
TEST_F (SequencerFixture, AKeyAtTheFirstSampleAfterAStartOrAResetIsSequenced)
{
    for (const bool after_reset : { false, true })
    {
        SCOPED_TRACE (after_reset ? "the first sub-block after a reset" : "the first sub-block");
        if (after_reset)
        {
            // The sound that played had the sequencer off; the new one has it on.
            set ("seq_on", 0);
            run (64);
            seq.reset();
        }
        // Set directly rather than through switch_on(), which would spend a block on switching and
        // so hide the case under test.
        set ("seq_on", 1);

        // The clock moves in whole blocks, so this is always the first sample of the next one.
        const auto key_at = clock;
        const auto ons = note_ons (run (12800, { { key_at, juce::MidiMessage::noteOn (1, 60, 1.0f) } }));
        const auto sps = (juce::int64) seq.samples_per_step();
        ASSERT_GT (sps, 0);
        ASSERT_GE (ons.size(), 2u) << "the key sounded once instead of running the steps";
        EXPECT_EQ (ons[0].time, key_at);
        EXPECT_EQ (ons[1].time, key_at + sps);
        // Lets the key go, so that the second round doesn't begin with a key held over from the
        // first.
        run (64, { { clock, juce::MidiMessage::noteOff (1, 60) } });
    }
}

TEST_F (SequencerFixture, DawModeAlignsTheClockToTheHostPosition)
{
    set_choice ("seq_retrig_mode", "DAW");
    playhead->time_in_samples = 100000;
    // A sixteenth is 0.25 quarters, so 1.25 is five whole sixteenths and the count is 5. The extra
    // 0.125 is half a sixteenth, 3000 samples, which puts the last step that far behind `now`.
    playhead->ppq_position = 1.25 + 0.125; // half-way through the sixth sixteenth
    seq.sync_to_host();
    EXPECT_EQ (seq.step_counter, 5);
    EXPECT_DOUBLE_EQ (seq.now, 100000);
    EXPECT_NEAR (seq.last_step_time, 100000 - 3000, 1e-6);

    playhead->ppq_position = 1.25; // exactly on a sixteenth: the step at `now` fires
    seq.sync_to_host();
    // On the boundary the last step is put a whole step back, at 94000, so the step at `now` is
    // still due. With 100000 as the last step time it would be skipped.
    EXPECT_NEAR (seq.last_step_time, 100000 - 6000, 1e-6);

    // Outside DAW mode the host position is ignored: `now` stays at 100000 although the playhead
    // says 5.
    set_choice ("seq_retrig_mode", "KEY");
    playhead->time_in_samples = 5;
    seq.sync_to_host();
    EXPECT_DOUBLE_EQ (seq.now, 100000);
}

TEST_F (SequencerFixture, DawModeRetriggersWhenTheHostStartsAndKeysDoNotRestartTheCount)
{
    set_choice ("seq_retrig_mode", "DAW");
    switch_on();
    // The playhead marks the start for the whole host block; the block's later sub-blocks do
    // not retrigger again.
    playhead->has_started = true;
    // The start is counted once while `has_started` stays set through both runs, and a single
    // retrigger is expected from the two together.
    ++playhead->start_count;
    run (32);
    run (32);
    EXPECT_EQ (retriggers, 1);
    playhead->has_started = false;

    // The counter holds the number that the next step will carry, so the key's step must be
    // signalled with exactly this value and not with 0.
    const int before = seq.step_counter;
    const auto ons = note_ons (run (64, { { clock + 3, juce::MidiMessage::noteOn (1, 60, 1.0f) } }));
    ASSERT_EQ (ons.size(), 1u);
    EXPECT_EQ (steps.back(), before); // the key plays at once, the count goes on
    EXPECT_EQ (retriggers, 1);
}

struct LaneLengthCase
{
    const char* size_param;
    const char* length;
    const char* lane_prefix;
    bool velocity; // read the note-on velocity, else the transposition
};

class LaneLength : public SequencerFixture, public ::testing::WithParamInterface<LaneLengthCase>
{
};

// The size parameters alone shape the lanes: no editor tells the engine a length.
TEST_P (LaneLength, ALaneRepeatsOverItsOwnLengthWhileTheOthersKeepTheirs)
{
    const auto& c = GetParam();
    for (int n = 1; n <= 16; ++n)
    {
        // The velocities differ for every step, so a wrong index shows up at once. The modulo
        // keeps the transpositions between 0 and 12.
        set ("seq_velo" + juce::String (n), (float) n / 16.0f);
        set ("seq_trans" + juce::String (n), (float) ((n - 1) % 13));
    }
    set_choice (c.size_param, c.length);
    switch_on();

    const auto ons = note_ons (run (6000 * 12 - 3000, { { 0, juce::MidiMessage::noteOn (1, 40, 1.0f) } }));
    ASSERT_EQ (ons.size(), 12u);

    const int length = juce::String (c.length).getIntValue();
    for (size_t i = 0; i < ons.size(); ++i)
    {
        const int velocity = ons[i].message.getVelocity();
        const int transpose = ons[i].message.getNoteNumber() - 40;
        // Twelve steps stay within the 16 of an unshortened lane, so only the shortened one wraps.
        // With a velocity length of 4, step 5 reads velocity index 1, where 2/16 * 127 is 15.875
        // and so 16, but still transposes by 5.
        const int own = (int) i % length, other = (int) i;
        const int want_velocity = (int) std::nearbyint ((float) ((c.velocity ? own : other) + 1) / 16.0f * 127.0f);
        const int want_transpose = (c.velocity ? other : own) % 13;
        EXPECT_EQ (velocity, juce::jmax (1, want_velocity)) << "step " << i;
        EXPECT_EQ (transpose, want_transpose) << "step " << i;
    }
    // The twelfth step has index 11, so the position is 3 for a length of 4 and 2 for a length of
    // 3.
    EXPECT_EQ (seq.get_lane_position (sequencer_lane_number (c.lane_prefix)), 11 % length);
}

INSTANTIATE_TEST_SUITE_P (Lanes, LaneLength,
                          ::testing::Values (LaneLengthCase { "seq_mod_size_velocity", "4", "velocity", true },
                                             LaneLengthCase { "seq_mod_size_transpose", "3", "pitch", false }));

TEST_F (SequencerFixture, LengthsReadTheSizeChoicesNumbers)
{
    // The length is the number written in the choice, not its place in the list. Lanes can be
    // asked for by name or number, and a number past the five lanes gives length 16 and position
    // -1.
    set_choice ("seq_mod_size_duration", "7");
    set_choice ("seq_seq_size_step", "12");
    EXPECT_EQ (seq.get_lane_length ("duration"), 7);
    EXPECT_EQ (seq.get_lane_length (1), 7);
    EXPECT_EQ (seq.get_lane_length ("state"), 16);
    EXPECT_EQ (seq.get_lane_length (9), 16);
    EXPECT_EQ (seq.get_step_count(), 12);
    EXPECT_EQ (seq.get_lane_position (7), -1);
}

TEST_F (SequencerFixture, ACounterResetRequestIsTakenByTheNextSubBlock)
{
    switch_on();
    run (6000 * 3, { { 0, juce::MidiMessage::noteOn (1, 60, 1.0f) } });
    const int before = seq.step_counter;
    ASSERT_GT (before, 1);

    // The request only leaves a mark. The counter belongs to the thread that calls process(), and
    // the next call there takes the request and clears the mark.
    seq.request_counter_reset();
    EXPECT_EQ (seq.step_counter, before); // nothing changes off the audio thread
    EXPECT_TRUE (seq.is_counter_reset_pending());

    juce::MidiBuffer midi;
    seq.process (midi, 32);
    EXPECT_LE (seq.step_counter, 1); // the block may fire the step at the new count 0
    EXPECT_FALSE (seq.is_counter_reset_pending());
}

TEST_F (SequencerFixture, RunningStepsAllocatesNothing)
{
    switch_on();
    run (64, { { 0, juce::MidiMessage::noteOn (1, 60, 1.0f) } });

    juce::MidiBuffer midi; // the caller's buffer reserves nothing
    steps.reserve (4096);
    seq.process (midi, 32);
    seq.process (midi, 32);
    // The guard counts from here on, so whatever the blocks above had to allocate is left out.
    test::AllocationGuard guard;
    for (int block = 0; block < 2000; ++block)
    {
        midi.clear();
        // 300 blocks are 9600 samples, so each key brings a restart and one more step at 6000
        // before the next key. The loop thus covers key handling as well as plain stepping.
        if (block % 300 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60 + block % 7, 1.0f), 4);
        seq.process (midi, 32);
    }
    EXPECT_EQ (guard.allocations(), 0u);
}

// The step and retrigger signals reach their subscribers on the message thread, so pages and
// sources may subscribe and unsubscribe there while the audio thread runs the sequencer (the
// ThreadSanitizer build checks this for races).
TEST_F (SequencerFixture, SubscribersComeAndGoWhileTheSequencerRunsOnAnotherThread)
{
    switch_on();
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&] {
        juce::MidiBuffer midi;
        midi.ensureSize (256);
        for (int block = 0; ! stop.load(); ++block)
        {
            midi.clear();
            // Keys come every 1600 samples, well before a 6000-sample step is over, so a steady
            // flow of both signals comes from the restarts alone.
            if (block % 50 == 0) // a new key restarts the steps and retriggers
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + block % 5, 1.0f), 0);
            seq.process (midi, 32);
            blocks.fetch_add (1);
        }
    });

    std::vector<int> seen;
    int retriggered = 0;
    // At least 400 rounds over 5000 blocks; on a loaded machine the rounds go on until both
    // signals have reached a page (for at most 20 s).
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 20000.0;
    for (int round = 0; round < 400 || blocks.load() < 5000
                        || ((seen.empty() || retriggered == 0) && juce::Time::getMillisecondCounterHiRes() < deadline);
         ++round)
    {
        Receiver page;
        seq.on_step.connect (&page, [&seen] (int counter) { seen.push_back (counter); });
        seq.retrigger.connect (&page, [&retriggered] { ++retriggered; });
        seq.dispatch_signals();
        // Even rounds disconnect explicitly; odd rounds let the receiver go out of scope while it
        // is still connected. Both ways of leaving must work while the other thread raises
        // signals.
        if (round % 2 == 0)
            page.disconnect();
        std::this_thread::yield();
    }

    stop.store (true);
    // The thread uses `seq` and the locals above by reference, so it must have ended before they
    // are checked or destroyed.
    audio.join();
    seq.dispatch_signals();

    EXPECT_FALSE (seen.empty());
    EXPECT_GT (retriggered, 0);
    for (int counter : seen)
        EXPECT_GE (counter, 0);
}

TEST (StepModifierText, PercentAndNoteNames)
{
    // The percentage is cut off, not rounded: 75.5 becomes 75. Pitches have names up to 12, larger
    // ones show as a plain number, and a negative one gives an empty text.
    EXPECT_EQ (percent_value_to_text (0.755f), "75 %");
    EXPECT_EQ (percent_value_to_text (1.0f), "100 %");
    EXPECT_EQ (pitch_value_to_text (1), "C#");
    EXPECT_EQ (pitch_value_to_text (12), "C+12");
    EXPECT_EQ (pitch_value_to_text (13), "13");
    EXPECT_EQ (pitch_value_to_text (-1), "");
}

TEST (StepModifierApply, IndicesPastTheValuesCountAsTheLanesNeutralOrZero)
{
    SeqNote note { 60, 1.0f, 1.0f, true };
    PitchModifier pitch (4);
    pitch.values[1] = 7;
    pitch.apply (note, 1);
    // Index 9 is past the four values and adds nothing, so the note stays at 60 + 7. The other
    // lanes don't leave the note alone in that case: velocity drops to 0 and state switches it
    // off.
    pitch.apply (note, 9);
    EXPECT_EQ (note.note, 67);

    VelocityModifier velocity (4);
    velocity.apply (note, 9);
    EXPECT_FLOAT_EQ (note.velocity, 0.0f);

    StateModifier state (4);
    state.apply (note, 0);
    EXPECT_TRUE (note.on);
    // With four values, index 4 is the first one past the end.
    state.apply (note, 4);
    EXPECT_FALSE (note.on);
}

} // namespace
} // namespace tessaron
