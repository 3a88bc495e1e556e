/*
 * Checks the second oscillator at three levels: Osc2Block with its settings, mix and pitch,
 * Osc2Unison with its left and right voice pairs, and a single Osc2Voice reading its wavetable.
 * Osc2Render sets up a block that plays the oscillator alone, and most tests change its settings
 * and run it again, because a block picks up settings such as wave, unison and detune as it
 * processes. Spectra test pitch and aliasing, while the voice tests compare samples bit for bit
 * with a plain scalar calculation. Phases are in cycles, from 0 to 1.
 */
#include "engine/osc/Osc2Block.h"
#include "OscSpectrum.h"

#include <gtest/gtest.h>

namespace tessaron
{
namespace
{

// The secondary oscillator alone (mix 1, on): 8 x its own output.
struct Osc2Render
{
    Osc2Block block;
    double rate;

    explicit Osc2Render (double r, int wave, float note = 69.0f)
        : rate (r)
    {
        block.settings.on = true;
        block.settings.mix = 1.0f;
        block.settings.wave = wave;
        // Asks for a fixed start phase, so that runs can be repeated and compared. It has to be
        // set before start_note(), which is where the phase is chosen.
        block.settings.phi = true;
        block.prepare (rate);
        block.set_reference (440.0f);
        block.start_note();
        block.set_pitch (note);
    }

