#include "engine/osc/TheOsc.h"
#include "OscSpectrum.h"

#include <gtest/gtest.h>

#include <tuple>

namespace tessaron
{
namespace
{

std::shared_ptr<TessaronWaveTable> make_table (int frames, const std::function<float (int frame, float phase)>& fn)
{
    juce::Array<float> level0;
    for (int f = 0; f < frames; ++f)
        for (int i = 0; i < 2048; ++i)
            level0.add (fn (f, (float) i / 2048.0f));
    auto t = std::make_shared<TessaronWaveTable>();
    EXPECT_TRUE (t->build_levels (level0, 2048, 10).wasOk());
    return t;
}

std::shared_ptr<TessaronWaveTable> sine_table()
{
    return make_table (1, [] (int, float p) { return std::sin (2.0f * juce::MathConstants<float>::pi * p); });
}

// One voice's oscillator section on a published table, without parameters: the blocks' settings
// are set directly.
struct OscRig
{
    WavetableSlot slot;
    TheOsc osc { nullptr, 0, &slot };
    double rate;

    OscRig (std::shared_ptr<TessaronWaveTable> table, double r = 48000.0, float note = 69.0f, float reference = 440.0f)
        : rate (r)
    {
        if (table != nullptr)
            slot.publish_to_both (table);
        for (auto* b : { &osc.a, &osc.b, &osc.c })
        {
            b->settings.blur = 2.0f;
            b->settings.contrast = 1.0f;
            b->get_scan().settings.phi = true;
        }
        osc.prepare (rate);
        osc.set_reference (reference);
        osc.start_note();
        osc.set_pitch (note);
    }

