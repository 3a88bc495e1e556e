#include "dsp/shaping/OrbModState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tessaron;

namespace
{
// Plays a two-tone stereo input through the state in blocks of `block`, from sample `start`.
std::vector<float> play (OrbModState& s, int start, int n, int block)
{
    std::vector<float> left ((size_t) n), right ((size_t) n), out;
    for (int i = 0; i < n; ++i)
    {
        const double t = (start + i) / 48000.0;
        left[(size_t) i] = (float) (0.4 * std::sin (2.0 * M_PI * 330.0 * t));
        right[(size_t) i] = (float) (0.3 * std::sin (2.0 * M_PI * 517.0 * t + 1.0));
    }
    for (int done = 0; done < n; done += block)
    {
        const int m = std::min (block, n - done);
        auto io = StereoBuffer::view (left.data() + done, right.data() + done, m);
        s.process (io, m);
    }
    for (int i = 0; i < n; ++i)
    {
        out.push_back (left[(size_t) i]);
        out.push_back (right[(size_t) i]);
    }
    return out;
}

double largest_difference (const std::vector<float>& a, const std::vector<float>& b)
{
    double d = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        d = std::max (d, (double) std::abs (a[i] - b[i]));
    return d;
}
} // namespace

// A mix settled at exactly 0 takes a short way (the shifted input only, the modulator stepped
// over whole blocks); a mix a hair above 0 takes the sample-by-sample way. Both must leave the
// same modulator phase and filter states behind, so the stage sounds the same once mixed in.
TEST (OrbModState, MixedOutTheModulatorMovesOnAsIfItWereHeard)
{
    for (const int block : { 1, 7, 32, 256 })
    {
        OrbModState quiet, heard;
        for (auto* s : { &quiet, &heard })
        {
            s->prepare (48000.0);
            s->reset();
        }
        quiet.set (0.8f, 0.5f, 220.0f, 0.0f, 3.0f, 0.0f);
        heard.set (0.8f, 0.5f, 220.0f, 0.0f, 3.0f, 1.0e-30f);

        const int mixed_out = 4801;
        const auto quiet_out = play (quiet, 0, mixed_out, block);
        const auto heard_out = play (heard, 0, mixed_out, block);
        EXPECT_LT (largest_difference (quiet_out, heard_out), 1.0e-6) << "block " << block << ": mixed out";

        quiet.set (0.8f, 0.5f, 220.0f, 0.0f, 3.0f, 1.0f);
        heard.set (0.8f, 0.5f, 220.0f, 0.0f, 3.0f, 1.0f);
        const auto quiet_in = play (quiet, mixed_out, 4096, block);
        const auto heard_in = play (heard, mixed_out, 4096, block);
        EXPECT_LT (largest_difference (quiet_in, heard_in), 1.0e-5) << "block " << block << ": mixed in";

        // The mixed-in part is the modulated signal, not the input again.
        double level = 0.0;
        for (size_t i = 2 * 2048; i < quiet_in.size(); ++i)
            level = std::max (level, (double) std::abs (quiet_in[i]));
        EXPECT_GT (level, 0.05) << "block " << block;
    }
}

// A cell of the 32-sample grid cut into pieces (a host's blocks) gives the samples of the cell
// run whole: the guards against denormals on the networks' and the high-pass's memories run only
// where a piece ends its cell, alone and two together. A quiet tail falls through the guards'
// 1e-8; the same pieces guarded at every end apart from the whole cells.
TEST (OrbModState, ACellCutIntoPiecesPlaysAsTheWholeCell)
{
    constexpr int cells = 96, length = cells * 32;
    const auto run = [&] (const std::vector<int>& pieces, bool every_piece, bool two) {
        OrbModState s[2];
        std::vector<float> x[4];
        for (int c = 0; c < 4; ++c)
        {
            s[c / 2].prepare (48000.0);
            s[c / 2].reset();
            s[c / 2].set (0.8f, 0.5f, 220.0f, 0.0f, 3.0f, c < 2 ? 1.0f : 0.0f);
            for (int i = 0; i < length; ++i)
                x[c].push_back ((float) (1.0e-5 * std::sin (0.05 * i * (c + 1)) * std::exp (-i / 250.0)));
        }
        for (int start = 0, k = 0; start < length; ++k)
        {
            const int n = pieces[(size_t) k % pieces.size()];
            for (auto& state : s)
                state.set_ends_cell (every_piece || (start + n) % 32 == 0);
            auto a = StereoBuffer::view (x[0].data() + start, x[1].data() + start, n);
            auto b = StereoBuffer::view (x[2].data() + start, x[3].data() + start, n);
            if (two)
                s[0].process_two (s[1], a, b, n);
            else
            {
                s[0].process (a, n);
                s[1].process (b, n);
            }
            start += n;
        }
        return std::vector<std::vector<float>> (std::begin (x), std::end (x));
    };
    for (const bool two : { false, true })
    {
        SCOPED_TRACE (two ? "two together" : "each alone");
        const auto whole = run ({ 32 }, false, two);
        for (const auto& pieces : std::vector<std::vector<int>> { { 1 }, { 7, 7, 7, 7, 4 }, { 25, 7 } })
            EXPECT_EQ (run (pieces, false, two), whole) << "first piece " << pieces[0];
        EXPECT_NE (run ({ 7, 7, 7, 7, 4 }, true, two), whole) << "the tail never reaches the guards";
    }
}

