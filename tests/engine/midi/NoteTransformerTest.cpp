/*
 * Feeds short MIDI buffers through MPScale and checks which notes come out when a 12-bit mask
 * limits the allowed pitch classes. process() rewrites the buffer in place: a note-on moves to the
 * nearest allowed note and the move is recorded, so that the later note-off can follow it. The
 * tests therefore look at the output events and also at the note map and the counts, which must
 * both return to zero once the keys are released.
 */
#include "engine/midi/NoteTransformer.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessaron
{
namespace
{

// Bit n allows pitch class n, counted from C = 0, in each octave.
constexpr int c_major = (1 << 0) | (1 << 2) | (1 << 4) | (1 << 5) | (1 << 7) | (1 << 9) | (1 << 11);

// Returns what process() left in the buffer. An event that the scale swallowed is simply absent,
// so callers check the size before they index the result.
std::vector<juce::MidiMessage> run (MPScale& scale, std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiBuffer midi;
    int position = 0;

    for (const auto& m : messages)
        midi.addEvent (m, position++);

    scale.process (midi);

    std::vector<juce::MidiMessage> out;
    for (const auto metadata : midi)
        out.push_back (metadata.getMessage());

    return out;
}

struct SnapCase
{
    int mask;
    int played;
    int sounding;
};

void PrintTo (const SnapCase& c, std::ostream* os)
{
    *os << "mask " << c.mask << ": " << c.played << " -> " << c.sounding;
}

class ScaleSnap : public ::testing::TestWithParam<SnapCase>
{
};

TEST_P (ScaleSnap, ANoteOnSoundsAsTheNearestAllowedNote)
{
    const auto [mask, played, sounding] = GetParam();

    MPScale scale;
    // A mask of 0 switches the scale off here, which is how the last case gets its unchanged note.
    scale.set_scale (mask != 0, mask);

    const auto out = run (scale, { juce::MidiMessage::noteOn (1, played, (juce::uint8) 100) });
    ASSERT_EQ (out.size(), 1u);
    EXPECT_TRUE (out[0].isNoteOn());
    EXPECT_EQ (out[0].getNoteNumber(), sounding);
    EXPECT_EQ (out[0].getVelocity(), 100);
    EXPECT_EQ (scale.snap (played), sounding);
}

// Ties go up: 61 lies one step from both 60 and 62 and becomes 62. At the top, 127 with G# alone
// would go to 128, which is no MIDI note, so it drops an octave to 116.
INSTANTIATE_TEST_SUITE_P (Masks, ScaleSnap,
                          ::testing::Values (SnapCase { c_major, 61, 62 },  // C# up to D
                                             SnapCase { c_major, 66, 67 },  // F# up to G
                                             SnapCase { c_major, 60, 60 },  // allowed notes stay
                                             SnapCase { 1 << 4, 0, 4 },     // only E: C moves up
                                             SnapCase { 1 << 4, 126, 124 }, // the E below is nearer
                                             SnapCase { 1 << 4, 127, 124 },
                                             SnapCase { 1 << 8, 127, 116 }, // G# above 127 wraps down into range
                                             SnapCase { 0, 61, 61 }));      // no scale: unchanged

TEST (MPScale, TheNoteOffOfThePlayedKeyReleasesTheSoundingNote)
{
    MPScale scale;
    scale.set_scale (true, c_major);

    run (scale, { juce::MidiMessage::noteOn (2, 61, (juce::uint8) 100) });

    // The mask changes while the note sounds: its note-off still follows the recorded move.
    scale.set_scale (true, 0xFFF);
    // With all twelve classes allowed, 61 would now snap to itself. A release worked out from the
    // new mask would leave 62 hanging.
    const auto out = run (scale, { juce::MidiMessage::noteOff (2, 61, (juce::uint8) 33) });

    ASSERT_EQ (out.size(), 1u);
    EXPECT_TRUE (out[0].isNoteOff());
    EXPECT_EQ (out[0].getNoteNumber(), 62);
    EXPECT_EQ (out[0].getChannel(), 2);
    EXPECT_EQ (out[0].getVelocity(), 33);
    EXPECT_EQ (scale.note_map_count, 0);
    EXPECT_EQ (scale.counts.get_total(), 0);
}

TEST (MPScale, TwoKeysOnOneSoundingNoteStartItOnceAndEndItWithTheLastRelease)
{
    MPScale scale;
    scale.set_scale (true, c_major);

    // Key 61 snaps to 62 and key 62 is already there, so the second note-on adds a holder without
    // being sent.
    auto out = run (scale, { juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100),
                             juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100) });
    ASSERT_EQ (out.size(), 1u);
    EXPECT_EQ (out[0].getNoteNumber(), 62);

    out = run (scale, { juce::MidiMessage::noteOff (1, 62) });
    EXPECT_TRUE (out.empty());

    // A note-on with velocity 0 counts as a release in MIDI. It is the last holder of 62, so it
    // goes out on 62.
    out = run (scale, { juce::MidiMessage::noteOn (1, 61, (juce::uint8) 0) });
    ASSERT_EQ (out.size(), 1u);
    EXPECT_EQ (out[0].getNoteNumber(), 62);
    EXPECT_EQ (out[0].getVelocity(), 0);

    out = run (scale, { juce::MidiMessage::noteOff (1, 61) });
    EXPECT_TRUE (out.empty()) << "a note-off that matches nothing is dropped";
}

TEST (MPScale, ExpressionPassesThroughAndPolyPressureKeepsThePlayedNote)
{
    MPScale scale;
    scale.set_scale (true, c_major);

    const auto out = run (scale,
                          { juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100), juce::MidiMessage::aftertouchChange (1, 61, 50),
                            juce::MidiMessage::channelPressureChange (1, 40), juce::MidiMessage::controllerEvent (1, 74, 10),
                            juce::MidiMessage::pitchWheel (1, 9000) });
    ASSERT_EQ (out.size(), 5u);
    // The pressure event stays on key 61 although its note sounds as 62.
    EXPECT_EQ (out[1].getNoteNumber(), 61);
    EXPECT_TRUE (out[2].isChannelPressure());
    EXPECT_TRUE (out[3].isController());
    EXPECT_EQ (out[4].getPitchWheelValue(), 9000);
}

TEST (MPScale, ManyHeldNotesGrowTheMapAndAllRelease)
{
    MPScale scale;
    scale.set_scale (true, c_major);

    // 16 channels x 40 keys: more entries than the reserved map holds.
    for (int channel = 1; channel <= 16; ++channel)
    {
        juce::MidiBuffer midi;
        for (int note = 40; note < 80; ++note)
            midi.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100), 0);
        scale.process (midi);
    }

    // The map holds an entry for each held key, 16 x 40 = 640, including keys that share a
    // sounding note.
    EXPECT_EQ (scale.note_map_count, 640);

    int offs = 0;
    for (int channel = 1; channel <= 16; ++channel)
    {
        juce::MidiBuffer midi;
        for (int note = 40; note < 80; ++note)
            midi.addEvent (juce::MidiMessage::noteOff (channel, note), 0);
        scale.process (midi);
        offs += midi.getNumEvents();
    }

    EXPECT_EQ (scale.note_map_count, 0);
    EXPECT_EQ (scale.counts.get_total(), 0);
    // Per channel, 40 releases go in and 24 come out; the other 16 are swallowed because another
    // key still holds the same note.
    EXPECT_EQ (offs, 16 * 24); // 24 distinct C-major notes in 40..79 per channel
}

} // namespace
} // namespace tessaron
