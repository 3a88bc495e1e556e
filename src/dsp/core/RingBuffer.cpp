/*
 * Sizes and positions a float delay line whose slot count is a power of two, so indices wrap with
 * a mask instead of a division. The delay is the distance from read back to write, which holds as
 * long as each push is paired with a pop. A static unit test at the end checks both ways of
 * setting it.
 */
#include "dsp/core/RingBuffer.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace tessaron
{

int RingBuffer::next_power_of_two (int n) noexcept
{
    int p = 1;
    // Stops at 2^30, as one more shift would overflow int; 5 gives 8, and 1 or less gives 1.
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
    // With write at 6 and a delay of 2, read becomes 4; the mask wraps a negative difference back
    // into the ring.
    read = (write - delay) & mask;
}

void RingBuffer::clear() noexcept
{
    // Positions and delay stay as they are.
    std::fill (storage.begin(), storage.end(), 0.0f);
}

//==============================================================================
namespace
{
struct RingBufferTest final : juce::UnitTest
{
    RingBufferTest()
        : juce::UnitTest ("RingBufferTest", "")
    {
    }

    void runTest() override
    {
        beginTest ("Test delay is correct");
        {
            RingBuffer ring (8, 3);
            const float expected[] = { 0.0f, 0.0f, 0.0f, 1.0f, 2.0f };

            for (int i = 0; i < 5; ++i)
            {
                ring.push ((float) (i + 1));
                expectEquals (ring.pop(), expected[i]);
            }
        }

        beginTest ("Test set_delay_samples is correct");
        {
            RingBuffer ring (8, 3);

            ring.set_delay (1);
            ring.push (1.0f);
            expectEquals (ring.pop(), 0.0f);
            ring.push (2.0f);
            expectEquals (ring.pop(), 1.0f);
            ring.push (3.0f);
            expectEquals (ring.pop(), 2.0f);

            // The older samples are still in the ring, so a changed delay replays them: 2 comes
            // out a second time.
            ring.set_delay (2);
            ring.push (4.0f);
            expectEquals (ring.pop(), 2.0f);

            ring.set_delay (4);
            ring.push (5.0f);
            expectEquals (ring.pop(), 1.0f);
        }
    }
};

RingBufferTest ring_buffer_test;
} // namespace

} // namespace tessaron
