/*
 * Exercises an LFO source whose phase is either shared or kept per voice and whose shape comes
 * from an MSEG stored in its ValueTree. Parameters are set by name, notes start or restart a
 * phase, and run_block moves it by one sub-block of 32 samples before the value is read. Several
 * tests run two sources on the same parameters and demand equal results, so that a used, switched
 * or provider-driven source can be held against a plain one. Others edit the tree and follow the
 * new shape to the display and to the audio reading.
 */
#include "modulation/ClockedSourceFixture.h"

#include "modulation/curves/MSEGEdit.h"
#include "modulation/sources/ModSrcCFO.h"
#include "state/VoskUndoManager.h"

#include <gtest/gtest.h>

namespace tessaron::test
{

/** LFO sources over the real parameters "cfo1_..." at 48 kHz: a unipolar ramp at RATE 1 and
    120 bpm (one cycle in 2 s, 3000 sub-blocks), global, looping, restarting on notes. */
class LFOSource : public ClockedSourceFixture
{
protected:
    LFOSource()
    {
        set ("cfo1_BPM", 120.0f);
        set ("cfo1_RATE", 1.0f);
        set ("cfo1_SYNC", 0.0f);
        set ("cfo1_POLY", 0.0f);
        set ("cfo1_RETRIG", 1.0f);
        set ("cfo1_LOOPS", 1.0f);
        set ("cfo1_BIPOLAR", 0.0f);
    }

    // The member tree is replaced on each call, so a later edit through it reaches only the source
    // made last. Sources made with the same index share their parameters: one call to set changes
    // them all. The index is passed in the tree, which keeps the parameter values set beforehand.
    std::shared_ptr<ModSrcCFO> make_lfo (LFOPhasor::RetriggerPredicate predicate = {}, int index = 1)
    {
        return std::make_shared<ModSrcCFO> (tree = numbered_tree ("CFO", index), "CFO_" + juce::String (index), &synth,
                                            std::move (predicate));
    }

    static juce::var shape (MSEGPoints points) { return to_var (points); }