    // Continues from the state the last call left, so a test can throw away a first run while the
    // smoothers settle and measure the next one.
    std::pair<std::vector<float>, std::vector<float>> run (int samples)
    {
        return test::render_blocks (samples, [this] (StereoBuffer& io, int n) { block.process (io, n); });
    }
};

class Osc2Pitch : public ::testing::TestWithParam<double>
{
};

TEST_P (Osc2Pitch, SineAt440IsWithinOneCent)
{
    const double rate = GetParam();
    Osc2Render o (rate, Osc2Voice::sine);
    o.block.settings.pwm = 0.0f; // no warp: a pure sine
    // One second of sound. A cent at 440 Hz is only about 0.25 Hz.
    const auto out = o.run ((int) rate).first;
    const double f = test::Spectrum (out, rate).peak_hz();
    EXPECT_NEAR (test::cents (f, 440.0), 0.0, 1.0) << f;
}

INSTANTIATE_TEST_SUITE_P (Rates, Osc2Pitch, ::testing::Values (44100.0, 48000.0, 96000.0, 192000.0));

TEST (Osc2Block, OctaveTransposeTuneAndInharmonicShiftSetTheFrequency)
{
    Osc2Block b;
    b.set_reference (440.0f);
    // The shifts add up in semitones: +12 from the octave, -12 from trans and 50 + 50 cents from
    // the two tunes leave +1, so 220 Hz becomes about 233.1 Hz. set_pitch() still returns the main
    // oscillator's 220 Hz.
    b.settings.oct = 1.4f; // rounds to 1
    b.settings.trans = -12.0f;
    b.settings.tune = 50.0f;
    b.settings.osc_tune = 50.0f;
    EXPECT_FLOAT_EQ (b.set_pitch (57.0f), 220.0f);
    EXPECT_NEAR (b.frequency, 220.0f * std::exp2 (1.0f / 12.0f), 0.01f);

    // Back to the defaults, so the shifts above do not mix with the inharmonic one: 440 x 1.5 =
    // 660 Hz.
    b.settings = {};
    b.settings.fil_on = true;
    b.settings.inharm = 12.0f;
    EXPECT_FLOAT_EQ (b.set_pitch (69.0f), 440.0f) << "the main frequency comes back unshifted";
    EXPECT_NEAR (b.frequency, 440.0f * 1.5f, 0.01f);

    b.settings.inharm_on = false;
    // The frequency is worked out in set_pitch(), so the changed switch needs a new call here.
    b.set_pitch (69.0f);
    EXPECT_FLOAT_EQ (b.frequency, 440.0f);
}

// A classic wave swept over the keyboard: everything away from the harmonics (aliases folded back
// from above half the rate) stays at least 60 dB below the strongest harmonic.
class Osc2Aliasing : public ::testing::TestWithParam<int>
{
};

TEST_P (Osc2Aliasing, FoldedComponentsStay60dBDown)
{
    const double rate = 48000.0;
    double worst = -400.0, worstNote = 0;
    // Fractional notes keep folded partials from landing exactly on harmonics, where they would go
    // unseen. At the last note, 124.1, the fundamental is about 10.6 kHz; a third harmonic at 31.8
    // kHz would fold back to 16.2 kHz.
    for (float note = 30.3f; note < 125.0f; note += 6.7f)
    {
        Osc2Render o (rate, GetParam(), note);
        o.block.settings.pwm = 0.0f;
        o.run (4096); // let the smoothers settle
        const auto out = o.run (32768).first;
        const double f = 440.0 * std::exp2 ((note - 69.0) / 12.0);
        const double db = test::Spectrum (out, rate).worst_inharmonic_db (f);
        if (db > worst)
            worst = db, worstNote = note;
    }
    std::cout << "wave " << GetParam() << ": worst inharmonic component " << worst << " dB (note " << worstNote << ")\n";
    EXPECT_LT (worst, -60.0);
}

INSTANTIATE_TEST_SUITE_P (Waves, Osc2Aliasing,
                          ::testing::Values ((int) Osc2Voice::saw, (int) Osc2Voice::square, (int) Osc2Voice::triangle));

TEST (Osc2Block, SingleVoicePlaysTheSameOnBothChannelsForEveryWave)
{
    for (int wave = 0; wave <= Osc2Voice::noise; ++wave)
    {
        Osc2Render o (48000.0, wave, 60.0f);
        o.block.settings.phi = false;
        // The constructor has already started a note with a fixed phase, so the note is started
        // again for phi = false to take effect.
        o.block.start_note(); // random start phase and noise seed, shared by the pair
        const auto [l, r] = o.run (2048);
        EXPECT_EQ (l, r) << "wave " << wave;
        // Two silent channels would also be equal, so the level is checked as well.
        EXPECT_GT (*std::max_element (l.begin(), l.end()), 0.1f) << "wave " << wave;
    }
}

TEST (Osc2Block, ThreeVoicesWithFullSpreadSitLeftRightAndCentre)
{
    Osc2Render o (48000.0, Osc2Voice::sine);
    // A unison of 2 means three voices, each stored as a left and right pair: voice i sits at
    // indices 2i and 2i + 1.
    o.block.settings.unison = 2;
    o.block.settings.spread = 1.0f;
    o.block.settings.detune = 0.4f;
    // Gains and detuned frequencies are set while a block renders, so one has to run before they
    // can be read.
    o.run (32);
    const auto& v = o.block.get_unison().voices;
    // The first voice is on the left, the second on the right and the third in the centre. Each
    // side adds up to (2/3 + 1/3) x 0.5 = 0.5, so the spread does not tilt the balance. Detune 0.4
    // moves the outer voices by 0.4 x 5 = 2 Hz.
    EXPECT_FLOAT_EQ (v[0].gain, 2.0f / 3.0f * 0.5f);
    EXPECT_FLOAT_EQ (v[1].gain, 0.0f);
    EXPECT_FLOAT_EQ (v[2].gain, 0.0f);
    EXPECT_FLOAT_EQ (v[3].gain, 2.0f / 3.0f * 0.5f);
    EXPECT_FLOAT_EQ (v[4].gain, 1.0f / 3.0f * 0.5f);
    EXPECT_FLOAT_EQ (v[5].gain, 1.0f / 3.0f * 0.5f);
    EXPECT_FLOAT_EQ (v[0].frequency, 440.0f - 2.0f);
    EXPECT_FLOAT_EQ (v[2].frequency, 440.0f);
    EXPECT_FLOAT_EQ (v[4].frequency, 440.0f + 2.0f);
}

TEST (Osc2Block, UnisonVoicesPlayTheirDetunedFrequencies)
{
    Osc2Render o (48000.0, Osc2Voice::sine);
    o.block.settings.pwm = 0.0f;
    o.block.settings.unison = 1;
    o.block.settings.detune = 1.0f; // 440 -/+ 5 Hz
    o.block.settings.spread = 1.0f; // lower voice left only, upper voice right only
    o.run (4096);
    // Two seconds of sound, which helps to place each peak within 0.1 Hz.
    const auto [l, r] = o.run (96000);
    EXPECT_NEAR (test::Spectrum (l, 48000.0).peak_hz(), 435.0, 0.1);
    EXPECT_NEAR (test::Spectrum (r, 48000.0).peak_hz(), 445.0, 0.1);
}

TEST (Osc2Block, SineAboveTheBandLimitIsSilentAndItsNeighbourKeepsSounding)
{
    for (const double rate : { 48000.0, 96000.0 })
    {
        Osc2Voice v;
        v.prepare (rate);
        v.wave = Osc2Voice::sine;
        // A quarter cycle is the peak of the sine, so a silent result cannot come from starting at
        // a zero crossing.
        v.reset (0.25f);
        float out[32] {};
        // At 48 kHz this is 23760 Hz, just under half the rate, and must add nothing to the
        // buffer. The 14400 Hz below, played by the same voice, must sound again.
        v.frequency = (float) (0.495 * rate);
        v.render (out, 32);
        EXPECT_TRUE (std::all_of (std::begin (out), std::end (out), [] (float x) { return x == 0.0f; }));
        v.frequency = (float) (0.3 * rate);
        v.render (out, 32);
        EXPECT_FALSE (std::all_of (std::begin (out), std::end (out), [] (float x) { return x == 0.0f; }));
    }
}

TEST (Osc2Block, MixCrossfadesTheWavetableSound)
{
    struct Case
    {
        bool on;
        float mix;
        float expectDry;
        bool expectOsc;
    };
    // The first two cases leave the input untouched, once through a mix of 0 and once through the
    // switch, which wins over a full mix.
    for (const auto c : { Case { true, 0.0f, 1.0f, false }, Case { false, 1.0f, 1.0f, false }, Case { true, 1.0f, 0.0f, true },
                          Case { true, 0.5f, 0.5f, true } })
    {
        Osc2Block b;
        b.settings.on = c.on;
        b.settings.mix = c.mix;
        b.settings.wave = Osc2Voice::sine;
        b.settings.pwm = 0.0f;
        b.prepare (48000);
        b.set_reference (440);
        b.settings.phi = true;
        b.start_note();
        b.set_pitch (69);
        StereoBuffer io (kSubBlockSize);
        std::fill (io.l, io.l + 32, 0.3f);
        std::fill (io.r, io.r + 32, 0.3f);
        b.process (io, 32);
        // Sample 10 of a sine that starts at phase 0: sin (0.576) x 2 = 1.089. At mix 0.5 the
        // result is 0.3 x 0.5 + 0.5 x 1.089 = 0.695.
        const float osc = std::sin (2.0f * juce::MathConstants<float>::pi * 440.0f / 48000.0f * 10.0f) * 0.25f * 8.0f;
        const float expected = 0.3f * c.expectDry + (c.expectOsc ? c.mix * osc : 0.0f);
        EXPECT_NEAR (io.l[10], expected, 2e-3f) << c.on << " " << c.mix;
        EXPECT_NEAR (io.r[10], expected, 2e-3f) << c.on << " " << c.mix;
    }
}

TEST (Osc2Block, NoNonFiniteOutputAtTheRangeEnds)
{
    for (int wave = 0; wave <= Osc2Voice::noise; ++wave)
        for (float pwm : { 0.0f, 1.0f })
            for (float note : { -200.0f, 0.0f, 127.0f, 200.0f })
                for (int unison : { 0, 4 })
                {
                    // The notes go far outside the MIDI range on purpose: note 200 would be about
                    // 850 kHz, many times the sample rate.
                    Osc2Render o (48000.0, wave, note);
                    o.block.settings.pwm = pwm;
                    o.block.settings.unison = unison;
                    o.block.settings.detune = 1.0f;
                    o.block.settings.spread = 1.0f;
                    const auto [l, r] = o.run (256);
                    for (size_t i = 0; i < l.size(); ++i)
                        ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i]))
                            << "wave " << wave << " pwm " << pwm << " note " << note << " unison " << unison;
                }
}

