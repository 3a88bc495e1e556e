/*
 * Checks the small MIDI building blocks: value conversions, per-channel expression, the set of
 * held notes, the queue of delayed events and the filter for stacked notes. A test packs messages
 * into a buffer with buffer_of, hands it to a block, then looks at the block's public state or at
 * the events that come out, which events_of unpacks. The blocks keep state from call to call, so
 * the order of the calls within a test is part of what it checks. Where a call takes a length in
 * samples, that length moves the block's time on.
 */
#include "engine/midi/ChannelExpressionTracker.h"
#include "engine/seq/HeldNoteSet.h"
#include "engine/seq/MidiEventQueue.h"
#include "engine/midi/MidiUtils.h"
#include "engine/seq/StackedNoteFilter.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessaron
{
namespace
{

struct Event
{
    int position;
    juce::MidiMessage message;
};

// Copies each message out of the buffer, so the list stays valid once the buffer is cleared and
// filled again, as the queue's test does between two flushes.
std::vector<Event> events_of (const juce::MidiBuffer& midi)
{
    std::vector<Event> out;

    for (const auto metadata : midi)
        out.push_back ({ metadata.samplePosition, metadata.getMessage() });

    return out;
}

// Puts all messages at one position. The buffer keeps events of equal position in the order they
// were added, so the list's order is the order a block sees.
juce::MidiBuffer buffer_of (std::initializer_list<juce::MidiMessage> messages, int position = 0)
{
    juce::MidiBuffer midi;

    for (const auto& m : messages)
        midi.addEvent (m, position);

    return midi;
}

//==============================================================================
struct IntCase
{
    int in;
    int out;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of IntCase.
// A failing case then shows as "65 -> 8322" rather than as raw bytes.
void PrintTo (const IntCase& c, std::ostream* os)
{
    *os << c.in << " -> " << c.out;
}

class To14Bit : public ::testing::TestWithParam<IntCase>
{
};

TEST_P (To14Bit, MapsSevenBitValuesOntoTheMpeRange)
{
    EXPECT_EQ (to_14_bit (GetParam().in), GetParam().out);
}

// The centre must land exactly on 8192 and the top on 16383, so the two halves have different
// steps: 1 gives 128, but 65 lies 130 above the centre, since 8191 is spread over the 63 values
// from 64 to 127. Inputs outside 0..127 are held to the nearest end.
INSTANTIATE_TEST_SUITE_P (Edges, To14Bit,
                          ::testing::Values (IntCase { 0, 0 }, IntCase { 64, 8192 }, IntCase { 65, 8322 }, IntCase { 127, 16383 },
                                             IntCase { -3, 0 }, IntCase { 200, 16383 }, IntCase { 1, 128 }));

TEST (PitchWheelToBend, CentreIsZeroAndTheEndsReachMinusOneAndNearlyOne)
{
    EXPECT_FLOAT_EQ (pitch_wheel_to_bend (8192), 0.0f);
    EXPECT_FLOAT_EQ (pitch_wheel_to_bend (0), -1.0f);
    // The wheel has one step fewer above its centre than below it: (16383 - 8192) / 8192 falls
    // just short of 1. Only a value beyond the wheel's range, as in the next check, reaches 1,
    // where it is clamped.
    EXPECT_FLOAT_EQ (pitch_wheel_to_bend (16383), 8191.0f / 8192.0f);
    EXPECT_FLOAT_EQ (pitch_wheel_to_bend (40000), 1.0f);

    const auto message = juce::MidiMessage::pitchWheel (5, 12288);
    EXPECT_FLOAT_EQ (pitch_wheel_to_bend (message.getPitchWheelValue()), 0.5f);
}

class WrapNoteNumber : public ::testing::TestWithParam<IntCase>
{
};

// Numbers outside 0..127 move by whole octaves until they fit, and no further: 139 drops one
// octave to 127, while 140 would still be at 128 after one and so drops two, to 116.
TEST_P (WrapNoteNumber, KeepsThePitchClassInsideTheMidiRange)
{
    const auto [in, out] = GetParam();
    EXPECT_EQ (wrap_note_number (in), out);
    // The remainder of a negative number is negative in C++, hence the added 12: -13 % 12 is -1,
    // which becomes 11.
    EXPECT_EQ (((in % 12) + 12) % 12, out % 12);
}

INSTANTIATE_TEST_SUITE_P (Edges, WrapNoteNumber,
                          ::testing::Values (IntCase { -1, 11 }, IntCase { -12, 0 }, IntCase { -13, 11 }, IntCase { 128, 116 },
                                             IntCase { 139, 127 }, IntCase { 140, 116 }, IntCase { 0, 0 }, IntCase { 127, 127 },
                                             IntCase { 60, 60 }));

TEST (MidiCcNames, NamedAndNumberedControllersAndInvalidOnes)
{
    // Controllers 1 to 127 have names; 0 is refused just as 128 is.
    EXPECT_EQ (midi_cc_names().size(), 127);
    EXPECT_EQ (midi_cc_name (1), "Modwheel");
    EXPECT_EQ (midi_cc_name (3), "CC 3");
    EXPECT_EQ (midi_cc_name (64), "CC 64 (Sustain)");
    EXPECT_EQ (midi_cc_name (127), "CC 127");
    EXPECT_EQ (midi_cc_name (0), "invalid CC");
    EXPECT_EQ (midi_cc_name (128), "invalid CC");
}

//==============================================================================
TEST (ChannelExpressionTracker, MasterPressureAddsToMemberPressureAndSaturates)
{
    ChannelExpressionTracker tracker;
    tracker.set_sample_rate (48000.0);

    auto midi = buffer_of ({ juce::MidiMessage::channelPressureChange (1, 100), juce::MidiMessage::channelPressureChange (3, 100),
                             juce::MidiMessage::channelPressureChange (4, 10) });
    tracker.process (midi, 32);

    // Channel 1 acts as the master, and its 100 is added to what each member channel has. Channel
    // 3 would reach 200 and is held at 127 before the conversion, while channel 4 reaches 110.
    EXPECT_EQ (tracker.get_pressure14 (3), 16383);
    EXPECT_EQ (tracker.get_pressure14 (4), to_14_bit (110));
    // A note on the master channel itself must not count the master pressure twice.
    EXPECT_EQ (tracker.get_pressure14 (1), to_14_bit (100));
    // A channel that has sent no pressure of its own still receives the master's.
    EXPECT_EQ (tracker.get_pressure14 (5), to_14_bit (100));
}

TEST (ChannelExpressionTracker, PolyPressureAndController70AreTrackedAsPressure)
{
    ChannelExpressionTracker tracker;
    // Poly pressure names a note (60 here), but the tracker files its value under the channel
    // alone.
    auto midi = buffer_of ({ juce::MidiMessage::aftertouchChange (2, 60, 64), juce::MidiMessage::controllerEvent (3, 70, 127) });
    tracker.process (midi, 32);

    EXPECT_EQ (tracker.pressure[2], 64);
    EXPECT_EQ (tracker.get_pressure14 (2), 8192);
    EXPECT_EQ (tracker.get_pressure14 (3), 16383);
}

TEST (ChannelExpressionTracker, SlideIsPerChannelAndStartsAtCentre)
{
    ChannelExpressionTracker tracker;
    EXPECT_EQ (tracker.get_slide14 (7), 8192);

    auto midi = buffer_of ({ juce::MidiMessage::controllerEvent (7, 74, 127) });
    tracker.process (midi, 32);

    EXPECT_EQ (tracker.get_slide14 (7), 16383);
    EXPECT_EQ (tracker.get_slide14 (8), 8192);
    // A channel number out of range gives 0, not the centre that an untouched channel gives.
    EXPECT_EQ (tracker.get_slide14 (17), 0);
    EXPECT_EQ (tracker.get_slide14 (-1), 0);
}

TEST (ChannelExpressionTracker, ANoteAfterFortyQuietMillisecondsStartsFromZeroPressure)
{
    ChannelExpressionTracker tracker;
    tracker.set_sample_rate (1000.0); // one sample per millisecond

    auto pressure = buffer_of ({ juce::MidiMessage::channelPressureChange (2, 90) });
    tracker.process (pressure, 10);

    juce::MidiBuffer silence;
    tracker.process (silence, 10);

    auto early_note = buffer_of ({ juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100) });
    tracker.process (early_note, 10); // 30 ms after the pressure change, with this block
    EXPECT_EQ (tracker.pressure[2], 90);

    // By the late note's block 10 + 10 + 10 + 20 = 50 samples have gone by, which is 50 ms at this
    // rate and so past the forty.
    tracker.process (silence, 20);
    auto late_note = buffer_of ({ juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100) });
    tracker.process (late_note, 10);
    EXPECT_EQ (tracker.pressure[2], 0);
}

TEST (ChannelExpressionTracker, BeforeTheSampleRateIsKnownNotesNeverResetPressure)
{
    ChannelExpressionTracker tracker;

    auto pressure = buffer_of ({ juce::MidiMessage::channelPressureChange (2, 90) });
    tracker.process (pressure, 32);

    juce::MidiBuffer silence;
    // These 32000 samples would be about two thirds of a second at 48 kHz, far beyond the forty
    // milliseconds, yet without a rate they must not count as quiet time.
    for (int i = 0; i < 1000; ++i)
        tracker.process (silence, 32);

    auto note = buffer_of ({ juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100) });
    tracker.process (note, 32);
    EXPECT_EQ (tracker.pressure[2], 90);
}

