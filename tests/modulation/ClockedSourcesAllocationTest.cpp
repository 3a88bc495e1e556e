/*
 * Drives an LFO and a random source through start, blocks, release and kill on three voices, and
 * requires that the audio-side calls allocate nothing. It repeats this for both poly settings and
 * five trigger choices, each time with a shape edit left pending so that taking it over is
 * measured too.
 */
#include "support/AllocationGuard.h"
#include "ClockedSourceFixture.h"

#include "modulation/sources/ModSrcCFO.h"
#include "modulation/sources/ModSrcRandom2.h"

#include <gtest/gtest.h>

namespace tessaron::test
{

// The ten combinations are counted separately, so a failure message names the poly and trigger
// values that caused it.
TEST_F (ClockedSourceFixture, LFOAndRandomSourcesNeverAllocateOnTheAudioSide)
{
    auto lfo_tree = numbered_tree ("CFO", 1);
    ModSrcCFO lfo (lfo_tree, "CFO_1", &synth);
    ModSrcRandom2 rnd (numbered_tree ("RND", 1), "RND_1", &synth);
    param ("rnd1_RISE")->set_value (20.0f);
    synth.set_active ({ 0, 1, 2 });

    for (const float poly : { 0.0f, 1.0f })
    {
        param ("cfo1_POLY")->set_value (poly);

        for (int trigger = 0; trigger < 5; ++trigger)
        {
            param ("rnd1_TRIGGER")->set_choice_index (trigger);
            // A shape edit waits on the message side; the audio side adopts it below.
            lfo_tree.setProperty (ids::MSEG, to_var (trigger % 2 == 0 ? make_sine_shape() : make_square_shape()), nullptr);

            // Created inside the loop, after the parameter changes and the shape edit: building
            // the shape's var and setting the property happen outside the counted stretch.
            const AllocationGuard guard;

            for (int v = 0; v < 3; ++v)
            {
                lfo.start_voice (v);
                rnd.start_voice (v);
            }

            for (int b = 0; b < 400; ++b)
            {
                lfo.process_global (32);
                rnd.process_global (32);
                for (int v = 0; v < 3; ++v)
                {
                    lfo.process_voice (v, 32);
                    rnd.process_voice (v, 32);
                    lfo.get_voice_value (v);
                    rnd.get_voice_value (v);
                    lfo.post_process_voice (v, 32);
                }
                lfo.get_value();
                rnd.get_value();
                lfo.post_process_global (32);

                // Both sources run 201 blocks held and 199 released before the voices are killed,
                // still under the same guard.
                if (b == 200)
                    for (int v = 0; v < 3; ++v)
                    {
                        lfo.release_voice (v);
                        rnd.release_voice (v);
                    }
            }

            for (int v = 0; v < 3; ++v)
            {
                lfo.kill_voice (v);
                rnd.kill_voice (v);
            }

            EXPECT_EQ (guard.allocations(), 0u) << "poly " << poly << ", trigger " << trigger;
        }
    }
}

} // namespace tessaron::test
