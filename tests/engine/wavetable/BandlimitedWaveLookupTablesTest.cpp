#include "engine/wavetable/BandlimitedWaveLookupTables.h"

#include "WavetableTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace tessaron;
using tessaron::test::partial_magnitude;
using tessaron::test::to_db;

namespace
{
using Tables = BandlimitedWaveLookupTables;

// The table's 1024 points run from x = 0 to x = 1 inclusive: points 0..1022 are one period.
std::vector<float> period_of (const Tables::Table& table)
{
    std::vector<float> period;
    for (int i = 0; i < Tables::table_points - 1; ++i)
        period.push_back (table.processSampleUnchecked ((float) i / (float) (Tables::table_points - 1)));
    return period;
}

class BandTables : public ::testing::TestWithParam<double>
{
};

TEST_P (BandTables, FortyTwoBandsWhosePartialsStayBelowHalfTheRate)
{
    const double rate = GetParam();
    const auto tables = Tables::get_for_sample_rate (rate);
    ASSERT_EQ (tables->band_count(), 42);

    const int resolvable = (Tables::table_points - 1) / 2;
    int bands_checked = 0;

    for (int band = 0; band < tables->band_count(); ++band)
    {
        const float f = Tables::band_frequency (band);
        const int saws = Tables::partial_count (f, rate, false);
        ASSERT_GE (saws, 1) << "band " << band;
        ASSERT_LT (saws * (double) f, rate / 2);
        ASSERT_GE ((saws + 1) * (double) f, rate / 2) << "a partial below half the rate is missing";

        if (saws >= resolvable)
            continue; // one 1023-point period cannot show partials that high
        ++bands_checked;

        for (auto* table : { tables->get_rising_saw (band), tables->get_falling_saw (band), tables->get_triangle (band) })
        {
            ASSERT_NE (table, nullptr);
            const auto period = period_of (*table);
            const double fundamental = partial_magnitude (period.data(), (int) period.size(), 1);
            ASSERT_GT (fundamental, 0.5);

            for (int k = saws + 1; k <= resolvable; ++k)
                ASSERT_LT (to_db (partial_magnitude (period.data(), (int) period.size(), k) / fundamental), -90.0)
                    << "band " << band << " partial " << k << " at " << k * f << " Hz";
        }
    }
    EXPECT_GT (bands_checked, 25);
}

INSTANTIATE_TEST_SUITE_P (Rates, BandTables, ::testing::Values (44100.0, 48000.0, 96000.0));

TEST (BandTables, PartialCountsAtTheEdgesOfTheRange)
{
    EXPECT_NEAR (Tables::band_frequency (0), 10.0, 0.05);
    EXPECT_EQ (Tables::partial_count (Tables::band_frequency (0), 48000.0, false), 2398);
    EXPECT_NEAR (Tables::band_frequency (41), 12187.0, 1.0);
    EXPECT_EQ (Tables::partial_count (Tables::band_frequency (41), 48000.0, false), 1);
    EXPECT_EQ (Tables::partial_count (30000.0f, 48000.0, false), 0); // at or above half the rate: silent
}

TEST (BandTables, WavesHaveTheirShapeAndScale)
{
    const auto tables = Tables::get_for_sample_rate (48000.0);
    const auto& saw = *tables->get_rising_saw (5);
    const auto& fall = *tables->get_falling_saw (5);
    const auto& tri = *tables->get_triangle (5);

    EXPECT_NEAR (saw.processSampleUnchecked (0.0f), 0.0f, 1e-6);
    EXPECT_NEAR (saw.processSampleUnchecked (0.25f), 0.5f, 0.01f); // the ramp rises through 0.5
    EXPECT_GT (saw.processSampleUnchecked (0.49f), 0.9f);          // just below the jump
    EXPECT_LT (saw.processSampleUnchecked (0.51f), -0.9f);
    EXPECT_NEAR (fall.processSampleUnchecked (0.25f), -saw.processSampleUnchecked (0.25f), 1e-7);
    EXPECT_NEAR (tri.processSampleUnchecked (0.25f), 1.0f, 0.01f);
    EXPECT_NEAR (tri.processSampleUnchecked (0.75f), -1.0f, 0.01f);
    EXPECT_NEAR (tables->get_sine().processSampleUnchecked (0.25f), 1.0f, 1e-5);
    EXPECT_NEAR (tables->get_sine().processSampleUnchecked (1.0f), 0.0f, 1e-5); // guard point: 1 is safe
}

struct BandCase
{
    float frequency;
    int band;
};
class BandChoice : public ::testing::TestWithParam<BandCase>
{
};

TEST_P (BandChoice, FrequencySelectsBand)
{
    const auto tables = Tables::get_for_sample_rate (44100.0);
    EXPECT_EQ (tables->band_index (GetParam().frequency), GetParam().band);
}

INSTANTIATE_TEST_SUITE_P (Frequencies, BandChoice,
                          ::testing::Values (BandCase { 440.0f, 22 }, // note 69, band tuned to note 69.5
                                             BandCase { 466.17f,
                                                        23 }, // note 70 (A#4, 466.16 Hz); the note is truncated, not rounded
                                             BandCase { 466.0f, 22 }, // note 69.994
                                             BandCase { 0.0f, 0 }, BandCase { -50.0f, 0 },
                                             BandCase { std::numeric_limits<float>::quiet_NaN(), 0 }, BandCase { 1.0e6f, 41 }));

// The tables sum every band's partials in one pass over the bands; each point must be the
// Fourier sum of its own band's partials (in double, summed from the first partial up).
TEST (BandTables, EveryBandHoldsTheSumOfItsOwnPartials)
{
    const double rate = 48000.0;
    const auto tables = Tables::get_for_sample_rate (rate);
    const double two_pi = 2.0 * juce::MathConstants<double>::pi;

    for (int band : { 0, 7, 20, 33, 41 })
    {
        const float f = Tables::band_frequency (band);
        const int saws = Tables::partial_count (f, rate, false), odds = Tables::partial_count (f, rate, true);
        for (int i = 0; i < Tables::table_points - 1; i += 31)
        {
            const float x = (float) i / (float) (Tables::table_points - 1);
            double saw = 0.0, triangle = 0.0;
            for (int k = 1; k <= saws; ++k)
                saw += ((k & 1) ? 1.0 : -1.0) * std::sin (two_pi * k * (double) x) / k;
            for (int j = 0; j < odds; ++j)
            {
                const int k = 2 * j + 1;
                triangle += ((j & 1) ? -1.0 : 1.0) * std::sin (two_pi * k * (double) x) / ((double) k * k);
            }
            const float expected_saw = (float) (saw * 2.0 / juce::MathConstants<double>::pi);
            const float expected_triangle = (float) (triangle * 8.0
                                                     / (juce::MathConstants<double>::pi * juce::MathConstants<double>::pi));
            ASSERT_NEAR (tables->get_rising_saw (band)->processSampleUnchecked (x), expected_saw, 2.0e-6f)
                << "band " << band << " point " << i;
            ASSERT_NEAR (tables->get_falling_saw (band)->processSampleUnchecked (x), -expected_saw, 2.0e-6f)
                << "band " << band << " point " << i;
            ASSERT_NEAR (tables->get_triangle (band)->processSampleUnchecked (x), expected_triangle, 2.0e-6f)
                << "band " << band << " point " << i;
        }
    }
}

// Instances that come and go at one rate find its set made: it is built once per process.
TEST (BandTables, TheSetOfTheLastRateOutlivesItsHolders)
{
    // The rate asked for just before is the other one kept, whatever ran before in this process.
    Tables::get_for_sample_rate (11025.0);
    const Tables* first = Tables::get_for_sample_rate (22050.0).get();
    EXPECT_EQ (Tables::get_for_sample_rate (22050.0).get(), first);
    EXPECT_EQ (Tables::instance_count(), 2) << "one set for each of the two rates last asked for";
}

TEST (BandTables, OneSetPerRateSharedAndReleasedAfterARateChange)
{
    auto a = Tables::get_for_sample_rate (44100.0);
    auto b = Tables::get_for_sample_rate (44100.0);
    EXPECT_EQ (a, b);

    // Voices move to 48 kHz one by one: the 44.1 kHz set, one of the two rates last asked for,
    // outlives its last holder, as an instance is made at one rate and prepared at another.
    auto c = Tables::get_for_sample_rate (48000.0);
    EXPECT_EQ (Tables::instance_count(), 2);
    const std::weak_ptr<const Tables> first = a;
    a.reset();
    b.reset();
    EXPECT_EQ (Tables::instance_count(), 2);
    EXPECT_EQ (Tables::get_for_sample_rate (44100.0), first.lock());
    EXPECT_EQ (Tables::get_for_sample_rate (48000.0), c);

    // A third rate: the set asked for longest ago (44.1 kHz) dies, as it has no holder; the one
    // still held stays.
    auto d = Tables::get_for_sample_rate (96000.0);
    EXPECT_TRUE (first.expired());
    EXPECT_EQ (Tables::instance_count(), 2);
    const std::weak_ptr<const Tables> second = c;
    c.reset();
    EXPECT_EQ (Tables::instance_count(), 2) << "48 kHz was asked for just before 96 kHz";
    Tables::get_for_sample_rate (22050.0);
    EXPECT_TRUE (second.expired());
    EXPECT_EQ (Tables::instance_count(), 2);
    EXPECT_EQ (Tables::get_for_sample_rate (96000.0), d);
}

TEST (BandTables, InstancesPreparedOnSeveralThreadsShareOneSet)
{
    Tables::get_for_sample_rate (16000.0);
    std::vector<std::shared_ptr<const Tables>> got (8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); ++i)
        threads.emplace_back ([&got, i] { got[i] = Tables::get_for_sample_rate (32000.0); });
    for (auto& t : threads)
        t.join();

    for (auto& g : got)
        EXPECT_EQ (g, got[0]);
    EXPECT_EQ (Tables::instance_count(), 2) << "16 kHz's set and one shared 32 kHz set";
}

} // namespace
