#include "dsp/shaping/ChainsawOscillator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace tessaron
{
namespace
{

// Control 0 plays the base frequency, 1 an octave up, and in between both sines.
struct ControlCase
{
    float control;
    double low_share;
};

class ChainsawControl : public ::testing::TestWithParam<ControlCase>
{
};

TEST_P (ChainsawControl, MixesTheOctavesByTheFraction)
{
    const auto c = GetParam();
    constexpr double rate = 48000.0, base = 100.0;
    ChainsawOscillator osc;
    osc.prepare (rate);
    osc.reset();
    osc.set (c.control, 0.0f, (float) base, 0.0f);

    std::complex<double> low = 0.0, high = 0.0;
    const int n = 4800;
    for (int i = 0; i < n; ++i)
    {
        const double y = osc.next();
        low += y * std::polar (1.0, -2.0 * M_PI * base * i / rate);
        high += y * std::polar (1.0, -4.0 * M_PI * base * i / rate);
    }
    EXPECT_NEAR (2.0 * std::abs (low) / n, 0.9975 * c.low_share, 0.01);
    EXPECT_NEAR (2.0 * std::abs (high) / n, 0.9975 * (1.0 - c.low_share), 0.01);
}

INSTANTIATE_TEST_SUITE_P (Controls, ChainsawControl,
                          ::testing::Values (ControlCase { 0.0f, 1.0 }, ControlCase { 0.5f, 0.5 }, ControlCase { 0.75f, 0.25 },
                                             ControlCase { 1.0f, 0.0 }));

// After half an hour of play at 20 kHz the phase is still exact: it is wrapped in double
// precision, so the increment never drowns in the accumulator's rounding.
TEST (ChainsawPhase, StaysExactAfterLongPlay)
{
    constexpr double rate = 48000.0, hz = 20000.0;
    ChainsawOscillator osc;
    osc.prepare (rate);
    osc.reset();
    osc.set (0.0f, 0.0f, (float) hz, 0.0f);

    const long long samples = 48000LL * 1800;
    for (long long i = 0; i < samples; ++i)
        osc.next();

    // The base frequency as the oscillator stores it (single precision).
    const double increment = (double) (float) hz / rate;
    for (int k = 1; k <= 64; ++k)
    {
        const double phase = std::fmod (increment * (double) (samples + k), 1.0);
        ASSERT_NEAR (osc.next(), poly_sin_cycles (phase), 2.0e-3) << k;
    }
}

// Skipping samples moves the oscillator on exactly as playing them does, while the control glides
// across octaves and once it has settled (in an even and in an odd octave); at an everyday base
// frequency and at one whose increments pass what 32-bit truncation can hold.
TEST (ChainsawPhase, SkippingIsPlayingUnheard)
{
    for (const float base : { 311.0f, 1.0e14f })
    {
        SCOPED_TRACE (base);
        ChainsawOscillator played, skipped;
        for (auto* o : { &played, &skipped })
        {
            o->prepare (48000.0);
            o->reset();
            o->set (0.2f, 0.0f, base, 3.0f);
        }
        for (int block = 0; block < 400; ++block)
        {
            // A new control every block at first, then one every 100 blocks (long enough to settle).
            const int which = block < 40 ? block % 3 : (block / 100) % 3;
            const float control = which == 0 ? 0.2f : (which == 1 ? 2.7f : 1.1f);
            played.set (control, 0.5f, base, 3.0f);
            skipped.set (control, 0.5f, base, 3.0f);
            const int n = 1 + (block * 13) % 64;
            for (int i = 0; i < n; ++i)
                played.next();
            skipped.skip (n);
            ASSERT_EQ (played.next(), skipped.next()) << block;
        }
    }
}

// Two oscillators skipped together move on as each does playing: with different bases, one
// control gliding while the other has settled, both settled, and a base whose increments pass
// what 32-bit truncation holds (that one steps alone); block lengths of every remainder of four.
TEST (ChainsawPhase, SkippingTwoTogetherIsPlayingEachUnheard)
{
    struct Pair
    {
        float base[2];
    };
    for (const auto& pair : { Pair { { 311.0f, 97.0f } }, Pair { { 311.0f, 1.0e14f } }, Pair { { 1.0e14f, 5000.0f } } })
    {
        SCOPED_TRACE (testing::Message() << pair.base[0] << ", " << pair.base[1]);
        ChainsawOscillator played[2], skipped[2];
        for (int k = 0; k < 2; ++k)
            for (auto* o : { &played[k], &skipped[k] })
            {
                o->prepare (48000.0);
                o->reset();
                o->set (0.2f, 0.0f, pair.base[k], 3.0f);
            }
        for (int block = 0; block < 400; ++block)
        {
            const int n = 1 + (block * 13) % 64;
            for (int k = 0; k < 2; ++k)
            {
                // The second oscillator's control changes 50 blocks after the first one's.
                const int at = block - 50 * k;
                const int which = at < 40 ? (at < 0 ? 0 : at % 3) : (at / 100) % 3;
                const float control = which == 0 ? 0.2f : (which == 1 ? 2.7f : 1.1f);
                played[k].set (control, 0.5f, pair.base[k], 3.0f);
                skipped[k].set (control, 0.5f, pair.base[k], 3.0f);
                for (int i = 0; i < n; ++i)
                    played[k].next();
            }
            ChainsawOscillator::skip_two (skipped[0], skipped[1], n);
            for (int k = 0; k < 2; ++k)
                ASSERT_EQ (played[k].next(), skipped[k].next()) << "block " << block << ", oscillator " << k;
        }
    }
}

// An oscillator that has played with other settings, once reset and given new ones, plays what a
// fresh one with those settings plays: each of the inputs its increments follow from changes in
// turn (the octave offset, the base, the offset in hertz, the rate), and the control's octave.
TEST (ChainsawPhase, NewSettingsAfterAResetPlayAsOnAFreshOscillator)
{
    struct Settings
    {
        const char* name;
        double rate;
        float control, octave_offset, base, offset;
    };
    const Settings first { "first", 48000.0, 0.2f, 0.0f, 311.0f, 3.0f };
    for (const auto& then :
         { Settings { "octave_offset", 48000.0, 0.2f, 1.0f, 311.0f, 3.0f },
           Settings { "base", 48000.0, 0.2f, 0.0f, 440.0f, 3.0f }, Settings { "offset", 48000.0, 0.2f, 0.0f, 311.0f, 0.227f },
           Settings { "rate", 96000.0, 0.2f, 0.0f, 311.0f, 3.0f }, Settings { "octave", 48000.0, 1.2f, 0.0f, 311.0f, 3.0f } })
    {
        SCOPED_TRACE (then.name);
        ChainsawOscillator used, fresh;
        used.prepare (first.rate);
        used.reset();
        used.set (first.control, first.octave_offset, first.base, first.offset);
        for (int i = 0; i < 300; ++i)
            used.next();
        used.prepare (then.rate);
        used.reset();
        fresh.prepare (then.rate);
        fresh.reset();
        for (auto* o : { &used, &fresh })
            o->set (then.control, then.octave_offset, then.base, then.offset);
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ (used.next(), fresh.next()) << i;
    }
}

} // namespace
} // namespace tessaron
