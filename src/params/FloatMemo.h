#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

namespace tessaron
{

/** A float answer remembered with the float it was worked out from, both in one 64-bit word
    (answer bits << 32 | key bits): any thread may read and fill it, and a reader always sees a
    true pair. Keys are compared by their bits. */
class FloatMemo
{
public:
    static uint32_t bits_of (float v) noexcept
    {
        uint32_t b = 0;
        std::memcpy (&b, &v, sizeof b);
        return b;
    }

    /** The answer remembered for the key with these bits, if that is the key held. */
    bool find (uint32_t key, float& answer) const noexcept
    {
        const uint64_t e = word.load (std::memory_order_relaxed);
        if ((uint32_t) e != key)
            return false;
        const auto out = (uint32_t) (e >> 32);
        std::memcpy (&answer, &out, sizeof answer);
        return true;
    }

    /** Remembers the answer for the key with these bits; returns the answer. */
    float remember (uint32_t key, float answer) const noexcept
    {
        word.store (((uint64_t) bits_of (answer) << 32) | key, std::memory_order_relaxed);
        return answer;
    }

private:
    mutable std::atomic<uint64_t> word { 0 };
};

} // namespace tessaron
