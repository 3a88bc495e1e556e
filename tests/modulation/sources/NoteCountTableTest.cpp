/*
 * Exercises a table of counters addressed by a row and a key, together with the running total of
 * those counters. An increment answers true when the counter leaves zero and a decrement when it
 * comes back to zero, so a caller learns of the first note-on and the last note-off of a stack.
 * Calls outside the table answer false or 0 and change nothing.
 */
#include "modulation/sources/NoteCountTable.h"

#include <gtest/gtest.h>

namespace tessaron::test
{

TEST (NoteCountTable, StackedNoteOnsLetTheFirstOnAndTheLastOffThrough)
{
    NoteCountTable table;
    EXPECT_TRUE (table.increment (2, 60));
    EXPECT_FALSE (table.increment (2, 60));
    EXPECT_EQ (table.get_total(), 2);
    EXPECT_EQ (table.get (2, 60), 2);
    EXPECT_EQ (table.get (3, 60), 0) << "channels count apart";

    EXPECT_FALSE (table.decrement (2, 60));
    EXPECT_TRUE (table.decrement (2, 60));
    EXPECT_EQ (table.get_total(), 0);

    // An unmatched note-off changes nothing.
    EXPECT_FALSE (table.decrement (2, 60));
    EXPECT_EQ (table.get_total(), 0);
}

TEST (NoteCountTable, ACountSaturatesSoTheMatchingNoteOffIsNeverLost)
{
    NoteCountTable table;
    EXPECT_TRUE (table.increment (16, 127));
    // The loop adds 299 to the first one, 300 in all, so the last 45 hit the ceiling of 255 and
    // must leave count and total alone.
    for (int i = 1; i < 300; ++i)
        ASSERT_FALSE (table.increment (16, 127)) << i;
    EXPECT_EQ (table.get (16, 127), 255);
    EXPECT_EQ (table.get_total(), 255);

    // The note-offs bring it down again: the 255th is the one that ends the note.
    for (int i = 1; i < 255; ++i)
        ASSERT_FALSE (table.decrement (16, 127)) << i;
    EXPECT_TRUE (table.decrement (16, 127));
    EXPECT_EQ (table.get_total(), 0);
}

TEST (NoteCountTable, OutsideTheTableNothingCountsAndClearForgetsAll)
{
    NoteCountTable table;
    // Each pair breaks a single bound: row above 16, key above 127, row below 0, key below 0.
    for (const auto& [row, key] : { std::pair { 17, 0 }, std::pair { 16, 128 }, std::pair { -1, 5 }, std::pair { 0, -1 } })
    {
        EXPECT_FALSE (table.increment (row, key));
        EXPECT_FALSE (table.decrement (row, key));
        EXPECT_EQ (table.get (row, key), 0);
    }
    EXPECT_EQ (table.get_total(), 0);
    EXPECT_EQ (table.get (1, 0), 0) << "row 0's key 128 would be row 1's key 0";

    table.increment (0, 5);
    table.increment (9, 64);
    table.clear();
    EXPECT_EQ (table.get (0, 5), 0);
    EXPECT_EQ (table.get_total(), 0);
    EXPECT_TRUE (table.increment (9, 64)) << "a first note-on again";
}

} // namespace tessaron::test
