#include "engine/VoiceStages.h"
#include "dsp/shaping/Waveshapers.h"
#include "params/HostParameterLayout.h"
#include "params/ParamRegistry.h"
#include "params/ParamTables.h"
#include "support/DspTestSignals.h"
#include "support/SilentProcessor.h"
#include "support/StereoRun.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tessaron
{
namespace
{

constexpr double kStagesRate = 48000.0;

// A prepared set of stages on a note, with the settings filled by the test.
struct StagesRig
{
    VoiceStages stages;

    explicit StagesRig (VoiceStages::Settings s, float noteHz = 220.0f)
    {
        stages.settings = s;
        stages.prepare (kStagesRate);
        stages.start_note (noteHz);
        stages.set_note_frequency (noteHz);
    }

    void run (std::vector<float>& l, std::vector<float>& r)
    {
        test::run_stereo (l, r, [this] (StereoBuffer& io, int n) { stages.process (io, n); });
    }
};

VoiceStages::Settings vibe (int mode, float amount)
{
    VoiceStages::Settings s;
    s.vibe_on = true;
    s.vibe_mode = mode;
    s.vibe_amt = amount;
    return s;
}

struct ConsoleCase
{
    float amount, in, out;
};

class ConsoleShape : public ::testing::TestWithParam<ConsoleCase>
{
};

// CONSOLE has no memory, so a constant input gives a constant output at once.
TEST_P (ConsoleShape, MixesTheSignWithTheSignal)
{
    const auto c = GetParam();
    StagesRig rig (vibe (2, c.amount));
    std::vector<float> l (64, c.in), r (64, -c.in);
    rig.run (l, r);
    EXPECT_NEAR (l[63], c.out, 1.0e-6f);
    EXPECT_NEAR (r[63], -c.out, 1.0e-6f);
}

INSTANTIATE_TEST_SUITE_P (Levels, ConsoleShape,
                          ::testing::Values (ConsoleCase { 1.0f, 0.25f, 1.0f }, ConsoleCase { 1.0f, 0.0f, 0.0f },
                                             ConsoleCase { 0.0f, 0.25f, 0.25f }, ConsoleCase { 0.5f, 0.25f, 0.625f },
                                             ConsoleCase { 0.5f, 0.01f, 0.505f }));

TEST (VoiceStages, WarmDrivesThroughTanhWithThePitchMakeupBeforeItsPeakFilter)
{
    // With the peak filter flat at DC, a constant input shows the static curve:
    // tanh(k x) x makeup / tanh(k), k = 2a^3 + 1, makeup = clamp(0.5 + F/2000, 0.5, 1).
    for (float hz : { 100.0f, 400.0f, 2000.0f })
        for (float x : { 0.1f, 0.5f, 1.0f })
        {
            const float a = 0.8f;
            StagesRig rig (vibe (0, a), hz);
            std::vector<float> l (9600, x), r (9600, x);
            rig.run (l, r);
            const float k = 2.0f * a * a * a + 1.0f;
            const float makeup = std::clamp (0.5f + 0.0005f * hz, 0.5f, 1.0f);
            EXPECT_NEAR (l.back(), fast_tanh (k * x) * makeup / fast_tanh (k), 2.0e-3f) << hz << " Hz, in " << x;
        }
}

TEST (VoiceStages, ModernIsDryForItsWarmUpThenFadesInUpToHalfTheAmount)
{
    StagesRig rig (vibe (1, 1.0f));
    const int warm = (int) (0.05 * kStagesRate);
    auto l = test::make_sine (220.0, kStagesRate, 0.5f, warm + (int) (0.3 * kStagesRate));
    auto r = l;
    const auto dry = l;
    rig.run (l, r);

    // During the warm-up only the +3 dB peak filter colours the dry signal, with the framework
    // filter's arithmetic: no diffusion yet.
    auto reference = dry;
    {
        juce::dsp::IIR::Filter<float> peak (
            juce::dsp::IIR::Coefficients<float>::makePeakFilter (kStagesRate, 250.0f, 0.2f, std::pow (10.0f, 0.15f)));
        for (auto& x : reference)
            x = peak.processSample (x);
    }
    for (int i = 0; i < warm - 32; ++i)
        ASSERT_EQ (l[(size_t) i], reference[(size_t) i]) << i;

    // Afterwards the wet part differs from the filtered dry signal.
    double diff = 0.0;
    for (size_t i = (size_t) warm + 9600; i < l.size(); ++i)
        diff = std::max (diff, (double) std::abs (l[i] - reference[i]));
    EXPECT_GT (diff, 0.01);
}

TEST (VoiceStages, DigitalAtZeroAmountOnlyShelvesAndAtFullAmountFallsSilentEveryTwoPeriods)
{
    const float hz = 480.0f;
    StagesRig full (vibe (3, 1.0f), hz);
    std::vector<float> l (4800, 0.5f), r (4800, 0.5f);
    full.run (l, r);
    // The raised-cosine window (period two notes = 200 samples) reaches zero once per period; after
    // the shelves the DC input shows as a gated wave whose minimum is near zero.
    const float lowest = *std::min_element (l.begin() + 2400, l.end(),
                                            [] (float a, float b) { return std::abs (a) < std::abs (b); });
    EXPECT_LT (std::abs (lowest), 0.02f);
    // The window is each channel's stage tremolo, running at the note and the vibe's amount.
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (full.stages.get_digital_tremolo (c).oscillator.rate, hz);
        EXPECT_EQ (full.stages.get_digital_tremolo (c).depth().get_target(), 1.0f);
    }

    StagesRig none (vibe (3, 0.0f), hz);
    std::vector<float> l0 (4800, 0.5f), r0 (4800, 0.5f);
    none.run (l0, r0);
    // Only the -10 dB low shelf acts on DC.
    EXPECT_NEAR (l0.back(), 0.5f * std::pow (10.0f, -0.5f), 0.01f);
}

struct BiteCase
{
    float in_db, out_db;
};

class BiteLevels : public ::testing::TestWithParam<BiteCase>
{
};

// BITE: below the knee everything gains +28 dB, then the sine clipper, whose small-signal
// slope is 3 pi / 4 (+7.44 dB).
TEST_P (BiteLevels, SteadySineLevel)
{
    const auto c = GetParam();
    VoiceStages::Settings s;
    s.bite_on = true;
    StagesRig rig (s);
    const float amp = std::pow (10.0f, c.in_db / 20.0f);
    auto l = test::make_sine (1000.0, kStagesRate, amp, (int) kStagesRate);
    auto r = l;
    rig.run (l, r);
    const float out = test::peak_of (l, l.size() / 2);
    EXPECT_NEAR (20.0f * std::log10 (out), c.out_db, 1.0f) << c.in_db;
}

INSTANTIATE_TEST_SUITE_P (Levels, BiteLevels,
                          ::testing::Values (BiteCase { -80.0f, -44.56f }, BiteCase { -70.0f, -34.56f },
                                             BiteCase { -66.0f, -30.56f }));

TEST (VoiceStages, BiteAboveTheKneeHalvesLevelSteps)
{
    auto level = [] (float inDb) {
        VoiceStages::Settings s;
        s.bite_on = true;
        StagesRig rig (s);
        auto l = test::make_sine (1000.0, kStagesRate, std::pow (10.0f, inDb / 20.0f), (int) kStagesRate);
        auto r = l;
        rig.run (l, r);
        return 20.0f * std::log10 (test::peak_of (l, l.size() / 2));
    };
    // Above the knee the 2:1 compression takes hold: 4 dB more in give well under 4 dB more
    // out (the detector's ballistics keep it a little above the static 2 dB).
    const float step = level (-44.0f) - level (-48.0f);
    EXPECT_GT (step, 1.9f);
    EXPECT_LT (step, 3.0f);
}

// A note frequency set again as it stands is left as it is; the stages play as ones set up anew
// in every block, through held, changed and restarted notes.
TEST (VoiceStages, AHeldNoteFrequencyPlaysAsOneSetUpInEveryBlock)
{
    for (int mode : { 0, 3, -1 })
    {
        VoiceStages::Settings s = mode >= 0 ? vibe (mode, 0.7f) : VoiceStages::Settings {};
        s.phat_on = true;
        StagesRig held (s, 400.0f), anew (s, 400.0f);
        // Per block: the note's frequency; 0 marks a note start at the next frequency.
        const float plan[] { 400.0f, 400.0f, 400.0f, 523.25f, 523.25f, 0.0f, 523.25f, 523.25f, 311.1f, 311.1f, 400.0f };
        auto l = test::make_sine (700.0, kStagesRate, 0.3f, 32);
        for (size_t b = 0; b < std::size (plan); ++b)
        {
            if (plan[b] == 0.0f)
            {
                held.stages.start_note (plan[b + 1]);
                anew.stages.start_note (plan[b + 1]);
                continue;
            }
            held.stages.set_note_frequency (plan[b]);
            anew.stages.set_note_frequency (-1.0f);
            anew.stages.set_note_frequency (plan[b]);

            std::vector<float> hl (l), hr (l), al (l), ar (l);
            held.run (hl, hr);
            anew.run (al, ar);
            for (size_t i = 0; i < l.size(); ++i)
            {
                ASSERT_EQ (hl[i], al[i]) << "mode " << mode << ", block " << b << ", sample " << i;
                ASSERT_EQ (hr[i], ar[i]) << "mode " << mode << ", block " << b << ", sample " << i;
            }
        }
        EXPECT_FLOAT_EQ (held.stages.phat_left.get_shift(), 0.499f * 400.0f);
    }
}

// The fat stage's shifters guard their memories against denormals where a call ends its grid
// cell: a cell the host's blocks cut into pieces plays as the cell played whole. An input near the
// guard's limit (1e-15) keeps it acting.
TEST (VoiceStages, ACellCutIntoPiecesPlaysAsTheWholeCell)
{
    VoiceStages::Settings s;
    s.phat_on = true;
    StagesRig whole (s, 400.0f), cut (s, 400.0f);
    const std::vector<std::vector<int>> pieces { { 1, 31 }, { 7, 25 }, { 31, 1 }, { 5, 9, 18 } };
    juce::Random input (4);
    std::vector<float> l0 (32), r0 (32), l1 (32), r1 (32);
    for (int cell = 0; cell < 1000; ++cell)
    {
        for (int i = 0; i < 32; ++i)
            l0[(size_t) i] = l1[(size_t) i] = 2.0e-12f * (input.nextFloat() - 0.5f),
                        r0[(size_t) i] = r1[(size_t) i] = 2.0e-12f * (input.nextFloat() - 0.5f);
        whole.stages.set_ends_cell (true);
        auto io = StereoBuffer::view (l0.data(), r0.data(), 32);
        whole.stages.process (io, 32);
        int phase = 0;
        for (int n : pieces[(size_t) cell % pieces.size()])
        {
            cut.stages.set_ends_cell (phase + n == 32);
            auto piece = StereoBuffer::view (l1.data() + phase, r1.data() + phase, n);
            cut.stages.process (piece, n);
            phase += n;
        }
        for (int i = 0; i < 32; ++i)
        {
            ASSERT_EQ (l1[(size_t) i], l0[(size_t) i]) << "cell " << cell << ", sample " << i;
            ASSERT_EQ (r1[(size_t) i], r0[(size_t) i]) << "cell " << cell << ", sample " << i;
        }
    }
}

TEST (VoiceStages, FatShiftsHalfTheNoteAndGainsOneAndAHalf)
{
    VoiceStages::Settings s;
    s.phat_on = true;
    StagesRig rig (s, 400.0f);
    EXPECT_FLOAT_EQ (rig.stages.phat_left.get_shift(), 0.499f * 400.0f);
    EXPECT_FLOAT_EQ (rig.stages.phat_right.get_shift(), 0.501f * 400.0f);

    auto l = test::make_sine (4000.0, kStagesRate, 0.1f, (int) kStagesRate / 2);
    auto r = l;
    rig.run (l, r);
    // At 4 kHz the 500 Hz peak filter is nearly flat; the shifted part (0.4) and the in-phase
    // part (0.6) together keep the sine's envelope near 1.5 x 0.1.
    EXPECT_NEAR (test::peak_of (l, l.size() / 2), 0.15f, 0.03f);
}

TEST (VoiceStages, SwitchingVibeOnCrossfadesFromDryOverTwentyMilliseconds)
{
    VoiceStages::Settings s = vibe (2, 1.0f);
    s.vibe_on = false;
    StagesRig rig (s);
    rig.stages.settings.vibe_on = true;
    std::vector<float> l (2048, 0.25f), r (2048, 0.25f);
    rig.run (l, r);
    const int fade = (int) (0.02 * kStagesRate);
    EXPECT_NEAR (l[0], 0.25f, 1.0e-3f);
    EXPECT_NEAR (l[(size_t) fade / 2 - 1], 0.625f, 1.0e-3f);
    EXPECT_FLOAT_EQ (l[(size_t) fade + 32], 1.0f);
}

struct RestartCase
{
    const char* name;
    VoiceStages::Settings settings;
    double rate;
    int history; // samples of the note before
};

void PrintTo (const RestartCase& c, std::ostream* os)
{
    *os << c.name;
}

class VoiceStagesRestart : public ::testing::TestWithParam<RestartCase>
{
};

// A note start leaves the stages as a fresh set on that note, whatever the note before left in
// their lines and filters (the diffusion lines' reads reach back into the old note at 44.1 kHz,
// where the 50 ms warm-up is shorter than half a line).
TEST_P (VoiceStagesRestart, LeavesNoTraceOfTheNoteBefore)
{
    const auto c = GetParam();
    auto start = [] (VoiceStages& v, float hz) {
        v.start_note (hz);
        v.set_note_frequency (hz);
    };
    auto play = [] (VoiceStages& v, int samples, std::uint32_t seed) {
        auto l = test::make_signal (test::SignalKind::noise, samples, seed);
        auto r = test::make_signal (test::SignalKind::noise, samples, seed + 1);
        test::run_stereo (l, r, [&v] (StereoBuffer& io, int n) { v.process (io, n); });
        return l;
    };
    VoiceStages fresh, used;
    for (auto* v : { &fresh, &used })
    {
        v->settings = c.settings;
        v->prepare (c.rate);
    }
    start (used, 330.0f);
    play (used, c.history, 5);
    start (used, 220.0f);
    start (fresh, 220.0f);
    const int samples = (int) (0.3 * c.rate);
    EXPECT_EQ (play (used, samples, 9), play (fresh, samples, 9));
}

VoiceStages::Settings all_stages (int vibeMode)
{
    auto s = vibe (vibeMode, 1.0f);
    s.bite_on = s.phat_on = true;
    return s;
}

INSTANTIATE_TEST_SUITE_P (Stages, VoiceStagesRestart,
                          ::testing::Values (RestartCase { "modern", vibe (1, 1.0f), 44100.0, 20000 },
                                             RestartCase { "modern_short", vibe (1, 1.0f), 44100.0, 700 },
                                             RestartCase { "modern_wrapping", vibe (1, 1.0f), 44100.0, 4096 + 1500 },
                                             RestartCase { "modern_48k", vibe (1, 1.0f), 48000.0, 3000 },
                                             RestartCase { "warm_all", all_stages (0), 48000.0, 9600 },
                                             RestartCase { "digital_all", all_stages (3), 48000.0, 9600 },
                                             RestartCase { "modern_all", all_stages (1), 96000.0, 30000 }),
                          [] (const auto& info) { return std::string (info.param.name); });

struct StageCase
{
    const char* name;
    VoiceStages::Settings on; // that stage alone on
};

void PrintTo (const StageCase& c, std::ostream* os)
{
    *os << c.name;
}

class VoiceStagesReuse : public ::testing::TestWithParam<StageCase>
{
};

// A set whose note played a stage (switched on in the middle, so its crossfade ran too) starts
// the next note as a fresh set does: with the stage on from the start, and with it off at the
// start and switched on later in the note.
TEST_P (VoiceStagesReuse, StartsTheNextNoteAsAFreshSet)
{
    const auto on = GetParam().on;
    const VoiceStages::Settings off;
    auto start = [] (VoiceStages& v, const VoiceStages::Settings& s, float hz) {
        v.settings = s;
        v.start_note (hz);
        v.set_note_frequency (hz);
    };
    // Noise through the stages; the settings become `later` at sample `switch_at` (a block edge).
    auto play = [] (VoiceStages& v, int samples, int switch_at, const VoiceStages::Settings& later, std::uint32_t seed) {
        auto l = test::make_signal (test::SignalKind::noise, samples, seed);
        auto r = test::make_signal (test::SignalKind::noise, samples, seed + 1);
        int done = 0;
        test::run_stereo (l, r, [&] (StereoBuffer& io, int n) {
            if (done == switch_at)
                v.settings = later;
            v.process (io, n);
            done += n;
        });
        l.insert (l.end(), r.begin(), r.end());
        return l;
    };

    for (const bool onAtStart : { true, false })
    {
        SCOPED_TRACE (onAtStart ? "on at the start" : "switched on later");
        VoiceStages fresh, used;
        for (auto* v : { &fresh, &used })
            v->prepare (kStagesRate);
        start (used, off, 330.0f);
        play (used, 12000, 640, on, 5);

        const auto& first = onAtStart ? on : off;
        start (used, first, 220.0f);
        start (fresh, first, 220.0f);
        const int switch_at = onAtStart ? -1 : 704;
        EXPECT_EQ (play (used, 9600, switch_at, on, 9), play (fresh, 9600, switch_at, on, 9));
    }
}

VoiceStages::Settings bite_alone()
{
    VoiceStages::Settings s;
    s.bite_on = true;
    return s;
}

VoiceStages::Settings fat_alone()
{
    VoiceStages::Settings s;
    s.phat_on = true;
    return s;
}

INSTANTIATE_TEST_SUITE_P (Stages, VoiceStagesReuse,
                          ::testing::Values (StageCase { "warm", vibe (0, 0.8f) }, StageCase { "modern", vibe (1, 1.0f) },
                                             StageCase { "console", vibe (2, 0.6f) }, StageCase { "digital", vibe (3, 0.7f) },
                                             StageCase { "bite", bite_alone() }, StageCase { "fat", fat_alone() }),
                          [] (const auto& info) { return std::string (info.param.name); });

// Prepared again at another rate after a note, the stages start as a fresh set prepared at that
// rate (the warm-up and the ramps are counted at the new rate).
TEST (VoiceStages, PreparedAgainAtAnotherRateStartsAsAFreshSet)
{
    for (int mode = 0; mode < 4; ++mode)
    {
        SCOPED_TRACE (mode);
        VoiceStages fresh, used;
        for (auto* v : { &fresh, &used })
            v->settings = all_stages (mode);
        used.prepare (44100.0);
        used.start_note (330.0f);
        auto l = test::make_signal (test::SignalKind::noise, 6000, 3);
        auto r = test::make_signal (test::SignalKind::noise, 6000, 4);
        test::run_stereo (l, r, [&used] (StereoBuffer& io, int n) { used.process (io, n); });
        used.start_note (330.0f);

        used.prepare (96000.0);
        fresh.prepare (96000.0);
        std::vector<float> out[2];
        for (auto* v : { &used, &fresh })
        {
            v->start_note (220.0f);
            v->set_note_frequency (220.0f);
            auto x = test::make_signal (test::SignalKind::noise, 28800, 7);
            auto y = test::make_signal (test::SignalKind::noise, 28800, 8);
            test::run_stereo (x, y, [v] (StereoBuffer& io, int n) { v->process (io, n); });
            out[v == &fresh] = x;
        }
        EXPECT_EQ (out[0], out[1]);
    }
}

class VoiceStagesParams : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { define_all_params(); }

    test::SilentProcessor holder;
    juce::AudioProcessorValueTreeState state { holder, nullptr, "qx4_Plugin", build_parameter_layout (nullptr) };
    ParamRegistry registry { state, nullptr, 24, nullptr };
};

