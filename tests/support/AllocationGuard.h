#pragma once

#include <cstddef>

namespace tessaron::test
{

// Counts heap allocations made on the current thread while it is alive. The test executable
// replaces the global operator new/delete (AllocationGuard.cpp) to feed the count.
class AllocationGuard
{
public:
    AllocationGuard();
    ~AllocationGuard();

    AllocationGuard (const AllocationGuard&) = delete;
    AllocationGuard& operator= (const AllocationGuard&) = delete;

    std::size_t allocations() const noexcept;

private:
    bool was_counting;
    std::size_t start_count;
};

} // namespace tessaron::test
