#include "modulation/ScanVisuData.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <limits>
#include <memory>

namespace tessaron::test
{
namespace
{
std::unique_ptr<ScanVisuData> make()
{
    return std::make_unique<ScanVisuData>();
}

std::uint32_t low (std::uint32_t w)
{
    return w & 0xFFFFu;
}
std::uint32_t high (std::uint32_t w)
{
    return w >> 16;
}
} // namespace

TEST (ScanVisuData, APointIsPackedXLowYHighIntoItsVoicesRow)
{
    auto d = make();
    d->add_point (3, 0.5f, 0.25f);
    EXPECT_EQ (d->point_count (3), 1);
    EXPECT_TRUE (d->has_points (3));
    EXPECT_FALSE (d->has_points (2));

    const auto word = d->points[3 * 1024].load();
    EXPECT_EQ (low (word), 32767u);
    EXPECT_EQ (high (word), 16383u);
    EXPECT_EQ (d->get_point (3, 0), word);
    EXPECT_EQ (d->row (3)->load(), word);

    // Coordinates are clamped to 0..1 (NaN to 0); voices outside the rows are ignored.
    d->add_point (3, 1.5f, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (d->get_point (3, 1), 0xFFFFu);
    d->add_point (3, -2.0f, 1.0f);
    EXPECT_EQ (d->get_point (3, 2), 0xFFFF0000u);
    d->add_point (24, 0.5f, 0.5f);
    d->add_point (-1, 0.5f, 0.5f);
    EXPECT_EQ (d->point_count (24), 0);
    EXPECT_EQ (d->row (24), nullptr);
    EXPECT_EQ (d->points[4 * 1024].load(), 0u) << "voice 24 did not spill into another row";
}

TEST (ScanVisuData, EachRowIsARingOfTheLast1024Points)
{
    auto d = make();
    for (int k = 0; k < 1030; ++k)
        d->add_point (7, (float) (k % 100) / 100.0f, 0.0f);

    EXPECT_EQ (d->point_count (7), 1024);
    for (int k = 1024; k < 1030; ++k)
        EXPECT_EQ (d->get_point (7, k - 1024), ScanVisuData::pack ((float) (k % 100) / 100.0f, 0.0f)) << k;
    EXPECT_EQ (d->get_point (7, 6), ScanVisuData::pack (0.06f, 0.0f)) << "slot 6 still holds point 6";
    EXPECT_EQ (d->get_point (8, 0), 0u) << "the next row is untouched";

    // A count past the int range has filled the ring as well.
    d->write_count[7].store (-5);
    EXPECT_EQ (d->point_count (7), 1024);
}

// A voice feeds its points a block at a time, every (every + 1)-th one: the row must hold what
// adding those points one by one leaves, over blocks that wrap the ring and a counter that runs on.
TEST (ScanVisuData, ABlockOfPointsLeavesTheRowThatSinglePointsLeave)
{
    for (unsigned every : { 0u, 1u, 3u })
    {
        auto block = make(), single = make();
        block->watch();
        unsigned counter = 5, singleCounter = 5;
        float x[80], y[80];
        for (int round = 0; round < 90; ++round)
        {
            const int n = 1 + (round * 13) % 80; // across the pieces the points are packed in
            for (int i = 0; i < n; ++i)
            {
                x[i] = (float) ((round * 32 + i) % 97) / 96.0f;
                y[i] = 1.0f - x[i] * (float) (i % 3);
                if (i % 11 == 4)
                    x[i] = std::numeric_limits<float>::quiet_NaN();
                if (i % 7 == 2)
                    y[i] = 1.5f + (float) i;
                if (i % 13 == 5)
                    x[i] = -0.0f;
            }
            block->add_points (5, x, y, n, every, counter);
            for (int i = 0; i < n; ++i)
                if ((singleCounter++ & every) == 0)
                    single->add_point (5, x[i], y[i]);
        }
        ASSERT_EQ (counter, singleCounter) << every;
        ASSERT_EQ (block->point_count (5), single->point_count (5)) << every;
        ASSERT_EQ (block->write_count[5].load(), single->write_count[5].load()) << every;
        for (int k = 0; k < ScanVisuData::length; ++k)
            ASSERT_EQ (block->get_point (5, k), single->get_point (5, k)) << every << " " << k;
        block->add_points (24, x, y, 32, every, counter);
        EXPECT_EQ (block->point_count (24), 0) << "a voice outside the rows is ignored";
    }
}

// The voices' blocks of points land only while a display watches; the stack and the levels
// are kept either way.
TEST (ScanVisuData, BlocksOfPointsAreWrittenOnlyWhileADisplayWatches)
{
    auto d = make();
    float x[32], y[32];
    std::fill (x, x + 32, 0.25f);
    std::fill (y, y + 32, 0.75f);
    unsigned counter = 0;
    d->push_voice (2);
    d->add_points (2, x, y, 32, 0, counter);
    d->set_level (2, 0.5f);
    EXPECT_EQ (d->write_count[2].load(), 0);
    EXPECT_EQ (d->stack_size(), 1);
    EXPECT_FLOAT_EQ (d->get_level (2), 0.5f);

    d->watch();
    d->watch();
    d->unwatch();
    d->add_points (2, x, y, 32, 0, counter);
    EXPECT_EQ (d->write_count[2].load(), 32);
    EXPECT_EQ (d->get_point (2, 31), ScanVisuData::pack (0.25f, 0.75f));

    d->unwatch();
    d->add_points (2, x, y, 32, 0, counter);
    EXPECT_EQ (d->write_count[2].load(), 32);
}

TEST (ScanVisuData, TheStackHoldsEachSoundingVoiceOnceAndFillsGapsFromTheTop)
{
    auto d = make();
    for (int v : { 5, 9, 2, 11 })
        d->push_voice (v);
    d->add_point (5, 0.1f, 0.1f);
    d->set_level (5, 0.7f);

    d->remove_voice (5);
    EXPECT_EQ (d->stack_size(), 3);
    EXPECT_EQ (d->stack_entry (0), 11) << "the top entry moved into the gap";
    EXPECT_EQ (d->stack_entry (1), 9);
    EXPECT_EQ (d->stack_entry (2), 2);
    EXPECT_EQ (d->stack_entry (3), -1);
    EXPECT_EQ (d->point_count (5), 0);
    EXPECT_EQ (d->get_level (5), 0.0f);

    d->remove_voice (2);
    EXPECT_EQ (d->stack_size(), 2);
    EXPECT_EQ (d->stack_entry (0), 11) << "removing the top leaves the others in place";
    EXPECT_EQ (d->stack_entry (1), 9);

    // A voice not on the stack is still reset.
    d->add_point (20, 0.3f, 0.3f);
    d->set_level (20, 0.4f);
    d->remove_voice (20);
    EXPECT_EQ (d->stack_size(), 2);
    EXPECT_EQ (d->point_count (20), 0);
    EXPECT_EQ (d->get_level (20), 0.0f);

    // A note restarted without being cleared is not pushed twice, and its level starts at 0.
    d->set_level (9, 0.5f);
    d->push_voice (9);
    EXPECT_EQ (d->stack_size(), 2);
    EXPECT_EQ (d->get_level (9), 0.0f);
    d->remove_voice (9);
    for (int i = 0; i < 24; ++i)
        EXPECT_NE (d->stack_entry (i), 9) << i;
}

TEST (ScanVisuData, AFullStackIgnoresFurtherPushes)
{
    VoiceStack<24> stack;
    for (int v = 0; v < 24; ++v)
        stack.push (v);
    stack.push (100);
    EXPECT_EQ (stack.size(), 24);
    EXPECT_EQ (stack.get (24), -1) << "nothing was written past the end";
    EXPECT_EQ (stack.get (-1), -1);
    for (int v = 0; v < 24; ++v)
        EXPECT_EQ (stack.get (v), v);

    for (int v = 23; v >= 0; --v)
        stack.remove (v);
    EXPECT_EQ (stack.size(), 0);
}

} // namespace tessaron::test
