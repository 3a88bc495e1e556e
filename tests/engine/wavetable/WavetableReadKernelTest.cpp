/*
 * Checks that the two block reads of a wavetable return the same bits as its one-point read, so
 * that callers may use either. Each test fills a table with seeded random samples, runs a block
 * read over arrays of points, then calls get_sample for each point and compares the results.
 * Tables of 1, 2 and 16 frames are tried. A failure prints the point and the reader target in use.
 */
#include "engine/wavetable/TessaronWaveTable.h"
#include "engine/wavetable/WavetableReadKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace tessaron;

namespace
{
// Comparing bits is stricter than == for zeros, as it tells 0.0f from -0.0f, and it lets two NaNs
// of the same pattern match, which == never does.
uint32_t bits_of (float x)
{
    uint32_t b = 0;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

// A table of random frames of 2048 samples with ten levels.
TessaronWaveTable random_table (int frames)
{
    juce::Array<float> level0;
    // The frame count is also the seed, so a failing run can be repeated with the same samples.
    std::mt19937 random (frames);
    std::uniform_real_distribution<float> wave (-1.0f, 1.0f);
    for (int i = 0; i < 2048 * frames; ++i)
        level0.add (wave (random));
    TessaronWaveTable table;
    table.build_levels (level0, 2048, 10);
    return table;
}
} // namespace

// The block read (vector lanes and the scalar tail) gives exactly the samples of the one-point
// read, for points inside, on the edges of and outside the table, NaN included.
TEST (WavetableReadKernel, BlockReadsAreTheOnePointReadsBitForBit)
{
    for (int frames : { 1, 2, 16 })
    {
        juce::Array<float> level0;
        std::mt19937 random (frames);
        std::uniform_real_distribution<float> wave (-1.0f, 1.0f);
        for (int i = 0; i < 2048 * frames; ++i)
            level0.add (wave (random));
        TessaronWaveTable table;
        table.build_levels (level0, 2048, 10);
        ASSERT_FALSE (table.is_empty());

        const float nan = std::numeric_limits<float>::quiet_NaN();
        std::vector<float> phase, frame, level;
        // Each edge value meets each value of the other two lists: 7 * 6 * 7 = 294 points.
        // 0.99999994f is the largest float below 1, the last phase before the end.
        for (float p : { 0.0f, -0.0f, 1.0f, 0.99999994f, -0.5f, 2.0f, nan })
            for (float f : { 0.0f, 0.5f, 1.0f, -1.0f, 1.5f, nan })
                for (float l : { 0.0f, 0.3f, 9.0f, 9.5f, 20.0f, -1.0f, nan })
                {
                    phase.push_back (p);
                    frame.push_back (f);
                    level.push_back (l);
                }
        // Both ranges reach past the table on either side; about one draw in six from unit lies
        // outside 0 to 1.
        std::uniform_real_distribution<float> unit (-0.1f, 1.1f), lv (-0.5f, 10.5f);
        for (int i = 0; i < 3001; ++i)
        {
            phase.push_back (unit (random));
            frame.push_back (unit (random));
            level.push_back (lv (random));
        }

        const int n = (int) phase.size();
        std::vector<float> out ((size_t) n);
        // The 3295 points make 89 blocks of 37 and a last one of 2. As 37 is odd, samples are left
        // over for the tail: one with 4 lanes, five with 8.
        for (int start = 0; start < n; start += 37)
        {
            const int count = std::min (37, n - start);
            table.get_samples_at (phase.data() + start, frame.data() + start, level.data() + start, out.data() + start, count);
        }
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (bits_of (out[(size_t) i]),
                       bits_of (table.get_sample (phase[(size_t) i], frame[(size_t) i], level[(size_t) i])))
                << "frames " << frames << " at " << phase[(size_t) i] << ", " << frame[(size_t) i] << ", " << level[(size_t) i]
                << " (" << wavetable_reader_target() << ")";
    }
}

// With one level for the whole block the read gives the one-point reads bit for bit, at levels on,
// between and beyond the table's (NaN included), for blocks of every length up to 32.
TEST (WavetableReadKernel, ReadsAtOneLevelAreTheOnePointReadsBitForBit)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int frames : { 1, 2, 16 })
    {
        const auto table = random_table (frames);
        ASSERT_FALSE (table.is_empty());
        std::mt19937 random (100 + frames);
        std::uniform_real_distribution<float> unit (-0.1f, 1.1f);
        // Lengths 1 to 32 cover blocks shorter than a vector, whole multiples of one and the
        // remainders between.
        for (float level : { 0.0f, -0.0f, 0.25f, 3.0f, 8.75f, 9.0f, 9.5f, 20.0f, -1.0f, nan })
            for (int n = 1; n <= 32; ++n)
            {
                std::vector<float> phase ((size_t) n), frame ((size_t) n), out ((size_t) n);
                for (int i = 0; i < n; ++i)
                    phase[(size_t) i] = unit (random), frame[(size_t) i] = unit (random);
                table.get_samples_at_level (phase.data(), frame.data(), level, out.data(), n);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (bits_of (out[(size_t) i]), bits_of (table.get_sample (phase[(size_t) i], frame[(size_t) i], level)))
                        << "frames " << frames << " level " << level << " at " << phase[(size_t) i] << ", " << frame[(size_t) i]
                        << " (" << wavetable_reader_target() << ")";
            }
    }
}
