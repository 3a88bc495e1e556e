/*
 * Checks how TheOsc and its blocks a, b and c take their parameters and pitch. Settings are read
 * on request or as pitch and audio calls come in, so the tests vary the order of set, set_pitch
 * and process. The unison choice decides which blocks take part, and a block that sat out has to
 * catch up when it joins.
 */
#include "support/SilentProcessor.h"
#include "engine/osc/TheOsc.h"
#include "params/HostParameterLayout.h"
#include "params/ParamRegistry.h"
#include "params/ParamTables.h"

#include <gtest/gtest.h>

namespace tessaron
{
namespace
{

using Holder = test::SilentProcessor;

class OscParams : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { define_all_params(); }

    Holder holder;
    juce::AudioProcessorValueTreeState state { holder, nullptr, "qx4_Plugin", build_parameter_layout (nullptr) };
    ParamRegistry registry { state, nullptr, 24, nullptr };
    WavetableSlot slot;

    void set (const char* id, float plain) { registry.get_param (id)->set_value (plain); }
};

TEST_F (OscParams, SpreadMovesTheOuterBlocksApartAndLeavesTheCentre)
{
    TheOsc osc (&registry, 2, &slot);
    set ("spread_pan", 0.6f);
    set ("spread_tune", 0.2f);
    set ("osc_pan", 0.0f);
    set ("osc_tune", 0.0f);
    for (auto* b : { &osc.a, &osc.b, &osc.c })
        b->read_parameters();

    EXPECT_FLOAT_EQ (osc.a.settings.pan, 0.0f);
    EXPECT_FLOAT_EQ (osc.a.settings.tune, 0.0f);
    // b and c take the spread in opposite directions, so each mirrors the other, while pan_centre
    // keeps the plain osc_pan value.
    EXPECT_LT (osc.b.settings.pan, -0.1f);
    EXPECT_NEAR (osc.b.settings.pan, -osc.c.settings.pan, 1e-3f);
    EXPECT_LT (osc.b.settings.tune, -1.0f);
    EXPECT_NEAR (osc.b.settings.tune, -osc.c.settings.tune, 0.05f);
    EXPECT_FLOAT_EQ (osc.b.settings.pan_centre, 0.0f);

    osc.prepare (48000);
    osc.set_reference (440);
    osc.start_note();
    osc.set_pitch (69);
    EXPECT_LT (osc.b.get_frequency(), 440.0f);
    EXPECT_GT (osc.c.get_frequency(), 440.0f);
    // The detuning is symmetrical in pitch, not in hertz, so the two distances from 440 are
    // compared as logarithms.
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
    // This table has no levels built; the test looks at the settings, not at the sound.
    slot.publish_to_both (std::make_shared<TessaronWaveTable>());
    osc.prepare (48000);
    osc.set_reference (440);
    osc.start_note();
    osc.set_pitch (60);
    StereoBuffer io (kSubBlockSize);
    std::fill (io.l, io.l + 32, 0.0f);
    std::fill (io.r, io.r + 32, 0.0f);
    osc.process (io, 32);
    osc.process_osc2 (io, 32);
    EXPECT_EQ (osc.unison, 2);
    EXPECT_EQ (osc.osc2.settings.wave, 3);
    // The choice counts from zero: 4 stands for five voices.
    EXPECT_EQ (osc.osc2.get_unison().count, 5);
    EXPECT_FLOAT_EQ (osc.a.get_scan().settings.circle, 0.25f);
    EXPECT_FLOAT_EQ (osc.a.get_scan().settings.rot, 0.0f);
}

// A block the unison choice leaves silent skips its parameters and pitch; when the choice brings
// it in, it plays the voice's latest pitch with its current spread, as a block that played all along.
TEST_F (OscParams, ABlockThatJoinsTheUnisonPlaysTheLatestPitch)
{
    juce::Array<float> saw;
    // One rising cycle from -1 to 2 * 2047 / 2048 - 1, about 0.999.
    for (int i = 0; i < 2048; ++i)
        saw.add (2.0f * (float) i / 2048.0f - 1.0f);
    auto table = std::make_shared<TessaronWaveTable>();
    ASSERT_TRUE (table->build_levels (saw, 2048, 10).wasOk());
    slot.publish_to_both (table);

    set ("spread_tune", 0.3f);
    set ("unison", 0);
    set ("osc_phi", 1); // every block starts at phase 0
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

    set ("spread_tune", 0.1f);
    set ("unison", 2);
    joining.set_pitch (74.0f);
    // This object gets its first pitch with every block taking part, so it shows the frequencies
    // joining must reach. Had joining kept old values, b would follow an earlier note or the
    // spread of 0.3.
    always.set_pitch (74.0f);
    EXPECT_EQ (joining.b.get_frequency(), always.b.get_frequency());
    EXPECT_EQ (joining.c.get_frequency(), always.c.get_frequency());
    EXPECT_EQ (joining.b.settings.tune, always.b.settings.tune);
    // Note 74 lies five semitones above 69: 440 * 2^(5/12) = 587.33 Hz, and b is detuned
    // downwards.
    EXPECT_LT (joining.b.get_frequency(), 587.33f);

    // Switched to "UNI 2" between the pitch and the block: the outer blocks, never played
    // before, read their pitch as they play and sound as those of a voice that had it already.
    set ("unison", 0);
    joining.set_pitch (76.0f);
    set ("unison", 1);
    // late already has choice 1 when its pitch arrives, while joining got its pitch under choice 0
    // and must fetch it for the outer blocks inside process.
    late.set_pitch (76.0f);
    StereoBuffer x (kSubBlockSize), y (kSubBlockSize);
    x.clear (32);
    y.clear (32);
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
    // Rules out that the samples matched only because both outputs were silent.
    EXPECT_GT (peak, 0.05f);
}

} // namespace
} // namespace tessaron