    std::pair<std::vector<float>, std::vector<float>> run (int samples)
    {
        return test::render_blocks (samples, [this] (StereoBuffer& io, int n) { osc.process (io, n); });
    }
};

class OscPitch : public ::testing::TestWithParam<double>
{
};

TEST_P (OscPitch, OneFrameSineAt440IsWithinOneCent)
{
    const double rate = GetParam();
    OscRig rig (sine_table(), rate);
    rig.run ((int) rate / 10);
    const auto out = rig.run ((int) rate).first;
    const double f = test::Spectrum (out, rate).peak_hz();
    EXPECT_NEAR (test::cents (f, 440.0), 0.0, 1.0) << f;
}

INSTANTIATE_TEST_SUITE_P (Rates, OscPitch, ::testing::Values (44100.0, 48000.0, 96000.0, 192000.0));

class SawAtBlurZero : public ::testing::TestWithParam<double>
{
};

// At blur 0 (the factory patches' setting) the levels read must keep every folded partial of the
// brightest table far below the note, over the whole keyboard.
TEST_P (SawAtBlurZero, FoldsBackNothingWithinSeventyDecibelsOverTheKeyboard)
{
    // A plain saw frame: every partial up to the frame's limit, the hardest case for the levels.
    static const auto saw = make_table (1, [] (int, float p) { return p < 0.5f ? 2.0f * p : 2.0f * p - 2.0f; });
    const double rate = GetParam();
    double worst = -400.0, worstNote = 0;
    for (int note = 0; note < 128; ++note)
    {
        OscRig rig (saw, rate, (float) note);
        rig.osc.a.settings.blur = 0.0f;
        rig.run (4096);
        const auto out = rig.run (32768).first;
        const double f = rig.osc.a.get_frequency();
        const double db = test::Spectrum (out, rate).worst_inharmonic_db (f);
        if (db > worst)
            worst = db, worstNote = note;
    }
    std::cout << "saw table at blur 0, " << rate << " Hz: worst folded component " << worst << " dB (note " << worstNote << ")\n";
    EXPECT_LT (worst, -70.0);
}

INSTANTIATE_TEST_SUITE_P (Rates, SawAtBlurZero, ::testing::Values (44100.0, 48000.0, 96000.0));

class SawAboveFortyEightKilohertz : public ::testing::TestWithParam<double>
{
};

// Above 48 kHz the table plays what it plays at 48 kHz: the same partials up to 20 kHz, and none
// above the 24 kHz that 48 kHz holds (partials there are heard by no one, but a drive, a limiter or
// a sync fold after the oscillator would take them in and sound otherwise than at 48 kHz).
TEST_P (SawAboveFortyEightKilohertz, PlaysThePartialsOfFortyEightKilohertz)
{
    static const auto saw = make_table (1, [] (int, float p) { return p < 0.5f ? 2.0f * p : 2.0f * p - 2.0f; });
    const auto spectrum_at = [] (double rate) {
        OscRig rig (saw, rate, 83.21f); // about 1000 Hz
        rig.osc.a.settings.blur = 0.0f;
        rig.run ((int) rate / 10);
        // A length in proportion to the rate: the bins are as wide at every rate.
        return test::Spectrum (rig.run ((int) (32768 * rate / 48000.0)).first, rate);
    };
    const auto db = [] (double x) { return 20.0 * std::log10 (x + 1.0e-30); };
    const auto reference = spectrum_at (48000.0), at = spectrum_at (GetParam());
    const double fundamental = at.level_at (1000.0), reference_fundamental = reference.level_at (1000.0);
    for (int h = 2; h * 1000.0 < 20000.0; ++h)
        EXPECT_NEAR (db (at.level_at (h * 1000.0) / fundamental), db (reference.level_at (h * 1000.0) / reference_fundamental),
                     0.5)
            << "harmonic " << h;
    float above = 0.0f;
    for (size_t k = (size_t) (24000.0 / at.bin_hz); k < at.mag.size(); ++k)
        above = std::max (above, at.mag[k]);
    EXPECT_LT (db (above / fundamental), -70.0) << "the strongest partial above 24 kHz";
}

INSTANTIATE_TEST_SUITE_P (Rates, SawAboveFortyEightKilohertz, ::testing::Values (96000.0, 192000.0, 384000.0));

// Blur keeps its meaning above the clean level: each step reads one level duller.
TEST (OscCore, EachStepOfBlurReadsOneLevelDuller)
{
    auto saw = make_table (1, [] (int, float p) { return p < 0.5f ? 2.0f * p : 2.0f * p - 2.0f; });
    const float clean = saw->clean_level (1000.0, 48000.0);
    EXPECT_GT (clean, 0.0f);
    EXPECT_EQ (sine_table()->clean_level (1000.0, 48000.0), 0.0f);
    for (float blur : { 0.0f, 1.0f, 2.5f })
    {
        OscRig rig (saw, 48000.0, 83.21f); // about 1000 Hz
        rig.osc.a.settings.blur = blur;
        rig.run (4800);
        EXPECT_NEAR (rig.osc.a.get_level(), clean + blur, 0.05f) << blur;
    }
}

// The spread blocks glide apart from the centre at a note's start: each sample's pan is one step
// of the 20 ms ramp further, within a block as across blocks.
TEST (OscCore, ASpreadBlockGlidesFromTheCentreSampleBySample)
{
    OscRig rig (sine_table(), 48000.0);
    auto& b = rig.osc.b;
    b.settings.pan = -0.6f; // the centre 0, where start_note left the pan
    b.settings.blur = 0.0f;
    const int ramp = ramp_steps_for (0.02f, 48000.0);
    const auto out = test::render_blocks (4 * kSubBlockSize, [&b] (StereoBuffer& io, int n) { b.process (io, n); });
    int checked = 0;
    for (size_t i = 0; i < out.first.size(); ++i)
    {
        if (std::abs (out.first[i]) < 0.05f)
            continue;
        // Panned left of the centre the left channel keeps the sample, the right has 1 + pan of it.
        const double pan = out.second[i] / out.first[i] - 1.0, expected = -0.6 * (double) (i + 1) / ramp;
        ASSERT_NEAR (pan, expected, 1.0e-5) << "sample " << i;
        ++checked;
    }
    EXPECT_GT (checked, 64);
}

// A table published mid-note reads at its own clean level from the next block on, at the same
// pitch as before (the level found for the last table is not the new one's), and so does the first
// table again after it.
TEST (OscCore, ATablePublishedMidNoteReadsAtItsOwnCleanLevel)
{
    auto saw = make_table (1, [] (int, float p) { return p < 0.5f ? 2.0f * p : 2.0f * p - 2.0f; });
    auto sine = sine_table();
    const float sawClean = saw->clean_level (1000.0, 48000.0), sineClean = sine->clean_level (1000.0, 48000.0);
    ASSERT_NE (sawClean, sineClean);
    OscRig rig (saw, 48000.0, 83.21f); // about 1000 Hz
    rig.osc.a.settings.blur = 0.0f;
    for (const auto& [table, clean] : { std::pair { sine, sineClean }, std::pair { saw, sawClean } })
    {
        rig.run (4800);
        rig.slot.store (table);
        rig.run (4800);
        EXPECT_NEAR (rig.osc.a.get_level(), clean, 0.05f) << clean;
    }
}

// The table's level is chosen once per grid cell, from the boost the cell's end reads: a cell cut
// into pieces (by the host's blocks or by events) plays as the whole cell while the sync's ramp
// moves the boost within it, and while it stands still.
TEST (OscCore, ACellCutIntoPiecesReadsTheLevelOfTheWholeCell)
{
    auto saw = make_table (1, [] (int, float p) { return p < 0.5f ? 2.0f * p : 2.0f * p - 2.0f; });
    OscRig whole (saw, 48000.0, 83.21f), cut (saw, 48000.0, 83.21f); // about 1000 Hz
    for (auto* rig : { &whole, &cut })
    {
        rig->osc.a.settings.blur = 0.0f;
        rig->run (4800);
        rig->osc.a.get_scan().settings.sync = 3.0f; // ramps over the next cells
    }
    const float before = whole.osc.a.get_level();
    const std::vector<std::vector<int>> cells { { 1, 31 }, { 7, 25 }, { 31, 1 }, { 5, 9, 18 }, { 16, 16 }, { 3, 3, 26 } };
    std::vector<float> l0 (32), r0 (32), l1 (32), r1 (32);
    for (int round = 0; round < 12; ++round) // past the ramp's end
        for (size_t k = 0; k < cells.size(); ++k)
        {
            std::fill (l0.begin(), l0.end(), 0.0f), std::fill (r0.begin(), r0.end(), 0.0f);
            std::fill (l1.begin(), l1.end(), 0.0f), std::fill (r1.begin(), r1.end(), 0.0f);
            whole.osc.set_grid_phase (0);
            auto io = StereoBuffer::view (l0.data(), r0.data(), 32);
            whole.osc.process (io, 32);
            int phase = 0;
            for (int n : cells[k])
            {
                cut.osc.set_grid_phase (phase);
                auto piece = StereoBuffer::view (l1.data() + phase, r1.data() + phase, n);
                cut.osc.process (piece, n);
                phase += n;
            }
            for (int i = 0; i < 32; ++i)
                ASSERT_EQ (l1[(size_t) i], l0[(size_t) i])
                    << "round " << round << ", cut after " << cells[k][0] << ", sample " << i;
            ASSERT_EQ (cut.osc.a.get_level(), whole.osc.a.get_level()) << "round " << round << ", cut after " << cells[k][0];
        }
    EXPECT_GT (whole.osc.a.get_level(), before + 0.5f) << "the sync raised the level";
}

// Each block at its own pitch shows which blocks a unison mode plays.
TEST (OscCore, UnisonModesPlayTheirBlocks)
{
    struct Case
    {
        int unison;
        bool a, b, c;
    };
    for (const auto cs : { Case { 0, true, false, false }, Case { 1, false, true, true }, Case { 2, true, true, true } })
    {
        OscRig rig (sine_table());
        rig.osc.unison = cs.unison;
        rig.osc.b.settings.tune = 1200.0f;
        rig.osc.c.settings.tune = 700.0f;
        rig.osc.set_pitch (69.0f);
        rig.run (2048);
        const auto out = rig.run (48000).first;
        const test::Spectrum sp (out, 48000.0);
        const double peak = std::max ({ sp.level_at (440), sp.level_at (880), sp.level_at (659.26) });
        const double expectedPeak = 48000.0 * 0.35875 / 2.0 * (cs.unison == 2 ? 0.707 : 1.0); // window gain, amplitude 1
        EXPECT_NEAR (peak / expectedPeak, 1.0, 0.05) << cs.unison;
        EXPECT_EQ (sp.level_at (440) > 0.1 * peak, cs.a) << cs.unison;
        EXPECT_EQ (sp.level_at (880) > 0.1 * peak, cs.b) << cs.unison;
        EXPECT_EQ (sp.level_at (659.26) > 0.1 * peak, cs.c) << cs.unison;
    }
}

TEST (OscCore, MovingTheFramePositionDoesNotClick)
{
    // Two frames of opposite sign: moving across them crossfades through silence.
    auto table = make_table (2, [] (int f, float p) {
        return (f == 0 ? 1.0f : -1.0f) * std::sin (2.0f * juce::MathConstants<float>::pi * p);
    });
    OscRig rig (table);
    rig.osc.a.get_scan().settings.scan_x = -0.5f;
    rig.run (4800);
    const float steady = (float) (2.0 * juce::MathConstants<double>::pi * 440.0 / 48000.0);
    rig.osc.a.get_scan().settings.scan_x = 0.5f;
    const auto out = rig.run (4800).first;
    float maxStep = 0;
    for (size_t i = 1; i < out.size(); ++i)
        maxStep = std::max (maxStep, std::abs (out[i] - out[i - 1]));
    // A click would be a step of the order of the amplitude; the crossfade adds only a little slope.
    EXPECT_LT (maxStep, 1.25f * steady);
    EXPECT_NEAR (out[4000],
                 -std::sin (2.0f * juce::MathConstants<float>::pi * (float) std::fmod ((4800.0 + 4001.0) * 440.0 / 48000.0, 1.0)),
                 0.01f);
}

TEST (OscCore, FrequenciesFoldBelowTheBandLimit)
{
    struct Case
    {
        float in;
        double rate;
        float out;
    };
    for (const auto c : { Case { 30000.0f, 48000.0, 15000.0f }, Case { 19201.0f, 48000.0, 9600.5f },
                          Case { 19200.0f, 48000.0, 19200.0f }, Case { 1.0f, 48000.0, 2.0f }, Case { -5.0f, 48000.0, 2.0f },
                          Case { INFINITY, 48000.0, 2.0f }, Case { NAN, 48000.0, 2.0f }, Case { 100000.0f, 192000.0, 50000.0f } })
        EXPECT_FLOAT_EQ (OscBlock::fold (c.in, c.rate), c.out) << c.in;

    OscRig rig (sine_table(), 48000.0, 69.0f, 30000.0f);
    EXPECT_FLOAT_EQ (rig.osc.a.get_frequency(), 15000.0f);
}

TEST (OscCore, HighNotesFadeToAPureSineUnlessEightBit)
{
    // The empty table reads 0, so only the sine path sounds.
    struct Case
    {
        float hz;
        bool eight;
        float amplitude;
    };
    for (const auto c : { Case { 3750.0f, false, 0.5f }, Case { 6000.0f, false, 1.0f }, Case { 2000.0f, false, 0.0f },
                          Case { 6000.0f, true, 0.0f } })
    {
        OscRig rig (std::make_shared<TessaronWaveTable>(), 48000.0, 69.0f, c.hz);
        rig.osc.a.settings.bit8 = c.eight;
        const auto out = rig.run (4800).first;
        const float peak = *std::max_element (out.begin() + 100, out.end());
        EXPECT_NEAR (peak, c.amplitude, 0.01f) << c.hz << " " << c.eight;
    }
}

TEST (OscCore, WithoutATableTheMainBlocksAreSilent)
{
    OscRig rig (nullptr);
    const auto [l, r] = rig.run (256);
    EXPECT_TRUE (std::all_of (l.begin(), l.end(), [] (float x) { return x == 0.0f; }));
    EXPECT_TRUE (std::all_of (r.begin(), r.end(), [] (float x) { return x == 0.0f; }));

    // A table published later is taken at the next block.
    rig.slot.store (sine_table());
    const auto after = rig.run (256).first;
    EXPECT_GT (*std::max_element (after.begin(), after.end()), 0.5f);
}

TEST (OscCore, PanGains)
{
    struct Case
    {
        float pan, left, right;
    };
    for (const auto c : { Case { -1.0f, 1.0f, 0.0f }, Case { 0.0f, 1.0f, 1.0f }, Case { 0.5f, 0.5f, 1.0f } })
    {
        OscRig rig (sine_table());
        rig.osc.a.settings.pan = c.pan;
        rig.osc.a.settings.pan_centre = c.pan;
        rig.osc.start_note();
        const auto [l, r] = rig.run (480);
        EXPECT_NEAR (*std::max_element (l.begin(), l.end()), c.left, 0.01f) << c.pan;
        EXPECT_NEAR (*std::max_element (r.begin(), r.end()), c.right, 0.01f) << c.pan;
    }
}

TEST (OscCore, ContrastOneLeavesTheTableAndHigherContrastDrivesIt)
{
    OscRig clean (sine_table()), driven (sine_table());
    driven.osc.a.settings.contrast = 10.0f;
    driven.osc.start_note();
    const auto x = clean.run (480).first, y = driven.run (480).first;
    EXPECT_NEAR (*std::max_element (x.begin(), x.end()), 1.0f, 0.01f);
    EXPECT_NEAR (*std::max_element (y.begin(), y.end()), 1.0f, 0.01f) << "normalised drive keeps the peak";
    EXPECT_GT (y[5], x[5] + 0.3f) << "and fills the wave towards a square";
}

TEST (OscCore, RangeEndsNeverProduceNonFiniteOutput)
{
    juce::Random r (11);
    auto table = sine_table();
    for (int trial = 0; trial < 200; ++trial)
    {
        auto pick = [&r] (float lo, float hi) { return r.nextBool() ? lo : hi; };
        OscRig rig (table, pick (44100.0f, 192000.0f), pick (-200.0f, 200.0f));
        rig.osc.unison = trial % 3;
        for (auto* b : { &rig.osc.a, &rig.osc.b, &rig.osc.c })
        {
            auto& s = b->settings;
            s.pan = pick (-1, 1);
            s.tune = pick (-100, 100);
            s.fil_on = r.nextBool();
            s.inharm = pick (-7, 48);
            s.inharm_fine = pick (-1, 1);
            s.blur = pick (0, 10);
            s.contrast = pick (1, 10);
            s.bit8 = r.nextBool();
            s.sync_sine = r.nextBool();
            b->get_scan().settings.fm_amount01 = pick (0, 1);
            b->get_scan().settings.sync = pick (1, 10);
            b->get_scan().settings.fm_semi = pick (-48, 48);
        }
        rig.osc.set_pitch (pick (-200.0f, 200.0f));
        const auto [lo, ro] = rig.run (256);
        for (size_t i = 0; i < lo.size(); ++i)
            ASSERT_TRUE (std::isfinite (lo[i]) && std::isfinite (ro[i])) << trial;
    }
}


// Several voices' oscillator sections in one piece, their scanlines' phases stepped side by side
// and then their analytic pairs run side by side (begin, step_phases_together,
// run_pairs_together, end), against the same sections each processed alone: every sample bit for
// bit. The sections differ in note, unison (one, two or three scanlines) and scan settings (most
// blend the analytic pair in with bio, so a pair not run, or run on the wrong input, is heard); one
// plays a path (its phases step alone), one is moved while it plays (unsettled blocks step alone),
// one starts a new note part-way; the pieces are of uneven lengths, and the scanlines' count leaves
// a short group of pairs (or one too small for the lanes). Some scanlines leave bio at 0, whose
// pairs step without giving outputs, in groups with others that blend theirs in; later every
// scanline's bio goes to 0 (whole groups give no outputs), then some move off it again.
struct LaneVoice
{
    float note;
    int unison;
    void (*set) (ScanGenerator::Settings&);
};

const LaneVoice lane_voices[] {
    { 69.0f, 0, [] (ScanGenerator::Settings& s) { s.bio = 0.5f; } },
    { 45.5f, 2, [] (ScanGenerator::Settings& s) { s.fm_amount01 = 0.4f, s.fm_semi = 7.0f, s.bio = 0.3f; } },
    { 81.0f, 1, [] (ScanGenerator::Settings& s) { s.smooth_x = false, s.scan_x = 0.3f; } },
    { 57.0f, 0, [] (ScanGenerator::Settings& s) { s.rose_amount = 0.5f, s.sync = 2.5f, s.bio = 1.0f; } },
    { 100.0f, 2, [] (ScanGenerator::Settings& s) { s.path_on = true, s.bio = 0.7f; } },
    { 30.0f, 0, [] (ScanGenerator::Settings& s) { s.pwm = 0.3f, s.circle = 0.4f, s.bio = 0.2f; } },
    { 63.0f, 1, [] (ScanGenerator::Settings& s) { s.fm_amount01 = 0.2f, s.rose_amount = 0.3f, s.rose = 3.0f, s.bio = 0.9f; } },
    { 52.0f, 2, [] (ScanGenerator::Settings& s) { s.noise_amount = 0.4f, s.circle = -0.3f; } },
};

// (sample rate, sections): at 48 kHz the pairs run pipelined, at other rates warped, four at a
// time in lanes, so a group's count that is no multiple of four leaves one, two or three over.
class OscLanes : public ::testing::TestWithParam<std::tuple<double, int>>
{
};

TEST_P (OscLanes, SectionsSteppedTogetherSoundAsEachAlone)
{
    const auto [rate, count] = GetParam();
    const auto table = sine_table();
    std::vector<std::unique_ptr<OscRig>> together, alone;
    for (int k = 0; k < count; ++k)
    {
        const auto& v = lane_voices[(size_t) k % std::size (lane_voices)];
        for (auto* rigs : { &together, &alone })
        {
            auto rig = std::make_unique<OscRig> (table, rate, v.note);
            rig->osc.unison = v.unison;
            for (auto* b : { &rig->osc.a, &rig->osc.b, &rig->osc.c })
            {
                v.set (b->get_scan().settings);
                b->settings.tune = b == &rig->osc.a ? 0.0f : (b == &rig->osc.b ? -15.0f : 15.0f);
            }
            rig->osc.set_pitch (v.note);
            rigs->push_back (std::move (rig));
        }
    }

    const int pieces[] { 32, 7, 25, 1, 31, 32, 16, 9, 32, 32, 23 };
    StereoBuffer a (kSubBlockSize), b (kSubBlockSize);
    int played = 0;
    float peak = 0.0f;
    for (int round = 0; round < 40; ++round)
        for (const int n : pieces)
        {
            if (round == 10 && n == 1)
                for (auto* rigs : { &together, &alone }) // moved while it plays
                    (*rigs)[0]->osc.a.get_scan().settings.scan_y = 0.4f;
            if ((round == 25 || round == 32) && n == 7)
                for (auto* rigs : { &together, &alone })
                    for (size_t k = 0; k < rigs->size(); ++k)
                        for (auto* b : { &(*rigs)[k]->osc.a, &(*rigs)[k]->osc.b, &(*rigs)[k]->osc.c })
                            if (round == 25 || k % 3 == 1)
                                b->get_scan().settings.bio = round == 25 ? 0.0f : 0.6f;
            if (round == 20 && n == 25 && count > 1)
                for (auto* rigs : { &together, &alone }) // a new note part-way
                {
                    (*rigs)[1]->osc.start_note();
                    (*rigs)[1]->osc.set_pitch (52.0f);
                }

            std::vector<TheOsc*> oscs;
            for (auto& rig : together)
            {
                rig->osc.begin (n);
                oscs.push_back (&rig->osc);
            }
            TheOsc::step_phases_together (oscs.data(), count, n);
            TheOsc::run_pairs_together (oscs.data(), count, n);
            for (int k = 0; k < count; ++k)
            {
                a.clear (n), b.clear (n);
                together[(size_t) k]->osc.end (a, n);
                alone[(size_t) k]->osc.process (b, n);
                for (int i = 0; i < n; ++i)
                {
                    ASSERT_EQ (a.l[i], b.l[i]) << "section " << k << " sample " << played + i;
                    ASSERT_EQ (a.r[i], b.r[i]) << "section " << k << " sample " << played + i;
                    peak = std::max (peak, std::abs (a.l[i]));
                }
            }
            played += n;
        }
    EXPECT_GT (peak, 0.1f);
}

INSTANTIATE_TEST_SUITE_P (Sections, OscLanes,
                          ::testing::Values (std::tuple (48000.0, 1), std::tuple (48000.0, 3), std::tuple (48000.0, 4),
                                             std::tuple (48000.0, 9), std::tuple (48000.0, 17), std::tuple (44100.0, 1),
                                             std::tuple (44100.0, 2), std::tuple (44100.0, 3), std::tuple (44100.0, 4),
                                             std::tuple (44100.0, 5), std::tuple (44100.0, 9), std::tuple (96000.0, 3),
                                             std::tuple (96000.0, 17)));

} // namespace
} // namespace tessaron
