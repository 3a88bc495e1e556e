#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace tessaron::test
{
namespace
{

// Keeps the optimiser from eliding an allocation whose result is otherwise unused.
void* volatile sink = nullptr;

TEST (AllocationGuard, CountsAllocationsOfThisThreadOnlyWhileAlive)
{
    std::unique_ptr<int> before = std::make_unique<int> (1);
    sink = before.get();
    AllocationGuard guard;
    EXPECT_EQ (guard.allocations(), 0u);

    auto a = std::make_unique<int> (2);
    std::vector<float> v (100);
    sink = a.get();
    sink = v.data();
    EXPECT_EQ (guard.allocations(), 2u);

    // Another thread's allocations are not this thread's.
    std::size_t inner = 0;
    std::thread t ([&inner] {
        AllocationGuard other;
        auto b = std::make_unique<double> (3.0);
        sink = b.get();
        inner = other.allocations();
    });
    t.join();
    EXPECT_EQ (inner, 1u);
}

TEST (AllocationGuard, NestedGuardsCountFromTheirOwnStart)
{
    AllocationGuard outer;
    auto a = std::make_unique<int> (1);
    sink = a.get();
    {
        AllocationGuard inner;
        auto b = std::make_unique<int> (2);
        sink = b.get();
        EXPECT_EQ (inner.allocations(), 1u);
    }
    auto c = std::make_unique<int> (3);
    sink = c.get();
    EXPECT_EQ (outer.allocations(), 3u);
}

} // namespace
} // namespace tessaron::test