    juce::ValueTree tree;
};

TEST_F (LFOSource, RampAtRateOneAnd120BpmRisesOnceEveryTwoSeconds)
{
    const auto lfo = make_lfo();
    EXPECT_EQ (lfo->get_type_name(), "CFO");
    EXPECT_FALSE (lfo->is_bipolar());

    std::vector<int> wraps;
    float last = lfo->get_value();
    EXPECT_EQ (last, 0.0f);

    for (int b = 1; b <= 9100; ++b)
    {
        run_block (*lfo);
        const float v = lfo->get_value();
        ASSERT_GE (v, 0.0f);
        ASSERT_LE (v, 1.0f);
        // The ramp only rises within a cycle, so a drop in value marks the start of a new one.
        if (v < last)
            wraps.push_back (b);
        last = v;
    }

    // 96000 samples per cycle: the ramp falls back at sub-block 3000, 6000, 9000 (within one).
    ASSERT_EQ (wraps.size(), 3u);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR (wraps[(size_t) k], 3000 * (k + 1), 1);

    // Half-way through a cycle the ramp is at one half.
    for (int b = 0; b < 1500; ++b)
        run_block (*lfo);
    // The loop above ended 100 sub-blocks into the fourth cycle. With these 1500 the phase is 1600
    // / 3000 = 0.533, hence the extra term.
    EXPECT_NEAR (lfo->get_value(), 0.5f + 100.0f * 32.0f / 96000.0f, 1e-3f);
}

TEST_F (LFOSource, SyncFollowsTheHostTempoAndItsChangesWhileTheBpmParameterDoesWithoutIt)
{
    const auto lfo = make_lfo();
    // Measures the shared phase, which no_voice selects, before and after one sub-block. The few
    // steps taken here stay far from the end of the cycle, so the difference never includes a
    // wrap.
    auto advance_per_block = [&] {
        const double before = lfo->phasor->phase (no_voice);
        run_block (*lfo);
        return lfo->phasor->phase (no_voice) - before;
    };

    // At RATE 1 a cycle lasts four beats, so the speed is bpm / 240 cycles per second: 120 gives
    // 0.5, 240 gives 1, the host's 60 gives 0.25 and its 180 gives 0.75.
    synth.host_bpm = 60.0;
    EXPECT_NEAR (advance_per_block(), 32.0 * 0.5 / rate, 1e-9) << "sync off: the BPM parameter's 120";

    set ("cfo1_BPM", 240.0f);
    EXPECT_NEAR (advance_per_block(), 32.0 * 1.0 / rate, 1e-9);

    set ("cfo1_SYNC", 1.0f);
    EXPECT_NEAR (advance_per_block(), 32.0 * 0.25 / rate, 1e-9) << "sync on: the host's 60";
    synth.host_bpm = 180.0;
    EXPECT_NEAR (advance_per_block(), 32.0 * 0.75 / rate, 1e-9) << "the host's change, at the next block";
}

TEST_F (LFOSource, OneShotHoldsItsEndValueUntilANoteRestartsIt)
{
    set ("cfo1_LOOPS", 0.0f);
    for (const bool retrig : { true, false })
    {
        set ("cfo1_RETRIG", retrig ? 1.0f : 0.0f);
        const auto lfo = make_lfo();
        lfo->start_voice (0);

        for (int b = 0; b < 1000; ++b)
            run_block (*lfo);
        const float partway = lfo->get_value();
        EXPECT_NEAR (partway, 1.0f / 3.0f, 1e-3f);

        // A note before the end restarts only with RETRIG.
        lfo->start_voice (1);
        run_block (*lfo);
        if (retrig)
            EXPECT_LT (lfo->get_value(), 0.01f);
        else
            EXPECT_GT (lfo->get_value(), partway);

        // More than two further cycles, so a source that looped would be back inside the ramp, at
        // about 0.33 or 0.67, and could not pass for one held at 1.
        for (int b = 0; b < 7000; ++b)
            run_block (*lfo);
        EXPECT_EQ (lfo->get_value(), 1.0f) << "held at the ramp's end, not looping";
        EXPECT_FALSE (lfo->phasor->get_slot (LFOPhasor::global_slot).running);

        // A note after the end restarts it either way.
        lfo->start_voice (2);
        run_block (*lfo);
        EXPECT_LT (lfo->get_value(), 0.01f) << "retrig " << (int) retrig;
    }
}

TEST_F (LFOSource, PerVoicePhasesRunOnlyInPolyphonicModeOutsideMonoPlay)
{
    set ("cfo1_POLY", 1.0f);
    const auto lfo = make_lfo();
    // The active flags decide which voices get_value looks at, while the list given to run_block
    // decides which voices are stepped. The two are set separately.
    synth.set_active ({ 0, 1 });

    lfo->start_voice (0);
    for (int b = 0; b < 600; ++b)
        run_block (*lfo, { 0 });
    lfo->start_voice (1);
    for (int b = 0; b < 300; ++b)
        run_block (*lfo, { 0, 1 });

    // Voice 0 has run 600 + 300 sub-blocks and stands at 0.3; voice 1 has run 300 and stands at
    // 0.1.
    EXPECT_NEAR (lfo->get_voice_value (0), 900.0f * 32.0f / 96000.0f, 1e-4f);
    EXPECT_NEAR (lfo->get_voice_value (1), 300.0f * 32.0f / 96000.0f, 1e-4f);
    EXPECT_FLOAT_EQ (lfo->get_value(), lfo->get_voice_value (0)) << "the largest over the active voices";
    EXPECT_FALSE (lfo->is_slot_running (LFOPhasor::global_slot));
    EXPECT_TRUE (lfo->is_slot_running (1));

    lfo->kill_voice (1);
    EXPECT_FALSE (lfo->is_slot_running (1));

    synth.set_active ({});
    EXPECT_EQ (lfo->get_value(), 0.0f) << "no active voice";

    // In mono play every voice reads the one global phase, whatever POLY says.
    synth.get_mono_state().set_on (true);
    EXPECT_FALSE (lfo->phasor->is_polyphonic());
    for (int b = 0; b < 10; ++b)
        run_block (*lfo, { 0, 1 });
    EXPECT_EQ (lfo->get_voice_value (0), lfo->get_voice_value (1));
    EXPECT_EQ (lfo->get_voice_value (0), lfo->get_voice_value (no_voice));
}

TEST_F (LFOSource, BipolarValuesAreCentredAndThePolyphonicValuePicksTheLargestMagnitude)
{
    set ("cfo1_POLY", 1.0f);
    set ("cfo1_BIPOLAR", 1.0f);
    const auto lfo = make_lfo();
    EXPECT_TRUE (lfo->is_bipolar());
    synth.set_active ({ 2, 5 });

    // Bipolar values are the ramp less 0.5. The voices start 2700 sub-blocks apart so that first
    // the negative and later the positive value is the larger in magnitude; a plain maximum would
    // give -0.35 at the first reading.
    lfo->start_voice (5);
    for (int b = 0; b < 2700; ++b) // voice 5 at 0.9 of its cycle
        run_block (*lfo, { 5 });
    lfo->start_voice (2);
    for (int b = 0; b < 450; ++b) // voice 5 wraps to 0.05 (-0.45), voice 2 at 0.15 (-0.35)
        run_block (*lfo, { 2, 5 });

    EXPECT_NEAR (lfo->get_voice_value (5), -0.45f, 1e-3f);
    EXPECT_NEAR (lfo->get_voice_value (2), -0.35f, 1e-3f);
    EXPECT_NEAR (lfo->get_value(), -0.45f, 1e-3f) << "voice 5 is larger in magnitude";

    for (int b = 0; b < 1500; ++b) // voice 5 at 0.55 (0.05), voice 2 at 0.65 (0.15)
        run_block (*lfo, { 2, 5 });
    EXPECT_NEAR (lfo->get_value(), 0.15f, 1e-3f);
    EXPECT_TRUE (lfo->output.is_bipolar()) << "the output stage reads as the value was read";

    // The switch turned off: the next reading is unipolar, and so is the stage.
    set ("cfo1_BIPOLAR", 0.0f);
    run_block (*lfo, { 2, 5 });
    EXPECT_NEAR (lfo->get_voice_value (2), 0.65f, 1e-3f);
    EXPECT_FALSE (lfo->output.is_bipolar());
}

TEST_F (LFOSource, RetriggerAsksThePredicateAndAnEmptyOneNeverHoldsThePhase)
{
    // The flag starts as true, so finding it false afterwards shows that the predicate was called
    // and told of the shared phase. Returning true means that the phase is held.
    int asked = 0;
    bool last_polyphonic = true;
    const auto holding = make_lfo ([&] (bool polyphonic) {
        ++asked;
        last_polyphonic = polyphonic;
        return true;
    });
    const auto plain = make_lfo();

    for (auto* lfo : { holding.get(), plain.get() })
        for (int b = 0; b < 600; ++b)
            run_block (*lfo);

    holding->start_voice (3);
    plain->start_voice (3);
    EXPECT_EQ (asked, 1);
    EXPECT_FALSE (last_polyphonic);
    EXPECT_NEAR (holding->get_value(), 0.2f, 1e-3f) << "held: the phase goes on";
    EXPECT_EQ (plain->get_value(), 0.0f) << "restarted";
}

TEST_F (LFOSource, InMonoPlayOnlyTheSoundingVoiceRestartsTheSharedPhase)
{
    const auto lfo = make_lfo();
    auto& mono = synth.get_mono_state();
    mono.set_on (true);
    mono.note_started (4, 60.0);
    ASSERT_EQ (synth.get_mono_voice(), 4);

    // 600 of 3000 sub-blocks bring the phase to 0.2. RETRIG is on, so it is only the voice number
    // that keeps voice 7 from restarting it.
    for (int b = 0; b < 600; ++b)
        run_block (*lfo, { 4 });
    lfo->start_voice (7); // a voice that does not sound
    EXPECT_NEAR (lfo->get_value(), 0.2f, 1e-3f);
    lfo->retrigger_voice (4);
    EXPECT_EQ (lfo->get_value(), 0.0f);
}

TEST_F (LFOSource, ANoteOnAUsedSourceRunsAsOnAFreshOne)
{
    // A used source has run other notes at another rate, been killed and mono-played; from the
    // note on (which restarts the phase in each case) its values follow a fresh source's.
    struct Case
    {
        const char* name;
        bool poly, retrig, loops;
    };
    const Case cases[] = {
        { "shared, restarting", false, true, true },
        { "per voice, restarting", true, true, true },
        { "shared one-shot, ended", false, false, false },
        { "per voice one-shot, ended", true, false, false },
    };

    for (const auto& c : cases)
    {
        set ("cfo1_POLY", c.poly ? 1.0f : 0.0f);
        set ("cfo1_RETRIG", c.retrig ? 1.0f : 0.0f);
        set ("cfo1_LOOPS", c.loops ? 1.0f : 0.0f);
        synth.set_active ({ 0, 3 });

        const auto used = make_lfo();
        // At RATE 4 the 1000 sub-blocks cover 1.33 cycles, which is enough for the one-shot cases
        // to end. Without RETRIG a note restarts only an ended phase, so a shorter run would leave
        // the used source in mid-cycle and the comparison would fail.
        set ("cfo1_RATE", 4.0f);
        used->start_voice (0);
        used->start_voice (3);
        for (int b = 0; b < 1000; ++b)
            run_block (*used, { 0, 3 });
        used->kill_voice (0);
        synth.get_mono_state().set_on (true);
        for (int b = 0; b < 10; ++b)
            run_block (*used, { 3 });
        synth.get_mono_state().set_on (false);
        set ("cfo1_RATE", 1.0f);

        const auto fresh = make_lfo();
        for (auto* lfo : { used.get(), fresh.get() })
        {
            lfo->start_voice (0);
            // The note begins with a piece of 10 samples, so the full sub-blocks that follow do
            // not lie on a grid counted from its start.
            lfo->process_voice (0, 10);
            lfo->post_process_voice (0, 10);
        }

        // The comparison is exact, without a tolerance: state left over from the earlier notes
        // would show even as a difference in rounding.
        ASSERT_EQ (used->get_voice_value (0), fresh->get_voice_value (0)) << c.name;
        for (int b = 0; b < 400; ++b)
        {
            // The rate moves in the middle of the note.
            if (b == 200)
                set ("cfo1_RATE", 2.0f);
            run_block (*used, { 0 });
            run_block (*fresh, { 0 });
            ASSERT_EQ (used->get_voice_value (0), fresh->get_voice_value (0)) << c.name << ", block " << b;
            ASSERT_EQ (used->get_play_position (0), fresh->get_play_position (0)) << c.name << ", block " << b;
        }
        set ("cfo1_RATE", 1.0f);
    }
}

// A voice's own phase moves only while the phase runs per voice: switched to the shared phase
// for a while and back, the voice goes on from where it stood, as a voice that never left it.
TEST_F (LFOSource, AVoiceFollowsASwitchToOrFromItsOwnPhaseFromTheNextPieceOrNoteStart)
{
    synth.set_active ({ 0 });
    set ("cfo1_POLY", 1.0f);
    const auto left = make_lfo();
    left->start_voice (0);
    for (int b = 0; b < 100; ++b)
        run_block (*left, { 0 });
    set ("cfo1_POLY", 0.0f);
    for (int b = 0; b < 300; ++b)
        run_block (*left, { 0 });
    set ("cfo1_POLY", 1.0f);
    run_block (*left, { 0 });
    // Own steps add up to 100 before the switch and 1 after it; the 300 shared ones must not
    // count. The source below therefore runs 101 sub-blocks.
    const float leftValue = left->get_voice_value (0);

    const auto stayed = make_lfo();
    stayed->start_voice (0);
    for (int b = 0; b < 101; ++b)
        run_block (*stayed, { 0 });
    EXPECT_GT (stayed->get_voice_value (0), 0.0f);
    EXPECT_EQ (leftValue, stayed->get_voice_value (0));

    // Switched to run per voice just before a note starts, between two pieces: the start's own
    // steps move the new voice's phase, as on a source that ran per voice all along.
    set ("cfo1_POLY", 0.0f);
    const auto switched = make_lfo();
    for (int b = 0; b < 5; ++b)
        run_block (*switched);
    // No sub-block runs between this switch and the note start, so the source has only the start
    // itself in which to notice that the phase is now per voice.
    set ("cfo1_POLY", 1.0f);
    const auto always = make_lfo();
    for (int b = 0; b < 5; ++b)
        run_block (*always);
    for (auto* lfo : { switched.get(), always.get() })
    {
        lfo->start_voice (0);
        lfo->process_voice (0, 10);
        lfo->post_process_voice (0, 10);
    }
    // Rules out a match between two phases that both stayed at 0.
    EXPECT_GT (always->get_play_position (0), 0.0);
    EXPECT_EQ (switched->get_play_position (0), always->get_play_position (0));
}

// The provider leaves a shared LFO out of the voices' steps. Through it an LFO plays as one
// stepped by every voice in every sub-block: shared, switched to its own phases mid-note (and
// back), with notes starting in either state.
TEST_F (LFOSource, LeftOutOfTheVoicesStepsWhileSharedItPlaysAsOneSteppedByEveryVoice)
{
    set ("cfo1_RATE", 7.3f);
    provider->add_mod_src (make_lfo());
    const auto via = std::dynamic_pointer_cast<ModSrcCFO> (provider->get_sources()->front());
    // This source uses the same cfo1 parameters as the one in the provider, so each switch of POLY
    // reaches both at the same moment. It is called directly, without the provider deciding which
    // voices to step.
    const auto stepped = make_lfo();
    synth.set_active ({ 0, 1, 2 });

    const auto start = [&] (int voice) {
        provider->start_voice (voice);
        provider->process_voice (voice, 7);
        stepped->start_voice (voice);
        stepped->process_voice (voice, 7);
    };

    // Runs both sources for a number of sub-blocks and compares them after each. The provider is
    // driven by the global step, then each voice's step and post-step, then the global post-step.
    const auto compare_blocks = [&] (int blocks, const char* what) {
        for (int b = 0; b < blocks; ++b)
        {
            provider->process_global (block);
            for (int v : { 0, 1, 2 })
            {
                provider->process_voice (v, block);
                provider->post_process_voice (v, block);
            }
            provider->post_process_global (block);
            run_block (*stepped, { 0, 1, 2 });

            // Including no_voice compares the shared phase too, even while the voices run their
            // own. The cast gives the braced list a single element type.
            for (int v : { 0, 1, 2, (int) no_voice })
            {
                ASSERT_EQ (via->get_play_position (v), stepped->get_play_position (v))
                    << what << ", block " << b << ", voice " << v;
                ASSERT_EQ (via->get_voice_value (v), stepped->get_voice_value (v)) << what << ", block " << b << ", voice " << v;
            }
        }
    };

    start (0);
    start (1);
    compare_blocks (40, "shared");
    set ("cfo1_POLY", 1.0f);
    compare_blocks (40, "switched to run per voice mid-note");
    start (2);
    compare_blocks (40, "a note started per voice");
    set ("cfo1_POLY", 0.0f);
    compare_blocks (20, "switched back");
    // Voice 2 starts on the shared phase and voice 0 on its own, with POLY switched in between and
    // no sub-block to settle the change.
    start (2);
    set ("cfo1_POLY", 1.0f);
    start (0);
    compare_blocks (40, "notes started shared, then per voice");
    EXPECT_GT (via->get_play_position (2), 0.0f);
    EXPECT_NE (via->get_play_position (0), via->get_play_position (2)) << "the phases run apart";
}

TEST_F (LFOSource, AShapeEditReachesTheAudioSideAtItsNextFreeHandOver)
{
    const auto lfo = make_lfo();
    for (int b = 0; b < 750; ++b) // a quarter of the ramp
        run_block (*lfo);
    EXPECT_NEAR (lfo->get_value(), 0.25f, 1e-3f);

    tree.setProperty (ids::MSEG, shape (make_flat_shape()), nullptr);
    EXPECT_FLOAT_EQ (lfo->get_display_point (LFOPhasor::global_slot).value, 0.5f) << "the display reads the newest shape";

    {
        // While the message thread holds the hand-over, the audio side keeps the shape it has.
        const juce::SpinLock::ScopedLockType held (lfo->mseg.lock);
        EXPECT_NEAR (lfo->get_value(), 0.25f, 1e-3f);
    }
    // No sub-block has run since the lock was released, so the reading itself picks up the new
    // shape.
    EXPECT_FLOAT_EQ (lfo->get_value(), 0.5f);

    tree.setProperty (ids::MSEG, shape (make_square_shape()), nullptr);
    EXPECT_FLOAT_EQ (lfo->get_value(), 1.0f);
    tree.removeProperty (ids::MSEG, nullptr);
    EXPECT_NEAR (lfo->get_value(), 0.25f, 1e-3f) << "no stored shape: the ramp";
}

TEST_F (LFOSource, EditorStepsReachTheShapeAndUndoOneAtATime)
{
    const auto lfo = make_lfo();
    VoskUndoManager undo { 0, 30000, 500 };
    MSEGShapeEditor editor (tree, &undo);
    // Loads the shape from the source on each call, so the checks see what the editor's change did
    // to the LFO, not the editor's own copy.
    auto points = [&] { return lfo->mseg.load()->get_points(); };

    ASSERT_TRUE (editor.apply_preset ("TRI"));
    EXPECT_EQ (points(), make_triangle_shape());
    // An unknown name is refused and leaves no undo step: once the later edits are undone, the
    // change to TRI is still the newest step.
    EXPECT_FALSE (editor.apply_preset ("NOISE"));

    // A drag is one step however many moves it makes; its curvature is limited to -4..4.
    editor.begin_drag (1);
    editor.drag_to (0.3f, 0.6f, 0);
    editor.drag_to (0.4f, 0.8f, 0);
    editor.end_drag();
    editor.set_segment_curvature (0, 9.0f);
    EXPECT_EQ (points(), (MSEGPoints { { 0, 0, 4 }, { 0.4f, 0.8f, 0 }, { 1, 0, 0 } }));
    EXPECT_EQ (undo.getUndoDescription(), "Move MSEG-curvature point");

    editor.flop_shape();
    EXPECT_EQ (undo.getUndoDescription(), "Flop MSEG curve");
    // The first undo takes back the flop, the second the curvature.
    undo.undo();
    undo.undo();
    EXPECT_EQ (undo.getUndoDescription(), "Drag MSEG-point in MSEG");
    undo.undo();
    EXPECT_EQ (points(), make_triangle_shape()) << "the whole drag went in one step";
    EXPECT_EQ (undo.getUndoDescription(), "Change MSEG curve to TRI");

    // A click on the curve adds a point and holds it; a click on a point only holds it.
    EXPECT_EQ (editor.click (0.25f, 0.2f), 1);
    EXPECT_EQ (undo.getUndoDescription(), "Add MSEG-point");
    EXPECT_EQ (points().size(), 4u);
    // With the history empty, only the next click could make canUndo true.
    undo.clearUndoHistory();
    // The peak of the triangle was point 1 and has moved to index 2, because the point just added
    // lies before it.
    EXPECT_EQ (editor.click (0.5f, 1.0f), 2);
    EXPECT_FALSE (undo.canUndo()) << "nothing changed, nothing to undo";
    // Taking out the added point gives the plain triangle again, which also shows that the click
    // on the peak did not move it.
    editor.remove (1);
    EXPECT_EQ (points(), make_triangle_shape());
    EXPECT_EQ (undo.getUndoDescription(), "Remove MSEG-point");
}

TEST_F (LFOSource, AFreshSourceTakesAFreeIndexAndResetsItsParameters)
{
    provider->add_mod_src (make_lfo ({}, 1));
    // Both values differ from the defaults, so the checks below can tell a reset from a parameter
    // left alone.
    set ("cfo2_RATE", 7.0f);
    set ("cfo2_BIPOLAR", 0.0f);

    // The tree holds a shape but no index. That makes the source take index 2, write it back into
    // the tree and reset the parameters of that index; the stored shape is kept.
    juce::ValueTree fresh ("CFO");
    fresh.setProperty (ids::MSEG, shape (make_triangle_shape()), nullptr);
    ModSrcCFO lfo (fresh, "CFO_2", &synth);

    EXPECT_EQ (lfo.index, 2);
    EXPECT_EQ ((int) fresh[ids::MOD_SRC_INDEX], 2);
    EXPECT_FLOAT_EQ (param ("cfo2_RATE")->value->get_value(), 1.0f);
    EXPECT_TRUE (lfo.is_bipolar()) << "BIPOLAR's default is on";
    EXPECT_EQ (lfo.get_param_ids(),
               juce::StringArray ({ "cfo2_BPM", "cfo2_RATE", "cfo2_SYNC", "cfo2_POLY", "cfo2_RETRIG", "cfo2_LOOPS" }));
    EXPECT_EQ (lfo.mseg.load()->get_points(), make_triangle_shape());
    EXPECT_EQ (lfo.phasor->get_sample_rate(), 48000.0) << "the synthesiser's rate, known at construction";
}

TEST_F (LFOSource, AnIndexWithoutParametersStaysAtZero)
{
    // There are no parameters for index 6. The source must still accept the whole life of a voice,
    // from start to kill, and read 0 throughout.
    const auto lfo = make_lfo ({}, 6);
    EXPECT_FALSE (lfo->is_complete());
    EXPECT_TRUE (lfo->get_param_ids().isEmpty());
    lfo->start_voice (0);
    run_block (*lfo, { 0 });
    lfo->release_voice (0);
    lfo->kill_voice (0);
    EXPECT_EQ (lfo->get_value(), 0.0f);
    EXPECT_EQ (lfo->get_voice_value (0), 0.0f);
}

TEST_F (LFOSource, AStoredShapeItCannotUseAsItIsPlaysTheRamp)
{
    const auto lfo = make_lfo();
    for (int b = 0; b < 750; ++b) // a quarter of the cycle
        run_block (*lfo);

    const auto point = [] (double x, double y) { return juce::var (juce::Array<juce::var> { 2473187.314, x, y, 0.0 }); };
    // The positions run 0, 0.9, 0.1, out of order, and each point has the value 0.5. Playing them
    // would read 0.5, while the ramp reads 0.25 a quarter of the way through.
    juce::Array<juce::var> unsorted { 8593248.33, 3, point (0, 0.5), point (0.9, 0.5), point (0.1, 0.5) };

    // The flat shape is put in first so that the result shows a return to the ramp: keeping the
    // last usable shape would still read 0.5.
    tree.setProperty (ids::MSEG, shape (make_flat_shape()), nullptr);
    ASSERT_FLOAT_EQ (lfo->get_display_point (LFOPhasor::global_slot).value, 0.5f);
    tree.setProperty (ids::MSEG, unsorted, nullptr);
    EXPECT_NEAR (lfo->get_display_point (LFOPhasor::global_slot).value, 0.25f, 1e-3f) << "the ramp, not the points";
}

} // namespace tessaron::test
