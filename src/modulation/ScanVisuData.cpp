/*
 * Stores each voice's scan positions in its own 1024-word row of one shared array, beside a level
 * and a running point count. The count is never wrapped to the row: masking it gives the write
 * position, and its size tells how much of the row is filled. Accesses are relaxed atomics, so a
 * reader gets whole points but no ordering between them.
 */
#include "modulation/ScanVisuData.h"

namespace tessaron
{

void ScanVisuData::push_voice (int v) noexcept
{
    if (! is_voice (v))
        return;
    level[(std::size_t) v].store (0.0f, std::memory_order_relaxed);
    stack.push (v);
}

void ScanVisuData::remove_voice (int v) noexcept
{
    if (! is_voice (v))
        return;
    stack.remove (v);
    level[(std::size_t) v].store (0.0f, std::memory_order_relaxed);
    write_count[(std::size_t) v].store (0, std::memory_order_relaxed);
}

void ScanVisuData::add_point (int v, float x, float y) noexcept
{
    if (! is_voice (v))
        return;
    // Only the voice's own rendering writes its row and count.
    const int k = write_count[(std::size_t) v].load (std::memory_order_relaxed);
    // Voice 2 with a count of 1030 writes word 6 of its row, at 2 * 1024 + 6 = 2054.
    points[(std::size_t) ((k & mask) + (v << shift))].store (pack (x, y), std::memory_order_relaxed);
    // Counted up as unsigned, since overflowing a signed int is undefined.
    write_count[(std::size_t) v].store ((int) ((unsigned) k + 1u), std::memory_order_relaxed);
}

void ScanVisuData::set_level (int v, float value) noexcept
{
    if (is_voice (v))
        level[(std::size_t) v].store (value, std::memory_order_relaxed);
}

std::uint32_t ScanVisuData::get_point (int v, int i) const noexcept
{
    // i is a place in the ring, not an age.
    return is_voice (v) ? points[(std::size_t) ((v << shift) + (i & mask))].load (std::memory_order_relaxed) : 0u;
}

const std::atomic<std::uint32_t>* ScanVisuData::row (int v) const noexcept
{
    return is_voice (v) ? points.data() + (std::size_t) (v * length) : nullptr;
}

bool ScanVisuData::has_points (int v) const noexcept
{
    return is_voice (v) && write_count[(std::size_t) v].load (std::memory_order_relaxed) != 0;
}

int ScanVisuData::point_count (int v) const noexcept
{
    if (! is_voice (v))
        return 0;
    // A count past the int range has long filled the ring.
    const int k = write_count[(std::size_t) v].load (std::memory_order_relaxed);
    return k < 0 || k >= length ? length : k;
}

float ScanVisuData::get_level (int v) const noexcept
{
    return is_voice (v) ? level[(std::size_t) v].load (std::memory_order_relaxed) : 0.0f;
}

} // namespace tessaron
