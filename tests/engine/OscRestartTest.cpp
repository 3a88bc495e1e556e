#include "support/SilentProcessor.h"
#include "engine/osc/TheOsc.h"
#include "params/HostParameterLayout.h"
#include "params/ParamRegistry.h"
#include "params/ParamTables.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessaron
{
namespace
{

struct Setting
{
    const char* id;
    float value;
};
using Settings = std::vector<Setting>;

// One voice's oscillators on the instrument's parameters, driven as the voice drives them.
class OscRestart : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { define_all_params(); }

    void SetUp() override
    {
        juce::Array<float> frames;
        for (int f = 0; f < 4; ++f)
            for (int i = 0; i < 2048; ++i)
            {
                const float p = (float) i / 2048.0f;
                frames.add ((1.0f - 0.2f * (float) f) * (2.0f * p - 1.0f) + 0.2f * (float) f * std::sin (6.2831853f * p));
            }
        auto table = std::make_shared<TessaronWaveTable>();
        ASSERT_TRUE (table->build_levels (frames, 2048, 10).wasOk());
        slot.publish_to_both (table);
    }

    test::SilentProcessor holder;
    juce::AudioProcessorValueTreeState state { holder, nullptr, "qx4_Plugin", build_parameter_layout (nullptr) };
    ParamRegistry registry { state, nullptr, 24, nullptr };
    WavetableSlot slot;

    void set (const char* id, float plain) { registry.get_param (id)->set_value (plain); }
    void set (const Settings& settings)
    {
        for (const auto& s : settings)
            set (s.id, s.value);
    }

    static void prepare (TheOsc& osc)
    {
        osc.prepare (48000.0);
        osc.set_reference (440.0f);
    }

    // A block of the note as the voice renders it: the pitch, the main blocks, the secondary
    // oscillator.
    static void block (TheOsc& osc, float note, std::vector<float>* out)
    {
        StereoBuffer io (kSubBlockSize);
        io.clear (kSubBlockSize);
        osc.set_pitch (note);
        osc.process (io, kSubBlockSize);
        osc.process_osc2 (io, kSubBlockSize);
        if (out != nullptr)
            for (int i = 0; i < kSubBlockSize; ++i)
            {
                out->push_back (io.l[i]);
                out->push_back (io.r[i]);
            }
    }

    // A note start as the voice's: the pitch, the start, and a discarded pre-roll of four blocks
    // at the same moment.
    static void start (TheOsc& osc, float note)
    {
        osc.set_pitch (note);
        osc.start_note();
        StereoBuffer io (kSubBlockSize);
        for (int k = 0; k < 4; ++k)
        {
            io.clear (kSubBlockSize);
            osc.process (io, kSubBlockSize);
            osc.process_osc2 (io, kSubBlockSize);
        }
    }
};

// A note started on oscillators that played before sounds as on new ones: whatever the earlier
// note left in its blocks, scanlines and secondary voices, heard or only moved on, the start
// clears; and what the start leaves in the blocks the note does not play yet is as new when the
// unison or the secondary oscillator brings them in.
TEST_F (OscRestart, AStartOnReusedOscillatorsSoundsAsOnNewOnes)
{
    // What every note after the history plays: the start, and the change in the middle of it.
    // Every start at phase 0, so that notes started on different objects can be compared; a
    // rotation without retrigger turns on from the last note unless the start finds it stopped.
    const Settings atStart { { "unison", 0 },       { "o2_on", 0 },       { "o2_unison", 0 },  { "o2_pwm", 0.2f },
                             { "o2_wave", 0 },      { "osc_pan", 0.2f },  { "spread_pan", 0.5f }, { "scan_x", 0.3f },
                             { "scan_circle", 0.1f }, { "rot", 0.0f },    { "wt_contrast", 1.0f }, { "scan_y", 0.0f },
                             { "rot_retrig", 0 },   { "osc_phi", 1 } };
    const Settings midNote { { "unison", 2 }, { "o2_on", 1 }, { "o2_unison", 4 }, { "osc_pan", 0.6f }, { "scan_y", 0.4f } };

    struct History
    {
        const char* name;
        Settings settings;
    };
    const History histories[] {
        { "every block and five secondary voices heard",
          { { "unison", 2 }, { "o2_on", 1 }, { "o2_unison", 4 }, { "o2_pwm", 0.9f }, { "o2_wave", 1 }, { "osc_pan", 0.8f },
            { "scan_x", 0.7f }, { "scan_circle", 0.6f }, { "rot", 0.3f }, { "wt_contrast", 4.0f }, { "scan_y", -0.5f } } },
        { "the outer blocks heard, five secondary voices moved on unheard, at random phases",
          { { "unison", 1 }, { "o2_on", 0 }, { "o2_unison", 4 }, { "o2_pwm", 0.9f }, { "o2_wave", 0 }, { "scan_y", 0.8f },
            { "osc_phi", 0 } } },
        { "noise on the first secondary pair", { { "o2_on", 1 }, { "o2_wave", 4 }, { "o2_pwm", 0.4f } } },
        { "the same settings as the note after", {} },
    };

    for (const auto& history : histories)
    {
        SCOPED_TRACE (history.name);
        set (atStart);
        TheOsc reused (&registry, 3, &slot), fresh (&registry, 3, &slot);
        prepare (reused);
        prepare (fresh);

        set (history.settings);
        start (reused, 50.0f);
        for (int k = 0; k < 40; ++k)
            block (reused, 50.0f, nullptr);

        std::vector<float> out[2];
        set (atStart);
        for (auto* osc : { &reused, &fresh })
            start (*osc, 62.0f);
        for (int k = 0; k < 40; ++k)
        {
            if (k == 10)
                set (midNote);
            block (reused, 62.0f, &out[0]);
            block (fresh, 62.0f, &out[1]);
        }

        float peak = 0.0f;
        for (size_t i = 0; i < out[0].size(); ++i)
        {
            ASSERT_EQ (out[0][i], out[1][i]) << "sample " << i / 2 << (i % 2 == 0 ? " left" : " right");
            peak = std::max (peak, std::abs (out[0][i]));
        }
        EXPECT_GT (peak, 0.05f);
    }
}

} // namespace
} // namespace tessaron