// Bound to the parameters, the stages sound as a set whose settings are filled from all of them
// before every block and every note start: the vibe's mode and amount changed while it is off,
// or while it fades out, are heard.
TEST_F (VoiceStagesParams, SoundAsASetFilledFromEveryParameterEveryBlock)
{
    VoiceStages bound (&registry), filled;
    auto param = [this] (const char* id) { return registry.get_param (id); };
    auto fill = [&] {
        auto& s = filled.settings;
        s.vibe_on = param ("vibe_on")->get_bool();
        s.vibe_mode = (int) param ("vibe_mode")->to_real (param ("vibe_mode")->get_value01());
        s.vibe_amt = param ("vibe_amt")->get_modulated_value();
        s.bite_on = param ("bite_on")->get_bool();
        s.phat_on = param ("phat_on")->get_bool();
    };
    struct Change
    {
        int block;
        const char* id;
        float plain;
    };
    // WARM fading out under a new amount; DIGITAL chosen while off, then switched on; a note
    // started with the vibe off, MODERN chosen and switched on in it.
    const Change changes[] = { { 0, "vibe_on", 1.0f },     { 0, "vibe_amt", 0.8f },  { 40, "vibe_on", 0.0f },
                               { 40, "vibe_amt", 0.3f },   { 45, "vibe_amt", 0.5f }, { 90, "vibe_mode", 3.0f },
                               { 90, "vibe_amt", 0.9f },   { 100, "vibe_on", 1.0f }, { 150, "vibe_on", 0.0f },
                               { 160, "vibe_mode", 1.0f }, { 170, "vibe_on", 1.0f } };
    const int second_note = 155;

    VoiceStages* both[] = { &bound, &filled };
    for (auto* v : both)
        v->prepare (kStagesRate);
    std::vector<float> out[2];
    for (int block = 0; block < 260; ++block)
    {
        for (const auto& c : changes)
            if (c.block == block)
                param (c.id)->set_value (c.plain);
        fill();
        if (block == 0 || block == second_note)
            for (auto* v : both)
            {
                v->start_note (block == 0 ? 220.0f : 330.0f);
                v->set_note_frequency (block == 0 ? 220.0f : 330.0f);
            }
        const auto x = test::make_signal (test::SignalKind::noise, kSubBlockSize, (std::uint32_t) block + 1);
        for (int k = 0; k < 2; ++k)
        {
            auto l = x, r = x;
            auto io = StereoBuffer::view (l.data(), r.data(), kSubBlockSize);
            both[k]->process (io, kSubBlockSize);
            out[k].insert (out[k].end(), l.begin(), l.end());
        }
    }
    EXPECT_EQ (out[0], out[1]);
}

TEST (VoiceStages, OffStagesPassTheSignalUntouched)
{
    StagesRig rig (VoiceStages::Settings {});
    auto l = test::make_signal (test::SignalKind::noise, 1024);
    auto r = test::make_signal (test::SignalKind::noise, 1024, 7);
    const auto l0 = l, r0 = r;
    rig.run (l, r);
    EXPECT_EQ (l, l0);
    EXPECT_EQ (r, r0);
}

} // namespace
} // namespace tessaron