//==============================================================================
TEST (HeldNoteSet, EqualKeysMergeAndTheArrivalOrderFollowsTheLastPress)
{
    HeldNoteSet held;
    held.ordered = true;

    held.add ({ 1, 64, 0.5f });
    held.add ({ 2, 60, 0.5f });
    held.add ({ 1, 60, 0.5f });
    held.add ({ 1, 64, 0.9f }); // pressed again: new velocity, now the most recent

    ASSERT_EQ (held.count(), 3);
    // The notes are sorted by note number and then by channel, whatever the order of pressing:
    // channel 2 pressed its 60 before channel 1 did, yet comes second. Keys compare equal without
    // regard to velocity, so the 0 given here matches a held 0.5.
    EXPECT_EQ (held.notes[0], NoteKey (1, 60, 0.0f));
    EXPECT_EQ (held.notes[1], NoteKey (2, 60, 0.0f));
    EXPECT_EQ (held.notes[2], NoteKey (1, 64, 0.0f));
    EXPECT_FLOAT_EQ (held.notes[2].velocity, 0.9f);
    ASSERT_NE (held.most_recent(), nullptr);
    EXPECT_EQ (held.most_recent()->note, 64);
    // Pressing a key again moves its entry to the end of the arrival order instead of adding a
    // second one, which would outlive the single remove below.
    EXPECT_EQ (held.arrival.size(), 3);

    held.remove ({ 1, 64, 0.0f });
    EXPECT_EQ (held.count(), 2);
    EXPECT_EQ (held.most_recent()->note, 60);
    EXPECT_EQ (held.most_recent()->channel, 1);

    held.clear();
    EXPECT_EQ (held.count(), 0);
    EXPECT_EQ (held.most_recent(), nullptr);
}

