#include "engine/osc/ScanGenerator.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace tessaron
{
namespace
{

struct ScanRun
{
    ScanGenerator gen;
    std::vector<float> phase, frame;
    float boost = 0;

    explicit ScanRun (double hz = 100.0, double rate = 48000.0)
    {
        gen.settings.phi = true;
        gen.prepare (rate);
        gen.set_frequency (hz);
        gen.start_note();
    }

    void run (int samples)
    {
        phase.clear();
        frame.clear();
        float p[32], f[32];
        for (int pos = 0; pos < samples; pos += 32)
        {
            const int n = std::min (32, samples - pos);
            boost = gen.process (p, f, n);
            phase.insert (phase.end(), p, p + n);
            frame.insert (frame.end(), f, f + n);
        }
    }
};

TEST (ScanGenerator, FastFunctionsFollowTheirLibraryCounterparts)
{
    for (float t = -2.0f; t <= 2.0f; t += 0.001f)
        ASSERT_NEAR (ScanGenerator::fast_cos (t), std::cos (2 * juce::MathConstants<float>::pi * t), 0.003f) << t;
    for (float a = 0; a < 1.0f; a += 0.0007f)
    {
        const float x = std::cos (2 * juce::MathConstants<float>::pi * a), y = std::sin (2 * juce::MathConstants<float>::pi * a);
        float d = std::abs (ScanGenerator::turn_angle (3 * x, 3 * y) - a);
        ASSERT_LT (std::min (d, 1 - d), 5e-5f) << a;
    }
    EXPECT_EQ (ScanGenerator::turn_angle (0, 0), 0.0f);
    // The scanline's sine: within 2e-7 of the sine (-134 dB) over the phases it is given.
    for (int i = 0; i <= 200000; ++i)
    {
        const float p = (float) i / 200000.0f;
        ASSERT_NEAR (sine_of_turns (p), std::sin (2.0 * juce::MathConstants<double>::pi * p), 2.0e-7) << p;
    }
    EXPECT_EQ (sine_of_turns (0.0f), 0.0f);
    EXPECT_EQ (sine_of_turns (0.5f), 0.0f);
    EXPECT_TRUE (std::isnan (sine_of_turns (std::numeric_limits<float>::quiet_NaN())));
}

TEST (ScanGenerator, NearestSimpleFractions)
{
    struct Case
    {
        float v, expected;
    };
    for (auto c : { Case { std::exp2 (7.0f / 12.0f), 1.5f }, Case { std::exp2 (4.0f / 12.0f), 1.25f }, Case { 2.0f, 2.0f },
                    Case { -0.34f, 1.0f / 3.0f }, Case { 0.0f, 0.0f }, Case { 0.07f, 0.0f } })
        EXPECT_FLOAT_EQ (ScanGenerator::nearest_simple_fraction (c.v), c.expected) << c.v;
}

TEST (ScanGenerator, FrequencyTablesInterpolateAndHoldTheirEnds)
{
    EXPECT_FLOAT_EQ (ScanGenerator::sync_fade (50), 1.0f);
    EXPECT_FLOAT_EQ (ScanGenerator::sync_fade (225), 0.9f);
    EXPECT_FLOAT_EQ (ScanGenerator::sync_fade (2400), 0.0f);
    EXPECT_FLOAT_EQ (ScanGenerator::rose_depth (20000), 0.5f);
    EXPECT_FLOAT_EQ (ScanGenerator::fm_depth (3600), 0.2f);
    EXPECT_FLOAT_EQ (ScanGenerator::fm_depth (-5), 1.0f);
    for (float x = 0; x <= 1.0f; x += 0.01f)
        ASSERT_LE (std::abs (ScanGenerator::noise_shape (x)), 0.5f);
}

TEST (ScanGenerator, AtRestThePhaseRisesLinearlyAndTheFrameStaysCentred)
{
    ScanRun s (100.0); // 480 samples a cycle
    s.run (960);
    float lo = 1, hi = 0;
    for (size_t i = 0; i < s.phase.size(); ++i)
    {
        const float p = (float) std::fmod ((double) (i + 1) / 480.0, 1.0);
        ASSERT_NEAR (s.phase[i], 0.5f + 0.99937f * (p - 0.5f), 1e-4f) << i;
        ASSERT_NEAR (s.frame[i], 0.5f, 3e-4f) << i;
        lo = std::min (lo, s.phase[i]);
        hi = std::max (hi, s.phase[i]);
    }
    // The line spans 0.0003 .. 0.9997; the samples of a 480-sample cycle come within a step of it.
    EXPECT_NEAR (lo, 0.0003f, 1e-4f);
    EXPECT_NEAR (hi, 0.9997f - 0.99937f / 480.0f, 1e-4f);
    EXPECT_FLOAT_EQ (s.boost, 0.0f);
}

// Bio blends the analytic pair of the scan's points into its path: the pair's all-pass phase at a
// note's partials shapes the path, and with it the wave read and its level. A bass note's path
// keeps the phase between its first two partials (a delay moves it not) as at 48 kHz, below it
// as above: the pair with its band kept in samples turns it by 28 degrees at 32 kHz, 5 at 44.1
// and 40 at 96.
TEST (ScanGenerator, BioKeepsABassNotesPathAtEveryRate)
{
    const auto shape_degrees = [] (double rate) {
        constexpr double hz = 50.0;
        ScanRun s (hz, rate);
        s.gen.settings.bio = 1.0f;
        s.run ((int) rate);
        const auto phase = [&] (double f) {
            std::complex<double> acc;
            for (size_t i = s.phase.size() / 2; i < s.phase.size(); ++i)
                acc += (double) s.phase[i] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f * (double) i / rate);
            return std::arg (acc);
        };
        return std::remainder ((phase (2.0 * hz) - 2.0 * phase (hz)) * 180.0 / juce::MathConstants<double>::pi, 360.0);
    };
    const double at48 = shape_degrees (48000.0);
    for (const double rate : { 32000.0, 44100.0, 96000.0, 192000.0 })
        EXPECT_NEAR (shape_degrees (rate), at48, 0.3) << rate << " Hz against " << at48 << " degrees at 48 kHz";
}

TEST (ScanGenerator, FrameFollowsScanXSmoothlyOrOnlyAtTheCycleStart)
{
    for (const bool smooth : { true, false })
    {
        ScanRun s (100.0);
        s.gen.settings.smooth_x = smooth;
        s.run (480 + 100); // 100 samples into the second cycle
        const float before = s.frame.back();
        s.gen.settings.scan_x = 0.3f;
        s.run (2000);
        s.frame.insert (s.frame.begin(), before); // the step from the last sample before the change counts too
        float maxStep = 0;
        for (size_t i = 1; i < s.frame.size(); ++i)
            maxStep = std::max (maxStep, std::abs (s.frame[i] - s.frame[i - 1]));
        if (smooth)
        {
            EXPECT_LT (maxStep, 0.3f / 900.0f) << "a 20 ms ramp, no jump";
            EXPECT_NEAR (s.frame.back(), 0.8f, 1e-3f);
        }
        else
        {
            EXPECT_NEAR (s.frame[379], 0.5f, 1e-3f) << "held until the cycle ends";
            EXPECT_NEAR (s.frame[382], 0.8f, 1e-3f) << "taken at the next cycle start";
        }
    }
}

TEST (ScanGenerator, SyncTraversesTheLineTwiceAndFadesAboveItsRange)
{
    struct Case
    {
        double hz;
        bool bit8;
        int expectedWraps;
    };
    for (const auto c : { Case { 100.0, false, 2 }, Case { 3000.0, false, 1 }, Case { 3000.0, true, 2 } })
    {
        ScanRun s (c.hz);
        s.gen.settings.sync = 2.0f;
        s.gen.settings.bit8 = c.bit8;
        const int cycle = (int) std::lround (48000.0 / c.hz);
        s.run (cycle * 4);
        int drops = 0;
        for (int i = cycle + 1; i < 3 * cycle; ++i)
            drops += s.phase[(size_t) i] < s.phase[(size_t) i - 1] - 0.3f;
        EXPECT_EQ (drops, 2 * c.expectedWraps) << c.hz << " bit8 " << c.bit8;
    }
}

TEST (ScanGenerator, PulseWidthHoldsTheStartForTheEndOfEachCycle)
{
    ScanRun s (100.0);
    s.gen.settings.pwm = 0.25f;
    s.gen.prepare (48000);
    s.gen.start_note();
    s.run (960);
    int held = 0;
    for (int i = 480; i < 960; ++i)
        held += s.phase[(size_t) i] < 0.001f;
    EXPECT_NEAR (held, 120, 2);
    EXPECT_GT (s.phase[480 + 300], 0.8f);
}

TEST (ScanGenerator, RotationStoppedFinishesItsTurnAtOneTurnPerSecond)
{
    ScanRun s (100.0);
    s.gen.settings.rot = 1.0f;
    s.run (12000); // a quarter turn
    EXPECT_NEAR (s.gen.get_rotation(), 0.25f, 0.01f);
    s.gen.settings.rot = 0.0f;
    s.run (960); // the speed ramps down over 20 ms
    const float r = s.gen.get_rotation();
    EXPECT_GT (r, 0.25f);
    s.run (24000);
    EXPECT_NEAR (s.gen.get_rotation(), r + 0.5f, 0.01f);
    s.run (24000);
    EXPECT_EQ (s.gen.get_rotation(), 0.0f);
    s.run (4800);
    EXPECT_EQ (s.gen.get_rotation(), 0.0f) << "stays at rest";
}

TEST (ScanGenerator, StabilisedRatiosAndPetalsSnapToSimpleFractions)
{
    ScanRun s (100.0);
    s.gen.settings.fm_semi = 7.0f;
    s.gen.settings.rose = 2.34f;
    s.run (32);
    EXPECT_FLOAT_EQ (s.gen.get_ratio(), 1.5f);
    EXPECT_FLOAT_EQ (s.gen.get_petals(), 2.333333f);
    s.gen.settings.fm_stabilize = false;
    s.gen.settings.rose_stabilize = false;
    s.run (32);
    EXPECT_FLOAT_EQ (s.gen.get_ratio(), std::exp2 (7.0f / 12.0f));
    EXPECT_FLOAT_EQ (s.gen.get_petals(), 2.34f);
    EXPECT_NEAR (s.boost, 7.0f / 12.0f, 1e-5f) << "an upward ratio raises the band level";
}

TEST (ScanGenerator, WrapYFoldsCoordinatesAboveOneToTheBottom)
{
    for (const bool wrap : { false, true })
    {
        ScanRun s (100.0);
        s.gen.settings.scan_y = 0.3f;
        s.gen.settings.wrap_y = wrap;
        s.run (480);
        const float lastQuarter = s.phase[420];
        if (wrap)
            EXPECT_LT (lastQuarter, 0.3f);
        else
            EXPECT_EQ (lastQuarter, 1.0f);
    }
}

TEST (ScanGenerator, GridModeWithoutCrushDoesNotRasterise)
{
    ScanRun a (100.0), b (100.0);
    b.gen.settings.grid = true;
    a.run (480);
    b.run (480);
    EXPECT_EQ (a.phase, b.phase);
    EXPECT_EQ (a.frame, b.frame);

    ScanRun c (100.0);
    c.gen.settings.grid = true;
    c.gen.settings.reduce01 = std::sqrt (std::sqrt (0.25f)); // step 0.25
    c.run (480);
    for (float v : c.phase)
        ASSERT_NEAR (std::fmod (v + 1e-6f, 0.25f), 0.0f, 1e-5f) << v;
}

// Every parameter at the ends of its range: coordinates stay finite and in 0..1.
// A block whose controls have settled, or still ramp, runs its recursions loop by loop and its
// geometry in vector lanes; with the path switched on (empty, so every offset is 0) the same block
// runs sample by sample. Both must give the same points, sines and end states, bit for bit, also
// across speed changes, ramps of every control and uneven block sizes.
TEST (ScanGenerator, BlocksInLanesGiveTheSamplesOfTheSampleBySampleLoop)
{
    struct Case
    {
        const char* name;
        void (*set) (ScanGenerator::Settings&);
        void (*change) (ScanGenerator::Settings&); // halfway through
        void (*later) (ScanGenerator::Settings&) = nullptr;
        bool held_phase_first = false; // the first blocks at 0 Hz, the phase held at 0
        bool note_with_later = false;  // `later` comes with a new note
    };
    const Case cases[] {
        { "at rest", [] (auto&) {}, [] (auto&) {} },
        // bio at 0 leaves the analytic pair out and its memory rests: when bio leaves 0 the pair
        // starts again from a cleared memory, on both kernels alike.
        { "bio settled at 0, then moved off it and back", [] (auto& s) { s.noise_amount = 0.3f; }, [] (auto& s) { s.bio = 0.6f; },
          [] (auto& s) { s.bio = 0.0f; } },
        { "bio held at 0 while the others ramp, then moved off it",
          [] (auto& s) {
        s.circle = 0.5f;
        s.size = 1.5f;
         },
          [] (auto& s) {
        s.circle = -0.4f;
        s.size = 0.3f;
        s.angle = 0.6f;
        },
        [] (auto& s) { s.bio = 0.8f; } },
        // With the pulse width at 1 a phase of 0 gives a NaN: the pair takes it into its memory
        // for good, and with bio at 0 every later coordinate is NaN all the same.
        { "a NaN into the pair, bio at 0", [] (auto& s) { s.pwm = 1.0f; }, [] (auto& s) { s.pwm = 0.5f; }, nullptr, true },
        { "a NaN into the pair, bio moved off 0 later", [] (auto& s) { s.pwm = 1.0f; }, [] (auto&) {},
          [] (auto& s) { s.bio = 0.3f; }, true },
        { "turning", [] (auto& s) { s.rot = 3.0f; }, [] (auto& s) { s.rot = 0.5f; } },
        { "a stopped turn finishing", [] (auto& s) { s.rot = 2.0f; }, [] (auto& s) { s.rot = 0.0f; } },
        { "held x",
          [] (auto& s) {
        s.smooth_x = false;
        s.scan_x = 0.2f;
         },
          [] (auto& s) { s.scan_x = -0.3f; } },
        // A step too small for the smoother to ramp reaches the held x at the next cycle start
        // while the block stays settled.
        { "held x, a step within the smoother's tolerance",
          [] (auto& s) {
        s.smooth_x = false;
        s.scan_x = -0.25f;
         },
          [] (auto& s) { s.scan_x = std::nextafter (std::nextafter (-0.25f, 0.0f), 0.0f); } },
        // The x taken at each cycle start while x moves smoothly is the one held once it stops.
        { "held x taken while smooth",
          [] (auto& s) {
        s.scan_x = 0.2f;
        s.scan_y = -0.15f;
         },
          [] (auto& s) {
        s.smooth_x = false;
        s.scan_x = -0.3f;
        } },
        // ... also where x moved while smooth, by a step that leaves every block settled: the held
        // x is the one the last cycle start took.
        { "held x taken after x moved while smooth", [] (auto& s) { s.scan_x = -0.25f; },
          [] (auto& s) { s.scan_x = std::nextafter (std::nextafter (-0.25f, 0.0f), 0.0f); },
          [] (auto& s) { s.smooth_x = false; } },
        { "phase modulation",
          [] (auto& s) {
        s.fm_amount01 = 0.4f;
        s.fm_semi = 7.0f;
        s.fm_stabilize = false;
         },
          [] (auto& s) { s.fm_semi = -5.0f; } },
        { "rose",
          [] (auto& s) {
        s.rose_amount = 0.6f;
        s.rose = 3.3f;
        s.rose_stabilize = false;
         },
          [] (auto& s) { s.rose = 5.1f; } },
        // The rose locked to the note takes its phase from each point's angle: its petals settled
        // and ramping, then freed (the phase it carries on from is the last point's), and one
        // freed rose locked again while the bend and the petals ramp.
        { "a rose locked to the note, then freed",
          [] (auto& s) {
        s.rose_inharmonic = false;
        s.rose_amount = 0.6f;
        s.rose = 3.3f;
        s.rose_shape = 2.0f;
        s.rose_stabilize = false;
         },
          [] (auto& s) { s.rose = 5.1f; }, [] (auto& s) { s.rose_inharmonic = true; } },
        { "a rose locked while the bend, the petals and the phase modulation ramp",
          [] (auto& s) {
        s.rose_amount = 0.4f;
        s.rose = 2.5f;
        s.rose_stabilize = false;
        s.circle = 0.5f;
         },
          [] (auto& s) {
        s.rose_inharmonic = false;
        s.circle = -0.3f;
        s.rose = 4.0f;
        s.fm_amount01 = 0.3f;
        s.fm_semi = 5.0f;
        },
        [] (auto& s) {
        s.rose_amount = 0.0f;
        s.rose = 1.5f;
        s.square = 0.4f;
        } },
        { "square, noise, bio",
          [] (auto& s) {
        s.square = 0.5f;
        s.noise_amount = 0.7f;
        s.bio = 0.4f;
         },
          [] (auto& s) { s.noise_density = 0.9f; } },
        { "sines for the eight-bit mode",
          [] (auto& s) {
        s.bit8 = true;
        s.sync = 2.5f;
         },
          [] (auto& s) { s.sync = 1.5f; } },
        // Every control ramps at once, each stage switched in or out by the ramp (a bend that
        // straightens, phase modulation and rose that fade in, squaring and noise that fade out).
        { "every control ramping",
          [] (auto& s) {
        s.circle = 0.7f;
        s.reduce = 0.3f;
        s.pwm = 0.4f;
        s.square = 0.6f;
        s.noise_amount = 0.5f;
        s.bio = 0.2f;
        s.angle = 0.1f;
         },
          [] (auto& s) {
        s.circle = 0.0f;
        s.reduce = 0.0f;
        s.pwm = 0.1f;
        s.square = 0.0f;
        s.noise_amount = 0.0f;
        s.bio = 0.7f;
        s.angle = -0.6f;
        s.size = 0.5f;
        s.form = 0.4f;
        s.scan_x = 0.3f;
        s.scan_y = -0.2f;
        s.sync = 3.0f;
        s.rot = 1.5f;
        s.fm_amount01 = 0.3f;
        s.fm_semi = 5.0f;
        s.rose_amount = 0.5f;
        s.rose = 4.0f;
        s.rose_shape = 3.0f;
        s.noise_density = 0.2f;
        },
        [] (auto& s) {
        s.circle = -0.5f;
        s.square = 0.3f;
        s.noise_amount = 0.8f;
        s.fm_amount01 = 0.0f;
        s.rose_amount = 0.0f;
        s.rot = 0.0f;
        } },
        { "ramps on the grid, x held",
          [] (auto& s) {
        s.grid = true;
        s.reduce = 0.5f;
        s.reduce01 = 0.5f;
        s.circle = 0.4f;
        s.smooth_x = false;
        s.scan_x = 0.1f;
        s.wrap_y = true;
         },
          [] (auto& s) {
        s.reduce = 0.2f;
        s.reduce01 = 0.8f;
        s.circle = -0.9f;
        s.scan_x = -0.4f;
        s.scan_y = 0.6f;
        },
        [] (auto& s) {
        s.reduce01 = 0.0f;
        s.circle = 0.0f;
        s.size = 1.7f;
        } },
        // A new note takes its targets at once, without a ramp: its first blocks are settled and
        // read bio and the crush at their new values.
        { "bio and the crush on the grid taken at a new note",
          [] (auto& s) {
        s.bio = 0.4f;
        s.grid = true;
        s.reduce = 0.3f;
        s.reduce01 = 0.5f;
        s.circle = 0.5f;
         },
          [] (auto&) {},
          [] (auto& s) {
        s.bio = 0.7f;
        s.reduce = 0.1f;
        s.reduce01 = 0.7f;
        },
        false, true },
        // The grid switched on and off while the crush it gives is the one it had without:
        // nothing the smoothers aim at moves, but the bend is rasterised otherwise.
        { "the grid switched with the same crush",
          [] (auto& s) {
        s.circle = 0.6f;
        s.reduce = 0.0625f;
        s.reduce01 = 0.5f;
         },
          [] (auto& s) { s.grid = true; }, [] (auto& s) { s.grid = false; } },
        };
    const int sizes[] { 32, 7, 32, 1, 25, 32, 32, 13 };

    for (const auto& c : cases)
    {
        ScanGenerator lanes, samples;
        for (auto* g : { &lanes, &samples })
        {
            g->settings.phi = true;
            c.set (g->settings);
            g->prepare (48000.0);
            g->set_frequency (c.held_phase_first ? 0.0 : 331.0);
            g->start_note();
        }
        samples.settings.path_on = true;

        // NaN where both are NaN.
        auto same = [] (float a, float b) { return a == b || (std::isnan (a) && std::isnan (b)); };
        float pl[32], fl[32], ps[32], fs[32];
        for (int block = 0; block < 2400; ++block)
        {
            if (block == 3 && c.held_phase_first)
                for (auto* g : { &lanes, &samples })
                    g->set_frequency (331.0);
            if (block == 100)
                for (auto* g : { &lanes, &samples })
                    c.change (g->settings);
            if (block == 1203 && c.later != nullptr)
                for (auto* g : { &lanes, &samples })
                {
                    c.later (g->settings);
                    if (c.note_with_later)
                        g->start_note();
                }
            const int n = sizes[block % 8];
            const float bl = lanes.process (pl, fl, n), bs = samples.process (ps, fs, n);
            ASSERT_EQ (bl, bs) << c.name << " block " << block;
            for (int i = 0; i < n; ++i)
            {
                ASSERT_TRUE (same (pl[i], ps[i]))
                    << c.name << " block " << block << " sample " << i << ": " << pl[i] << " against " << ps[i];
                ASSERT_TRUE (same (fl[i], fs[i]))
                    << c.name << " block " << block << " sample " << i << ": " << fl[i] << " against " << fs[i];
                ASSERT_EQ (lanes.get_sine()[i], samples.get_sine()[i]) << c.name << " block " << block;
            }
            ASSERT_EQ (lanes.get_phase(), samples.get_phase()) << c.name;
            ASSERT_EQ (lanes.get_rotation(), samples.get_rotation()) << c.name << " block " << block;
        }
    }
}

// A note start makes every control but the pulse width take its next value at once: when the
// pulse width still ramps, the block after the start has moving controls and the others' new
// values, each held from the first sample, also where a moving block of the note before held them
// at other values. Against the sample-by-sample loop (the path on, empty), bit for bit.
TEST (ScanGenerator, ANoteStartedWhileThePulseWidthRampsTakesTheOthersAtOnce)
{
    ScanGenerator lanes, samples;
    for (auto* g : { &lanes, &samples })
    {
        g->settings.phi = true;
        g->settings.circle = 0.6f;
        g->settings.size = 0.7f;
        g->settings.angle = 0.2f;
        g->settings.square = 0.4f;
        g->prepare (48000.0);
        g->set_frequency (220.0);
        g->start_note();
    }
    samples.settings.path_on = true;

    float pl[32], fl[32], ps[32], fs[32];
    auto play = [&] (int blocks, const char* when) {
        for (int block = 0; block < blocks; ++block)
        {
            lanes.process (pl, fl, 32);
            samples.process (ps, fs, 32);
            for (int i = 0; i < 32; ++i)
            {
                ASSERT_EQ (pl[i], ps[i]) << when << " block " << block << " sample " << i;
                ASSERT_EQ (fl[i], fs[i]) << when << " block " << block << " sample " << i;
            }
        }
    };
    play (10, "settled");
    // The pulse width ramps while the others hold: the moving blocks hold them at these values.
    for (auto* g : { &lanes, &samples })
        g->settings.pwm = 0.5f;
    play (20, "pulse width ramping");
    for (auto* g : { &lanes, &samples })
    {
        g->settings.pwm = 0.1f;
        g->settings.circle = -0.3f;
        g->settings.size = 1.4f;
        g->settings.angle = -0.45f;
        g->settings.square = 0.0f;
        g->start_note();
    }
    play (40, "after the note start");
}

// A host block that is no multiple of the sub-block moves every later block's edges: what the
// scanline sums from sample to sample (its rotation, the phase-modulation and rose phases) must
// come out the same wherever its blocks end, on the settled path and the sample-by-sample one.
TEST (ScanGenerator, EachBlockTakesTheKernelItsControlsCallFor)
{
    // `before` is set and left to settle; `change` is made right before the block looked at. A
    // wrong pick still gives the right samples (the kernels agree bit for bit), only slower or,
    // where it leaves out the pair or the rows, wrong later: so the plan itself is looked at.
    using K = ScanBlockPlan::Kernel;
    struct Case
    {
        const char* name;
        void (*before) (ScanRun&);
        void (*change) (ScanRun&);
        K kernel;
        bool phases_in_lane, fm_and_rose_rows, pair_optional, fixed_vertical, fixed_horizontal;
    };
    auto none = [] (ScanRun&) {};
    const Case cases[] {
        { "at rest", none, none, K::settled_lanes, true, false, true, true, true },
        { "x held at the cycle start", [] (ScanRun& r) { r.gen.settings.smooth_x = false; }, none, K::settled_lanes, true, false,
          true, true, false },
        { "bio settled off 0", [] (ScanRun& r) { r.gen.settings.bio = 0.5f; }, none, K::settled_lanes, true, false, false, true,
          true },
        { "phase modulation settled", [] (ScanRun& r) { r.gen.settings.fm_amount01 = 0.5f; }, none, K::settled_lanes, true, true,
          true, true, true },
        { "rose settled", [] (ScanRun& r) { r.gen.settings.rose_amount = 0.5f; }, none, K::settled_lanes, true, true, true, true,
          true },
        { "x ramps", none, [] (ScanRun& r) { r.gen.settings.scan_x = 0.7f; }, K::moving_lanes, true, true, true, false, false },
        { "bio ramps", none, [] (ScanRun& r) { r.gen.settings.bio = 0.5f; }, K::moving_lanes, true, true, false, false, false },
        { "the pitch glides", none, [] (ScanRun& r) { r.gen.set_frequency (300.0); }, K::moving_lanes, false, true, true, false,
          false },
        { "the inharmonic rose's petals ramp", none, [] (ScanRun& r) { r.gen.settings.rose = 5.0f; }, K::moving_lanes, false,
          true, true, false, false },
        { "the locked rose's petals ramp", [] (ScanRun& r) { r.gen.settings.rose_inharmonic = false; },
          [] (ScanRun& r) { r.gen.settings.rose = 5.0f; }, K::moving_lanes, true, true, true, false, false },
        { "the path on, settled", [] (ScanRun& r) { r.gen.settings.path_on = true; }, none, K::per_sample_settled, false, false,
          true, false, false },
        { "the path on, x ramps", [] (ScanRun& r) { r.gen.settings.path_on = true; },
          [] (ScanRun& r) { r.gen.settings.scan_x = 0.7f; }, K::per_sample_moving, false, false, true, false, false },
        { "the path on, bio ramps", [] (ScanRun& r) { r.gen.settings.path_on = true; },
          [] (ScanRun& r) { r.gen.settings.bio = 0.5f; }, K::per_sample_moving, false, false, false, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScanRun r;
        c.before (r);
        r.run (32 * 48); // 32 ms: every 20 ms ramp has settled
        c.change (r);
        const bool alone = r.gen.begin_process (32);
        const ScanBlockPlan plan = r.gen.block_plan();
        float p[32], f[32];
        r.gen.end_process (p, f);
        EXPECT_EQ ((int) plan.kernel, (int) c.kernel);
        EXPECT_EQ (plan.phases_in_lane, c.phases_in_lane);
        EXPECT_EQ (alone, c.phases_in_lane);
        EXPECT_EQ (plan.fm_and_rose_rows, c.fm_and_rose_rows);
        EXPECT_EQ (plan.pair_optional, c.pair_optional);
        EXPECT_EQ (plan.fixed_vertical, c.fixed_vertical);
        EXPECT_EQ (plan.fixed_horizontal, c.fixed_horizontal);
    }
}

TEST (ScanGenerator, ThePairComesBackFromARestClearedAndWithoutAStep)
{
    // While bio stands at 0 the analytic pair is not stepped; when bio comes back the pair starts
    // from a cleared memory. `resting` rests from the start, `heard` hears the pair first and rests
    // later, `stepped` never rests (bio a hair above 0 reads as 0 in every coordinate but keeps the
    // pair stepping, as every scanline did before the pair could rest).
    auto make = [] (float bio) {
        auto r = std::make_unique<ScanRun> (331.0);
        r->gen.settings.noise_amount = 0.3f;
        r->gen.settings.bio = bio;
        return r;
    };
    auto resting = make (0.0f), heard = make (0.6f), stepped = make (1.0e-30f);
    std::vector<float> fr, fh, fs;
    for (int block = 0; block < 600; ++block)
    {
        if (block == 100)
            heard->gen.settings.bio = 0.0f;
        if (block == 300)
            for (auto* r : { resting.get(), heard.get(), stepped.get() })
                r->gen.settings.bio = 0.6f;
        resting->run (32), heard->run (32), stepped->run (32);
        if (block >= 290)
        {
            fr.insert (fr.end(), resting->frame.begin(), resting->frame.end());
            fh.insert (fh.end(), heard->frame.begin(), heard->frame.end());
            fs.insert (fs.end(), stepped->frame.begin(), stepped->frame.end());
        }
    }
    // What the pair heard before its rest is gone.
    for (size_t i = 0; i < fr.size(); ++i)
        ASSERT_EQ (fr[i], fh[i]) << i;
    // Until bio comes back (sample 320 here) the coordinates are a stepped pair's; then they
    // differ by the cleared pair's settling, weighted by bio's 20 ms ramp from 0, and from 100 ms
    // on not at all. At the join the difference moves by far less than the frame itself does.
    const size_t back = 320, settled = back + 4800;
    float join = 0, ownStep = 0, joinStep = 0;
    for (size_t i = 1; i < fr.size(); ++i)
    {
        const float d = std::abs (fr[i] - fs[i]);
        if (i < back || i >= settled)
            ASSERT_EQ (d, 0.0f) << i;
        else
            join = std::max (join, d);
        ownStep = std::max (ownStep, std::abs (fs[i] - fs[i - 1]));
        if (i >= back && i < back + 96)
            joinStep = std::max (joinStep, std::abs (d - std::abs (fr[i - 1] - fs[i - 1])));
    }
    EXPECT_GT (join, 0.0f);
    EXPECT_LT (join, 1.0e-3f);
    EXPECT_LT (joinStep, 0.01f * ownStep) << joinStep << " against the frame's own " << ownStep;
}

TEST (ScanGenerator, WhereItsBlocksEndChangesNoSample)
{
    struct Case
    {
        const char* name;
        void (*set) (ScanGenerator::Settings&);
    };
    const Case cases[] {
        { "turning", [] (auto& s) { s.rot = 3.0f; } },
        { "phase modulation",
          [] (auto& s) {
        s.fm_amount01 = 0.4f;
        s.fm_semi = 7.0f;
        s.fm_stabilize = false;
         } },
        { "rose",
          [] (auto& s) {
        s.rose_amount = 0.6f;
        s.rose = 3.3f;
        s.rose_stabilize = false;
         } },
        { "rose, sized",
          [] (auto& s) {
        s.rose_amount = 0.3f;
        s.rose = 2.0f;
        s.size = 0.4f;
         } },
        };
    const int sizes[] { 32, 7, 32, 1, 25, 32, 32, 13 };
    constexpr int length = 48000;

    for (const bool sampleBySample : { false, true })
        for (const auto& c : cases)
        {
            ScanGenerator whole, cut;
            for (auto* g : { &whole, &cut })
            {
                g->settings.phi = true;
                g->settings.path_on = sampleBySample;
                c.set (g->settings);
                g->prepare (48000.0);
                g->set_frequency (331.0);
                g->start_note();
            }

            std::vector<float> wholePhase, wholeFrame, cutPhase, cutFrame;
            float p[32], f[32];
            for (int pos = 0; pos < length; pos += 32)
            {
                whole.process (p, f, 32);
                wholePhase.insert (wholePhase.end(), p, p + 32);
                wholeFrame.insert (wholeFrame.end(), f, f + 32);
            }
            for (int pos = 0, block = 0; pos < length; ++block)
            {
                const int n = std::min (sizes[block % 8], length - pos);
                cut.process (p, f, n);
                cutPhase.insert (cutPhase.end(), p, p + n);
                cutFrame.insert (cutFrame.end(), f, f + n);
                pos += n;
            }

            for (int i = 0; i < length; ++i)
            {
                ASSERT_EQ (cutPhase[i], wholePhase[i])
                    << c.name << (sampleBySample ? ", sample by sample" : "") << " sample " << i;
                ASSERT_EQ (cutFrame[i], wholeFrame[i])
                    << c.name << (sampleBySample ? ", sample by sample" : "") << " sample " << i;
            }
        }
}

// A settled scanline takes its last aim again while its inputs stay the same. The reference below
// never does: two of its settings flip every block in ways that change nothing it plays.
// Every input changed on its own, after a long settled stretch, must be heard as the reference
// hears it, from the same block on.
TEST (ScanGenerator, AnInputChangedAfterASettledStretchIsHeardAsWithAFreshAim)
{
    struct Case
    {
        const char* name;
        void (*change) (ScanGenerator::Settings&);
        double hz = 0.0; // a new pitch at the change, or none
    };
    const Case cases[] {
        { "scan x", [] (auto& s) { s.scan_x = 0.3f; } },
        { "scan y", [] (auto& s) { s.scan_y = -0.2f; } },
        { "circle", [] (auto& s) { s.circle = 0.7f; } },
        { "angle", [] (auto& s) { s.angle = 0.1f; } },
        { "noise amount", [] (auto& s) { s.noise_amount = 0.9f; } },
        { "noise density", [] (auto& s) { s.noise_density = 0.2f; } },
        { "bio", [] (auto& s) { s.bio = 0.8f; } },
        { "rotation", [] (auto& s) { s.rot = 1.5f; } },
        { "pulse width", [] (auto& s) { s.pwm = 0.4f; } },
        { "rose shape", [] (auto& s) { s.rose_shape = 3.0f; } },
        { "rose amount", [] (auto& s) { s.rose_amount = 0.7f; } },
        { "petals", [] (auto& s) { s.rose = 5.0f; } },
        { "petals unstabilised", [] (auto& s) { s.rose_stabilize = false; } },
        { "sync", [] (auto& s) { s.sync = 2.0f; } },
        { "size", [] (auto& s) { s.size = 0.5f; } },
        { "form", [] (auto& s) { s.form = 0.6f; } },
        { "square", [] (auto& s) { s.square = 0.7f; } },
        { "phase modulation amount", [] (auto& s) { s.fm_amount01 = 0.6f; } },
        { "phase modulation ratio", [] (auto& s) { s.fm_semi = -5.0f; } },
        { "phase modulation unstabilised",
          [] (auto& s) {
        s.fm_stabilize = false;
        s.fm_semi = 7.3f;
         } },
        { "crush", [] (auto& s) { s.reduce = 0.2f; } },
        { "grid crush",
          [] (auto& s) {
        s.grid = true;
        s.reduce01 = 0.5f;
         } },
        { "eight-bit mode", [] (auto& s) { s.bit8 = true; } },
        { "a step within the smoother's tolerance", [] (auto& s) { s.scan_x = std::nextafter (0.1f, 1.0f); } },
        { "pitch", [] (auto&) {}, 523.0 },
        };

    for (const auto& c : cases)
    {
        ScanGenerator taken, reference;
        for (auto* g : { &taken, &reference })
        {
            auto& s = g->settings;
            s.phi = true;
            s.scan_x = 0.1f, s.circle = 0.3f, s.noise_amount = 0.2f, s.bio = 0.25f, s.rose_amount = 0.3f;
            s.rose = 3.0f, s.rose_shape = 8.0f, s.fm_amount01 = 0.2f, s.fm_semi = 7.0f, s.square = 0.2f;
            s.sync = 1.5f, s.pwm = 0.1f;
            g->prepare (48000.0);
            g->set_frequency (331.0);
            g->start_note();
        }

        float pt[32], ft[32], pr[32], fr[32];
        for (int block = 0; block < 900; ++block)
        {
            if (block == 300)
                for (auto* g : { &taken, &reference })
                {
                    c.change (g->settings);
                    if (c.hz > 0.0)
                        g->set_frequency (c.hz);
                }
            // Flips that change nothing heard: the start-only switch, and the sign of a zero form.
            auto& r = reference.settings;
            r.rot_retrig = ! r.rot_retrig;
            if (r.form == 0.0f)
                r.form = std::signbit (r.form) ? 0.0f : -0.0f;
            const float bt = taken.process (pt, ft, 32), br = reference.process (pr, fr, 32);
            ASSERT_EQ (bt, br) << c.name << " block " << block;
            for (int i = 0; i < 32; ++i)
            {
                ASSERT_EQ (pt[i], pr[i]) << c.name << " block " << block << " sample " << i;
                ASSERT_EQ (ft[i], fr[i]) << c.name << " block " << block << " sample " << i;
            }
        }
    }
}

// Readings are made in place over whatever the memory held before (default-initialised, as a
// member is): the padding between the flags
// and the floats keeps those bytes. Two readings of the same values are the same reading, and a
// value of other bits (a zero of the other sign) is not.
TEST (ScanGenerator, SettingsAreComparedByTheirValuesNotTheirPadding)
{
    alignas (ScanGenerator::Settings) unsigned char zeros[sizeof (ScanGenerator::Settings)];
    alignas (ScanGenerator::Settings) unsigned char ones[sizeof (ScanGenerator::Settings)];
    std::memset (zeros, 0x00, sizeof zeros);
    std::memset (ones, 0xff, sizeof ones);
    auto* a = new (zeros) ScanGenerator::Settings;
    auto* b = new (ones) ScanGenerator::Settings;

    ASSERT_NE (std::memcmp (a, b, sizeof (ScanGenerator::Settings)), 0) << "the struct has no padding left";
    EXPECT_TRUE (ScanGenerator::Settings::same (*a, *b));

    b->form = -0.0f;
    EXPECT_FALSE (ScanGenerator::Settings::same (*a, *b));
    b->form = 0.0f;
    b->path_scale = 0.25f;
    EXPECT_FALSE (ScanGenerator::Settings::same (*a, *b));
    b->path_scale = 0.0f;
    b->path_mode = 2;
    EXPECT_FALSE (ScanGenerator::Settings::same (*a, *b));
    b->path_mode = a->path_mode;
    b->path_poly = true;
    EXPECT_FALSE (ScanGenerator::Settings::same (*a, *b));
}

// The brute angle draws a new angle at every interval (about 41 a second). With the pitch at an
// exact power-of-two fraction of the rate, the scanline repeats every 128 samples but for that
// angle: it must keep moving while everything else stays settled.
TEST (ScanGenerator, TheBruteAngleKeepsMovingASettledScanline)
{
    ScanRun s (375.0); // 2^-7 of the rate: the phase steps exactly
    s.gen.settings.circle = 0.3f;
    s.gen.settings.angle_brute = 0.5f;
    s.run (128 * 200);
    int changes = 0;
    for (size_t period = 1; period < 200; ++period)
        for (size_t i = 0; i < 128; ++i)
            if (s.frame[period * 128 + i] != s.frame[(period - 1) * 128 + i])
            {
                ++changes;
                break;
            }
    // 200 periods last 0.53 s: about 22 new angles, each heard in the period it lands in and,
    // while the angle glides, in the ones after.
    EXPECT_GE (changes, 20);
}

TEST (ScanGenerator, RangeEndsNeverProduceNonFiniteCoordinates)
{
    juce::Random r (7);
    for (int trial = 0; trial < 300; ++trial)
    {
        auto pick = [&r] (float lo, float hi) { return r.nextBool() ? lo : hi; };
        ScanRun s (pick (0.0f, 1.0e6f) * (trial % 7 == 0 ? -1.0f : 1.0f));
        auto& st = s.gen.settings;
        st.scan_x = pick (-1, 1);
        st.scan_y = pick (-1, 1);
        st.smooth_x = r.nextBool();
        st.wrap_y = r.nextBool();
        st.size = pick (0.02f, 4);
        st.form = pick (-1, 1);
        st.circle = pick (0, 1);
        st.angle = pick (-1, 1);
        st.fm_amount01 = pick (0, 1);
        st.fm_semi = pick (-48, 48);
        st.fm_stabilize = r.nextBool();
        st.noise_amount = pick (0, 2);
        st.noise_density = pick (0, 1);
        st.square = pick (0, 1);
        st.bio = pick (0, 1);
        st.rose = pick (0.0625f, 16);
        st.rose_amount = pick (0, 1);
        st.rose_shape = pick (1, 20);
        st.rose_stabilize = r.nextBool();
        st.rose_inharmonic = r.nextBool();
        st.rot = pick (0, 1);
        st.angle_brute = pick (0, 1);
        st.reduce = pick (0, 1);
        st.reduce01 = st.reduce;
        st.grid = r.nextBool();
        st.sync = pick (1, 10);
        st.pwm = pick (0, 0.99f);
        st.phi = r.nextBool();
        st.bit8 = r.nextBool();
        st.path_on = r.nextBool();
        st.path_scale = pick (-1, 1);
        s.gen.start_note();
        s.run (256);
        ASSERT_TRUE (std::isfinite (s.boost)) << trial;
        for (size_t i = 0; i < s.phase.size(); ++i)
        {
            ASSERT_TRUE (s.phase[i] >= 0.0f && s.phase[i] <= 1.0f) << trial << " " << i;
            ASSERT_TRUE (s.frame[i] >= 0.0f && s.frame[i] <= 1.0f) << trial << " " << i;
            ASSERT_TRUE (std::isfinite (s.gen.get_sine()[i % 32]));
        }
    }
}

} // namespace
} // namespace tessaron
