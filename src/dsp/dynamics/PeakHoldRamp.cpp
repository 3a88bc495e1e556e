/*
 * Feeds each input through a sliding maximum, then a running mean of those maxima over the same
 * window. Storage comes from allocate, which must precede any window longer than 1; changing the
 * length restarts both stages.
 */
#include "dsp/dynamics/PeakHoldRamp.h"

#include <algorithm>

namespace tessaron
{

void PeakHoldRamp::allocate (int most)
{
    most = std::max (1, most);
    maxima_value.assign ((size_t) most, 0.0f);
    maxima_index.assign ((size_t) most, 0);
    ramp_values.assign ((size_t) most, 0.0f);
    set_length (length);
}

void PeakHoldRamp::set_length (int n) noexcept
{
    length = std::clamp (n, 1, std::max (1, (int) ramp_values.size()));
    clear();
}

void PeakHoldRamp::clear() noexcept
{
    // The ring must hold zeros wherever the running sum is zero, since next subtracts the slot it
    // overwrites.
    std::fill (ramp_values.begin(), ramp_values.end(), 0.0f);
    front = count = 0;
    index = 0;
    ramp_position = ramp_nonzero = 0;
    ramp_sum = 0.0;
}

float PeakHoldRamp::next (float wanted) noexcept
{
    // Before allocate there is no ring, and the modulo below would divide by zero.
    if (ramp_values.empty())
        return wanted;

    const int room = (int) maxima_value.size();
    // Candidates no larger than the new value can never be the maximum again.
    while (count > 0)
    {
        const int back = (front + count - 1) % room;
        // An equal older value is dropped too, because the newer one expires later.
        if (maxima_value[(size_t) back] > wanted)
            break;
        --count;
    }
    const int slot = (front + count) % room;
    maxima_value[(size_t) slot] = wanted;
    maxima_index[(size_t) slot] = index;
    ++count;
    // The front leaves once it is `length` inputs old.
    if (maxima_index[(size_t) front] <= index - length)
    {
        front = (front + 1) % room;
        --count;
    }
    ++index;
    const float held = maxima_value[(size_t) front];

    float& oldest = ramp_values[(size_t) ramp_position];
    ramp_sum += (double) held - (double) oldest;
    ramp_nonzero += (held != 0.0f ? 1 : 0) - (oldest != 0.0f ? 1 : 0);
    oldest = held;
    ramp_position = ramp_position + 1 < length ? ramp_position + 1 : 0;

    if (ramp_nonzero == 0)
    {
        ramp_sum = 0.0;
        return 0.0f;
    }
    // With length 4, a constant 6 after clear gives 1.5, 3, 4.5, 6.
    return (float) (ramp_sum / (double) length);
}

} // namespace tessaron
