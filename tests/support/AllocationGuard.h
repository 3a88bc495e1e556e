#pragma once

#include <cstddef>

namespace tessaron::test
{

// Counts heap allocations made on the current thread while it is alive: operator new and the C
// allocation functions (malloc, calloc, realloc, aligned allocation) alike. The test executable
// replaces them (AllocationGuard.cpp) to feed the count.
class AllocationGuard
{
public:
    AllocationGuard();
    ~AllocationGuard();

    AllocationGuard (const AllocationGuard&) = delete;
    AllocationGuard& operator= (const AllocationGuard&) = delete;

    std::size_t allocations() const noexcept;

    /** The most heap this thread held at once while the guard lived, counted from what it held
        when the guard was made (memory freed by other threads is not seen). */
    std::size_t peak_bytes() const noexcept;

    /** The heap this thread holds now, less what it held when the guard was made: negative
        once it has freed more than it took. */
    long long held_bytes() const noexcept;

private:
    bool was_counting;
    std::size_t start_count;
    long long start_live;
    long long outer_peak;
};

} // namespace tessaron::test
