/*
 * Bounds-checked counters that stop at 255 and report a key's first increment and last decrement,
 * while total moves by one with each change of a count.
 */
#include "modulation/sources/NoteCountTable.h"

namespace tessaron
{

int NoteCountTable::get (int row, int key) const noexcept
{
    return inside (row, key) ? counts[(std::size_t) (row * columns + key)] : 0;
}

bool NoteCountTable::increment (int row, int key) noexcept
{
    if (! inside (row, key))
        return false;

    auto& count = counts[(std::size_t) (row * columns + key)];
    // Leaving before ++total keeps total equal to the sum of the counts.
    if (count == 255)
        return false;

    ++total;
    return count++ == 0;
}

bool NoteCountTable::decrement (int row, int key) noexcept
{
    if (! inside (row, key))
        return false;

    auto& count = counts[(std::size_t) (row * columns + key)];
    if (count == 0)
        return false;

    --total;
    return --count == 0;
}

void NoteCountTable::clear() noexcept
{
    counts.fill (0);
    total = 0;
}

} // namespace tessaron
