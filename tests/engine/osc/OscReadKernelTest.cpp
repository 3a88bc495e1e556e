#include "dsp/core/VectorDispatch.h"
#include "engine/osc/OscReadKernel.h"
#include "engine/wavetable/TessaronWaveTable.h"
#include "params/FloatMemo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

using namespace tessaron;

namespace
{
uint32_t pass_bits (float x)
{
    return FloatMemo::bits_of (x);
}

// A table of random frames of 256 samples with six levels.
TessaronWaveTable pass_table (int frames)
{
    juce::Array<float> level0;
    std::mt19937 random ((unsigned) frames);
    std::uniform_real_distribution<float> wave (-1.0f, 1.0f);
    for (int i = 0; i < 256 * frames; ++i)
        level0.add (wave (random));
    TessaronWaveTable table;
    table.build_levels (level0, 256, 6);
    return table;
}

struct PassCase
{
    const char* name;
    bool eight, mask, fade_to_sine;
    int path; // read_pass_taken's number for the shape's path
};

class OscReadKernel : public ::testing::TestWithParam<PassCase>
{
};
} // namespace

// The pass (vector lanes and the one-sample form) gives what the block's separate steps give,
// scan_coordinates, then read_wavetable_points_at_level, then shape_osc_block_panned, bit for bit:
// the coordinates it keeps and the samples it adds. Over every way of taking the coordinates'
// controls and offsets (one for the block or per sample, with and without the wrap and the grid),
// tables of one and of several frames, levels on and between the table's levels and past them,
// points that land on the edges of 0..1, outside them and on NaN, and blocks of every length up
// to 32.
TEST_P (OscReadKernel, OnePassGivesTheSeparateStepsBitForBit)
{
    const auto& pc = GetParam();
    SCOPED_TRACE (vector_level_name());
    std::mt19937 random (91);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f), wide (-1.5f, 1.5f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float edges[] { 0.0f, -0.0f, 1.0f, -0.5f, 0.5f, nan };
    const float levels[] { 0.0f, 2.0f, 2.25f, 5.0f, 7.5f, -1.0f, nan };
    const TessaronWaveTable tables[] { pass_table (1), pass_table (5) };

    for (int round = 0; round < 400; ++round)
    {
        const int n = 1 + round % 32;
        std::vector<float> x (32), y (32), a (32), b (32), bio (32), crush (32), vertical (32), horizontal (32), sine (32);
        for (int i = 0; i < 32; ++i)
        {
            const auto k = (size_t) i;
            x[k] = wide (random), y[k] = wide (random) * 0.5f, a[k] = wide (random), b[k] = wide (random);
            bio[k] = unit (random) < 0.3f ? 0.0f : unit (random);
            const float c = unit (random);
            crush[k] = c < 0.2f ? 0.0f : (c < 0.3f ? -c : 0.2f * c);
            vertical[k] = wide (random) * 0.3f, horizontal[k] = wide (random) * 0.3f;
            sine[k] = wide (random);
            if (unit (random) < 0.1f)
            {
                const float e = edges[random() % 6];
                x[k] = a[k] = e - 0.5f;
                vertical[k] = 0.0f;
            }
        }

        ScanCoordinates c;
        c.x = x.data(), c.y = y.data(), c.a = a.data(), c.b = b.data();
        c.bio = bio.data(), c.crush = crush.data(), c.vertical = vertical.data(), c.horizontal = horizontal.data();
        c.wrap_y = round % 4 == 3;
        c.grid = round % 5 == 4;
        c.fixed_vertical = round % 7 >= 3;
        c.fixed_horizontal = round % 11 >= 5;
        // Now and then the points are taken without the pair, which is not read.
        if (round % 13 >= 8)
        {
            c.without_pair = true;
            c.a = c.b = nullptr;
        }

        const auto& table = tables[round % 2];
        const WavetableLevelRead at { table.get_data(), table.get_frame_length(), table.get_frames(), table.get_levels(),
                                      round % 4 == 0 ? levels[(round / 4) % 7] : 6.0f * unit (random) };
        OscShape s;
        s.gain = 0.05f + 4.0f * unit (random);
        s.k = wide (random);
        s.d = unit (random) * 2.0f - 1.0f;
        s.eight = pc.eight, s.mask = pc.mask, s.fade_to_sine = pc.fade_to_sine;
        s.fade = unit (random);
        const float left = unit (random), right = unit (random);

        std::vector<float> l (32), r (32);
        for (int i = 0; i < 32; ++i)
            l[(size_t) i] = wide (random), r[(size_t) i] = wide (random);

        // The separate steps.
        std::vector<float> ps (32), fs (32), read (32), ls (l), rs (r);
        scan_coordinates (c, ps.data(), fs.data(), n);
        table.get_samples_at_level (ps.data(), fs.data(), at.level, read.data(), n);
        shape_osc_block_panned (s, read.data(), sine.data(), ls.data(), rs.data(), left, right, n);

        std::vector<float> pv (32), fv (32), lv (l), rv (r), po (32), fo (32), lo (l), ro (r);
        read_shape_panned (c, at, s, sine.data(), pv.data(), fv.data(), lv.data(), rv.data(), left, right, n);
        read_shape_panned_scalar (c, at, s, sine.data(), po.data(), fo.data(), lo.data(), ro.data(), left, right, n);

        for (int i = 0; i < n; ++i)
        {
            const auto k = (size_t) i;
            const auto where = ::testing::Message() << "round " << round << ", sample " << i << " of " << n;
            ASSERT_EQ (pass_bits (pv[k]), pass_bits (ps[k])) << where << ": phase";
            ASSERT_EQ (pass_bits (fv[k]), pass_bits (fs[k])) << where << ": frame";
            ASSERT_EQ (pass_bits (lv[k]), pass_bits (ls[k])) << where << ": left";
            ASSERT_EQ (pass_bits (rv[k]), pass_bits (rs[k])) << where << ": right";
            ASSERT_EQ (pass_bits (po[k]), pass_bits (ps[k])) << where << ": phase, one sample at a time";
            ASSERT_EQ (pass_bits (fo[k]), pass_bits (fs[k])) << where << ": frame, one sample at a time";
            ASSERT_EQ (pass_bits (lo[k]), pass_bits (ls[k])) << where << ": left, one sample at a time";
            ASSERT_EQ (pass_bits (ro[k]), pass_bits (rs[k])) << where << ": right, one sample at a time";
        }
    }
}

