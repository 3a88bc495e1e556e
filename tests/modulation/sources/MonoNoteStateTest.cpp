/*
 * Checks how mono play picks the voice that sounds, the voice whose pitch is followed, and the
 * glide between pitches. The first key of a phrase gives the sounding voice; later keys move the
 * current voice, and the sounding one glides to its pitch. MonoPlayer repeats the calls of one
 * block in their required order: voices report pitches, the sounding voice takes a step, then the
 * rest of the block is skipped. Held keys are kept in HeldNotes, which also finds the nearest key
 * to fall back to.
 */
#include "modulation/FakeSynth.h"

#include "modulation/sources/MonoNoteState.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace tessaron::test
{
namespace
{
/** Mono play driven the way the synthesiser and its voices drive it, one sub-block at a time. */
struct MonoPlayer
{
    explicit MonoPlayer (double rate = 48000.0, bool glide = true, float glide_s = 0.2f)
    {
        mono.set_sample_rate (rate);
        mono.set_on (true);
        mono.set_glide_on (glide);
        mono.set_glide_time (glide_s);
    }

    void press (int voice, int note)
    {
        // The pitch is kept here as well because render reports it again in each block. Releasing
        // a key in the mono state does not clear it, so the voice goes on reporting as in a
        // release tail.
        pitches[(size_t) voice] = note;
        mono.note_started (voice, note);
    }

    /** Every voice with a note reports its pitch; the sounding one takes a glide step. */
    double render (int n = 32, bool ends_cell = true)
    {
        // Stays -1 when no voice is sounding.
        double sounding_pitch = -1.0;
        for (int v = 0; v < (int) pitches.size(); ++v)
        {
            if (pitches[(size_t) v] < 0)
                continue;
            // Voices report in rising order, and the sounding voice takes its step in the middle
            // of the loop. A current voice with a higher number therefore reports after the step,
            // and its new pitch can be heard from the next cell at the earliest.
            mono.set_note_value (v, pitches[(size_t) v]);
            if (mono.is_sounding_voice (v))
                sounding_pitch = mono.next_glide_value();
        }
        // One glide step was already taken by next_glide_value, and skip_glide adds n more, so a
        // whole block moves the glide by 33 steps. The flag tells the state whether this piece
        // completes its 32-sample cell.
        mono.skip_glide (n, ends_cell);
        return sounding_pitch;
    }

    MonoNoteState mono { 24 };
    std::vector<double> pitches = std::vector<double> (24, -1.0);
};
} // namespace

TEST (MonoNoteState, GlideRestsBeforeAndAfterTheSampleRateIsKnown)
{
    MonoNoteState mono (24);
    EXPECT_EQ (mono.get_glide().get_current_value(), 1.0);
    // Before a rate is known the glide has no steps. Afterwards it rests at 60 with 48000 steps
    // per ramp, which is a default glide of one second.
    EXPECT_EQ (mono.get_glide().get_steps_per_ramp(), 0);

    mono.set_sample_rate (48000.0);
    EXPECT_EQ (mono.get_glide().get_current_value(), 60.0);
    EXPECT_EQ (mono.get_glide().get_target_value(), 60.0);
    EXPECT_FALSE (mono.get_glide().is_smoothing());
    EXPECT_EQ (mono.get_glide().get_steps_per_ramp(), 48000);
}

// A glide moves once per 32-sample cell of the grid: where the host's blocks cut a cell into
// pieces, each piece plays the pitch of the cell played whole, and the glide ends on the same cell.
TEST (MonoNoteState, AGlidePlaysOnePitchPerCellHoweverTheCellIsCut)
{
    const std::vector<std::vector<int>> cuts { { 25, 7 }, { 1, 30, 1 }, { 7, 7, 7, 7, 4 } };
    for (const auto& pieces : cuts)
    {
        // 10 ms are 480 steps. At 33 steps per cell the glide arrives in cell 15, so the 20 cells
        // compared below include the arrival and some rest after it.
        MonoPlayer whole (48000.0, true, 0.01f), cut (48000.0, true, 0.01f);
        for (auto* play : { &whole, &cut })
        {
            play->press (0, 60);
            play->render();
            play->press (1, 72);
        }
        for (int cell = 0; cell < 20; ++cell)
        {
            const double expected = whole.render();
            int at = 0;
            for (int n : pieces)
            {
                at += n;
                // Just the last piece, where the running sum reaches 32, ends the cell. The
                // comparison is exact because a cut cell must repeat the very same pitch, not a
                // close one.
                ASSERT_EQ (cut.render (n, at == 32), expected) << "cut after " << pieces[0] << ", cell " << cell << " at " << at;
            }
        }
        EXPECT_EQ (whole.mono.get_glide().get_current_value(), 72.0);
    }
}

// The voice whose note the line plays reports a pitch that moves at every cell (a modulated
// transposition) after the sounding voice took the cell's pitch: a cell cut into pieces plays
// the pitch the cell played whole, gliding or not, and the line moves on from the next cell.
TEST (MonoNoteState, ALineThatMovesEveryCellPlaysAsTheWholeCellHoweverItIsCut)
{
    const std::vector<std::vector<int>> cuts { { 1, 31 }, { 7, 7, 7, 7, 4 }, { 25, 7 } };
    for (const bool glide : { false, true })
        for (const auto& pieces : cuts)
        {
            SCOPED_TRACE (std::string (glide ? "gliding" : "jumping") + ", first piece " + std::to_string (pieces[0]));
            MonoPlayer whole (48000.0, glide, 0.01f), cut (48000.0, glide, 0.01f);
            for (auto* play : { &whole, &cut })
            {
                play->press (0, 48);
                play->render();
                play->press (1, 64);
            }
            for (int cell = 0; cell < 12; ++cell)
            {
                // Voice 1 is current but voice 0 sounds, so this pitch arrives after voice 0 has
                // taken its step. If it were used at once, the second piece of a cut cell would
                // play a different pitch from the first.
                whole.pitches[1] = cut.pitches[1] = 64.0 + cell % 4;
                const double expected = whole.render();
                int at = 0;
                for (int n : pieces)
                {
                    at += n;
                    ASSERT_EQ (cut.render (n, at == 32), expected) << "cell " << cell << " at " << at;
                }
            }
        }
}

TEST (MonoNoteState, LegatoGlideFrom60To72EndsOnSubBlock291)
{
    MonoPlayer play;
    play.press (0, 60);
    play.render();
    ASSERT_EQ (play.mono.get_glide().get_current_value(), 60.0);

    play.press (1, 72);
    // A legato key moves the current voice to 1 while voice 0 goes on sounding.
    EXPECT_EQ (play.mono.get_sounding_voice(), 0);
    EXPECT_EQ (play.mono.get_current_voice(), 1);

    // The sounding voice takes the first step of the piece itself: 0.00125 semitone.
    const double first = play.render();
    EXPECT_NEAR (first, 60.00125, 1e-9);

    int blocks = 1;
    // The limit of 1000 keeps a glide that never arrives from hanging the test. The expected count
    // follows from 33 steps per block: 290 blocks make 9570 steps, 291 make 9603, past the 9600
    // needed.
    while (play.mono.get_glide().get_current_value() < 72.0 && blocks < 1000)
    {
        play.render();
        ++blocks;
    }

    EXPECT_EQ (blocks, 291);
    EXPECT_EQ (play.mono.get_glide().get_current_value(), 72.0);
}

TEST (MonoNoteState, WithoutGlideEveryNoteJumps)
{
    MonoPlayer play (48000.0, false);
    play.press (0, 60);
    play.render();
    play.press (1, 72);
    EXPECT_EQ (play.render(), 72.0);
}

TEST (MonoNoteState, NoteWithNoOtherKeyHeldJumpsEvenWithGlide)
{
    MonoPlayer play;
    play.press (0, 60);
    play.render();
    // The key is up before the next one goes down, so the new note is not legato. Voice 0 still
    // reports 60 in the render below, which must not pull the pitch away from 67.
    play.mono.note_released (0);
    play.press (1, 67);
    EXPECT_EQ (play.render(), 67.0);
}

struct KeyReleaseCase
{
    const char* name;
    std::vector<int> notes; // pressed in order on voices 0, 1, 2 ...
    std::vector<int> released;
    int expected_current;
    int expected_held;
};

class MonoRelease : public ::testing::TestWithParam<KeyReleaseCase>
{
};

TEST_P (MonoRelease, CurrentVoiceFallsBackToTheNearestHeldNote)
{
    const auto& c = GetParam();
    MonoPlayer play;
    for (size_t v = 0; v < c.notes.size(); ++v)
    {
        // Rendering after each key lets the glide take up each note before the next arrives.
        play.press ((int) v, c.notes[v]);
        play.render();
    }
    for (int v : c.released)
        play.mono.note_released (v);

    EXPECT_EQ (play.mono.get_current_voice(), c.expected_current);
    EXPECT_EQ (play.mono.get_sounding_voice(), 0);
    EXPECT_EQ (play.mono.held_count(), c.expected_held);
}

// The fallback is measured from the released pitch. Releasing 67 leaves 64 at distance 3 and 60 at
// 7, so voice 1 wins. Releasing 64 between 60 and 68 is a tie at 4, which the lowest voice takes.
// When the last key goes up nothing is held, yet voice 0 stays current so that its release keeps a
// pitch.
INSTANTIATE_TEST_SUITE_P (Keys, MonoRelease,
                          ::testing::Values (KeyReleaseCase { "top_of_three", { 60, 64, 67 }, { 2 }, 1, 2 },
                                             KeyReleaseCase { "tie_goes_to_lowest_voice", { 60, 68, 64 }, { 2 }, 0, 2 },
                                             KeyReleaseCase { "not_current_keeps_current", { 60, 64, 67 }, { 0 }, 2, 2 },
                                             KeyReleaseCase { "last_key_stays_current", { 60 }, { 0 }, 0, 0 },
                                             KeyReleaseCase { "twice_released_once_counted", { 60, 64 }, { 1, 1 }, 0, 1 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (MonoNoteState, ReleasedCurrentKeyGlidesToTheFallbackPitchOneBlockLater)
{
    MonoPlayer play;
    play.press (0, 60);
    play.render();
    play.press (1, 64);
    // 400 blocks are 13200 steps, well past the 9600 of the full glide, so it has come to rest on
    // 64.
    for (int i = 0; i < 400; ++i)
        play.render();
    ASSERT_EQ (play.mono.get_glide().get_current_value(), 64.0);

    play.mono.note_released (1);
    // The released voice stops reporting here, so the 60 checked below can come from voice 0
    // alone.
    play.pitches[1] = -1.0;
    ASSERT_EQ (play.mono.get_current_voice(), 0);
    play.render();
    EXPECT_EQ (play.mono.get_glide().get_target_value(), 60.0);
    EXPECT_LT (play.mono.get_glide().get_current_value(), 64.0);
}

TEST (MonoNoteState, ClearingTheSoundingVoiceEndsThePhrase)
{
    MonoPlayer play;
    play.press (0, 60);
    play.press (1, 62);
    play.mono.note_cleared (0);

    // Key 1 is still held but does not take over: with the sounding voice gone, nothing may render
    // until a new key starts.
    EXPECT_EQ (play.mono.get_sounding_voice(), -1);
    EXPECT_EQ (play.mono.get_current_voice(), -1);
    EXPECT_EQ (play.mono.next_glide_value(), -1.0);
    EXPECT_TRUE (play.mono.get_held().is_held (1));
    EXPECT_FALSE (play.mono.may_render (1));

    // The next key starts a new phrase on its own voice.
    play.press (2, 65);
    EXPECT_EQ (play.mono.get_sounding_voice(), 2);
    EXPECT_TRUE (play.mono.may_render (2));
}

TEST (MonoNoteState, SwitchingModeClearsKeysButKeepsPitches)
{
    MonoPlayer play;
    play.press (0, 60);
    play.press (1, 62);

    play.mono.set_on (true); // unchanged: nothing happens
    EXPECT_EQ (play.mono.held_count(), 2);
    EXPECT_EQ (play.mono.get_sounding_voice(), 0);

    play.mono.set_on (false);
    EXPECT_EQ (play.mono.held_count(), 0);
    EXPECT_EQ (play.mono.get_sounding_voice(), -1);
    EXPECT_EQ (play.mono.get_current_voice(), -1);
    EXPECT_FALSE (play.mono.get_held().is_held (0));
    // Pitches outlive the held flags, so a voice still ringing after the switch can be asked for
    // its pitch. In poly mode any voice may render and none counts as the sounding one.
    EXPECT_EQ (play.mono.get_held().get_value (1), 62.0);
    EXPECT_TRUE (play.mono.may_render (5));
    EXPECT_FALSE (play.mono.is_sounding_voice (0));
}

TEST (MonoNoteState, EventsAreIgnoredInPolyMode)
{
    MonoNoteState mono (24);
    mono.set_sample_rate (48000.0);
    // Mono is off by default here, so neither the start nor the reported 61 moves the glide from
    // its rest at 60.
    mono.note_started (3, 60);
    mono.set_note_value (3, 61);
    EXPECT_EQ (mono.get_sounding_voice(), -1);
    EXPECT_EQ (mono.held_count(), 0);
    EXPECT_EQ (mono.get_glide().get_current_value(), 60.0);
}

TEST (MonoNoteState, NewGlideTimeRestartsTheRampFromWhereItIs)
{
    MonoPlayer play (1000.0, true, 1.0f); // 1000 steps per ramp
    play.press (0, 60);
    // A block of 0 still takes the one step of the sounding voice, enough to settle on 60. The
    // later render of 499 then makes 1 + 499 = 500 of 1000 steps, half of the way from 60 to 70.
    play.render (0);
    play.press (1, 70);
    play.render (499); // 500 steps: halfway
    ASSERT_NEAR (play.mono.get_glide().get_current_value(), 65.0, 1e-9);

    play.mono.set_glide_time (1.0f);
    EXPECT_NEAR (play.mono.get_glide().get_current_value(), 65.0, 1e-9);

    // The remaining 5 semitones over 100 steps give 0.05 per step: 99 steps reach 69.95 and one
    // more lands on 70.
    play.mono.set_glide_time (0.1f); // 100 steps for the remaining 5 semitones
    EXPECT_NEAR (play.mono.get_glide().get_current_value(), 65.0, 1e-9);
    EXPECT_EQ (play.mono.get_glide().get_target_value(), 70.0);
    play.mono.skip_glide (99);
    EXPECT_NEAR (play.mono.get_glide().get_current_value(), 69.95, 1e-9);
    play.mono.skip_glide (1);
    EXPECT_EQ (play.mono.get_glide().get_current_value(), 70.0);
}

TEST (MonoNoteState, NonFiniteOrNegativeGlideTimeMeansNoGlide)
{
    for (const float t : { std::numeric_limits<float>::quiet_NaN(), -1.0f, std::numeric_limits<float>::infinity() })
    {
        // Glide is switched on, so the jump to 72 comes from the unusable time alone. A NaN or
        // infinite step count would otherwise spread into every later pitch.
        MonoPlayer play (48000.0, true, t);
        play.press (0, 60);
        play.render();
        play.press (1, 72);
        const double pitch = play.render();
        EXPECT_TRUE (std::isfinite (pitch)) << t;
        EXPECT_EQ (pitch, 72.0) << t;
    }
}

TEST (HeldNotes, PressIgnoresVoicesOutsideTheRecordAndVoicesAlreadyHeld)
{
    HeldNotes held (4);
    held.press (1, 60);
    held.press (1, 72); // already held: the first pitch stays
    held.press (-1, 50);
    held.press (4, 50);
    held.press (1000, 50);

    EXPECT_EQ (held.count(), 1);
    EXPECT_EQ (held.size(), 4);
    EXPECT_EQ (held.get_value (1), 60.0);
    EXPECT_FALSE (held.is_held (4));

    // Releasing a voice outside the record or one that is not held must not lower the count, or
    // any() could report no keys while one is down.
    held.release (4);
    held.release (2);
    EXPECT_EQ (held.count(), 1);
    held.release (1);
    EXPECT_EQ (held.count(), 0);
    EXPECT_FALSE (held.any());
}

TEST (HeldNotes, NearestSkipsTheAskingVoiceAndFarAwayPitches)
{
    HeldNotes held (4);
    held.press (0, 60);
    // Voice 0 is the only key held, and it never counts as its own neighbour, so the answer is -1.
    EXPECT_EQ (held.nearest (0), -1);

    held.press (1, 60.0 + 40000.0);
    EXPECT_EQ (held.nearest (0), -1);

    // At a distance of 0.5 voice 2 wins. For voice 99, measured from 0, the 59.5 of voice 2 is
    // nearer than the 60 of voice 0.
    held.press (2, 59.5);
    EXPECT_EQ (held.nearest (0), 2);
    EXPECT_EQ (held.nearest (99), 2); // an unknown voice measures from pitch 0
}

TEST (MonoNoteState, OutOfRangeVoicesNeverBecomeSoundingOrCurrent)
{
    MonoPlayer play;
    // The state has 24 voices, 0 to 23, so 24 is the first number outside.
    play.mono.note_started (24, 60);
    play.mono.note_started (-1, 60);
    EXPECT_EQ (play.mono.get_sounding_voice(), -1);
    EXPECT_EQ (play.mono.get_current_voice(), -1);
    EXPECT_EQ (play.mono.held_count(), 0);
}

TEST (ISynth, MonoVoiceOnlyWhenMonoIsOnAndTheVoiceExists)
{
    FakeSynth synth (4);
    auto& mono = synth.get_mono_state();
    mono.set_sample_rate (48000.0);
    mono.note_started (2, 60); // mono off: ignored
    EXPECT_EQ (synth.get_mono_voice(), no_voice);
    EXPECT_FALSE (synth.is_mono());

    mono.set_on (true);
    EXPECT_EQ (synth.get_mono_voice(), no_voice);
    mono.note_started (2, 60);
    mono.note_started (3, 64);
    // The sounding voice is the first key pressed while mono was on, and the current one is the
    // latest.
    EXPECT_EQ (synth.get_mono_voice(), 2);
    EXPECT_EQ (synth.get_mono_current_voice(), 3);

    FakeSynth fewer_voices (2);
    fewer_voices.get_mono_state() = synth.get_mono_state(); // a record built for more voices
    // The copied state says voice 2 sounds, but this synth has just voices 0 and 1. Passing the 2
    // on would index past its voices.
    EXPECT_EQ (fewer_voices.get_mono_voice(), no_voice);

    // The global value is kept in slot 24, behind the slots 0 to 23 of the voices.
    EXPECT_EQ (voice_slot (no_voice), 24);
    EXPECT_EQ (voice_slot (7), 7);
}

} // namespace tessaron::test