// Notes pressed and released on the audio thread, up to the reserve, in both kinds of set: the
// storage neither grows nor gives anything back.
TEST (HeldNoteSet, PressingAndReleasingWithinTheReserveAllocatesNothing)
{
    for (const bool ordered : { false, true })
    {
        HeldNoteSet held;
        held.ordered = ordered;

        // The guard starts after the set is built, so storage reserved by the constructor is not
        // counted.
        const test::AllocationGuard guard;
        // Repeated rounds catch storage that is released when the set empties, as it would have to
        // be allocated again in the next round.
        for (int round = 0; round < 3; ++round)
        {
            // Each i gives a different key (17 gives channel 2, note 21). A repeated key would
            // merge with the held one and leave the count short of the reserve.
            for (int i = 0; i < HeldNoteSet::reserved_keys; ++i)
                held.add ({ 1 + i % 16, i / 16 + 20, 0.5f });
            ASSERT_EQ (held.count(), HeldNoteSet::reserved_keys);
            for (int i = 0; i < HeldNoteSet::reserved_keys; ++i)
                held.remove ({ 1 + i % 16, i / 16 + 20, 0.0f });
            ASSERT_EQ (held.count(), 0);
        }
        EXPECT_EQ (guard.allocations(), 0u) << (ordered ? "ordered" : "unordered");
    }
}

//==============================================================================
TEST (MidiEventQueue, DueEventsKeepTheirDistancesAndLaterOnesWait)
{
    MidiEventQueue queue;
    // Pushed out of time order on purpose: the flush has to send 10 before 20.
    queue.push (20, juce::MidiMessage::noteOff (1, 62));
    queue.push (10, juce::MidiMessage::noteOff (1, 61));
    queue.push (40, juce::MidiMessage::noteOff (1, 63));

    juce::MidiBuffer out;
    queue.flush_due (out, 32);

    auto events = events_of (out);
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].position, 10);
    EXPECT_EQ (events[0].message.getNoteNumber(), 61);
    EXPECT_EQ (events[1].position, 20);
    EXPECT_EQ (queue.now, 32);

    out.clear();
    queue.flush_due (out, 32);
    events = events_of (out);
    ASSERT_EQ (events.size(), 1u);
    // Positions count from the start of the flushed block: the event due at 40 comes out at 40 -
    // 32 = 8.
    EXPECT_EQ (events[0].position, 8);
    EXPECT_EQ (queue.earliest(), -1);
}

