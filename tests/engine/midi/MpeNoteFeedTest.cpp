/*
 * Exercises the note feed, a bounded queue that carries note changes from the playing side to a
 * display. The first two tests push hand-made notes on one thread and pin down the attach and
 * capacity rules. The third registers the feed as a tracker's listener, so what it pops comes from
 * MIDI messages. The last runs two pushing threads against one popping thread and compares counts.
 * A feed refuses changes until it is attached, so each test attaches before expecting any to
 * arrive.
 */
#include "support/AllocationGuard.h"

#include "engine/midi/MpeNoteFeed.h"
#include "engine/midi/MpeNoteTracker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tessaron
{
namespace
{

juce::MPENote note_with_id (int id)
{
    juce::MPENote n;
    // Ids are 16 bits wide, so callers must stay below 65536 or the id wraps.
    n.noteID = (juce::uint16) id;
    n.midiChannel = 2;
    n.initialNote = 60;
    return n;
}

TEST (MpeNoteFeed, KeepsNothingUntilADisplayAttaches)
{
    MpeNoteFeed feed;
    EXPECT_FALSE (feed.push (MpeNoteEvent::added, note_with_id (1)));
    EXPECT_EQ (feed.waiting(), 0);

    feed.attach();
    EXPECT_TRUE (feed.push (MpeNoteEvent::added, note_with_id (1)));
    feed.detach();
    EXPECT_EQ (feed.waiting(), 0) << "what waited goes with the display";
    EXPECT_FALSE (feed.push (MpeNoteEvent::added, note_with_id (2)));
}

TEST (MpeNoteFeed, HoldsTwoThousandFortySevenChangesInOrderAndDropsTheNext)
{
    MpeNoteFeed feed;
    feed.attach();

    // Ids 0 to 2046 fill the feed, so each id also tells its place in the queue.
    for (int i = 0; i < MpeNoteFeed::max_waiting; ++i)
        ASSERT_TRUE (feed.push (MpeNoteEvent::changed, note_with_id (i))) << i;

    EXPECT_EQ (feed.waiting(), 2047);
    EXPECT_FALSE (feed.push (MpeNoteEvent::changed, note_with_id (9999)));

    MpeNoteEvent event;
    ASSERT_TRUE (feed.pop (event));
    EXPECT_EQ (event.note.noteID, 0);
    EXPECT_TRUE (feed.push (MpeNoteEvent::released, note_with_id (5000))) << "a read makes room for one";

    // Id 0 is already read. Ids 1 to 2046, then 5000, then nothing shows that the refused 9999 was
    // never stored.
    for (int i = 1; i < MpeNoteFeed::max_waiting; ++i)
    {
        ASSERT_TRUE (feed.pop (event));
        ASSERT_EQ (event.note.noteID, i);
        ASSERT_EQ (event.kind, MpeNoteEvent::changed);
    }

    ASSERT_TRUE (feed.pop (event));
    EXPECT_EQ (event.kind, MpeNoteEvent::released);
    EXPECT_EQ (event.note.noteID, 5000);
    EXPECT_FALSE (feed.pop (event));
}

/** The instrument reports a note's life to the feed as added, changed and released, without a
    single allocation on the thread that plays. */
TEST (MpeNoteFeed, TheInstrumentsNoteLifeArrivesWithoutAllocating)
{
    MpeNoteTracker instrument;
    MpeNoteFeed feed;
    instrument.addListener (&feed);
    feed.attach();

    std::size_t allocations = 0;
    {
        test::AllocationGuard guard;
        for (int round = 0; round < 50; ++round)
        {
            instrument.processNextMidiEvent (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100));
            instrument.processNextMidiEvent (juce::MidiMessage::channelPressureChange (2, 90));
            instrument.processNextMidiEvent (juce::MidiMessage::noteOff (2, 60, (juce::uint8) 0));
            MpeNoteEvent ignored;
            // Rounds 0 to 48 are drained here; round 49 stays queued for the checks below, outside
            // the guard, where the vector may allocate.
            if (round < 49)
                while (feed.pop (ignored))
                {
                }
        }
        allocations = guard.allocations();
    }
    EXPECT_EQ (allocations, 0u);

    std::vector<int> kinds;
    MpeNoteEvent event;
    juce::uint16 id = 0;
    while (feed.pop (event))
    {
        kinds.push_back (event.kind);
        if (event.kind == MpeNoteEvent::added)
            id = event.note.noteID;
        else
            EXPECT_EQ (event.note.noteID, id);
        EXPECT_EQ (event.note.initialNote, 60);
    }
    EXPECT_EQ (kinds, (std::vector<int> { MpeNoteEvent::added, MpeNoteEvent::changed, MpeNoteEvent::released }));

    // The feed is declared after the instrument and so destroyed first; it must be unregistered
    // while both exist.
    instrument.removeListener (&feed);
}

/** Two writers (the audio thread and a reset elsewhere) and one reader: every change is either
    read once, in each writer's order, or reported as dropped. */
TEST (MpeNoteFeed, TwoWritersAndAReaderLoseNothingTheyWereNotTold)
{
    MpeNoteFeed feed;
    feed.attach();
    constexpr int per_writer = 200000;
    std::atomic<int> accepted[2] { { 0 }, { 0 } };
    std::atomic<bool> done { false };

    auto writer = [&] (int w) {
        for (int i = 0; i < per_writer; ++i)
        {
            auto n = note_with_id (i & 0xffff);
            n.initialNote = (juce::uint8) w;
            n.pitchbend = juce::MPEValue::from14BitInt (i & 0x3fff);
            // The id and bend wrap, so only this value orders a writer's changes: for i = 70000
            // both are 4464, while this stays 70000.
            n.totalPitchbendInSemitones = (double) i;
            if (feed.push (MpeNoteEvent::changed, n))
                accepted[w].fetch_add (1);
        }
    };

    int read[2] { 0, 0 };
    double last[2] { -1.0, -1.0 };
    std::thread reader ([&] {
        MpeNoteEvent event;
        for (;;)
        {
            if (feed.pop (event))
            {
                const int w = event.note.initialNote;
                // Refused pushes are not retried, so gaps are allowed and the value need only
                // rise; starting from -1 lets 0 pass.
                EXPECT_GT (event.note.totalPitchbendInSemitones, last[w]);
                last[w] = event.note.totalPitchbendInSemitones;
                ++read[w];
            }
            else if (done.load())
            {
                // A last change may arrive between the failed pop and the load of done. Once done
                // is seen both writers have finished, so a second empty pop is final.
                if (! feed.pop (event))
                    break;
                const int w = event.note.initialNote;
                last[w] = event.note.totalPitchbendInSemitones;
                ++read[w];
            }
        }
    });

    std::thread a (writer, 0), b (writer, 1);
    a.join();
    b.join();
    done.store (true);
    reader.join();

    // The reader has been joined, so its plain counters can be read here without a race.
    EXPECT_EQ (read[0], accepted[0].load());
    EXPECT_EQ (read[1], accepted[1].load());
    EXPECT_GT (read[0] + read[1], 0);
}

} // namespace
} // namespace tessaron
