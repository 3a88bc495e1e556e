#pragma once

#include <atomic>
#include <cstdint>

namespace tessaron
{

// A process-wide random generator for the audio thread: the framework's 48-bit linear
// congruential step on an atomic state, so any thread may draw without a lock, without a data
// race and without the lazy (allocating) set-up of thread-local storage in a loaded library.
class SharedRandom
{
public:
    explicit SharedRandom (uint64_t seed) noexcept
        : state (seed & mask)
    {
    }

    // The upper 32 bits of the state after one step.
    uint32_t next_uint() noexcept
    {
        uint64_t current = state.load (std::memory_order_relaxed), next;
        do
            next = (current * 0x5deece66dULL + 11) & mask;
        while (! state.compare_exchange_weak (current, next, std::memory_order_relaxed));
        return (uint32_t) (next >> 16);
    }

    // 0 .. 1 (1 excluded).
    float next_float() noexcept { return (float) next_uint() / 4294967296.0f * 0.99999994f; }

private:
    static constexpr uint64_t mask = 0xffffffffffffULL;
    std::atomic<uint64_t> state;
};

} // namespace tessaron
