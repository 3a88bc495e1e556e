/*
 * Runs a random modulation source in blocks of 32 samples and checks when it draws, which voices
 * see the draw and how the value travels to its target. The fixture sets the parameters numbered
 * 1; a test then picks a trigger, builds a source with a known seed, sends it voice events or lets
 * the clock run, and reads the value after a block. Because the seed fixes the sequence, two
 * sources or two runs can be compared exactly.
 */
#include "modulation/ClockedSourceFixture.h"

#include "modulation/sources/ModSrcRandom2.h"

#include <gtest/gtest.h>

#include <set>

namespace tessaron::test
{

/** Random sources "rnd1_..." with the clock of "cfo1_..." at RATE 1 and 120 bpm (four values
    per 2 s cycle), global, unipolar, without slew, at 48 kHz. */
class RandomSource : public ClockedSourceFixture
{
protected:
    // Only number 1 is set up here, so the slew test, which also runs number 2, sets that number's
    // trigger, times, POLY and BIPOLAR itself.
    RandomSource()
    {
        set ("cfo1_BPM", 120.0f);
        set ("cfo1_RATE", 1.0f);
        set ("cfo1_SYNC", 0.0f);
        set ("cfo1_POLY", 0.0f);
        set ("cfo1_BIPOLAR", 0.0f);
        set ("rnd1_INPUT", 0.0f);
        set ("rnd1_RISE", 0.0f);
        set ("rnd1_FALL", 0.0f);
        trigger (RandomTrigger::clock);
    }

    void trigger (RandomTrigger t) { param ("rnd1_TRIGGER")->set_choice_index ((int) t); }

    std::shared_ptr<ModSrcRandom2> make_random (int index = 1, juce::int64 seed = 1234)
    {
        auto source = std::make_shared<ModSrcRandom2> (numbered_tree ("RND", index), "RND_" + juce::String (index), &synth);
        // Seeded before the test can draw from it, so sources given the same seed produce the same
        // sequence.
        source->random.setSeed (seed);
        return source;
    }

    /** A source after its first block: the followers start with times of 1 ms and 100 ms and
        take RISE and FALL after each block's advance. */
    std::shared_ptr<ModSrcRandom2> make_settled_random (int index = 1, juce::int64 seed = 1234)
    {
        auto source = make_random (index, seed);
        run_block (*source);
        return source;
    }

