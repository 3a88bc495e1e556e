// The room reverb of eight combs and four all-passes a channel: at 48 kHz the framework's room to
// the bit, and at other rates the same room in seconds, so that its modes, and so the tail a note
// leaves, fall where they fall at 48 kHz.
#include "support/DspTestSignals.h"

#include "fx/reverb/CombReverb.h"
#include "fx/reverb/SimpleReverb.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

namespace tessaron::test
{
namespace comb_reverb
{
namespace
{

// The parameters of call b: every one moving, some by steps, some along ramps.
CombReverb::Parameters parameters_at (int b)
{
    CombReverb::Parameters p;
    p.room_size = 0.3f + 0.6f * (float) ((b * 7) % 40) / 40.0f;
    p.damping = (b / 20) % 2 == 0 ? 0.2f : 0.9f;
    p.wet_level = 0.2f + 0.01f * (float) (b % 50);
    p.dry_level = b < 100 ? 0.3f : 0.0f;
    p.width = (float) (b % 11) / 10.0f;
    return p;
}

juce::Reverb::Parameters framework (const CombReverb::Parameters& p)
{
    juce::Reverb::Parameters f;
    f.roomSize = p.room_size;
    f.damping = p.damping;
    f.wetLevel = p.wet_level;
    f.dryLevel = p.dry_level;
    f.width = p.width;
    return f;
}

// At 48 kHz every delay is the framework's own length, so that the 48 kHz sound of every patch
// with a room stays as it was: 0.4 s of noise bursts in calls of 1 to 300 samples (longer than
// the combs' chunks), every parameter moving, the lines cleared midway.
TEST (CombReverb, At48kHzGivesTheFrameworkRoomsSamplesBitForBit)
{
    constexpr double rate = 48000.0;
    constexpr int total = 19200;
    auto l = make_signal (SignalKind::noise, total, 5), r = make_signal (SignalKind::noise, total, 6);
    for (int i = 0; i < total; ++i)
        if ((i / 2400) % 2 == 1)
            l[(size_t) i] = r[(size_t) i] = 0.0f;
    auto fl = l, fr = r;

    CombReverb room;
    room.prepare (rate);
    juce::Reverb reference;
    reference.setSampleRate (rate);
    const int sizes[] = { 32, 1, 7, 300, 33, 64, 32, 32 };
    int b = 0;
    for (int start = 0; start < total; ++b)
    {
        const int n = std::min (sizes[b % 8], total - start);
        if (b == 60)
        {
            room.reset();
            reference.reset();
        }
        const auto p = parameters_at (b);
        room.set_parameters (p);
        reference.setParameters (framework (p));
        room.process_stereo (l.data() + start, r.data() + start, n);
        reference.processStereo (fl.data() + start, fr.data() + start, n);
        start += n;
    }
    int first_apart = -1;
    for (int i = 0; i < total && first_apart < 0; ++i)
        if (std::memcmp (&l[(size_t) i], &fl[(size_t) i], sizeof (float)) != 0
            || std::memcmp (&r[(size_t) i], &fr[(size_t) i], sizeof (float)) != 0)
            first_apart = i;
    EXPECT_EQ (first_apart, -1) << "left " << l[(size_t) std::max (first_apart, 0)] << " against "
                                << fl[(size_t) std::max (first_apart, 0)];
    EXPECT_GT (*std::max_element (fl.begin() + total / 2, fl.end()), 0.05f) << "the room is silent";
}

// The frequency, near `near` Hz, where a lone comb (the feedback of size 0.6, the block's damping
// as the room is handed it at the rate) rings the most: its impulse response's spectrum searched
// on a grid, then the peak of the parabola through the grid's highest point and its neighbours
// (on 1 / |H|^2, a cosine there).
double comb_mode_hz (double rate, int lane, float damping, double near)
{
    SimpleReverb block;
    block.prepare (rate);
    CombReverb room;
    CombReverb::Parameters p;
    p.damping = block.damping_at_rate (damping);
    room.set_parameters (p);
    room.prepare (rate);
    auto& bank = room.bank();
    const int total = (int) (2.5 * rate);
    std::vector<float> response ((size_t) total);
    constexpr int chunk = 32;
    float input[chunk] = {}, damp[chunk], feedback[chunk], out[chunk * CombBank::lanes];
    std::fill (std::begin (damp), std::end (damp), p.damping * 0.4f);
    std::fill (std::begin (feedback), std::end (feedback), 0.6f * 0.28f + 0.7f);
    for (int start = 0; start < total; start += chunk)
    {
        input[0] = start == 0 ? 1.0f : 0.0f;
        const int n = std::min (chunk, total - start);
        run_comb_bank (bank, input, damp, feedback, out, n);
        for (int k = 0; k < n; ++k)
            response[(size_t) (start + k)] = out[k * CombBank::lanes + lane];
    }
    const auto inverse_power = [&] (double hz) {
        std::complex<double> sum = 0.0;
        const std::complex<double> turn = std::polar (1.0, -2.0 * M_PI * hz / rate);
        std::complex<double> w = 1.0;
        for (int i = 0; i < total; ++i, w *= turn)
            sum += (double) response[(size_t) i] * w;
        return 1.0 / std::norm (sum);
    };
    constexpr double step = 0.25;
    double best = 0.0, lowest = 1.0e300;
    for (double hz = near - 12.0; hz <= near + 12.0; hz += step)
        if (const double v = inverse_power (hz); v < lowest)
            lowest = v, best = hz;
    const double below = inverse_power (best - step), above = inverse_power (best + step);
    return best + 0.5 * step * (below - above) / (below - 2.0 * lowest + above);
}

// A comb's modes are 1.7 Hz wide at size 0.6: its length cut to whole samples, or its damping's
// own delay left to the rate, moves them by a good part of that high up. In seconds, a mode is
// where it is at 48 kHz to within what the interpolators' delays bend high up.
TEST (CombReverbComb, RingsAtTheSameFrequencyInHzAtEveryRate)
{
    struct Case
    {
        int lane, mode;
        float damping;
        double within_hz;
    };
    for (const auto& c :
         { Case { 0, 25, 0.0f, 0.02 }, Case { 0, 80, 0.0f, 0.08 }, Case { 13, 40, 0.5f, 0.03 }, Case { 5, 75, 1.0f, 0.08 } })
    {
        const double length = CombReverb::comb_delay (c.lane, 48000.0) / 48000.0;
        const double reference = comb_mode_hz (48000.0, c.lane, c.damping, c.mode / length);
        for (const double rate : { 44100.0, 96000.0 })
        {
            const double hz = comb_mode_hz (rate, c.lane, c.damping, reference);
            std::printf ("comb %d's mode %d, damping %.1f: %.3f Hz at 48 kHz, %.3f at %g\n", c.lane, c.mode, (double) c.damping,
                         reference, hz, rate / 1000.0);
            EXPECT_NEAR (hz, reference, c.within_hz)
                << "comb " << c.lane << "'s mode " << c.mode << ", damping " << c.damping << " at " << rate / 1000.0 << " kHz";
        }
    }
}

// The level, in dB, of what the room (size 0.6) still rings 0.5 to 1.0 s after a note's partials
// below 3.4 kHz (1/k in level, held 1 s, ended over 5 ms) stop.
double ringing_db (double rate, int note, float damp)
{
    SimpleReverb room;
    room.prepare (rate);
    room.size = 0.6f;
    room.damp = damp;
    room.width = 1.0f;
    const double f0 = 440.0 * std::pow (2.0, (note - 69) / 12.0);
    const int held = (int) (1.0 * rate), fade = (int) (0.005 * rate), total = held + (int) (1.0 * rate);
    std::vector<float> l ((size_t) total, 0.0f), r;
    for (int k = 1; k * f0 < 3400.0; ++k)
    {
        const std::complex<double> turn = std::polar (1.0, 2.0 * M_PI * k * f0 / rate);
        std::complex<double> w = 1.0;
        for (int i = 0; i < held; ++i, w *= turn)
        {
            const double edge = i < held - fade ? 1.0 : (double) (held - i) / fade;
            l[(size_t) i] += (float) (0.2 / k * edge * w.imag());
        }
    }
    r = l;
    for (int start = 0; start < total; start += 32)
    {
        const int n = std::min (32, total - start);
        auto io = StereoBuffer::view (l.data() + start, r.data() + start, n);
        room.process (io, io, n);
    }
    double energy = 0.0;
    for (int i = held + (int) (0.5 * rate); i < total; ++i)
        energy += (double) l[(size_t) i] * l[(size_t) i] + (double) r[(size_t) i] * r[(size_t) i];
    return 10.0 * std::log10 (energy / (0.5 * rate) + 1.0e-30);
}

// How loud a tail is partway down depends on where a note's partials fall among the combs'
// narrow modes; with the combs' lengths cut to whole samples that moved from rate to rate (at 48
// kHz C4's ringing was 1.06 dB under 44.1 kHz's, 0.79 dB on average over the octave). With the
// lengths in seconds, every note's tail reads at each rate as at 48 kHz.
TEST (SimpleReverbEngine, ANotesTailRingsAsLoudAtEveryRate)
{
    for (const float damp : { 0.5f, 1.0f })
        for (const double rate : { 44100.0, 96000.0, 192000.0 })
        {
            double worst = 0.0, sum = 0.0;
            int worst_note = 0, notes = 0;
            for (int note = 60; note <= 72; ++note, ++notes)
            {
                const double apart = std::abs (ringing_db (rate, note, damp) - ringing_db (48000.0, note, damp));
                sum += apart;
                if (apart > worst)
                    worst = apart, worst_note = note;
            }
            std::printf ("damping %.1f at %g kHz: the ringing from 48 kHz's on average %.3f dB, at most %.3f (note %d)\n",
                         (double) damp, rate / 1000.0, sum / notes, worst, worst_note);
            EXPECT_LT (worst, 0.25) << "note " << worst_note << ", damping " << damp << " at " << rate / 1000.0 << " kHz";
            EXPECT_LT (sum / notes, 0.1) << "on average, damping " << damp << " at " << rate / 1000.0 << " kHz";
        }
}

} // namespace
} // namespace comb_reverb
} // namespace tessaron::test
