#include "support/AllocationGuard.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>

#include <cstdlib>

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

// The framework's containers allocate with the C functions rather than operator new: each one of
// them is an allocation the audio thread must not make.
TEST (AllocationGuard, CountsTheCAllocationFunctionsAndTheFrameworksContainers)
{
    struct Case
    {
        const char* what;
        void (*allocate)();
    };
    const Case cases[] = {
        { "malloc", [] { void* p = std::malloc (64); sink = p; std::free (p); } },
        { "calloc", [] { void* p = std::calloc (8, 8); sink = p; std::free (p); } },
        { "realloc", [] { void* p = std::realloc (nullptr, 64); sink = p; std::free (p); } },
        { "aligned_alloc", [] { void* p = std::aligned_alloc (64, 128); sink = p; std::free (p); } },
        { "posix_memalign", [] { void* p = nullptr; if (posix_memalign (&p, 64, 128) == 0) sink = p; std::free (p); } },
        { "juce::HeapBlock", [] { juce::HeapBlock<float> block (256); sink = block.get(); } },
        { "juce::Array growth", [] { juce::Array<int> a; a.add (1); sink = a.data(); } },
        { "juce::MidiBuffer event", [] { juce::MidiBuffer m; m.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 0); sink = &m; } },
        { "juce::AudioBuffer", [] { juce::AudioBuffer<float> b (2, 64); sink = b.getWritePointer (0); } },
    };
    for (const auto& c : cases)
    {
#if defined(__SANITIZE_THREAD__)
        // The thread sanitizer's allocation hook, the only count its builds have, is never told
        // of an aligned allocation; the plain build counts them.
        if (juce::String (c.what) == "aligned_alloc" || juce::String (c.what) == "posix_memalign")
            continue;
#endif
        AllocationGuard guard;
        c.allocate();
        EXPECT_GE (guard.allocations(), 1u) << c.what;
    }

    // Growing an existing block is counted too.
    void* p = std::malloc (16);
    {
        AllocationGuard guard;
        p = std::realloc (p, 1 << 20);
        sink = p;
        EXPECT_EQ (guard.allocations(), 1u);
    }
    std::free (p);
}

TEST (AllocationGuard, PeakBytesIsTheMostHeldAtOnce)
{
    AllocationGuard guard;
    for (int i = 0; i < 4; ++i)
    {
        juce::HeapBlock<char> block ((size_t) 8 << 20);
        sink = block.get();
    }
    EXPECT_GE (guard.peak_bytes(), (size_t) 8 << 20);
    EXPECT_LT (guard.peak_bytes(), (size_t) 9 << 20) << "freed blocks are not added up";

    {
        AllocationGuard inner;
        std::vector<char> big ((size_t) 32 << 20);
        sink = big.data();
        EXPECT_GE (inner.peak_bytes(), (size_t) 32 << 20);
    }
    EXPECT_GE (guard.peak_bytes(), (size_t) 32 << 20) << "an inner guard's peak is the outer one's too";
}

} // namespace
} // namespace tessaron::test