// Every block takes the pass built for its own way of taking the coordinates, its loop and its
// shape's path: a pass built for more general blocks would give the same samples, only slower, so
// the bit-for-bit test above cannot tell. Over every choice of the offsets, with and
// without the pair, and each thing that rules the usual loop out.
TEST_P (OscReadKernel, EachBlockTakesThePassBuiltForIt)
{
    const auto& pc = GetParam();
    SCOPED_TRACE (vector_level_name());
    struct LoopCase
    {
        bool wrap_y, grid;
        int frame_length, frames;
        bool usual;
    };
    const LoopCase loops[] { { false, false, 256, 5, true },
                             { true, false, 256, 5, false },
                             { false, true, 256, 5, false },
                             { false, false, 256, 1, false },
                             { false, false, 1, 5, false } };
    OscShape s;
    s.eight = pc.eight, s.mask = pc.mask, s.fade_to_sine = pc.fade_to_sine;
    for (const auto& loop : loops)
        for (int bits = 0; bits < 8; ++bits)
        {
            ScanCoordinates c;
            c.wrap_y = loop.wrap_y, c.grid = loop.grid;
            c.without_pair = (bits & 4) != 0;
            c.fixed_vertical = (bits & 2) != 0, c.fixed_horizontal = (bits & 1) != 0;
            const WavetableLevelRead t { nullptr, loop.frame_length, loop.frames, 1, 0.0f };
            const auto taken = read_pass_taken (c, t, s);
            const auto where = ::testing::Message() << "wrap " << loop.wrap_y << ", grid " << loop.grid << ", " << loop.frames
                                                    << " frames of " << loop.frame_length << ", choices " << bits;
            EXPECT_EQ (taken.without_pair, c.without_pair) << where;
            EXPECT_EQ (taken.fixed_vertical, c.fixed_vertical) << where;
            EXPECT_EQ (taken.fixed_horizontal, c.fixed_horizontal) << where;
            EXPECT_EQ (taken.usual, loop.usual) << where;
            EXPECT_EQ (taken.path, pc.path) << where;
        }
}

INSTANTIATE_TEST_SUITE_P (
    Paths, OscReadKernel,
    ::testing::Values (PassCase { "Plain", false, false, false, 0 }, PassCase { "Masked", false, true, false, 1 },
                       PassCase { "FadingToSine", false, false, true, 2 }, PassCase { "MaskedAndFading", false, true, true, 3 },
                       PassCase { "EightBit", true, false, false, 4 }, PassCase { "EightBitGated", true, true, false, 5 }),
    [] (const auto& info) { return std::string (info.param.name); });