// Two states run together give each one's samples and leave each as it would be alone: both
// mixed out (the short way, shared), one mixed out and one heard, and a mix gliding to 0.
TEST (OrbModState, TwoTogetherGiveTheSamplesOfEachAlone)
{
    struct Case
    {
        const char* name;
        float first_mix, second_early, second_late;
    };
    for (const auto& c : { Case { "both_mixed_out", 0.0f, 0.0f, 0.0f }, Case { "one_heard", 0.0f, 0.6f, 0.6f },
                           Case { "gliding_out", 0.0f, 1.0f, 0.0f } })
    {
        SCOPED_TRACE (c.name);
        OrbModState together[2], alone[2];
        for (auto* s : { &together[0], &together[1], &alone[0], &alone[1] })
        {
            s->prepare (48000.0);
            s->reset();
        }
        std::vector<float> channels[2][2], expected[2][2];
        for (int v = 0; v < 2; ++v)
            for (int ch = 0; ch < 2; ++ch)
            {
                channels[v][ch].resize (4000);
                for (size_t i = 0; i < channels[v][ch].size(); ++i)
                    channels[v][ch][i] = (float) (0.4 * std::sin (0.01 * (double) (i * (size_t) (3 + v + 2 * ch))));
                expected[v][ch] = channels[v][ch];
            }
        int done = 0;
        for (int k = 0; done < 4000; ++k)
        {
            const int n = std::min (1 + (k * 13) % 32, 4000 - done);
            // The second state's mix goes to 0 part-way (its smoother glides down to it).
            const float mixes[2] = { c.first_mix, done < 1500 ? c.second_early : c.second_late };
            for (int v = 0; v < 2; ++v)
                for (auto* s : { &together[v], &alone[v] })
                    s->set (0.0f, v == 0 ? 0.0f : 0.93f, 110.0f * (float) (v + 1), 0.0f, v == 0 ? 0.0f : 0.227f, mixes[v]);
            auto io0 = StereoBuffer::view (channels[0][0].data() + done, channels[0][1].data() + done, n);
            auto io1 = StereoBuffer::view (channels[1][0].data() + done, channels[1][1].data() + done, n);
            together[0].process_two (together[1], io0, io1, n);
            for (int v = 0; v < 2; ++v)
            {
                auto io = StereoBuffer::view (expected[v][0].data() + done, expected[v][1].data() + done, n);
                alone[v].process (io, n);
            }
            done += n;
        }
        for (int v = 0; v < 2; ++v)
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ (channels[v][ch], expected[v][ch]) << "voice " << v << " channel " << ch;
        // Heard afterwards, each state carries on from where its own run left it.
        for (int v = 0; v < 2; ++v)
        {
            together[v].set (0.8f, 0.5f, 220.0f, 0.0f, 3.0f, 1.0f);
            alone[v].set (0.8f, 0.5f, 220.0f, 0.0f, 3.0f, 1.0f);
            EXPECT_EQ (play (together[v], 4000, 2000, 32), play (alone[v], 4000, 2000, 32)) << "voice " << v;
        }
    }
}

namespace
{
/** The level of a sine at `freq` after the state, mixed out (the phase-shifted input alone),
    over the second half of 0.4 s, against its level in. */
double mixed_out_gain (double rate, double freq)
{
    OrbModState s;
    s.prepare (rate);
    s.reset();
    s.set (0.0f, 0.0f, 100.0f, 0.0f, 0.0f, 0.0f);
    const int n = (int) (0.4 * rate);
    std::vector<float> left ((size_t) n), right ((size_t) n);
    for (int i = 0; i < n; ++i)
        left[(size_t) i] = right[(size_t) i] = (float) (0.1 * std::sin (2.0 * M_PI * freq * i / rate));
    for (int done = 0; done < n; done += 32)
    {
        auto io = StereoBuffer::view (left.data() + done, right.data() + done, std::min (32, n - done));
        s.process (io, io.size());
    }
    double sum = 0.0;
    for (int i = n / 2; i < n; ++i)
        sum += (double) left[(size_t) i] * left[(size_t) i];
    return std::sqrt (2.0 * sum / (n - n / 2)) / 0.1;
}
} // namespace

