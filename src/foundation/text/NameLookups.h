#pragma once

#include <atomic>
#include <cstdint>

namespace tessaron
{

/** Counts, per thread, the look-ups by name in the places that find things by their name: the
    editor's widget kits, the parameter registry and the settings the editor reads. An idle tick
    of the editor should find nothing by name; tests read the count around ticks. Nothing is
    counted unless a test turns counting on: a library's thread-locals may be allocated on a
    thread's first use, which the audio thread must never meet. */
namespace name_lookups
{
inline std::atomic<bool>& counting() noexcept
{
    static std::atomic<bool> on { false };
    return on;
}

inline std::uint64_t& count() noexcept
{
    thread_local std::uint64_t made = 0;
    return made;
}

inline void note() noexcept
{
    if (counting().load (std::memory_order_relaxed))
        ++count();
}

/** Counting on while it lives. */
struct Counting
{
    Counting() noexcept { counting() = true; }
    ~Counting() { counting() = false; }
};
} // namespace name_lookups

} // namespace tessaron