    /** Runs the blocks and gives the sub-blocks after which the value had changed. */
    std::vector<int> changes (ModSrcRandom2& source, int blocks, std::initializer_list<int> voices = {})
    {
        std::vector<int> at;
        // The value before the first block is the baseline, so a change in the first block is
        // reported as 1.
        float last = source.get_value();
        for (int b = 1; b <= blocks; ++b)
        {
            run_block (source, voices);
            const float v = source.get_value();
            // The comparison is exact: with a rise or fall time, a single draw would be reported
            // once for each block it moves. The callers keep both times at 0, so one draw gives
            // one entry.
            if (v != last)
                at.push_back (b);
            last = v;
        }
        return at;
    }
};

TEST_F (RandomSource, ClockDrawsANewValueEveryQuarterCycle)
{
    const auto rnd = make_random();
    EXPECT_EQ (rnd->get_type_name(), "RND");
    EXPECT_EQ (rnd->get_value(), 0.0f) << "nothing drawn yet";

    // 24000 samples per value: drawn at the end of sub-block 750, seen from the next one.
    const auto at = changes (*rnd, 6001);
    // Eight draws show in 6001 sub-blocks: the eighth falls at the end of number 6000 and is seen
    // in the last one.
    ASSERT_EQ (at.size(), 8u);
    for (size_t k = 0; k < at.size(); ++k)
        EXPECT_NEAR (at[k], 750 * (int) (k + 1) + 1, 1) << k;
    // Still 1 after eight draws, because the flash is a flag that a draw sets and not a count.
    EXPECT_EQ (rnd->new_value_flash.load(), 1);
}

TEST_F (RandomSource, NoteOnDrawsOneGlobalValueOrOnePerVoiceWithPoly)
{
    trigger (RandomTrigger::note_on);
    // Settled first so that the follower already has a rise of 0 and jumps to the draw. With the
    // starting 1 ms (48 samples) the value could still be moving after one block, and the check
    // for no changes below would fail.
    const auto global = make_settled_random();
    synth.set_active ({ 0, 1 });

    global->start_voice (0);
    run_block (*global, { 0 });
    const float first = global->get_value();
    EXPECT_GT (first, 0.0f);
    EXPECT_EQ (global->get_voice_value (0), first);
    EXPECT_EQ (global->get_voice_value (1), first) << "one value for all voices";
    // 3000 sub-blocks are 2 s, a whole clock cycle with its four steps.
    EXPECT_TRUE (changes (*global, 3000, { 0 }).empty()) << "the clock does not draw";

    global->start_voice (1);
    run_block (*global, { 0, 1 });
    EXPECT_NE (global->get_value(), first);

    // With POLY on, each voice draws into its own slot, so two note-ons give two values and the
    // slot read without a voice stays at 0.
    set ("cfo1_POLY", 1.0f);
    const auto poly = make_settled_random (1, 99);
    run_block (*poly, { 0, 1 }); // each voice's follower takes its times after its first block
    poly->start_voice (0);
    poly->start_voice (1);
    run_block (*poly, { 0, 1 });
    EXPECT_NE (poly->get_voice_value (0), poly->get_voice_value (1));
    EXPECT_EQ (poly->get_voice_value (no_voice), 0.0f) << "the global slot drew nothing";

    const float voice0 = poly->get_voice_value (0);
    poly->start_voice (1);
    run_block (*poly, { 0, 1 });
    EXPECT_EQ (poly->get_voice_value (0), voice0) << "another voice's note leaves voice 0 alone";
}

TEST_F (RandomSource, NoteOffAndLegatoTriggersDrawOnTheirEventsOnly)
{
    trigger (RandomTrigger::note_off);
    auto rnd = make_settled_random();
    rnd->start_voice (0);
    run_block (*rnd, { 0 });
    EXPECT_EQ (rnd->get_value(), 0.0f);
    rnd->release_voice (0);
    run_block (*rnd, { 0 });
    EXPECT_GT (rnd->get_value(), 0.0f);

    trigger (RandomTrigger::legato);
    rnd = make_settled_random (1, 7);
    // held is the number of keys down including the new one: 1 begins a phrase and draws, 2
    // overlaps and keeps the value.
    auto note_on = [&] (int voice, int held) {
        synth.held_notes = held; // counted before the sources hear the note
        rnd->start_voice (voice);
        run_block (*rnd);
        return rnd->get_value();
    };

    const float phrase = note_on (0, 1);
    EXPECT_GT (phrase, 0.0f);
    EXPECT_EQ (note_on (1, 2), phrase) << "an overlapping note";
    EXPECT_EQ (note_on (2, 2), phrase);
    rnd->release_voice (0);
    EXPECT_EQ (rnd->get_value(), phrase);
    // Voices 1 and 2 were not released here; held_notes being back at 1 is enough to make this
    // note a new phrase.
    EXPECT_NE (note_on (3, 1), phrase) << "a note after every key was let go";
}

TEST_F (RandomSource, ThresholdDrawsOnUpwardCrossingsOfTheCentre)
{
    trigger (RandomTrigger::thresh);
    set ("rnd1_INPUT", -0.5f);
    const auto rnd = make_random();
    auto draws = [&] (float input) {
        set ("rnd1_INPUT", input);
        // Cleared before the block, so a 1 afterwards belongs to this block alone.
        rnd->new_value_flash = 0;
        run_block (*rnd);
        return rnd->new_value_flash.load();
    };

    EXPECT_EQ (draws (-0.5f), 0);
    EXPECT_EQ (draws (0.0f), 1) << "reaching 0 from below";
    EXPECT_EQ (draws (0.5f), 0);
    EXPECT_EQ (draws (-0.2f), 0) << "a downward crossing";
    EXPECT_EQ (draws (0.3f), 1);

    // The first block of a source whose INPUT is already at or above 0 draws.
    const auto started_high = make_random (1, 5);
    // INPUT still stands at 0.3 from the last call above.
    started_high->new_value_flash = 0;
    run_block (*started_high);
    EXPECT_EQ (started_high->new_value_flash.load(), 1);
}

TEST_F (RandomSource, RiseAndFallTimesSlewUpwardAndDownwardMovesSeparately)
{
    // Two sources with one seed draw the same targets: number 2 steps, number 1 rises slowly.
    for (const juce::String prefix : { "rnd1_", "rnd2_" })
    {
        param (prefix + "TRIGGER")->set_choice_index ((int) RandomTrigger::note_on);
        set (prefix + "FALL", 0.0f);
    }
    set ("rnd1_RISE", 1000.0f);
    set ("rnd2_RISE", 0.0f);
    set ("cfo2_POLY", 0.0f);
    set ("cfo2_BIPOLAR", 0.0f);
    // Both are settled before the first note, so number 2 steps from its first draw on and number
    // 1 already rises with 1000 ms.
    const auto slow = make_settled_random (1, 42);
    const auto stepping = make_settled_random (2, 42);

    int ups = 0, downs = 0;
    float settled = 0.0f;
    for (int note = 0; note < 12; ++note)
    {
        for (auto* rnd : { slow.get(), stepping.get() })
        {
            rnd->start_voice (0);
            run_block (*rnd);
            run_block (*rnd);
        }

        // Number 2 has no slew, so its value is the target that both sources drew.
        const float target = stepping->get_value();
        const float moving = slow->get_value();
        if (target > settled)
        {
            ++ups;
            EXPECT_GT (moving, settled);
            // 64 samples are 1.33 ms, about 0.13 percent of the rise time, so a limit of 1 percent
            // leaves room for a curve that starts steeply.
            EXPECT_LT (moving - settled, 0.01f * (target - settled)) << "64 samples of a 1000 ms rise";
        }
        else
        {
            ++downs;
            EXPECT_EQ (moving, target) << "a fall time of 0 steps";
        }

        // 5000 blocks are about 3.3 s, more than three rise times. Only the slow source needs
        // them, and since notes alone trigger draws, the two sequences stay in step.
        for (int b = 0; b < 5000; ++b)
            run_block (*slow);
        // Keeps the value really reached and not the target, because the next note moves on from
        // here.
        settled = slow->get_value();
        // The follower's single-precision state stalls where a step rounds away: 1e-7 / (1 - c).
        EXPECT_NEAR (settled, target, 1e-3f);
    }
    // The twelve targets must have gone both ways, or one of the two branches above would have
    // checked nothing.
    EXPECT_GT (ups, 0);
    EXPECT_GT (downs, 0);
}

TEST_F (RandomSource, BipolarValuesStayInTheirRangeAlsoBeforeTheFirstDrawAndAfterARateChange)
{
    set ("cfo1_BIPOLAR", 1.0f);
    set ("rnd1_RISE", 50.0f);
    trigger (RandomTrigger::note_on);
    const auto rnd = make_random();
    EXPECT_TRUE (rnd->is_bipolar());
    // An undrawn source sits at the bottom of its range, which is 0 when unipolar and -0.5 when
    // bipolar.
    EXPECT_EQ (rnd->get_value(), -0.5f);

    float low = 1.0f, high = -1.0f;
    for (int note = 0; note < 3000; ++note)
    {
        // The rate changes halfway through the notes, so the range is checked with the followers
        // at both rates.
        if (note == 1500)
            rnd->set_sample_rate (44100.0);
        rnd->start_voice (0);
        // Ten blocks are about 7 ms of a 50 ms rise, so the next note often interrupts a movement
        // and values on their way are checked as well as targets.
        for (int b = 0; b < 10; ++b)
        {
            run_block (*rnd);
            const float v = rnd->get_value();
            ASSERT_GE (v, -0.5f) << note;
            ASSERT_LT (v, 0.5f) << note;
            low = std::min (low, v);
            high = std::max (high, v);
        }
    }
    EXPECT_LT (low, -0.45f);
    EXPECT_GT (high, 0.45f);
}

TEST_F (RandomSource, ASeededSourceRepeatsItsValuesAndSourcesDrawIndependently)
{
    auto run = [&] (juce::int64 seed, bool disturb) {
        const auto rnd = make_random (1, seed);
        const auto other = make_random (2, seed);
        std::vector<float> values;
        for (int b = 0; b < 6000; ++b)
        {
            run_block (*rnd);
            // Draws once per block from number 2, which has the same seed, so a shared generator
            // would shift the values of number 1.
            if (disturb)
                other->draw_value (ModSrcRandom2::global_slot);
            values.push_back (rnd->get_value());
        }
        return values;
    };

    const auto first = run (77, false);
    EXPECT_EQ (run (77, true), first) << "another source's draws do not shift this one's sequence";
    EXPECT_NE (run (78, false), first);
    // 6000 sub-blocks show the undrawn 0 and seven draws, eight values in all; the eighth draw
    // would show only in the next one.
    EXPECT_GE (std::set<float> (first.begin(), first.end()).size(), 8u);
}

TEST_F (RandomSource, InMonoPlayTheClockMovesTheValueThatIsRead)
{
    auto& mono = synth.get_mono_state();
    mono.set_on (true);
    mono.note_started (3, 60.0);
    synth.set_active ({ 3 });
    const auto rnd = make_random();
    rnd->start_voice (3);
    run_block (*rnd, { 3 });

    // In mono play a read without a voice goes to the slot of the sounding voice, here 3.
    EXPECT_EQ (rnd->slot_for (no_voice), 3);
    const auto at = changes (*rnd, 1501, { 3 });
    ASSERT_EQ (at.size(), 2u) << "two clock values in 1 s";
    // The sub-block run before counting began already belongs to the first clock step, so the
    // changes come slightly earlier than 751 and 1501.
    EXPECT_NEAR (at[0], 749, 1);
    EXPECT_NEAR (at[1], 1499, 1);
    EXPECT_EQ (rnd->get_value(), rnd->get_voice_value (3));
}

TEST_F (RandomSource, ListsTheLFOsClockParametersThenItsOwn)
{
    const auto rnd = make_random (4);
    EXPECT_EQ (rnd->get_param_ids(), juce::StringArray ({ "cfo4_BPM", "cfo4_RATE", "cfo4_SYNC", "cfo4_POLY", "cfo4_BIPOLAR",
                                                          "rnd4_INPUT", "rnd4_TRIGGER", "rnd4_RISE", "rnd4_FALL" }));

    const auto orphan = make_random (9);
    EXPECT_FALSE (orphan->is_complete());
    // An incomplete source must still take a voice start and a block, and its value stays 0.
    orphan->start_voice (0);
    run_block (*orphan, { 0 });
    EXPECT_EQ (orphan->get_value(), 0.0f);
}

} // namespace tessaron::test
