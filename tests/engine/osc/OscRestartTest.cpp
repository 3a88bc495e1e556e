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
    // oscillator; `between` is set after the pitch.
    void block (TheOsc& osc, float note, std::vector<float>* out, const Settings& between = {})
    {
        StereoBuffer io (kSubBlockSize);
        io.clear (kSubBlockSize);
        osc.set_pitch (note);
        set (between);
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
    // at the same moment, the later three keeping the settings the first read (or, the long way,
    // reading them again).
    static void start (TheOsc& osc, float note, bool keep = true)
    {
        osc.set_pitch (note);
        osc.start_note();
        StereoBuffer io (kSubBlockSize);
        for (int k = 0; k < 4; ++k)
        {
            if (k > 0 && keep)
                osc.keep_settings();
            io.clear (kSubBlockSize);
            osc.process (io, kSubBlockSize);
            osc.process_osc2 (io, kSubBlockSize);
        }
    }

    static void expect_same (const std::vector<float>& x, const std::vector<float>& y)
    {
        ASSERT_EQ (x.size(), y.size());
        float peak = 0.0f;
        for (size_t i = 0; i < x.size(); ++i)
        {
            ASSERT_EQ (x[i], y[i]) << "sample " << i / 2 << (i % 2 == 0 ? " left" : " right");
            peak = std::max (peak, std::abs (x[i]));
        }
        EXPECT_GT (peak, 0.05f);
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
    const Settings atStart { { "unison", 0 },         { "o2_on", 0 },      { "o2_unison", 0 },      { "o2_pwm", 0.2f },
                             { "o2_wave", 0 },        { "osc_pan", 0.2f }, { "spread_pan", 0.5f },  { "scan_x", 0.3f },
                             { "scan_circle", 0.1f }, { "rot", 0.0f },     { "wt_contrast", 1.0f }, { "scan_y", 0.0f },
                             { "rot_retrig", 0 },     { "osc_phi", 1 },    { "rose_amt", 0.5f },    { "rose", 3.0f } };
    const Settings midNote { { "unison", 2 },     { "o2_on", 1 },     { "o2_unison", 4 },
                             { "osc_pan", 0.6f }, { "scan_y", 0.4f }, { "rose", 5.0f } };

    struct History
    {
        const char* name;
        Settings settings;
    };
    const History histories[] {
        { "every block and five secondary voices heard",
          { { "unison", 2 },
            { "o2_on", 1 },
            { "o2_unison", 4 },
            { "o2_pwm", 0.9f },
            { "o2_wave", 1 },
            { "osc_pan", 0.8f },
            { "scan_x", 0.7f },
            { "scan_circle", 0.6f },
            { "rot", 0.3f },
            { "wt_contrast", 4.0f },
            { "scan_y", -0.5f } } },
        { "the outer blocks heard, five secondary voices moved on unheard, at random phases",
          { { "unison", 1 },
            { "o2_on", 0 },
            { "o2_unison", 4 },
            { "o2_pwm", 0.9f },
            { "o2_wave", 0 },
            { "scan_y", 0.8f },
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

        expect_same (out[0], out[1]);
    }
}

// The pre-roll's later blocks keep the settings its first read, as no parameter can change within
// it: the note goes on as from a pre-roll that read them every block, and the blocks after it read
// them again, whichever blocks play (the unison choice also when it changes after the pitch).
TEST_F (OscRestart, APreRollKeepingItsSettingsLeavesWhatOneReadingThemLeaves)
{
    const Settings atStart { { "osc_phi", 1 },   { "scan_x", 0.3f },  { "scan_y", 0.0f },
                             { "o2_pwm", 0.2f }, { "osc_pan", 0.2f }, { "o2_wave", 1 } };
    const Settings after { { "scan_x", -0.4f }, { "scan_y", 0.5f }, { "o2_pwm", 0.7f }, { "osc_pan", -0.3f } };
    struct Case
    {
        int unison, o2_on, o2_unison;
    };
    for (auto c : { Case { 0, 0, 0 }, Case { 1, 1, 0 }, Case { 2, 1, 3 }, Case { 2, 0, 4 } })
    {
        SCOPED_TRACE (testing::Message() << "unison " << c.unison << ", secondary " << c.o2_on << ", its unison " << c.o2_unison);
        set (atStart);
        set ({ { "unison", (float) c.unison }, { "o2_on", (float) c.o2_on }, { "o2_unison", (float) c.o2_unison } });
        TheOsc kept (&registry, 5, &slot), read (&registry, 5, &slot);
        prepare (kept);
        prepare (read);
        start (kept, 57.0f, true);
        start (read, 57.0f, false);

        std::vector<float> out[2];
        set (after);
        const Settings change { { "unison", (float) ((c.unison + 1) % 3) } };
        for (int k = 0; k < 20; ++k)
        {
            if (k == 5)
                set ("o2_on", 1);
            block (kept, 57.0f, &out[0], k == 5 ? change : Settings {});
            block (read, 57.0f, &out[1]);
        }
        expect_same (out[0], out[1]);
    }
}

// What is not heard while it is off (the secondary oscillator's mix and stereo spread, the
// inharmonic shift's amounts) is read again the moment it is heard: switched on mid-note after
// those values changed, the note sounds as when they had been set before the note began.
TEST_F (OscRestart, WhatChangedWhileOffIsHeardWhenSwitchedOn)
{
    const Settings atStart { { "osc_phi", 1 },   { "unison", 2 }, { "o2_unison", 2 }, { "o2_wave", 1 },
                             { "o2_pwm", 0.3f }, { "fil_on", 1 }, { "o2_on", 0 },     { "fil_inharm_on", 0 } };
    const Settings old { { "o2_mix", 0.1f }, { "o2_spread", 0.0f }, { "fil_inharm", 2.0f }, { "fil_inharm_fine", 0.0f } };
    const Settings changed { { "o2_mix", 0.8f }, { "o2_spread", 1.0f }, { "fil_inharm", 7.0f }, { "fil_inharm_fine", 0.6f } };
    const Settings switchedOn { { "o2_on", 1 }, { "fil_inharm_on", 1 } };
    struct Case
    {
        const char* name;
        int changeAt; // the block at which `changed` is set in the late run
    };
    for (const auto& c : { Case { "changed two blocks before", 8 }, Case { "changed just before", 10 } })
    {
        SCOPED_TRACE (c.name);
        TheOsc late (&registry, 2, &slot), early (&registry, 2, &slot);
        prepare (late);
        prepare (early);
        std::vector<float> out[2];
        for (int run = 0; run < 2; ++run)
        {
            auto& osc = run == 0 ? late : early;
            set (atStart);
            set (run == 0 ? old : changed);
            start (osc, 55.0f);
            for (int k = 0; k < 24; ++k)
            {
                if (run == 0 && k == c.changeAt)
                    set (changed);
                if (k == 10)
                    set (switchedOn);
                block (osc, 55.0f, &out[run]);
            }
        }
        expect_same (out[0], out[1]);
    }
}

// Every scanline the unison plays plays each block with the values its parameters hold then,
// after a start and while they change from block to block.
TEST_F (OscRestart, EveryPlayingScanlineHasTheValuesOfItsBlock)
{
    struct Case
    {
        int unison;
        std::vector<OscBlock*> playing;
    };
    set ("osc_phi", 1);
    TheOsc osc (&registry, 7, &slot);
    prepare (osc);
    for (const auto& c : { Case { 0, { &osc.a } }, Case { 1, { &osc.b, &osc.c } }, Case { 2, { &osc.a, &osc.b, &osc.c } } })
    {
        SCOPED_TRACE (testing::Message() << "unison " << c.unison);
        set ("unison", (float) c.unison);
        start (osc, 60.0f);
        for (int k = 0; k < 6; ++k)
        {
            set ({ { "scan_x", 0.1f * (float) k - 0.2f },
                   { "scan_y", 0.3f - 0.05f * (float) k },
                   { "rot", 0.02f * (float) k },
                   { "scan_circle", 0.15f * (float) k } });
            block (osc, 60.0f, nullptr);
            for (auto* b : c.playing)
            {
                const auto played = b->get_scan().settings;
                b->get_scan().read_parameters();
                const auto& now = b->get_scan().settings;
                EXPECT_EQ (played.scan_x, now.scan_x) << "block " << k;
                EXPECT_EQ (played.scan_y, now.scan_y) << "block " << k;
                EXPECT_EQ (played.rot, now.rot) << "block " << k;
                EXPECT_EQ (played.circle, now.circle) << "block " << k;
            }
        }
    }
}

} // namespace
} // namespace tessaron
