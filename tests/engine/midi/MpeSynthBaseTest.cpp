// The synthesiser base and its note tracker against the framework's MPE synthesiser and
// instrument, kept here as the reference: the same random MIDI through both must leave the same
// notes, the same voices playing the same notes, and the same pieces rendered.

#include "support/AllocationGuard.h"
#include "support/LockWatch.h"

#include "engine/midi/MpeSynthBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tessaron
{
namespace
{

constexpr double rate = 48000.0;

/** A voice that notes every call, and ends a released note after a few rendered pieces (how
    many depends on its index, so that voices free up out of order). */
template <typename Base>
struct RecordingVoice : Base
{
    explicit RecordingVoice (int i)
        : index (i)
    {
    }

    void noteStarted() override
    {
        log (1);
        tail = -1;
    }
    void noteStopped (bool allow_tail_off) override
    {
        log (allow_tail_off ? 2 : 3);
        if (allow_tail_off)
            tail = 1 + 2 * (index % 4);
        else
            Base::clearCurrentNote();
    }
    void notePressureChanged() override { log (4); }
    void notePitchbendChanged() override { log (5); }
    void noteTimbreChanged() override { log (6); }
    void noteKeyStateChanged() override { log (7); }

    using Base::renderNextBlock;
    void renderNextBlock (juce::AudioBuffer<float>&, int start, int n) override
    {
        calls.push_back (1000000 + start * 1000 + n);
        if (tail > 0 && --tail == 0)
            Base::clearCurrentNote();
    }

    void log (int what) { calls.push_back (what * 100000 + Base::getCurrentlyPlayingNote().noteID); }

    int index;
    int tail = -1;
    std::vector<int> calls;
};

using RefVoice = RecordingVoice<juce::MPESynthesiserVoice>;
using OwnVoice = RecordingVoice<MpeVoice>;

struct RefSynth : juce::MPESynthesiser
{
    const juce::MPEInstrument& notes() const { return instrument; }
};

struct OwnSynth : MpeSynthBase
{
    const MpeNoteTracker& notes() const { return instrument; }
};

enum class Layout {
    lower_zone, // the instrument's own: a lower zone of fifteen member channels
    two_zones,  // a lower zone of seven and an upper zone of six
    legacy      // plain MIDI on channels 1 to 12
};

struct StreamCase
{
    const char* name;
    Layout layout;
    int voices;
    bool steal;
    juce::MPEInstrument::TrackingMode pressure, pitchbend, timbre;
    unsigned seed;
    int note_span; // how many note numbers the stream uses
};

/** Random MIDI of the kinds a keyboard, an MPE controller and a sequencer send, on a few note
    numbers so that retriggers and stolen voices come often. */
struct StreamMaker
{
    StreamMaker (unsigned seed, int span)
        : random (seed),
          note_span (span)
    {
    }

    int pick (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (random); }

    juce::MidiMessage next()
    {
        // Channel 1 is a master channel in the zone layouts; 16 the upper zone's.
        const int channel = pick (0, 5) == 0 ? (pick (0, 1) == 0 ? 1 : 16) : pick (1, 16);
        const int note = 58 + pick (0, note_span - 1);
        const int kind = pick (0, 99);

        if (kind < 28)
        {
            if (struck.size() < 64)
                struck.push_back ({ channel, note });
            return juce::MidiMessage::noteOn (channel, note, (juce::uint8) pick (1, 127));
        }
        // Mostly the release of a key struck before (it may have ended otherwise meanwhile).
        if (kind < 50 && ! struck.empty() && pick (0, 4) != 0)
        {
            const auto at = (size_t) pick (0, (int) struck.size() - 1);
            const auto key = struck[at];
            struck.erase (struck.begin() + (long) at);
            if (kind < 31)
                return juce::MidiMessage::noteOn (key.first, key.second, (juce::uint8) 0);
            return juce::MidiMessage::noteOff (key.first, key.second, (juce::uint8) pick (0, 127));
        }
        if (kind < 31)
            return juce::MidiMessage::noteOn (channel, note, (juce::uint8) 0);
        if (kind < 50)
            return juce::MidiMessage::noteOff (channel, note, (juce::uint8) pick (0, 127));
        if (kind < 60)
            return juce::MidiMessage::pitchWheel (channel, pick (0, 16383));
        if (kind < 66)
            return juce::MidiMessage::channelPressureChange (channel, pick (0, 127));
        if (kind < 72)
            return juce::MidiMessage::controllerEvent (channel, 74, pick (0, 127));
        if (kind < 74)
            return juce::MidiMessage::controllerEvent (channel, 106, pick (0, 127));
        if (kind < 76)
            return juce::MidiMessage::controllerEvent (channel, 70, pick (0, 127));
        if (kind < 77)
            return juce::MidiMessage::controllerEvent (channel, 102, pick (0, 127));
        if (kind < 79)
            return juce::MidiMessage::aftertouchChange (channel, note, pick (0, 127));
        if (kind < 85)
            return juce::MidiMessage::controllerEvent (pick (0, 2) == 0 ? channel : 1, 64, pick (0, 1) * 127);
        if (kind < 89)
            return juce::MidiMessage::controllerEvent (pick (0, 2) == 0 ? channel : 1, 66, pick (0, 1) * 127);
        if (kind < 90)
            return juce::MidiMessage::allNotesOff (pick (0, 1) == 0 ? channel : 1);
        // Reset All Controllers keeps the keys held, where the framework ends the notes: the
        // reference cannot judge it (MpeNoteTrackerReset below does).
        if (kind < 91)
            return juce::MidiMessage::allNotesOff (channel);
        if (kind < 92)
            return juce::MidiMessage::programChange (channel, pick (0, 127));
        // Bend ranges by RPN 0 (zone master or member channel) and zone layouts by RPN 6 (on a
        // master channel), three messages in a row. The layouts keep both zones in use: the
        // framework leaves the bend of a note outside every zone unset.
        if (kind < 93)
        {
            rpn_channel = pick (0, 1) == 0 ? 1 : channel;
            rpn_number = pick (0, 3) == 0 ? 6 : 0;
            rpn_step = 1;
            return juce::MidiMessage::controllerEvent (rpn_channel, 101, 0);
        }
        return juce::MidiMessage::controllerEvent (channel, 1, pick (0, 127));
    }

    /** The next message, finishing an RPN sequence first. */
    juce::MidiMessage next_message()
    {
        switch (rpn_step)
        {
            case 1: rpn_step = 2; return juce::MidiMessage::controllerEvent (rpn_channel, 100, rpn_number);
            case 2:
                rpn_step = 0;
                return juce::MidiMessage::controllerEvent (rpn_channel, 6, rpn_number == 6 ? pick (1, 7) : pick (0, 96));
            default: return next();
        }
    }

    std::mt19937 random;
    int note_span;
    std::vector<std::pair<int, int>> struck;
    int rpn_channel = 1, rpn_number = 0, rpn_step = 0;
};

/** Longer than a message keeps in place: reading it as a message would copy it to the heap. */
juce::MidiMessage long_sysex()
{
    const juce::uint8 data[] { 0x7d, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
    return juce::MidiMessage::createSysExMessage (data, (int) sizeof (data));
}

std::string describe (const juce::MPENote& n)
{
    std::ostringstream s;
    s << "id " << n.noteID << " ch " << (int) n.midiChannel << " note " << (int) n.initialNote << " vel "
      << n.noteOnVelocity.as14BitInt() << " bend " << n.pitchbend.as14BitInt() << " pressure " << n.pressure.as14BitInt()
      << " timbre " << n.initialTimbre.as14BitInt() << "/" << n.timbre.as14BitInt() << " off " << n.noteOffVelocity.as14BitInt()
      << " key " << (int) n.keyState;
    // An empty note's total bend is never set.
    if (n.isValid())
        s << " total " << n.totalPitchbendInSemitones;
    return s.str();
}

/** Both synthesisers with the same voices and setup. */
struct Pair
{
    explicit Pair (const StreamCase& c)
    {
        for (int i = 0; i < c.voices; ++i)
        {
            ref_voices.push_back (new RefVoice (i));
            own_voices.push_back (new OwnVoice (i));
            ref.addVoice (ref_voices.back());
            own.addVoice (own_voices.back());
        }

        auto configure = [&c] (auto& synth) {
            switch (c.layout)
            {
                case Layout::lower_zone: break;
                case Layout::two_zones:
                    synth.setZoneLayout (juce::MPEZoneLayout (juce::MPEZone (juce::MPEZone::Type::lower, 7, 48, 2),
                                                              juce::MPEZone (juce::MPEZone::Type::upper, 6, 24, 12)));
                    break;
                case Layout::legacy: synth.enableLegacyMode (12, juce::Range<int> (1, 13)); break;
            }
            synth.setVoiceStealingEnabled (c.steal);
            synth.setPressureTrackingMode (c.pressure);
            synth.setPitchbendTrackingMode (c.pitchbend);
            synth.setTimbreTrackingMode (c.timbre);
            synth.setCurrentPlaybackSampleRate (rate);
        };
        configure (ref);
        configure (own);
    }

    /** Empty when both agree. */
    std::string differences() const
    {
        std::ostringstream s;
        const auto& a = ref.notes();
        const auto& b = own.notes();
        if (a.getNumPlayingNotes() != b.getNumPlayingNotes())
            s << "notes " << a.getNumPlayingNotes() << " against " << b.getNumPlayingNotes() << "\n";
        for (int i = 0; i < std::min (a.getNumPlayingNotes(), b.getNumPlayingNotes()); ++i)
        {
            if (describe (a.getNote (i)) != describe (b.getNote (i)))
                s << "note " << i << ": " << describe (a.getNote (i)) << " against " << describe (b.getNote (i)) << "\n";
        }

        if (! s.str().empty())
            s << "zones in use: lower " << b.getZoneLayout().getLowerZone().numMemberChannels << ", upper "
              << b.getZoneLayout().getUpperZone().numMemberChannels << "\n";

        for (size_t v = 0; v < ref_voices.size(); ++v)
        {
            const auto* r = ref_voices[v];
            const auto* o = own_voices[v];
            if (r->isActive() != o->isActive()
                || describe (r->getCurrentlyPlayingNote()) != describe (o->getCurrentlyPlayingNote()))
                s << "voice " << v << ": " << (r->isActive() ? "" : "(free) ") << describe (r->getCurrentlyPlayingNote())
                  << " against " << (o->isActive() ? "" : "(free) ") << describe (o->getCurrentlyPlayingNote()) << "\n";
            if (r->noteOnTime != o->noteOnTime)
                s << "voice " << v << " started at " << r->noteOnTime << " against " << o->noteOnTime << "\n";
            if (r->calls != o->calls)
                s << "voice " << v << " was called " << r->calls.size() << " times against " << o->calls.size()
                  << (r->calls.size() == o->calls.size() ? " (differently)" : "") << "\n";
        }
        return s.str();
    }

    RefSynth ref;
    OwnSynth own;
    std::vector<RefVoice*> ref_voices;
    std::vector<OwnVoice*> own_voices;
};

using Mode = juce::MPEInstrument::TrackingMode;
constexpr auto all = juce::MPEInstrument::allNotesOnChannel;
constexpr auto last = juce::MPEInstrument::lastNotePlayedOnChannel;
constexpr auto low = juce::MPEInstrument::lowestNoteOnChannel;
constexpr auto high = juce::MPEInstrument::highestNoteOnChannel;

const StreamCase stream_cases[] {
    { "InstrumentSetup", Layout::lower_zone, 24, false, all, last, all, 1u, 10 },
    { "InstrumentSetupFewVoices", Layout::lower_zone, 4, false, all, last, all, 2u, 10 },
    { "StealingLowerZone", Layout::lower_zone, 5, true, last, last, last, 3u, 10 },
    { "StealingWideLowerZone", Layout::lower_zone, 8, true, all, last, all, 8u, 40 },
    { "StealingTwoZonesLowestAndHighest", Layout::two_zones, 6, true, low, high, low, 4u, 24 },
    { "TwoZonesHighest", Layout::two_zones, 8, false, high, all, high, 5u, 10 },
    { "LegacyStealing", Layout::legacy, 3, true, all, last, all, 6u, 10 },
    { "LegacyStealingWide", Layout::legacy, 6, true, last, last, last, 9u, 40 },
    { "LegacyLowest", Layout::legacy, 12, false, low, low, last, 7u, 10 },
};

class MpeAgainstReference : public ::testing::TestWithParam<StreamCase>
{
};

// One event at a time, a bare piece rendered now and then so that released voices end.
TEST_P (MpeAgainstReference, EveryEventLeavesTheSameNotesAndVoices)
{
    const auto& c = GetParam();
    Pair pair (c);
    StreamMaker stream (c.seed, c.note_span);
    juce::AudioBuffer<float> buffer (2, 64);
    const juce::MidiBuffer none;
    std::vector<juce::MidiMessage> recent;

    for (int step = 0; step < 6000; ++step)
    {
        const auto message = stream.next_message();
        recent.push_back (message);
        if (recent.size() > 8)
            recent.erase (recent.begin());

        pair.ref.handleMidiEvent (message);
        pair.own.handleMidiEvent (message);

        if (step % 7 == 0)
        {
            pair.ref.renderNextBlock (buffer, none, 0, 32);
            pair.own.renderNextBlock (buffer, none, 0, 32);
        }

        const auto diff = pair.differences();
        if (! diff.empty())
        {
            std::string last_messages;
            for (const auto& m : recent)
                last_messages += "  " + m.getDescription().toStdString() + "\n";
            FAIL() << "after event " << step << ":\n" << last_messages << diff;
        }
    }
}

// Whole blocks with events at random times: the same pieces, the same state after each block.
TEST_P (MpeAgainstReference, BlocksSplitAtTheSameEventTimes)
{
    const auto& c = GetParam();
    Pair pair (c);
    StreamMaker stream (c.seed + 100u, c.note_span);
    juce::AudioBuffer<float> buffer (2, 512);

    for (int b = 0; b < 400; ++b)
    {
        const int length = 1 + stream.pick (0, 511);
        const int start = stream.pick (0, 511 - (length - 1));
        juce::MidiBuffer midi;
        // In the stream's order, so that a parameter number and its value stay together.
        const int count = stream.pick (0, 12);
        std::vector<int> times;
        for (int e = 0; e < count; ++e)
            times.push_back (stream.pick (0, 520));
        std::sort (times.begin(), times.end());
        for (int t : times)
            midi.addEvent (stream.next_message(), t);
        // A system-exclusive message splits a block like any event and changes no note.
        if (b % 5 == 0)
            midi.addEvent (long_sysex(), stream.pick (0, 511));

        pair.ref.renderNextBlock (buffer, midi, start, length);
        pair.own.renderNextBlock (buffer, midi, start, length);

        const auto diff = pair.differences();
        ASSERT_TRUE (diff.empty()) << "after block " << b << " (" << start << " + " << length << ", " << count << " events):\n"
                                   << diff;
    }
}

INSTANTIATE_TEST_SUITE_P (Streams, MpeAgainstReference, ::testing::ValuesIn (stream_cases),
                          [] (const auto& info) { return std::string (info.param.name); });

/** Short scripted phrases that end with a note no voice is free for. */
struct StealCase
{
    const char* name;
    int voices;
    std::vector<juce::MidiMessage> phrase; // then note 66 on channel 9
    int stolen;                            // the voice that must take it
};

juce::MidiMessage on (int channel, int note)
{
    return juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100);
}
juce::MidiMessage off (int channel, int note)
{
    return juce::MidiMessage::noteOff (channel, note, (juce::uint8) 64);
}
juce::MidiMessage pedal (bool down)
{
    return juce::MidiMessage::controllerEvent (1, 64, down ? 127 : 0);
}

const StealCase steal_cases[] {
    { "TheOldestHeldNoteIsTakenSparingTheLowestAndHighest", 4, { on (2, 60), on (3, 62), on (4, 64), on (5, 72) }, 1 },
    { "TheSameNoteNumberGoesFirstEvenOnTheLowest", 4, { on (2, 66), on (3, 62), on (4, 64), on (5, 72) }, 0 },
    { "AReleasedNoteGoesBeforeAnOlderPedalHeldOne",
      4,
      { on (2, 60), on (3, 62), on (4, 64), on (5, 72), off (4, 64), pedal (true), off (3, 62) },
      2 },
    { "APedalHeldNoteGoesBeforeAnOlderKeyHeldOne",
      4,
      { on (2, 60), on (3, 62), on (4, 64), on (5, 72), pedal (true), off (4, 64) },
      2 },
    { "AReleasedLowestNoteIsNotSpared", 4, { on (2, 60), on (3, 62), on (4, 64), on (5, 72), off (2, 60) }, 0 },
    { "WithTwoHeldNotesTheHighestGoes", 2, { on (2, 60), on (3, 72) }, 1 },
    { "WithOneVoiceItIsTaken", 1, { on (2, 60) }, 0 },
};

class VoiceStealing : public ::testing::TestWithParam<StealCase>
{
};

TEST_P (VoiceStealing, TakesTheVoiceTheReferenceTakes)
{
    const auto& c = GetParam();
    const StreamCase setup { c.name, Layout::lower_zone, c.voices, true, all, last, all, 0u, 1 };
    Pair pair (setup);

    for (const auto& m : c.phrase)
    {
        pair.ref.handleMidiEvent (m);
        pair.own.handleMidiEvent (m);
    }
    pair.ref.handleMidiEvent (on (9, 66));
    pair.own.handleMidiEvent (on (9, 66));

    const auto diff = pair.differences();
    EXPECT_TRUE (diff.empty()) << diff;
    const auto& taken = pair.own_voices[(size_t) c.stolen]->getCurrentlyPlayingNote();
    EXPECT_EQ (taken.midiChannel, 9);
    EXPECT_EQ (taken.initialNote, 66);
}

INSTANTIATE_TEST_SUITE_P (Phrases, VoiceStealing, ::testing::ValuesIn (steal_cases),
                          [] (const auto& info) { return std::string (info.param.name); });

// A setup from the message thread while the audio thread plays: taken up at a block's start,
// with every note released as a layout change always did, and no lock on the playing thread.
TEST (MpeSynthBase, ASetupFromAnotherThreadArrivesAtTheNextBlockWithoutALock)
{
    OwnSynth synth;
    std::vector<OwnVoice*> voices;
    for (int i = 0; i < 4; ++i)
    {
        voices.push_back (new OwnVoice (i));
        synth.addVoice (voices.back());
    }
    synth.setCurrentPlaybackSampleRate (rate);

    juce::AudioBuffer<float> buffer (2, 32);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (3, 60, (juce::uint8) 100), 0);
    synth.renderNextBlock (buffer, midi, 0, 32);
    ASSERT_EQ (synth.notes().getNumPlayingNotes(), 1);

    test::LockWatch watch;
    std::thread setup ([&] { synth.enableLegacyMode (2, juce::Range<int> (1, 5)); });
    setup.join();
    EXPECT_EQ (synth.notes().getNumPlayingNotes(), 1) << "nothing changes before the next block";
    EXPECT_FALSE (synth.notes().isLegacyModeEnabled());

    watch.watch_this_thread();
    synth.renderNextBlock (buffer, {}, 0, 32);
    watch.stop_watching_this_thread();

    EXPECT_TRUE (synth.notes().isLegacyModeEnabled());
    EXPECT_EQ (synth.notes().getNumPlayingNotes(), 0);
    EXPECT_EQ (voices[0]->getCurrentlyPlayingNote().keyState, juce::MPENote::off) << "the voice was told";
    if (test::LockWatch::available())
    {
        EXPECT_EQ (watch.watched_entries(), 0u);
    }

    // Channel 3 is now a plain MIDI channel: its pressure reaches only that channel's note.
    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOn (3, 64, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOn (7, 64, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::channelPressureChange (3, 99), 1);
    synth.renderNextBlock (buffer, midi, 0, 32);
    ASSERT_EQ (synth.notes().getNumPlayingNotes(), 1) << "channel 7 lies outside the range";
    EXPECT_EQ (synth.notes().getNote (0).pressure.as7BitInt(), 99);
}

// Reset All Controllers (121): the bend back to its centre, pressure to none and the pedals up,
// on the message's channel (in MPE mode a master channel's zone); keys still held keep their
// notes, a note only the pedal held ends, and a channel the reset does not reach keeps its own.
TEST (MpeNoteTrackerReset, ReturnsBendPressureAndPedalsToRestAndKeepsHeldKeys)
{
    struct Case
    {
        const char* name;
        bool legacy;
        int reset_channel, played, untouched; // channels
        bool lifts_pedal;                     // in MPE mode the pedal is the master channel's
    };
    const Case cases[] = {
        { "legacy: its own channel", true, 3, 3, 4, true },
        { "mpe: a master channel resets its zone", false, 1, 3, 10, true },
        { "mpe: a member channel itself", false, 3, 3, 4, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MPEZoneLayout layout;
        layout.setLowerZone (7);
        layout.setUpperZone (7);
        MpeNoteTracker tracker (layout);
        if (c.legacy)
            tracker.enableLegacyMode (2);
        tracker.apply_pending_config();

        const int pedal_channel = c.legacy ? c.played : 1;
        const int untouched_pedal = c.legacy ? c.untouched : (c.untouched >= 9 ? 16 : 1);
        for (const auto& m :
             { juce::MidiMessage::controllerEvent (pedal_channel, 64, 127),
               juce::MidiMessage::controllerEvent (untouched_pedal, 64, 127),
               juce::MidiMessage::noteOn (c.played, 60, (juce::uint8) 100),
               juce::MidiMessage::noteOn (c.played, 64, (juce::uint8) 100),
               juce::MidiMessage::noteOff (c.played, 64), // held by the pedal alone
               juce::MidiMessage::pitchWheel (c.played, 0), juce::MidiMessage::channelPressureChange (c.played, 90),
               juce::MidiMessage::noteOn (c.untouched, 67, (juce::uint8) 100),
               juce::MidiMessage::noteOn (c.untouched, 70, (juce::uint8) 100), juce::MidiMessage::noteOff (c.untouched, 70),
               juce::MidiMessage::pitchWheel (c.untouched, 0), juce::MidiMessage::channelPressureChange (c.untouched, 90),
               juce::MidiMessage::controllerEvent (c.reset_channel, 121, 0) })
            tracker.processNextMidiEvent (m);

        const auto held = tracker.getNote (c.played, 60);
        ASSERT_TRUE (held.isValid()) << "a held key keeps its note";
        EXPECT_EQ (held.keyState, c.lifts_pedal ? juce::MPENote::keyDown : juce::MPENote::keyDownAndSustained);
        EXPECT_EQ (held.pitchbend.as14BitInt(), 8192);
        EXPECT_EQ (held.totalPitchbendInSemitones, 0.0f);
        EXPECT_EQ (held.pressure.as14BitInt(), 0);
        EXPECT_NE (tracker.getNote (c.played, 64).isValid(), c.lifts_pedal) << "the note only the pedal held ends with it";

        // A note struck after the reset starts from rest, not from the bend before it.
        tracker.processNextMidiEvent (juce::MidiMessage::noteOn (c.played, 72, (juce::uint8) 100));
        EXPECT_EQ (tracker.getNote (c.played, 72).pitchbend.as14BitInt(), 8192);
        EXPECT_EQ (tracker.getNote (c.played, 72).keyState,
                   c.lifts_pedal ? juce::MPENote::keyDown : juce::MPENote::keyDownAndSustained);

        const auto other = tracker.getNote (c.untouched, 67);
        ASSERT_TRUE (other.isValid());
        EXPECT_EQ (other.pitchbend.as14BitInt(), 0) << "another channel keeps its bend";
        EXPECT_EQ (other.pressure.as7BitInt(), 90);
        EXPECT_TRUE (tracker.getNote (c.untouched, 70).isValid()) << "and its pedal";
    }
}

// Random streams through the base on a watched thread: no lock entry, no allocation; the
// framework's synthesiser, on the same stream, is seen taking its locks.
TEST (MpeSynthBase, PlayingTakesNoLockAndAllocatesNothing)
{
    if (! test::LockWatch::available())
        GTEST_SKIP() << "the sanitizer runtime owns the lock entry points";

    const StreamCase c { "watched", Layout::lower_zone, 8, true, all, last, all, 11u, 24 };
    Pair pair (c);

    std::vector<juce::MidiBuffer> blocks (300);
    StreamMaker stream (c.seed, c.note_span);
    for (auto& midi : blocks)
    {
        for (int e = 0; e < 10; ++e)
            midi.addEvent (stream.next_message(), e * 25);
        midi.addEvent (long_sysex(), stream.pick (0, 255));
    }

    auto play = [&blocks] (auto& synth, std::size_t& entries, std::size_t& allocations) {
        juce::AudioBuffer<float> buffer (2, 256);
        test::LockWatch watch;
        std::thread audio ([&] {
            watch.watch_this_thread();
            test::AllocationGuard guard;
            for (const auto& midi : blocks)
                synth.renderNextBlock (buffer, midi, 0, 256);
            allocations = guard.allocations();
            watch.stop_watching_this_thread();
        });
        audio.join();
        entries = watch.watched_entries();
    };

    // The voices' logs are filled on the audio thread: room first.
    for (auto* v : pair.own_voices)
        v->calls.reserve (200000);

    std::size_t own_entries = 0, own_allocations = 0, ref_entries = 0, ref_allocations = 0;
    play (pair.own, own_entries, own_allocations);
    for (auto* v : pair.ref_voices)
        v->calls.reserve (200000);
    play (pair.ref, ref_entries, ref_allocations);

    EXPECT_EQ (own_entries, 0u);
    EXPECT_EQ (own_allocations, 0u);
    EXPECT_GT (ref_entries, 300u) << "the watch sees the framework's locks";
    std::cout << "lock entries in " << blocks.size() << " blocks: " << own_entries << ", the framework's synthesiser "
              << ref_entries << "\n";
    EXPECT_TRUE (pair.differences().empty()) << pair.differences();
}

} // namespace
} // namespace tessaron
