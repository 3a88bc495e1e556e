#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace tessaron
{

/** A power-of-two delay line with linear interpolation. Sized in prepare (the only allocation);
    write and read wrap with one mask. */
struct DelayLine
{
    int size = 4;
    int mask = 3;
    float longest = 3.0f;
    int write_position = 0;
    std::vector<float> samples = std::vector<float> (4, 0.0f);

    DelayLine() = default;
    DelayLine (double rate, float longest_ms) { prepare (rate, longest_ms); }
    explicit DelayLine (int n) { prepare_samples (n); }

    /** Room for longest_ms plus 32 samples, rounded up to a power of two; keeps old samples. */
    void prepare (double rate, float longest_ms)
    {
        prepare_samples ((int) ((double) longest_ms * rate * (double) 0.001f + 32.0));
    }

    void prepare_samples (int n)
    {
        write_position = 0;
        int s = 1;
        while (s < n)
            s <<= 1;
        size = s;
        mask = s - 1;
        longest = (float) mask;
        samples.resize ((size_t) s, 0.0f);
    }

    void clear() noexcept { std::fill (samples.begin(), samples.end(), 0.0f); }

    void write (float x) noexcept
    {
        samples[(size_t) write_position] = x;
        write_position = (write_position + 1) & mask;
    }

    /** The slot written whole + 1 writes ago, interpolated towards the one before it. */
    float read (int whole, float frac) const noexcept
    {
        const int p = (mask + write_position - whole) & mask;
        const float a = samples[(size_t) p];
        const float b = samples[(size_t) ((p - 1) & mask)];
        return a + frac * (b - a);
    }
};

/** A delay in samples that glides towards its target by at most `slew` samples per step. -1 in
    current and target means unset: the next target is taken at once. */
struct DelayTime
{
    float delay = 0.0f;
    float frac = 0.0f;
    int whole = 0;
    float current = -1.0f;
    float target = -1.0f;
    float slew = 0.3f;

    DelayTime() = default;
    explicit DelayTime (float x)
    {
        if (x != 0.0f)
            set_delay (std::abs (x));
    }

    void set_delay (float d) noexcept
    {
        if (d == delay)
            return;
        delay = d;
        whole = (int) d;
        frac = d - (float) whole;
    }

    void reset() noexcept { current = target = -1.0f; }

    void set_target (float x) noexcept
    {
        target = x;
        if (current == -1.0f)
        {
            current = x;
            set_delay (std::abs (x));
        }
    }

    void step() noexcept
    {
        if (current == target)
            return;
        const float diff = target - current;
        if (std::abs (diff) <= slew)
            current = target;
        else
            current += diff > 0.0f ? slew : -slew;
        if (std::abs (current) != delay)
            set_delay (std::abs (current));
    }

    void set_samples (float x) noexcept { set_delay (std::abs (x)); }
    void set_ms (double rate, float ms) noexcept { set_delay (std::abs ((float) ((double) ms * rate * 0.001))); }
    void add (float x) noexcept { set_delay (std::abs (delay + x)); }
};

} // namespace tessaron