TEST (MidiEventQueue, FlushAllSendsEverythingAtOnceWithoutMovingTime)
{
    MidiEventQueue queue;
    queue.push (500, juce::MidiMessage::noteOff (1, 61));
    queue.push (100, juce::MidiMessage::noteOff (1, 62));
    // The result is an index into the queue, not a time: entry 1 is the one due at 100. An empty
    // queue gives -1.
    EXPECT_EQ (queue.earliest(), 1);

    juce::MidiBuffer out;
    queue.flush_all (out);
    EXPECT_EQ (out.getNumEvents(), 2);
    EXPECT_EQ (out.getFirstEventTime(), 0);
    EXPECT_EQ (out.getLastEventTime(), 0);
    EXPECT_EQ (queue.size(), 0);
    EXPECT_EQ (queue.now, 0);
}

//==============================================================================
TEST (StackedNoteFilter, OnlyTheLastNoteOffOfStackedNotesPasses)
{
    StackedNoteFilter filter;
    auto on = buffer_of ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100),
                           juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), juce::MidiMessage::controllerEvent (1, 1, 5) });
    filter.process (on);
    // The controller passes through but is not counted, so three events leave and the total is
    // two.
    EXPECT_EQ (on.getNumEvents(), 3);
    EXPECT_EQ (filter.counts.get_total(), 2);

    auto first_off = buffer_of ({ juce::MidiMessage::noteOff (1, 60) });
    filter.process (first_off);
    EXPECT_EQ (first_off.getNumEvents(), 0);

    // A note-on with velocity 0 is a note-off in MIDI. It takes the count from 1 to 0 and
    // therefore passes.
    auto second_off = buffer_of ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0) });
    filter.process (second_off);
    ASSERT_EQ (second_off.getNumEvents(), 1);

    // With nothing sounding, a note-off is dropped and the count stays at 0 rather than going
    // below it.
    auto stray_off = buffer_of ({ juce::MidiMessage::noteOff (1, 60) });
    filter.process (stray_off);
    EXPECT_EQ (stray_off.getNumEvents(), 0);
    EXPECT_EQ (filter.counts.get_total(), 0);
}

TEST (StackedNoteFilter, APileOf256NoteOnsStillLetsOneNoteOffThrough)
{
    StackedNoteFilter filter;
    int passed = 0;
    for (int i = 0; i < 256; ++i)
    {
        auto on = buffer_of ({ juce::MidiMessage::noteOn (5, 33, (juce::uint8) 100) });
        filter.process (on);
        passed += on.getNumEvents();
    }
    EXPECT_EQ (passed, 256) << "every note-on passes";

    passed = 0;
    // Only the number that pass is checked, not which one: a count that stops at 255 would let the
    // 255th note-off through and drop the last as a stray.
    for (int i = 0; i < 256; ++i)
    {
        auto off = buffer_of ({ juce::MidiMessage::noteOff (5, 33) });
        filter.process (off);
        passed += off.getNumEvents();
    }
    EXPECT_EQ (passed, 1) << "the count may not wrap to 0 and swallow the note-off";
}

TEST (StackedNoteFilter, AllNotesOffEndsEverySoundingNoteInOrder)
{
    StackedNoteFilter filter;
    auto on = buffer_of ({ juce::MidiMessage::noteOn (3, 50, (juce::uint8) 100),
                           juce::MidiMessage::noteOn (1, 70, (juce::uint8) 100),
                           juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100) });
    filter.process (on);

    juce::MidiBuffer out;
    filter.all_notes_off (out);

    const auto events = events_of (out);
    // The note-offs come by channel and then by note, not in the order of pressing: channel 3 was
    // pressed first and ends last.
    ASSERT_EQ (events.size(), 3u);
    EXPECT_TRUE (events[0].message.isNoteOff());
    EXPECT_EQ (events[0].message.getChannel(), 1);
    EXPECT_EQ (events[0].message.getNoteNumber(), 40);
    EXPECT_EQ (events[1].message.getNoteNumber(), 70);
    EXPECT_EQ (events[2].message.getChannel(), 3);
    EXPECT_EQ (events[2].message.getVelocity(), 127);
    EXPECT_EQ (filter.counts.get_total(), 0);

    // The first call also cleared the counts, so a second one has nothing left to end.
    juce::MidiBuffer again;
    filter.all_notes_off (again);
    EXPECT_EQ (again.getNumEvents(), 0);
}

} // namespace
} // namespace tessaron
