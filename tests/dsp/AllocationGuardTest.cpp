#include "support/AllocationGuard.h"

#include <juce_core/juce_core.h>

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

#if ! defined (__SANITIZE_ADDRESS__) && ! defined (__SANITIZE_THREAD__)
// The framework's containers take their storage from the C allocator: a shrinking array
// reallocates, and that is an allocation as much as a new is.
TEST (AllocationGuard, CountsBlocksOfTheCAllocator)
{
    juce::Array<int> values;
    for (int i = 0; i < 100; ++i)
        values.add (i);

    AllocationGuard guard;
    values.removeRange (0, 90);
    EXPECT_EQ (values.size(), 10);
    EXPECT_GE (guard.allocations(), 1u);

    juce::HeapBlock<char> block (64);
    sink = block.get();
    EXPECT_GE (guard.allocations(), 2u);
}
#endif

} // namespace
} // namespace tessaron::test
