#pragma once

#include <vector>

namespace tessaron
{

// A float delay ring: a push followed by a pop delays by the delay it was made with.
class RingBuffer
{
public:
    RingBuffer() : RingBuffer (1, 0) {}
    RingBuffer (int size, int delay);

    void push (float x) noexcept
    {
        data[write] = x;
        write = (write + 1) & mask;
    }

    float pop() noexcept
    {
        read &= mask;
        const float x = data[read];
        ++read;
        return x;
    }

    // Moves the read position so that the next pop returns the sample pushed `delay` pushes ago.
    void set_delay (int delay) noexcept;
    void clear() noexcept;

    int capacity() const noexcept { return mask + 1; }
    int get_delay() const noexcept { return delay; }

    static int next_power_of_two (int n) noexcept;

private:
    std::vector<float> storage;
    float* data = nullptr;
    int mask = 0;
    int delay = 0;
    int write = 0;
    int read = 0;
};

} // namespace tessaron