TEST (Osc2Block, ChangingTheWaveReachesEveryVoiceAtTheNextBlock)
{
    Osc2Render o (48000.0, Osc2Voice::saw);
    o.run (32);
    o.block.settings.wave = Osc2Voice::triangle;
    o.run (32);
    // Covers the whole voice array, not just the pairs in use, so a voice that joins later already
    // has the right wave.
    for (const auto& v : o.block.get_unison().voices)
        EXPECT_EQ (v.wave, Osc2Voice::triangle);
}

// Switched off, the oscillator reads no table and, once its voices have settled, runs nothing at
// all; switched on again, its voices come back in at the phase they would have had, had they
// played all along (to within the rounding of the steps a playing voice sums).
TEST (Osc2Block, SwitchedOffItsVoicesComeBackAtThePhaseTheyWouldHaveHad)
{
    for (int wave : { (int) Osc2Voice::saw, (int) Osc2Voice::square, (int) Osc2Voice::sine, (int) Osc2Voice::triangle })
    {
        // Both start the same way, with a fixed phase, and must run the same number of samples
        // throughout, or the phases at the end could not be compared.
        Osc2Render heard (48000.0, wave, 50.3f), silent (48000.0, wave, 50.3f);
        for (auto* o : { &heard, &silent })
        {
            o->block.settings.pwm = 0.7f;
            o->block.settings.unison = 2;
            o->block.settings.detune = 0.3f;
        }
        silent.block.settings.on = false;
        heard.run (32 * 37);
        // 37 blocks of 32 samples, which is long enough for the switched-off voices to settle and
        // the block to become dormant.
        const auto skipped = silent.run (32 * 37);
        EXPECT_TRUE (std::all_of (skipped.first.begin(), skipped.first.end(), [] (float x) { return x == 0.0f; }));
        EXPECT_TRUE (silent.block.is_dormant()) << "wave " << wave;

        silent.block.settings.on = true;
        heard.run (32);
        silent.run (32);
        // Three unison voices take up the first six entries.
        for (int v = 0; v < 6; ++v)
            ASSERT_NEAR (heard.block.get_unison().voices[v].phase, silent.block.get_unison().voices[v].phase, 2.0e-5)
                << "wave " << wave << " voice " << v;
    }
}

