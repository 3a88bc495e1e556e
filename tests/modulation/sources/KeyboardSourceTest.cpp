/*
 * Checks how the number of a held key becomes a modulation value. The key's centre on a drawn
 * keyboard gives a position, which is cut to a step of 1/127 and passed through a stored curve.
 * The geometry is tested first, without a synthesiser; the source is then driven through a
 * FakeSynth that supplies notes, active voices and mono state. The curve lives in the source's
 * ValueTree, which the tests keep a handle to so that they can read or replace it.
 */
#include "modulation/FakeSynth.h"

#include "foundation/text/KeyboardLayout.h"
#include "modulation/curves/LinearCurve.h"
#include "modulation/sources/ModSrcUniKbd.h"
#include "state/StateIds.h"

#include <gtest/gtest.h>

namespace tessaron::test
{

namespace
{
juce::ValueTree universal_tree (int index = 1)
{
    juce::ValueTree tree ("UNI");
    tree.setProperty (ids::MOD_SRC_INDEX, index, nullptr);
    return tree;
}

// The note and the active flag are written before the source starts the voice, so both describe
// the new key by the time start_voice runs.
void play (FakeSynth& synth, IModSrc& source, int voice, int note)
{
    synth.notes[(size_t) voice].initial_note = note;
    synth.active[(size_t) voice] = true;
    source.start_voice (voice);
}
} // namespace

struct KeyPositionCase
{
    int note;
    float position;
};

class KeyPositions : public ::testing::TestWithParam<KeyPositionCase>
{
};

TEST_P (KeyPositions, KeyCentreOnTheDrawnKeyboard)
{
    EXPECT_NEAR (ModSrcUniKbd::key_position (GetParam().note), GetParam().position, 1e-5f);
}

// Positions are counted in white keys and divided by the 71 that notes 0 to 120 span. Note 60 has
// five octaves of 7 white keys to its left, so its centre is (35 + 0.5) / 71 = 0.5.
INSTANTIATE_TEST_SUITE_P (Notes, KeyPositions,
                          ::testing::Values (KeyPositionCase { 0, 0.00704f }, KeyPositionCase { 60, 0.5f },
                                             KeyPositionCase { 69, 0.57042f }, KeyPositionCase { 120, 0.99296f },
                                             // C#5: left edge 35.64 white keys, 0.6 wide.
                                             KeyPositionCase { 61, (35.64f + 0.3f) / 71.0f },
                                             KeyPositionCase { 66, (38.58f + 0.3f) / 71.0f }));

TEST (KeySpan, BlackKeysAreNarrowAndSitBetweenTheirWhiteNeighbours)
{
    const float w = keyboard_white_key_width;
    for (int note = 0; note < 120; ++note)
    {
        const auto key = key_span (note, w, keyboard_black_key_factor);
        const int pc = note % 12;
        const bool black = pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
        EXPECT_NEAR (key.right - key.left, black ? 0.6f * w : w, 1e-6f) << note;

        if (black)
        {
            const auto below = key_span (note - 1, w, keyboard_black_key_factor);
            const auto above = key_span (note + 1, w, keyboard_black_key_factor);
            EXPECT_GT (key.centre(), below.centre()) << note;
            EXPECT_LT (key.centre(), above.centre()) << note;
            EXPECT_LT (key.left, below.right) << note << " overlaps the white key below";
        }
    }

    // Notes 122 and above lie beyond the drawn keyboard.
    EXPECT_GT (ModSrcUniKbd::key_position (122), 1.0f);
    // Note -1 needs care because C++ division truncates towards zero: -1 / 12 is 0 and -1 % 12 is
    // -1, not the B of the octave below. The tolerance lets the two keys touch.
    EXPECT_LT (key_span (-1, w, 0.6f).right, key_span (0, w, 0.6f).left + 1e-6f) << "B below note 0 lies left of it";
}

TEST (KeyboardSource, IdentityCurveReadsTheTableEntryUnderTheKey)
{
    FakeSynth synth;
    ModSrcUniKbd source (universal_tree(), "KBD_1", &synth);

    const auto value_of = [&] (int note) {
        play (synth, source, 0, note);
        return source.get_voice_value (0);
    };

    // Position 0.5 times 127 is 63.5, and the fraction is dropped, not rounded. Note 0 gives 0.89
    // and so reads 0, while note 122 lies past the right edge and is limited to 1.
    EXPECT_FLOAT_EQ (value_of (60), 63.0f / 127.0f);
    EXPECT_FLOAT_EQ (value_of (0), 0.0f);
    EXPECT_FLOAT_EQ (value_of (122), 1.0f);
    EXPECT_FLOAT_EQ (value_of (127), 1.0f);

    // Neighbouring keys must not fall into one step: these three land on 63, 64 and 65.
    const float c = value_of (60), c_sharp = value_of (61), d = value_of (62);
    EXPECT_GT (c_sharp, c);
    EXPECT_LT (c_sharp, d);
}

TEST (KeyboardSource, KeepsAStoredCurveAndDrawsTheDiagonalWhereThereIsNone)
{
    FakeSynth synth;
    // Copies of a ValueTree refer to the same data, so this handle shows the curve as the source
    // sees it.
    auto fresh = universal_tree();
    ModSrcUniKbd first (fresh, "KBD_1", &synth);
    EXPECT_TRUE (LinearCurveData::from_var (fresh[ids::UNI_KBD_CURVE]).x == LinearCurveData::make_default().x);

    // A flat curve at 0.25 stays what it is.
    LinearCurveData flat;
    flat.x = { 0.0f, 1.0f };
    flat.y = { 0.25f, 0.25f };
    auto stored = universal_tree();
    stored.setProperty (ids::UNI_KBD_CURVE, flat.to_var(), nullptr);
    ModSrcUniKbd second (stored, "KBD_1", &synth);
    EXPECT_EQ (LinearCurveData::from_var (stored[ids::UNI_KBD_CURVE]).y, flat.y);

    play (synth, second, 3, 90);
    EXPECT_FLOAT_EQ (second.get_voice_value (3), 0.25f);
}

TEST (KeyboardSource, CurveEditReachesAHeldNoteAtTheNextBlock)
{
    FakeSynth synth;
    auto tree = universal_tree();
    ModSrcUniKbd source (tree, "KBD_1", &synth);
    play (synth, source, 0, 60);
    ASSERT_FLOAT_EQ (source.get_voice_value (0), 63.0f / 127.0f);

    LinearCurveData flat;
    flat.x = { 0.0f, 1.0f };
    flat.y = { 0.75f, 0.75f };
    tree.setProperty (ids::UNI_KBD_CURVE, flat.to_var(), nullptr);
    // The voice is not started again: one processed block is enough to bring the new curve to a
    // note already held.
    source.process_voice (0, 32);
    EXPECT_FLOAT_EQ (source.get_voice_value (0), 0.75f);
}

TEST (KeyboardSource, MonoPlayFollowsTheNewestHeldKey)
{
    FakeSynth synth;
    ModSrcUniKbd source (universal_tree(), "KBD_1", &synth);
    synth.mono.set_on (true);

    play (synth, source, 0, 36);
    synth.mono.note_started (0, 36.0);
    play (synth, source, 1, 96);
    synth.mono.note_started (1, 96.0);

    // Key 96 is centred at 56.5 / 71, which is step 101 of 127; key 36 gives step 38. The two are
    // far enough apart to tell which key a voice reads.
    const float high = ModSrcUniKbd::key_position (96);
    const float expected = (float) (int) (high * 127.0f) / 127.0f;
    EXPECT_FLOAT_EQ (source.get_value(), expected);
    EXPECT_FLOAT_EQ (source.get_voice_value (0), expected) << "every voice reads the current key in mono play";

    // Poly play: the largest value over the active voices, each voice its own.
    synth.mono.set_on (false);
    EXPECT_FLOAT_EQ (source.get_voice_value (0), (float) (int) (ModSrcUniKbd::key_position (36) * 127.0f) / 127.0f);
    EXPECT_FLOAT_EQ (source.get_value(), expected);
}

} // namespace tessaron::test
