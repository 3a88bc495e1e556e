#pragma once

#include <vector>

namespace tessaron
{

// A float delay ring: a push followed by a pop delays by the delay it was made with.
class RingBuffer
{
public:
    RingBuffer()
        : RingBuffer (1, 0)
    {
    }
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

    // push of each x[i] followed by a pop into x[i], over n samples.
    void delay_block (float* x, int n) noexcept
    {
        int w = write, r = read;
        for (int i = 0; i < n; ++i)
        {
            data[w] = x[i];
            w = (w + 1) & mask;
            r &= mask;
            x[i] = data[r];
            ++r;
        }
        write = w;
        read = r;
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
