/*
 * Checks how the oscillator blocks turn registry parameters into settings, first for whole
 * oscillators and then for readings shared between voices. Parameter values go in through the
 * registry, the blocks read them into their settings when asked to read, set a pitch or render,
 * and the tests look at those settings, the resulting frequencies or the samples. The sharing
 * tests run a list of named steps through `compare_shared_readings`, with a function that flattens
 * a block's settings into floats. The steps build on one another, so their order is part of each
 * test.
 */
#include "support/SilentProcessor.h"
#include "engine/SharedReadingCheck.h"
#include "engine/osc/ScanSettingsShare.h"
#include "engine/osc/TheOsc.h"
#include "params/HostParameterLayout.h"
#include "params/ParamRegistry.h"
#include "params/ParamTables.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace tessaron
{
namespace osc_params_test
{
namespace
{

using Holder = test::SilentProcessor;

// Members are built in the order they are declared: `state` is made on `holder` and `registry` on
// `state`, so moving one above what it is built from would hand over an object not yet
// constructed. They are destroyed in the reverse order.
class OscParams : public ::testing::Test
{
protected:
    // Runs once for the suite and before the first fixture is constructed, so the parameters are
    // defined by the time the initialiser of `state` builds its layout.
    static void SetUpTestSuite() { define_all_params(); }

    Holder holder;
    juce::AudioProcessorValueTreeState state { holder, nullptr, "qx4_Plugin", build_parameter_layout (nullptr) };
    ParamRegistry registry { state, nullptr, 24, nullptr };
    WavetableSlot slot;

    // Takes the value in the parameter's own units and changes it for all voices. The looked-up
    // pointer is used unchecked, so `id` must name a registered parameter.
    void set (const char* id, float plain) { registry.get_param (id)->set_value (plain); }
};

TEST_F (OscParams, SpreadMovesTheOuterBlocksApartAndLeavesTheCentre)
{
    // The settings are read directly here, without a note or a render, so the first expectations
    // see the spread arithmetic alone.
    TheOsc osc (&registry, 2, &slot);
    set ("spread_pan", 0.6f);
    set ("spread_tune", 0.2f);
    set ("osc_pan", 0.0f);
    set ("osc_tune", 0.0f);
    for (auto* b : { &osc.a, &osc.b, &osc.c })
        b->read_parameters();

    EXPECT_FLOAT_EQ (osc.a.settings.pan, 0.0f);
    EXPECT_FLOAT_EQ (osc.a.settings.tune, 0.0f);
    EXPECT_LT (osc.b.settings.pan, -0.1f);
    EXPECT_NEAR (osc.b.settings.pan, -osc.c.settings.pan, 1e-3f);
    EXPECT_LT (osc.b.settings.tune, -1.0f);
    EXPECT_NEAR (osc.b.settings.tune, -osc.c.settings.tune, 0.05f);
    // The centre is kept apart from the spread position: `pan` has moved left while `pan_centre`
    // still holds the 0 of `osc_pan`.
    EXPECT_FLOAT_EQ (osc.b.settings.pan_centre, 0.0f);

    osc.prepare (48000);
    osc.set_reference (440);
    osc.start_note();
    osc.set_pitch (69);
    EXPECT_LT (osc.b.get_frequency(), 440.0f);
    EXPECT_GT (osc.c.get_frequency(), 440.0f);
    // Equal detuning in cents is equal distance in octaves, not in hertz, hence the logarithms.
    // With 12 cents each way the blocks would lie near 436.96 and 443.06 Hz: 0.01 octave on both
    // sides, but 3.04 Hz below and 3.06 Hz above.
    EXPECT_NEAR (std::log2 (osc.c.get_frequency() / 440.0f), -std::log2 (osc.b.get_frequency() / 440.0f), 1e-4f);
}

TEST_F (OscParams, ReadsTheInstrumentsParameters)
{
    set ("unison", 2);
    set ("o2_wave", 3);
    set ("o2_unison", 4);
    set ("scan_circle", 0.25f);
    set ("rot", 0.0f);
    TheOsc osc (&registry, 0, &slot);
    // An empty table is enough, as the expectations look at settings and not at sound.
    slot.publish_to_both (std::make_shared<TessaronWaveTable>());
    osc.prepare (48000);
    osc.set_reference (440);
    osc.start_note();
    osc.set_pitch (60);
    StereoBuffer io (kSubBlockSize);
    std::fill (io.l, io.l + 32, 0.0f);
    std::fill (io.r, io.r + 32, 0.0f);
    osc.process (io, 32);
    // The secondary oscillator is rendered by a call of its own, so its settings are checked only
    // after this one.
    osc.process_osc2 (io, 32);
    EXPECT_EQ (osc.unison, 2);
    EXPECT_EQ (osc.osc2.settings.wave, 3);
    // The choice 4 comes out as a count of 5: the setting is not itself the number of unison
    // voices.
    EXPECT_EQ (osc.osc2.get_unison().count, 5);
    EXPECT_FLOAT_EQ (osc.a.get_scan().settings.circle, 0.25f);
    EXPECT_FLOAT_EQ (osc.a.get_scan().settings.rot, 0.0f);
}

// A block the unison choice leaves silent skips its parameters and pitch; when the choice brings
// it in, it plays the voice's latest pitch with its current spread, as a block that played all along.
TEST_F (OscParams, ABlockThatJoinsTheUnisonPlaysTheLatestPitch)
{
    // One frame of 2048 samples rising from -1 to just under 1 (the last is 2 * 2047 / 2048 - 1,
    // about 0.999).
    juce::Array<float> saw;
    for (int i = 0; i < 2048; ++i)
        saw.add (2.0f * (float) i / 2048.0f - 1.0f);
    auto table = std::make_shared<TessaronWaveTable>();
    ASSERT_TRUE (table->build_levels (saw, 2048, 10).wasOk());
    slot.publish_to_both (table);

    set ("spread_tune", 0.3f);
    set ("unison", 0);
    set ("osc_phi", 1); // every block starts at phase 0
    // `joining` plays from the start with its outer blocks silent, `always` gets its first pitch
    // with all three blocks in, and `late` gets its first with the outer pair in. Their voice
    // numbers differ, but no voice offsets are set, so all three read equal parameter values.
    TheOsc joining (&registry, 1, &slot), always (&registry, 2, &slot), late (&registry, 3, &slot);
    for (auto* osc : { &joining, &always, &late })
    {
        osc->prepare (48000);
        osc->set_reference (440);
        osc->start_note();
    }
    StereoBuffer io (kSubBlockSize);
    for (float note : { 60.0f, 67.0f, 72.0f })
    {
        joining.set_pitch (note);
        joining.process (io, 32);
    }
    EXPECT_EQ (joining.unison, 0);

    // The spread changes while the outer blocks of `joining` are silent, so a tune kept from the
    // time of 0.3 would show up against `always`.
    set ("spread_tune", 0.1f);
    set ("unison", 2);
    joining.set_pitch (74.0f);
    always.set_pitch (74.0f);
    // Exact equality is meant: the frequency has to follow from the current pitch and parameters
    // alone, with no trace of the three earlier notes.
    EXPECT_EQ (joining.b.get_frequency(), always.b.get_frequency());
    EXPECT_EQ (joining.c.get_frequency(), always.c.get_frequency());
    EXPECT_EQ (joining.b.settings.tune, always.b.settings.tune);
    // 587.33 Hz is note 74 without detuning, 440 * 2^(5/12); the lower outer block must lie under
    // it.
    EXPECT_LT (joining.b.get_frequency(), 587.33f);

    // Switched to "UNI 2" between the pitch and the block: the outer blocks, never played
    // before, read their pitch as they play and sound as those of a voice that had it already.
    set ("unison", 0);
    // The choice is 0 at this moment, so the outer blocks skip note 76 and still hold 74 when the
    // render below brings them in.
    joining.set_pitch (76.0f);
    set ("unison", 1);
    late.set_pitch (76.0f);
    StereoBuffer x (kSubBlockSize), y (kSubBlockSize);
    x.clear (32);
    y.clear (32);
    // Choice 1 leaves the centre block out. Its phase has run on for three blocks in `joining` but
    // not in `late`, so the samples could not be compared if it sounded.
    joining.process (x, 32);
    late.process (y, 32);
    EXPECT_EQ (joining.unison, 1);
    float peak = 0.0f;
    for (int i = 0; i < 32; ++i)
    {
        ASSERT_EQ (x.l[i], y.l[i]) << i;
        ASSERT_EQ (x.r[i], y.r[i]) << i;
        peak = std::max (peak, std::abs (x.l[i]));
    }
    // Two silent outputs would also be equal, so the peak shows that something was compared.
    EXPECT_GT (peak, 0.05f);
}

using test::compare_shared_readings;
using test::ShareStep;

// Every value a scanline reads, in one list, so two readings compare as a whole.
std::vector<float> scan_values (const ScanGenerator::Settings& s)
{
    // A setting missing from this list goes uncompared, so a new one has to be added here too.
    // Flags and choices are cast so that everything fits one vector of floats.
    return { s.scan_x,
             s.scan_y,
             (float) s.smooth_x,
             (float) s.wrap_y,
             s.size,
             s.form,
             s.circle,
             s.angle,
             s.fm_amount01,
             s.fm_semi,
             (float) s.fm_stabilize,
             s.noise_amount,
             s.noise_density,
             s.square,
             s.bio,
             s.rose,
             s.rose_amount,
             s.rose_shape,
             (float) s.rose_stabilize,
             (float) s.rose_inharmonic,
             s.rot,
             (float) s.rot_retrig,
             s.angle_brute,
             s.reduce,
             s.reduce01,
             (float) s.grid,
             s.sync,
             s.pwm,
             (float) s.phi,
             (float) s.bit8,
             (float) s.path_on,
             (float) s.path_poly,
             (float) s.path_mode,
             s.path_rate,
             s.path_scale };
}

TEST_F (OscParams, SharedScanReadingGivesEachVoiceWhatItsOwnReadingGives)
{
    ScanSettingsShare share (&registry);
    // Unlike `set`, this moves the parameter for one voice only, leaving the others on the plain
    // value.
    auto offset = [this] (const char* id, int voice, float value) {
        registry.get_param (id)->offsets.set_voice_offset (voice, value);
    };

    const std::vector<ShareStep> steps {
        { "plain values of every kind",
          [&] {
        set ("scan_x", 0.3f), set ("reduce", 0.5f), set ("scan_fm_amt", 2.0f), set ("path_mode", 0.0f);
        set ("bit8_on", 1.0f), set ("rose", 5.0f);
         },
          {} },
        { "a host change in the next sub-block", [&] { set ("scan_x", 0.7f), set ("bit8_on", 0.0f); }, {} },
        { "first voice offsets, inside a sub-block after a voice has read",
          {},
          [&] {
        // Here a reading may already have been shared in this sub-block when the voices begin to
        // differ, so it can no longer stand for all of them.
        offset ("scan_x", 2, 0.25f), offset ("scan_fm_amt", 2, 0.3f), offset ("reduce", 3, -0.2f);
        offset ("path_mode", 1, 0.5f);
         } },
        { "offsets that move in the next sub-block", [&] { offset ("scan_x", 1, -0.4f), offset ("scan_x", 2, 0.0f); }, {} },
        { "an offset that returns to zero", [&] { offset ("reduce", 3, 0.0f); }, {} },
        };
    // Voice 0 never gets an offset and serves as the baseline. After the last step voice 1 still
    // has -0.4 on `scan_x` and 0.5 on `path_mode`, and voice 2 has 0.3 on `scan_fm_amt`; voice 2's
    // `scan_x` is back at 0, so it is not used below.
    const auto shared = compare_shared_readings<ScanGenerator> (registry, share, steps, scan_values);
    // The offsets really reached the voices (else the comparison proves little).
    EXPECT_NE (shared[1]->settings.scan_x, shared[0]->settings.scan_x);
    EXPECT_NE (shared[1]->settings.path_mode, shared[0]->settings.path_mode);
    EXPECT_NE (shared[2]->settings.fm_amount01, shared[0]->settings.fm_amount01);
}

// Every value the secondary oscillator reads, in one list, so two readings compare as a whole.
std::vector<float> osc2_values (const Osc2Block::Settings& s)
{
    // Mix and spread are listed even while the oscillator is off, since one step checks what they
    // hold then.
    return { (float) s.on,        s.mix,    s.detune,     s.spread, s.pwm,      (float) s.wave,
             (float) s.unison,    s.oct,    s.tune,       s.trans,  s.osc_tune, (float) s.fil_on,
             (float) s.inharm_on, s.inharm, s.inharm_fine };
}

TEST_F (OscParams, SharedSecondOscillatorReadingGivesEachVoiceWhatItsOwnReadingGives)
{
    Osc2SettingsShare share (&registry);
    auto offset = [this] (const char* id, int voice, float value) {
        registry.get_param (id)->offsets.set_voice_offset (voice, value);
    };

    const std::vector<ShareStep> steps {
        { "plain values of every kind, switched on",
          [&] {
        set ("o2_on", 1.0f), set ("fil_on", 1.0f), set ("fil_inharm_on", 1.0f), set ("o2_mix", 0.3f);
        set ("o2_spread", 0.8f), set ("o2_detune", 0.4f), set ("o2_pwm", 0.7f), set ("o2_wave", 2.0f);
        set ("o2_unison", 2.0f), set ("o2_oct", 1.0f), set ("o2_tune", 20.0f), set ("o2_trans", 5.0f);
        set ("osc_tune", -10.0f), set ("fil_inharm", 3.0f), set ("fil_inharm_fine", 0.5f);
         },
          {} },
        { "a host change in the next sub-block", [&] { set ("o2_mix", 0.6f), set ("o2_wave", 1.0f); }, {} },
        { "switched off: mix and spread keep what they were", [&] { set ("o2_on", 0.0f), set ("o2_mix", 0.9f); }, {} },
        { "first voice offsets, inside a sub-block after a voice has read",
          {},
          [&] {
        // The oscillator was switched off in the step before and stays off to the end. The
        // expectations after the comparison still want detune, octave and wave to differ, so those
        // must be read while it is off.
        offset ("o2_detune", 2, 0.25f), offset ("o2_oct", 1, 0.5f), offset ("fil_inharm", 3, -0.2f);
        offset ("o2_wave", 1, 0.3f);
         } },
        { "offsets that move in the next sub-block", [&] { offset ("o2_detune", 1, -0.4f), offset ("o2_detune", 2, 0.0f); }, {} },
        { "an offset that returns to zero", [&] { offset ("fil_inharm", 3, 0.0f); }, {} },
        { "the inharmonic shift switched off", [&] { set ("fil_inharm_on", 0.0f), set ("fil_inharm", 6.0f); }, {} },
        };
    const auto shared = compare_shared_readings<Osc2Block> (registry, share, steps, osc2_values);
    // The offsets really reached the voices (else the comparison proves little).
    EXPECT_NE (shared[1]->settings.detune, shared[0]->settings.detune);
    EXPECT_NE (shared[1]->settings.oct, shared[0]->settings.oct);
    EXPECT_NE (shared[1]->settings.wave, shared[0]->settings.wave);
}

// A main block with a fixed spread factor, made as the shared-reading check makes its blocks.
template <int Factor>
struct SpreadBlock : OscBlock
{
    // The constructor takes just a registry and a voice, so the factor has to come from the type.
    // The null stands where a table slot would go: these blocks are made for reading settings, not
    // for sound.
    SpreadBlock (ParamRegistry* registry, int voice)
        : OscBlock (registry, voice, (float) Factor, nullptr)
    {
    }
};

// Every value a main block reads, in one list (the inharmonic amounts only while they count).
std::vector<float> block_values (const OscBlock::Settings& s)
{
    // While the shift is off its amounts are listed as 0, so a reading may keep an old amount or
    // take the new one. In the steps below `fil_inharm` goes from 2 to 5 while the shift is off,
    // and the 5 counts only once it is switched on again.
    const bool inharm = s.fil_on && s.inharm_on;
    return { s.pan,
             s.pan_centre,
             s.tune,
             (float) s.fil_on,
             (float) s.inharm_on,
             inharm ? s.inharm : 0.0f,
             inharm ? s.inharm_fine : 0.0f,
             s.blur,
             s.contrast,
             (float) s.bit8,
             (float) s.sync_sine };
}

// Each spread factor's blocks in an instrument of their own (an offset, once seen, stays seen).
template <int Factor>
void check_shared_main_block_reading()
{
    // The three instantiations share their source lines, so the factor is added to failure
    // messages to tell them apart.
    SCOPED_TRACE (Factor);
    Holder holder;
    juce::AudioProcessorValueTreeState state { holder, nullptr, "qx4_Plugin", build_parameter_layout (nullptr) };
    ParamRegistry registry { state, nullptr, 24, nullptr };
    auto set = [&] (const char* id, float plain) { registry.get_param (id)->set_value (plain); };
    auto offset = [&] (const char* id, int voice, float value) {
        registry.get_param (id)->offsets.set_voice_offset (voice, value);
    };
    const std::vector<ShareStep> steps {
        { "plain values of every kind",
          [&] {
        set ("osc_pan", 0.2f), set ("osc_tune", 15.0f), set ("spread_pan", 0.5f), set ("spread_tune", 0.3f);
        set ("wt_blur", 3.0f), set ("wt_contrast", 2.5f), set ("fil_on", 1.0f), set ("fil_inharm_on", 1.0f);
        set ("fil_inharm", 2.0f), set ("fil_inharm_fine", 0.4f), set ("bit8_on", 1.0f);
         },
          {} },
        { "a host change in the next sub-block",
          [&] { set ("spread_tune", 0.6f), set ("wt_blur", 1.0f), set ("sync_sine", 1.0f); },
          {} },
        { "the inharmonic shift switched off", [&] { set ("fil_inharm_on", 0.0f), set ("fil_inharm", 5.0f); }, {} },
        { "the inharmonic shift switched on inside a sub-block after a voice has read", {}, [&] { set ("fil_inharm_on", 1.0f); } },
        { "first voice offsets, inside a sub-block after a voice has read",
          {},
          [&] { offset ("osc_tune", 2, 0.25f), offset ("spread_pan", 1, 0.3f), offset ("wt_contrast", 3, -0.2f); } },
        { "offsets that move in the next sub-block", [&] { offset ("osc_tune", 1, -0.4f), offset ("osc_tune", 2, 0.0f); }, {} },
        { "an offset that returns to zero", [&] { offset ("wt_contrast", 3, 0.0f); }, {} },
        };
    OscSettingsShare share (&registry);
    const auto shared = compare_shared_readings<SpreadBlock<Factor>> (registry, share, steps, block_values);
    // The offsets really reached the voices (else the comparison proves little).
    EXPECT_NE (shared[1]->settings.tune, shared[0]->settings.tune);
    // The centre block has no spread, so voice 1's offset on `spread_pan` cannot move its pan. The
    // tune check above holds for every factor, because the -0.4 left on voice 1 is on `osc_tune`,
    // which the centre block follows as well.
    if (Factor < 0)
    {
        EXPECT_NE (shared[1]->settings.pan, shared[0]->settings.pan);
    }
}

// The fixture's own registry is not used here, but its suite setup is: the parameters must be
// defined before the helper builds its layouts.
TEST_F (OscParams, SharedMainBlockReadingGivesEachVoiceWhatItsOwnReadingGives)
{
    check_shared_main_block_reading<0>();
    check_shared_main_block_reading<-1>();
    check_shared_main_block_reading<1>();
}

} // namespace
} // namespace osc_params_test
} // namespace tessaron
