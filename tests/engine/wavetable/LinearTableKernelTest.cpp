/*
 * Holds the block readers of LinearTable to the exact bits that processSampleUnchecked gives for
 * the matching table. One set of inputs is read through every table by the single read, the scalar
 * and vector blocks and their paired forms. Each block call adds into a buffer that already holds
 * values, so accumulation is checked along with the read. The checks form a chain: scalar results
 * are compared with the framework's value, vector results with the scalar ones.
 */
#include "dsp/core/VectorDispatch.h"
#include "engine/wavetable/BandlimitedWaveLookupTables.h"
#include "engine/wavetable/LinearTableKernel.h"
#include "params/FloatMemo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace tessaron;

namespace
{
// Comparing bits tells 0.0f from -0.0f, which == treats as equal.
uint32_t linear_bits (float x) { return FloatMemo::bits_of (x); }

// Inputs over 0..1: its ends, every point of the table and the inputs just beside them, and
// random ones between.
std::vector<float> table_inputs_to_try()
{
    std::vector<float> x { 0.0f, 1.0f, 0.5f, std::nextafter (1.0f, 0.0f), std::nextafter (0.0f, 1.0f) };
    const int points = BandlimitedWaveLookupTables::table_points;
    // Steps of 7 over 1024 points visit 0, 7, ... 1022. The last point, 1023, is x = 1, which the
    // list above already holds.
    for (int k = 0; k < points; k += 7)
    {
        const float p = (float) k / (float) (points - 1);
        x.push_back (p);
        x.push_back (std::nextafter (p, 1.0f));
        // Below 0 lies outside the range, and nextafter from 0 towards 0 would only repeat 0.
        if (p > 0.0f)
            x.push_back (std::nextafter (p, 0.0f));
    }
    std::mt19937 random (5);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (int i = 0; i < 2000; ++i)
        x.push_back (unit (random));
    return x;
}
} // namespace

// Every table of the classic waves at three rates, read over a block (vector lanes and the
// one-input read, alone and in pairs) gives exactly what the framework's table gives for each
// input, so the oscillator reads the same samples whichever it takes.
TEST (LinearTableKernel, BlockReadsGiveTheFrameworkTablesReadsBitForBit)
{
    SCOPED_TRACE (vector_level_name());
    const auto x = table_inputs_to_try();
    // The count is odd (5 + 147 + 147 + 146 + 2000 = 2445), so any even number of lanes leaves a
    // remainder for the block readers to finish.
    const int n = (int) x.size();
    // The second table of a pair gets its own inputs, so a reader that used one position for both
    // tables would fail.
    std::vector<float> reversed (x.rbegin(), x.rend());
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto tables = BandlimitedWaveLookupTables::get_for_sample_rate (rate);
        struct Pair
        {
            const BandlimitedWaveLookupTables::Table* table;
            LinearTable linear;
        };
        std::vector<Pair> all { { &tables->get_sine(), tables->get_linear_sine() } };
        for (int band = 0; band < tables->band_count(); ++band)
        {
            all.push_back ({ tables->get_triangle (band), tables->get_linear_triangle (band) });
            all.push_back ({ tables->get_rising_saw (band), tables->get_linear_rising_saw (band) });
            all.push_back ({ tables->get_falling_saw (band), tables->get_linear_falling_saw (band) });
        }
        // One past the last band must give a null table.
        EXPECT_EQ (tables->get_linear_triangle (tables->band_count()).data, nullptr);

        for (size_t k = 0; k < all.size(); ++k)
        {
            const auto& [table, linear] = all[k];
            // The last table is paired with the first, the sine.
            const auto& other = all[(k + 1) % all.size()];
            const float gain = 0.3f + 0.01f * (float) k;
            std::vector<float> start (x.size());
            for (size_t i = 0; i < start.size(); ++i)
                start[i] = 0.001f * (float) i - 0.5f;
            std::vector<float> vector (start), scalar (start), pairs (start), pairsScalar (start);
            add_table_reads (linear, x.data(), gain, vector.data(), n);
            add_table_reads_scalar (linear, x.data(), gain, scalar.data(), n);
            add_table_read_pairs (linear, x.data(), other.linear, reversed.data(), gain, pairs.data(), n);
            add_table_read_pairs_scalar (linear, x.data(), other.linear, reversed.data(), gain, pairsScalar.data(), n);
            for (int i = 0; i < n; ++i)
            {
                const auto j = (size_t) i;
                const float one = table->processSampleUnchecked (x[j]);
                ASSERT_EQ (linear_bits (read_linear_table (linear, x[j])), linear_bits (one))
                        << "rate " << rate << ", table " << k << " at " << x[j];
                ASSERT_EQ (linear_bits (scalar[j]), linear_bits (start[j] + one * gain)) << "table " << k << ", input " << i;
                ASSERT_EQ (linear_bits (vector[j]), linear_bits (scalar[j])) << "table " << k << ", input " << i;
                // The two reads are summed before the gain; scaling each one first could round
                // differently in the last bit.
                const float two = one + other.table->processSampleUnchecked (reversed[j]);
                ASSERT_EQ (linear_bits (pairsScalar[j]), linear_bits (start[j] + two * gain)) << "table " << k << ", input " << i;
                ASSERT_EQ (linear_bits (pairs[j]), linear_bits (pairsScalar[j])) << "table " << k << ", input " << i;
            }
        }
    }
}
