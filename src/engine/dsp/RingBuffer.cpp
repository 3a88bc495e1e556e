#include "engine/dsp/RingBuffer.h"

#include <algorithm>

namespace tessaron
{

int RingBuffer::next_power_of_two (int n) noexcept
{
    int p = 1;
    while (p < n && p < (1 << 30))
        p <<= 1;
    return p;
}

RingBuffer::RingBuffer (int size, int delayInSamples)
    : delay (std::max (0, delayInSamples))
{
    // The ring must also hold the delay itself, or the first push would land outside it.
    const int capacity = next_power_of_two (std::max ({ size, delay + 1, 1 }));
    storage.assign ((size_t) capacity, 0.0f);
    data = storage.data();
    mask = capacity - 1;
    write = delay;
    read = 0;
}

void RingBuffer::set_delay (int newDelay) noexcept
{
    delay = std::clamp (newDelay, 0, mask);
    read = (write - delay) & mask;
}

void RingBuffer::clear() noexcept
{
    std::fill (storage.begin(), storage.end(), 0.0f);
}

} // namespace tessaron
