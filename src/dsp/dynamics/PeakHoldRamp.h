#pragma once

#include <vector>

namespace tessaron
{

/** Turns a gain reduction wanted sample by sample into one that is already reached when the
    sample that wants it comes out of a lookahead of `length - 1` samples: the largest reduction
    over the last `length` inputs, averaged over the last `length` of those maxima. Every one of
    those maxima covers the sample leaving the lookahead, so their mean does too, and the gain
    ramps down linearly over the lookahead instead of stepping. Sized off the audio thread. */
class PeakHoldRamp
{
public:
    // Room for windows of up to `most` samples; the window starts at 1 (no hold).
    void allocate (int most);
    // A window of `length` samples, clamped to the room allocated; forgets what it held.
    void set_length (int length) noexcept;
    void clear() noexcept;

    // Takes the next wanted reduction (dB; a soft knee's slight lift below it is negative) and
    // gives the ramped one.
    float next (float wanted) noexcept;

    int get_length() const noexcept { return length; }

private:
    std::vector<float> maxima_value, ramp_values;
    std::vector<long long> maxima_index;
    int length = 1;
    // The maxima candidates: a deque in a ring, front the largest, indices rising.
    int front = 0, count = 0;
    long long index = 0;
    // The mean's ring of maxima, its running sum and how many of them are not 0, so that a
    // window without reduction gives exactly 0 whatever the sum's rounding left.
    int ramp_position = 0, ramp_nonzero = 0;
    double ramp_sum = 0.0;
};

} // namespace tessaron