// Ten minutes switched off: the voices catch up in one step, at the phase the frequency gives.
TEST (Osc2Block, AfterALongTimeSwitchedOffItsVoicesTakeThePhaseTheFrequencyGives)
{
    const double rate = 48000.0;
    Osc2Render o (rate, Osc2Voice::saw, 57.0f);
    o.block.settings.unison = 2;
    o.block.settings.detune = 0.3f;
    o.block.settings.on = false;
    // One block lets the unison work out the detuned frequencies before they and the start phases
    // are read.
    o.run (32);
    float start[6], frequency[6];
    for (int v = 0; v < 6; ++v)
    {
        start[v] = o.block.get_unison().voices[v].phase;
        frequency[v] = o.block.get_unison().voices[v].frequency;
    }
    // 600 x 48000 / 32 = 900000 blocks. They go straight to process() with one reused buffer,
    // since run() would collect 28.8 million samples per channel.
    const int64_t blocks = (int64_t) (600.0 * rate) / 32;
    StereoBuffer io (32);
    for (int64_t i = 0; i < blocks; ++i)
        o.block.process (io, 32);
    o.block.settings.on = true;
    io.clear (32);
    o.block.process (io, 32);
    // The step is divided in float and only then widened. At 220 Hz, float rounding can shift the
    // step by up to about 2.3e-10 cycles, which over 28.8 million samples grows to nearly 0.007,
    // far beyond the tolerance. A step divided in double would therefore miss the expected phase.
    for (int v = 0; v < 6; ++v)
    {
        // Where the catch-up left it, then one played block of 32 steps.
        double expected = (double) start[v] + (double) (frequency[v] / (float) rate) * (double) (blocks * 32);
        expected -= std::floor (expected);
        double played = expected;
        for (int i = 0; i < 32; ++i)
            played += (double) (frequency[v] / (float) rate);
        played -= std::floor (played);
        ASSERT_NEAR (o.block.get_unison().voices[v].phase, played, 1.0e-5) << "voice " << v;
    }
}

} // namespace
} // namespace tessaron

