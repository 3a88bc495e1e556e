/*
 * Runs the two envelopes, the curve-and-slew output stage and the mono glide state through whole
 * note lives on a fake synth and requires that none of it touches the heap. Whatever may allocate,
 * such as trees, parameter lookups, the curve, the limiter and the preparation, is done first;
 * then a guard starts counting and three voices are started, processed in blocks of 32 samples,
 * released and killed. Expected allocations are zero over both mono settings together.
 */
#include "support/AllocationGuard.h"
#include "FakeSynth.h"
#include "ModulationFixture.h"

#include "modulation/curves/LinearCurve.h"
#include "modulation/sources/ModSrcADSR.h"
#include "modulation/sources/ModSrcOutput.h"

#include <gtest/gtest.h>

namespace tessaron::test
{
namespace
{
struct PlainSource final : IModSrc
{
    using IModSrc::IModSrc;
    juce::String get_type_name() const override { return "FUN"; }
};
} // namespace

TEST_F (ModulationFixture, EnvelopesMonoStateAndOutputStageNeverAllocateWhileTheyRun)
{
    FakeSynth synth (24, params.get(), provider.get());
    synth.sample_rate = 48000.0;
    for (auto& env : synth.envelopes)
        env.sample_rate = 48000.0;
    auto& mono = synth.get_mono_state();
    mono.set_sample_rate (48000.0);

    juce::ValueTree env_tree ("ENV");
    env_tree.setProperty (ids::MOD_SRC_INDEX, 1, nullptr);
    ModSrcADSR adsr (env_tree, "ENV_1", &synth);
    ModSrcMainADSR main ({}, "MAIN", &synth);

    juce::ValueTree curve_tree ("SRC");
    curve_tree.setProperty ("curve", juce::Array<juce::var> { "LINEAR_CURVE_ID", 2, 0.0, 0.0, 1.0, 0.5 }, nullptr);
    PlainSource owner ("FUN_1", &synth);
    ModSrcOutput out (&synth, &owner);
    out.set_curve (std::make_shared<LinearCurve> (curve_tree, juce::Identifier ("curve")));
    out.set_slew (std::make_shared<ModSlewLimiterADRegistry> (25, param ("rnd1_RISE"), param ("rnd1_FALL")));
    out.prepare (48000.0);
    synth.set_active ({ 0, 1, 2 });

    // Placed after the last setup call: a guard created any earlier would also count the shared
    // curve, the limiter and the trees built above.
    const AllocationGuard guard;

    // One guard spans both passes, so switching mono on and ending the notes of the first pass are
    // measured as well.
    for (const bool mono_on : { false, true })
    {
        mono.set_on (mono_on);
        mono.set_glide_on (true);
        mono.set_glide_time (0.05f);

        for (int v = 0; v < 3; ++v)
        {
            mono.note_started (v, 60 + v);
            adsr.start_voice (v);
            main.start_voice (v);
            out.start_voice (v);
        }

        for (int block = 0; block < 200; ++block)
        {
            for (int v = 0; v < 3; ++v)
            {
                adsr.process_voice (v, 32);
                main.process_voice (v, 32);
                out.set_raw (v, 0.1f * (float) v);
                out.process_voice (v, 32);
                mono.set_note_value (v, 60 + v);
                // Glide is advanced just for the voice the mono state reports as sounding, while
                // the value reads below run for all three.
                if (mono.is_sounding_voice (v))
                    mono.next_glide_value();
                synth.envelopes[(size_t) v].advance (32);
                adsr.post_process_voice (v, 32);
                main.post_process_voice (v, 32);
                adsr.get_voice_value (v);
                main.get_voice_value (v);
                out.get_value (v);
            }
            adsr.get_value();
            main.get_value();
            out.get_mono_value();
            mono.skip_glide (32);

            // Blocks 0 to 100 run with the notes held and the remaining 99 with them released, so
            // the release stages are measured too.
            if (block == 100)
                for (int v = 0; v < 3; ++v)
                {
                    mono.note_released (v);
                    adsr.release_voice (v);
                    main.release_voice (v);
                    out.release_voice (v);
                }
        }

        // Clearing the notes and killing the voices here lets the second pass start them afresh.
        for (int v = 0; v < 3; ++v)
        {
            mono.note_cleared (v);
            adsr.kill_voice (v);
            main.kill_voice (v);
        }
    }

    EXPECT_EQ (guard.allocations(), 0u);
}

} // namespace tessaron::test
