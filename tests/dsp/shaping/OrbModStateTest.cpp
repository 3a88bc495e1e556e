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