// The DC blockers at the state's input keep their corner in Hz at every rate: the gain at 38 Hz
// against 200 Hz is the same at 8, 48 and 192 kHz, to half a decibel (the phase-shifting pair's
// own low edge moves it by a third of one at 8 kHz; a corner kept per sample moves it by 3 to 8).
TEST (OrbModState, TheLowCornerStaysAtItsFrequencyAtEveryRate)
{
    const auto low_edge_db = [] (double rate) {
        return 20.0 * std::log10 (mixed_out_gain (rate, 38.0) / mixed_out_gain (rate, 200.0));
    };
    const double at_48k = low_edge_db (48000.0);
    EXPECT_LT (at_48k, -1.0) << "the corner lies near 38 Hz";
    for (double rate : { 8000.0, 192000.0 })
        EXPECT_NEAR (low_edge_db (rate), at_48k, 0.5) << "at " << rate << " Hz";
}

// The output's 10 Hz high-pass keeps its corner above 48 kHz: a bass tone through the mixed-out
// state passes as at 48 kHz, to 0.05 dB, at 96, 192 and 384 kHz. In float sections its
// coefficients lose the corner (at 384 kHz 65 Hz 0.2 dB low) and its memory the tone's level.
TEST (OrbModState, TheHighPassPassesABassToneAsAt48kHzAtHighRates)
{
    for (const double freq : { 30.0, 65.4 })
    {
        const double at_48k = mixed_out_gain (48000.0, freq);
        for (const double rate : { 96000.0, 192000.0, 384000.0 })
            EXPECT_NEAR (20.0 * std::log10 (mixed_out_gain (rate, freq) / at_48k), 0.0, 0.05)
                << freq << " Hz at " << rate << " Hz";
    }
}

namespace
{
/** The first harmonics of a 60 Hz note bent by the chainsaw at its own pitch (the filter
    section's SAW B setting), amplitudes over the second half of a second at the rate. */
std::vector<double> orbit_harmonics (double rate)
{
    OrbModState s;
    s.prepare (rate);
    s.reset();
    s.set (0.25f, 0.93f, 60.0f, 0.0f, 0.0f, 1.0f);
    const int n = (int) rate;
    std::vector<float> left ((size_t) n), right ((size_t) n);
    for (int i = 0; i < n; ++i)
        left[(size_t) i] = right[(size_t) i] = (float) (0.3 * std::sin (2.0 * M_PI * 60.0 * i / rate));
    for (int done = 0; done < n; done += 32)
    {
        auto io = StereoBuffer::view (left.data() + done, right.data() + done, std::min (32, n - done));
        s.process (io, io.size());
    }
    std::vector<double> amplitudes;
    for (int h = 1; h <= 8; ++h)
    {
        double re = 0.0, im = 0.0;
        for (int i = n / 2; i < n; ++i)
        {
            re += left[(size_t) i] * std::cos (2.0 * M_PI * 60.0 * h * i / rate);
            im += left[(size_t) i] * std::sin (2.0 * M_PI * 60.0 * h * i / rate);
        }
        amplitudes.push_back (2.0 * std::hypot (re, im) / (n - n / 2));
    }
    return amplitudes;
}
} // namespace

// A bass note's waveform after the chainsaw is the same at every rate above 48 kHz as at 48: its
// Hilbert pairs keep their band in Hz. Kept per sample, the band starts near 80 Hz at 192 kHz,
// the envelope of a 60 Hz note swings with each cycle and its harmonics move (the fourth from
// 0.18 of the fundamental to 0.05). The fundamental itself within 0.05 dB (through float sections
// the output's high-pass left it 0.11 dB low at 192 kHz and 0.24 at 384).
TEST (OrbModState, ABassNotesHarmonicsAreTheSameAtEveryRate)
{
    const auto at_48k = orbit_harmonics (48000.0);
    ASSERT_GT (at_48k[0], 0.1);
    for (const double rate : { 96000.0, 192000.0, 384000.0 })
    {
        const auto at = orbit_harmonics (rate);
        EXPECT_NEAR (20.0 * std::log10 (at[0] / at_48k[0]), 0.0, 0.05) << "the fundamental at " << rate << " Hz";
        for (size_t h = 1; h < at.size(); ++h)
            EXPECT_NEAR (at[h] / at[0], at_48k[h] / at_48k[0], 0.01) << "harmonic " << h + 1 << " at " << rate << " Hz";
    }
}