namespace tessaron
{
namespace
{
// A voice with a settled shape reads its table at the phases of its steps: each sample is the
// table's own read, at min (stretch x phase, 1) for a saw, at phase +- half a width for a square's
// two saws and at the phase for a sine or triangle without warp. Read in vector lanes, the samples
// must be those bit for bit, over a wrap and at any length of block.
TEST (Osc2Block, ASettledVoiceReadsItsTableAtEachStepsPhase)
{
    struct Case
    {
        const char* name;
        int wave;
        float pulse, frequency, start;
    };
    const Case cases[] = {
        { "saw", Osc2Voice::saw, 0.0f, 2917.0f, 0.9f },
        { "stretched saw", Osc2Voice::saw, 0.3f, 1811.0f, 0.6f },
        { "saw running backwards", Osc2Voice::saw, 0.0f, -743.0f, 0.05f },
        { "square", Osc2Voice::square, 0.0f, 2311.0f, 0.97f },
        { "narrow square", Osc2Voice::square, 0.8f, 997.0f, 0.1f },
        { "sine", Osc2Voice::sine, 0.0f, 3203.0f, 0.99f },
        { "triangle", Osc2Voice::triangle, 0.0f, 1499.0f, 0.5f },
    };
    const double rate = 48000.0;
    const auto tables = BandlimitedWaveLookupTables::get_for_sample_rate (rate);

    for (const auto& c : cases)
        for (const int block : { 1, 7, 8, 37, 200 })
        {
            Osc2Voice v;
            v.prepare (rate);
            // The expected samples use the final pulse and gain from the first sample on, so the
            // shape is set before reset() and the voice has nothing left to glide to.
            v.wave = c.wave;
            v.pulse = c.pulse;
            v.frequency = c.frequency;
            v.gain = 0.8f;
            v.reset (c.start);

            const int band = Osc2Voice::safe_band (*tables, c.frequency);
            // A pulse of 0 gives a stretch of 1, the plain saw. At 0.3 it is 1.02 / (1.02 - 0.548)
            // = 2.16, so the read reaches the table's end at phase 0.463 and is held there until
            // the phase wraps.
            const float stretch = 1.02f / (1.02f - std::sqrt (c.pulse));
            // Half the pulse width: 0.25 for an even square and about 0.05 for the narrow one at
            // pulse 0.8.
            const float half = (0.5f - c.pulse * 0.49999f) * 0.5f;
            const float inc = c.frequency / (float) rate;
            float p = c.start;
            // Each call returns one sample and moves p on, so it must be called exactly once per
            // sample and in order. p runs on through the rounds, as the voice's own phase does.
            auto expected = [&] {
                float y = 0.0f;
                switch (c.wave)
                {
                    case Osc2Voice::saw:
                        y = tables->get_rising_saw (band)->processSampleUnchecked (std::min (stretch * p, 1.0f))
                          * (v.gain * 0.5f);
                        break;
                    case Osc2Voice::square:
                    {
                        // The two reads can leave the table at opposite ends. Starting at 0.97
                        // with half = 0.25, a is 1.22 and wraps to 0.22, while b is 0.72 and
                        // stays.
                        float a = p + half, b = p - half;
                        a = a > 1.0f ? a - 1.0f : a;
                        b = b < 0.0f ? b + 1.0f : b;
                        y = (tables->get_rising_saw (band)->processSampleUnchecked (a)
                             + tables->get_falling_saw (band)->processSampleUnchecked (b))
                          * (v.gain * 0.5f);
                        break;
                    }
                    case Osc2Voice::sine: y = tables->get_sine().processSampleUnchecked (p) * v.gain; break;
                    default: y = tables->get_triangle (band)->processSampleUnchecked (p) * v.gain; break;
                }
                p += inc;
                // Taking off the floor wraps in both directions. At -743 Hz the step is -0.0155,
                // so 0.05 reaches -0.012 after four steps, whose floor is -1, and becomes 0.988.
                p -= std::floor (p);
                return y;
            };

            // The buffer starts at 0.25 because render() adds to what is there; a voice that
            // overwrote it would fail.
            std::vector<float> out ((size_t) block, 0.25f);
            for (int round = 0; round < 3; ++round)
            {
                std::fill (out.begin(), out.end(), 0.25f);
                v.render (out.data(), block);
                for (int i = 0; i < block; ++i)
                    ASSERT_EQ (out[(size_t) i], 0.25f + expected())
                        << c.name << ", blocks of " << block << ", round " << round << ", sample " << i;
            }
        }
}

// A unison reads a pair's table once for its left and right voice: what each voice plays alone,
// at its own gain, bit for bit, with spread and detune and over several blocks.
TEST (Osc2Block, AUnisonPairPlaysWhatItsVoicesPlayAlone)
{
    for (const int wave : { (int) Osc2Voice::saw, (int) Osc2Voice::square, (int) Osc2Voice::sine, (int) Osc2Voice::triangle })
    {
        Osc2Unison together;
        for (int i = 0; i < 2 * Osc2Unison::max_count; ++i)
        {
            together.voices[i].prepare (48000.0);
            together.voices[i].wave = wave;
            // Integer division gives both voices of a pair the same start phase, which lets one
            // table read serve the two.
            together.voices[i].reset (0.1f * (float) (i / 2));
        }
        together.wave = wave;
        together.count = 3;
        together.detune = 0.4f;
        together.spread = 0.7f;
        together.base_frequency = 331.0f;
        // Copied after the resets and before any rendering, so both sets of voices start from the
        // same state.
        Osc2Unison alone = together;

        for (int block = 0; block < 4; ++block)
        {
            float l1[37] {}, r1[37] {}, l2[37] {}, r2[37] {};
            // Has to come first: rendering sets each voice's frequency and gain for this block,
            // and the lone voices take them over below.
            together.render (l1, r1, 37);
            for (int i = 0; i < 2 * together.count; ++i)
            {
                alone.voices[i].frequency = together.voices[i].frequency;
                alone.voices[i].gain = together.voices[i].gain;
                // Even entries are left and odd ones right. The voices are added in ascending
                // order because float sums depend on the order, and the comparison allows no
                // difference at all.
                alone.voices[i].render (i % 2 == 0 ? l2 : r2, 37);
            }
            // With equal gains, a render that gave both sides the same gain would pass unnoticed.
            ASSERT_NE (together.voices[0].gain, together.voices[1].gain);
            for (int k = 0; k < 37; ++k)
            {
                ASSERT_EQ (l1[k], l2[k]) << "wave " << wave << " block " << block << " sample " << k;
                ASSERT_EQ (r1[k], r2[k]) << "wave " << wave << " block " << block << " sample " << k;
            }
        }
    }
}
} // namespace
} // namespace tessaron
